// The shipping / freight charge of a sales or purchase invoice: one amount
// booked to a ledger the user picks, optionally taxed with GST at its own
// rate, and stored beside its voucher (voucher_charges, at most one FREIGHT
// row per voucher).
//
// The invoice builders validate and tax the charge before anything is
// posted (compute_freight_charge); the invoice hooks store it inside the
// voucher's transaction (insert_freight_charge); the screens read it back to
// edit the invoice.
//
// Refusals of compute_freight_charge, in order:
//   "Shipping / Freight cannot be negative"
//   "Select a Shipping / Freight ledger"               (an amount but no ledger, or only blanks)
//   "Selected Shipping / Freight ledger is unavailable" (unknown or not ACTIVE)
//   "Shipping / Freight ledger must be under an income or expense group"
//                                                       (its own group's nature is neither)
//   "Select a GST rate for taxable Shipping / Freight" (taxable with no rate, or one of 0 or less)
//   "Shipping / Freight GST rate is invalid"           (above 10000 basis points)
//   "Shipping / Freight SAC must be 4-8 digits"        (a code given that is not)
//
// The charge carries its SAC, the services code its value is reported
// under (HSN summary, GSTR-1, the printed invoice): the one its form names,
// trimmed, or "9965" (goods transport services) when it names none.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "codec/record.h"
#include "core/app_error.h"
#include "core/money.h"
#include "db/sqlite.h"
#include "engine/gst_line.h"

namespace korva {

// The freight part of an invoice's input; every field has its default, and
// the all-default input means no freight.
struct FreightChargeInput {
  Money amount_paise;
  std::optional<std::string> ledger_id;
  bool taxable = false;
  std::optional<Rate> gst_rate_basis_points;
  std::optional<std::string> sac_code;  // none or blank: "9965"
};
KORVA_RECORD(FreightChargeInput, FIELD_DEFAULT(amount_paise), FIELD_DEFAULT_NONE(ledger_id), FIELD_DEFAULT(taxable),
             FIELD_DEFAULT_NONE(gst_rate_basis_points), FIELD_DEFAULT_NONE(sac_code))

// Goods transport services: the SAC of a charge whose form names none.
inline constexpr std::string_view kFreightSac = "9965";

// A validated charge with its GST, as the invoice builders book it.
struct FreightCharge {
  std::string ledger_id;
  Money amount_paise;
  Money cgst_paise;
  Money sgst_paise;
  Money igst_paise;
  std::string sac_code;
  // Charged with GST: its amount is then part of the invoice's taxable value;
  // without, it is in the invoice's total and in no taxable value.
  bool taxable = false;
};

// The stored charge of a voucher, as the invoice screens load it.
struct VoucherFreightCharge {
  Money amount_paise;
  std::optional<std::string> ledger_id;
  bool taxable = false;
  std::optional<Rate> gst_rate_basis_points;
  std::string sac_code;
};
KORVA_RECORD(VoucherFreightCharge, FIELD(amount_paise), FIELD_OPTIONAL(ledger_id), FIELD(taxable),
             FIELD_OPTIONAL(gst_rate_basis_points), FIELD(sac_code))

// The charge's GST is a line's (gst_line.h): line_gst on the amount, split
// by split_gst.

// None for a zero amount (nothing else of the input is then looked at).
Result<std::optional<FreightCharge>> compute_freight_charge(const db::Connection& conn,
                                                            const FreightChargeInput& input, bool inter_state);

// Stores the charge computed from `input` with its voucher; nothing without
// a charge. Runs in the caller's transaction.
Status insert_freight_charge(const db::Connection& conn, std::string_view voucher_id, const FreightChargeInput& input,
                             const std::optional<FreightCharge>& charge);

// The voucher's stored charge, none when it has none.
Result<std::optional<VoucherFreightCharge>> query_voucher_freight_charge(const db::Connection& conn,
                                                                         std::string_view voucher_id);

}  // namespace korva
