/*
 * Copies one GST register row into a reconciliation drill-down row and labels its return section.
 */
#include "commands/tax/tax_records.h"

namespace korva {

ReconciliationDrilldownRow drilldown_from_register_row(const GstRegisterRow& row) {
  // Initialised by position, so the values must follow the struct's declaration order.
  return ReconciliationDrilldownRow{row.voucher_id,     row.voucher_number, row.voucher_date,
                                    row.party_name,     row.taxable_paise,  row.igst_paise,
                                    row.cgst_paise,     row.sgst_paise,
                                    row.classification == "B2B" ? "GSTR-1 B2B" : "GSTR-1 B2C"};
}

}  // namespace korva
