/*
 * Describes three keyset lists once, as constants, and serves one page of each: a page function
 * hands its list, the filter's search and status, and the page request to written_page, which does
 * the reading for all three. The jobs list also filters by document type, so its function turns
 * that filter into a bound value first. Nothing here writes. The registration at the end ties each
 * function to its command name and the view grant it asks for.
 */
#include "commands/compliance/compliance_pages.h"

#include "commands/compliance/register.h"
#include "db/list_page_written.h"
#include "db/migrations/company_065.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

// Defined ahead of the lists because they take it while being built, and constants of one source
// file are initialized in the order they are written.
const std::vector<std::string_view> kComplianceStatuses = codec::enum_names<ComplianceRecordStatus>();
const auto kEinvoiceList = written_list<EinvoiceRecord>(
    {.table = "e_invoice_records",
     .written = "created_at",
     .searched = {"irn", "ack_no"},
     .voucher = "source_voucher_id",
     .docs = "einvoice_search_docs",
     .index = "einvoice_search",
     .unindexed = db::migrations::kUnindexedEinvoiceDoc},
    &EinvoiceRecord::created_at, kComplianceStatuses);
// The written column and the member pointer name the same time, here generated_at where the other
// two lists use created_at; change them together. A search can match document_number, which
// EwayBillRecord does not carry, so a hit need not show the matched text.
const auto kEwayBillList = written_list<EwayBillRecord>(
    {.table = "eway_bill_records",
     .written = "generated_at",
     .searched = {"eway_bill_number", "document_number", "vehicle_number"},
     .voucher = "source_voucher_id",
     .docs = "eway_bill_search_docs",
     .index = "eway_bill_search",
     .unindexed = db::migrations::kUnindexedEwayBillDoc},
    &EwayBillRecord::generated_at, kComplianceStatuses);
//   ?9 document type
const auto kComplianceJobList = written_list<ComplianceJob>(
    {.table = "compliance_jobs",
     .written = "created_at",
     .voucher = "source_voucher_id",
     .filtered = {"compliance_type"},
     .docs = "compliance_job_search_docs",
     .index = "compliance_job_search",
     .unindexed = db::migrations::kUnindexedComplianceJobDoc},
    &ComplianceJob::created_at, codec::enum_names<ComplianceJobStatus>());

}  // namespace

Result<EinvoicePage> list_einvoices_page(const db::Connection& conn, std::string_view company_id,
                                         const ComplianceDocumentFilter& filter, const PageRequest& page) {
  return written_page(conn, company_id, kEinvoiceList, filter.search, filter.status, page);
}

Result<EwayBillPage> list_eway_bills_page(const db::Connection& conn, std::string_view company_id,
                                          const ComplianceDocumentFilter& filter, const PageRequest& page) {
  return written_page(conn, company_id, kEwayBillList, filter.search, filter.status, page);
}

Result<ComplianceJobPage> list_compliance_jobs_page(const db::Connection& conn, std::string_view company_id,
                                                    const ComplianceJobFilter& filter, const PageRequest& page) {
  // Judged before the list is read: a refused document type ends the call here. The value goes
  // last to written_page and is the list's single extra filter, matching its one filtered column.
  const db::Value type =
      TRY(status_filter(filter.compliance_type, codec::enum_names<IntegrationPurpose>(), "Document type"));
  return written_page(conn, company_id, kComplianceJobList, filter.search, filter.status, page, {type});
}

void register_compliance_pages(Registry& registry) {
  bind_company_command(registry, "list_einvoices_page", &list_einvoices_page,
                       {.grant = Grant{Module::Einvoice, Action::View}});
  bind_company_command(registry, "list_eway_bills_page", &list_eway_bills_page,
                       {.grant = Grant{Module::Ewaybill, Action::View}});
  // Jobs of both document types are listed under the e-Invoice view grant.
  bind_company_command(registry, "list_compliance_jobs_page", &list_compliance_jobs_page,
                       {.grant = Grant{Module::Einvoice, Action::View}});
}

}  // namespace korva
