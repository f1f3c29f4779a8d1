/*
 * Works out how far a 2B period has been reconciled, and marks single records reviewed. The status
 * combines two readings of the same period: one pass over the classified records gives the
 * matched, reviewed and settled figures, and the ITC summary gives the amounts, the mismatches and
 * the documents missing on either side. A period without records returns early. The review is a
 * separate path that updates the flag and then writes the audit row.
 */
#include "commands/gst/itc_period_status.h"
#include "commands/gst/register.h"

#include "auth/audit_log.h"
#include "dispatch/command_binding.h"
#include "reports/itc_reconciliation.h"

namespace korva {

namespace {

// Records of one period can carry different import times; MAX reports the latest.
constexpr std::string_view kImportedAt =
    "SELECT MAX(imported_at) FROM itc_reconciliation_records WHERE company_id=?1 AND source_period=?2";
// The company's file holds only its own records, so the id alone names one.
constexpr std::string_view kReviewRecord = "UPDATE itc_reconciliation_records SET reviewed = ?1 WHERE id = ?2";

bool is_matched(const ItcRecord& r) { return r.match_status == kExactMatch || r.match_status == kProbableMatch; }
// An ignore reason counts by its presence alone, whatever its text.
bool is_settled(const ItcRecord& r) { return is_matched(r) || r.reviewed || r.ignored_reason.has_value(); }

// Only the status and one warning are set; the other members keep their defaults.
ItcPeriodStatus not_imported() {
  ItcPeriodStatus s;
  s.status = "NOT_IMPORTED";
  s.readiness_warnings.emplace_back("2B not imported/reconciled for this period");
  return s;
}

Result<ItcPeriodStatus> period_status(const db::Connection& conn, std::string_view company_id,
                                      const std::string& source_period, const std::string& from_date,
                                      const std::string& to_date) {
  std::vector<ItcRecord> records = TRY(list_itc_records_classified(conn, source_period));
  // Tested before the summary is computed, so that a period never imported does not report the
  // books' documents as missing in 2B.
  if (records.empty()) return not_imported();
  const ItcSummary summary = TRY(itc_summary_for_period(conn, source_period, from_date, to_date));
  ItcPeriodStatus s;
  bool all_settled = true;
  for (const ItcRecord& r : records) {
    // The two counts overlap: a matched record that was also reviewed adds one to each, so their
    // sum can exceed the document count.
    if (is_matched(r)) ++s.matched_count;
    if (r.reviewed || r.ignored_reason) ++s.reviewed_count;
    if (!is_settled(r)) all_settled = false;
  }
  s.imported_at = TRY(conn.query_opt_text(kImportedAt, {company_id, source_period}));
  s.document_count = static_cast<int64_t>(records.size());
  // Reviewed and ignored records stay in this count. With 10 records, 7 matched and 3 ignored, it
  // is 3, yet all are settled; if no book document is missing, the status is IMPORTED and not
  // RECONCILED.
  s.unmatched_count = s.document_count - s.matched_count;
  s.book_itc_paise = summary.book_itc_paise;
  s.itc_2b_paise = summary.itc_2b_paise;
  s.matched_itc_paise = summary.matched_itc_paise;
  s.missing_in_books_count = summary.missing_in_books_count;
  s.missing_in_2b_count = static_cast<int64_t>(summary.missing_in_2b.size());
  if (!all_settled || s.missing_in_2b_count > 0)
    s.status = "REVIEW_REQUIRED";
  else
    s.status = s.matched_count == s.document_count ? "RECONCILED" : "IMPORTED";
  // The warnings follow the summary's counts and not all_settled, so they are decided separately
  // from the status.
  if (summary.mismatch_count > 0) s.readiness_warnings.emplace_back("Unresolved 2B value/date mismatch requires review");
  if (s.missing_in_books_count > 0 || s.missing_in_2b_count > 0)
    s.readiness_warnings.emplace_back("2B/books documents remain unmatched");
  // Moved last, because the document count above is taken from the vector while it is still
  // filled.
  s.records = std::move(records);
  return s;
}

}  // namespace

Result<ItcPeriodStatus> get_itc_period_status(const db::Connection& conn, std::string_view company_id,
                                              const std::string& source_period, const std::string& from_date,
                                              const std::string& to_date) {
  return period_status(conn, company_id, source_period, from_date, to_date);
}

Status review_tax_center_itc_record(const db::Connection& conn, std::string_view company_id,
                                    const std::string& record_id) {
  // Writing 1 over 1 still matches the row, so only an unknown id gives zero; the error then comes
  // before any audit row is written.
  if (TRY(conn.execute(kReviewRecord, {1, record_id})) == 0) return not_found_error("ITC reconciliation record not found");
  return write_audit_log(conn, company_id, "GST_RECONCILIATION", record_id, "GST_2B_RECONCILIATION_REVIEWED",
                         "2B reconciliation item marked reviewed in Tax Center");
}

void register_itc_period_status(Registry& registry) {
  bind_company_command(registry, "get_itc_period_status", &get_itc_period_status,
                       {.grant = Grant{Module::GstReturn, Action::View}});
  bind_company_command(registry, "review_tax_center_itc_record", &review_tax_center_itc_record,
                       {.grant = Grant{Module::GstReturn, Action::Edit}, .writes = true, .refuses_team_client = true});
}

}  // namespace korva
