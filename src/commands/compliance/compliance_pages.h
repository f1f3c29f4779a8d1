// The paged lists of the compliance work for the screens: the e-Invoices,
// the e-Way Bills and the compliance jobs, a page at a time through the
// written lists' keyset (list_page_written.h): newest first by when each was
// written, then the id, as each whole list. The documents' search matches
// their own numbers or their voucher's number; the jobs' their voucher's
// number.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "codec/record.h"
#include "commands/compliance/compliance_records.h"
#include "commands/compliance/einvoice_records.h"
#include "db/list_page.h"

namespace korva {

// The e-Invoice and e-Way Bill lists' filter: a search text and one status
// ("GENERATED" or "CANCELLED"); each is absent for none.
struct ComplianceDocumentFilter {
  std::optional<std::string> search;
  std::optional<std::string> status;
};
KORVA_RECORD(ComplianceDocumentFilter, FIELD_DEFAULT_NONE(search), FIELD_DEFAULT_NONE(status))

// The compliance jobs' filter: a search text, the document type ("EINVOICE"
// or "EWAYBILL") and one job status; each is absent for none.
struct ComplianceJobFilter {
  std::optional<std::string> search;
  std::optional<std::string> compliance_type;
  std::optional<std::string> status;
};
KORVA_RECORD(ComplianceJobFilter, FIELD_DEFAULT_NONE(search), FIELD_DEFAULT_NONE(compliance_type),
             FIELD_DEFAULT_NONE(status))

using EinvoicePage = Page<EinvoiceRecord>;
KORVA_RECORD(EinvoicePage, FIELD(rows), FIELD_OPTIONAL(next_cursor))
using EwayBillPage = Page<EwayBillRecord>;
KORVA_RECORD(EwayBillPage, FIELD(rows), FIELD_OPTIONAL(next_cursor))
using ComplianceJobPage = Page<ComplianceJob>;
KORVA_RECORD(ComplianceJobPage, FIELD(rows), FIELD_OPTIONAL(next_cursor))

Result<EinvoicePage> list_einvoices_page(const db::Connection& conn, std::string_view company_id,
                                         const ComplianceDocumentFilter& filter, const PageRequest& page);
Result<EwayBillPage> list_eway_bills_page(const db::Connection& conn, std::string_view company_id,
                                          const ComplianceDocumentFilter& filter, const PageRequest& page);
Result<ComplianceJobPage> list_compliance_jobs_page(const db::Connection& conn, std::string_view company_id,
                                                    const ComplianceJobFilter& filter, const PageRequest& page);

}  // namespace korva
