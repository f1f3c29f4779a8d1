// The preparation of a tax working: the checks of the request, the summary
// of its tax type and form, and the rows it writes.
//
// A summary is stored in the value-tree form (compact, every object's keys
// in ascending byte order, integers plain), which the reconciliation reads
// back by key. A full-year GSTR-1 holds a row per invoice, so the summary is
// written straight into one text buffer in sorted key order, row after row,
// never through a parsed tree of the whole year.
#include <algorithm>
#include <array>

#include "auth/audit_log.h"
#include "codec/json_writer.h"
#include "codec/record.h"
#include "commands/tax/tax_filing_work.h"
#include "commands/tax/tax_profile.h"
#include "core/date.h"
#include "core/text.h"
#include "core/utf8.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/closed_sets.h"
#include "reports/financial_statements.h"
#include "reports/gstr_workings.h"
#include "reports/tax_summary.h"

namespace korva {

namespace {

constexpr std::string_view kInsertWork =
    "INSERT INTO tax_filing_work(id,company_id,tax_type,return_form,financial_year,assessment_year,period,"
    "form_version,status,source_from,source_to,source_voucher_count,source_fingerprint,summary_json,prepared_at,"
    "statement_kind,original_filing_id,updated_at)VALUES(?1,?2,?3,?4,?5,?6,?7,?8,'PREPARED',?9,?10,?11,?12,?13,?14,"
    "?15,?16,?14)";
constexpr std::string_view kInsertIssue =
    "INSERT INTO tax_validation_issue(id,filing_id,code,tax_type,return_form,message,severity,created_at)"
    "VALUES(?1,?2,?3,?4,?5,?6,?7,?8)";

constexpr std::string_view kSerializationFailed = "Tax working serialization failed";

// The forms of GST, TDS and TCS workings; shared by the three, not paired
// with a type. An income-tax working takes any form text.
constexpr std::array<std::string_view, 12> kReturnForms = {"GSTR-1", "GSTR-1A", "IFF", "ITR",  "GSTR-3B", "GSTR-2B",
                                                           "GSTR-9", "GSTR-9C", "TDS", "TCS", "AIS",     "26AS"};

bool supported(TaxType type, std::string_view return_form) {
  if (type == TaxType::IncomeTax) return true;
  return std::ranges::find(kReturnForms, return_form) != kReturnForms.end();
}

bool is_deduction(TaxType type) { return type == TaxType::Tds || type == TaxType::Tcs; }

std::string_view audit_action(TaxType type) {
  if (type == TaxType::Gst) return "GST_RETURN_PREPARED";
  if (type == TaxType::IncomeTax) return "ITR_PREPARED";
  return "TDS_RETURN_PREPARED";
}

// ---- the sorted-key writer ----

// A record's fields in ascending byte order of their names, and whether
// they are all scalars (text, numbers, booleans and their optionals): a
// nested list or record is not sorted by this writer.
struct SortedFields {
  std::vector<const codec::FieldDesc*> fields;
  bool flat = true;
};

SortedFields sorted_fields(const codec::RecordDesc& desc) {
  SortedFields out;
  for (const codec::FieldDesc& f : desc.fields) {
    const std::string kind = f.kind();
    if (f.inner || kind.starts_with("list:") || kind.starts_with("record:")) out.flat = false;
    out.fields.push_back(&f);
  }
  std::ranges::sort(out.fields, {}, &codec::FieldDesc::name);
  return out;
}

// False, writing nothing, for a record that is not flat.
template <codec::Record R>
bool write_flat_sorted(JsonWriter& w, const R& record) {
  static const SortedFields sorted = sorted_fields(codec::record_desc<R>());
  if (!sorted.flat) return false;
  w.begin_object();
  for (const codec::FieldDesc* f : sorted.fields) {
    w.key(f->name);
    f->encode(w, &record);
  }
  w.end_object();
  return true;
}

template <codec::Record R>
bool write_sorted_rows(JsonWriter& w, const std::vector<R>& rows) {
  w.begin_array();
  for (const R& row : rows)
    if (!write_flat_sorted(w, row)) return false;
  w.end_array();
  return true;
}

// The writer passes bytes through unchanged; the stored summary must be
// text that parses back, as the value-tree form requires.
std::optional<std::string> finish(JsonWriter& w) {
  std::string text = w.take();
  if (!is_utf8(text)) return std::nullopt;
  return text;
}

void marker(JsonWriter& w, std::string_view key, std::string_view value) {
  w.key(key);
  w.string(value);
}

Result<std::string> summary_or_failure(std::optional<std::string> text) {
  if (!text) return std::unexpected(AppError::validation(std::string(kSerializationFailed)));
  return std::move(*text);
}

// ---- the summaries, members in the order they are stored ----

std::string fixed_gst_summary(std::string_view form) {
  JsonWriter w;
  w.begin_object();
  if (form == "GSTR-9" || form == "GSTR-9C") {
    w.key("annual_working");
    w.boolean(true);
    marker(w, "manual_portal_fields", "MANUAL_REVIEW_REQUIRED");
  } else if (form == "GSTR-2B") {
    marker(w, "claim_policy", "REVIEW_REQUIRED");
    marker(w, "integration", "EXISTING_GSTR_2B_RECONCILIATION");
  } else {
    marker(w, "applicability", "REVIEW_REQUIRED");
    marker(w, "preparation", "READINESS_ONLY");
  }
  w.end_object();
  return w.take();
}

Result<std::string> deduction_summary(const db::Connection& conn, const PrepareInput& in) {
  auto rows = TRY(tax_summary_rows(conn, in.tax_type, in.source_from, in.source_to));
  JsonWriter w;
  w.begin_object();
  marker(w, "challan_reconciliation", "REVIEW_REQUIRED");
  w.key("deductions");
  w.begin_array();
  TaxSummaryRow row;
  while (TRY(rows.next(row)))
    if (!write_flat_sorted(w, row)) return summary_or_failure(std::nullopt);
  w.end_array();
  marker(w, "form_16_16a", "FUTURE_AFTER_FILING_PROCESSING");
  marker(w, "fvu_export", "SCHEMA_INTEGRATION_PENDING");
  marker(w, "interest_late_fee", "REVIEW_REQUIRED");
  w.end_object();
  return summary_or_failure(finish(w));
}

Result<std::string> income_tax_summary(const db::Connection& conn, const PrepareInput& in) {
  const ProfitAndLoss pl = TRY(income_expense_totals(conn, in.source_from, in.source_to));
  const BalanceSheet bs = TRY(compute_balance_sheet(conn, in.source_to, in.source_from));
  const std::string pl_text = TRY(summary_or_failure(value_tree(pl)));
  const std::string bs_text = TRY(summary_or_failure(value_tree(bs)));
  JsonWriter w;
  w.begin_object();
  marker(w, "ais_26as", "NOT_CONNECTED");
  w.key("balance_sheet");
  w.raw(bs_text);
  w.key("book_profit_paise");
  w.integer(pl.profit_or_loss_paise.paise());
  w.key("profit_and_loss");
  w.raw(pl_text);
  marker(w, "tax_computation", "ESTIMATE_REVIEW_REQUIRED");
  marker(w, "tax_depreciation", "REVIEW_REQUIRED");
  w.end_object();
  return w.take();
}

Result<std::string> build_summary(const db::Connection& conn, TaxType type, const PrepareInput& in,
                                  const TaxProfile& profile) {
  if (type == TaxType::IncomeTax) return income_tax_summary(conn, in);
  if (is_deduction(type)) return deduction_summary(conn, in);
  if (in.return_form == "GSTR-1") {
    const Gstr1Working working =
        TRY(build_gstr1_working(conn, profile.state.value_or(""), in.source_from, in.source_to));
    return summary_or_failure(working_summary_text(working));
  }
  if (in.return_form == "GSTR-3B") {
    const Gstr3bWorking working = TRY(build_gstr3b_working(conn, in.source_from, in.source_to));
    return summary_or_failure(working_summary_text(working));
  }
  return fixed_gst_summary(in.return_form);
}

// ---- issues ----

struct RaisedIssue {
  std::string_view code;
  IssueSeverity severity;
  std::string_view message;
};

std::vector<RaisedIssue> raised_issues(TaxType type, const PrepareInput& in, const TaxProfile& profile) {
  std::vector<RaisedIssue> out;
  if (profile.legal_name.empty())
    out.push_back({"TAX_PROFILE_INCOMPLETE", IssueSeverity::Error, "Legal name is missing"});
  if (type == TaxType::Gst &&
      codec::enum_from_name<GstRegistration>(profile.gst_registration) == GstRegistration::Registered &&
      !profile.gstin)
    out.push_back({"GSTIN_MISSING", IssueSeverity::Error, "Registered taxpayer has no GSTIN"});
  if (is_deduction(type) && !profile.tan)
    out.push_back({"TAN_MISSING", IssueSeverity::Error, "TAN is missing"});
  if (in.return_form == "GSTR-9C")
    out.push_back({"GSTR9C_APPLICABILITY", IssueSeverity::ReviewRequired,
                   "Effective-dated applicability rule is not configured"});
  if (type == TaxType::IncomeTax)
    out.push_back({"ITR_SELECTION", IssueSeverity::ReviewRequired, "ITR form and AY schema require authorized review"});
  return out;
}

// ---- the read snapshot ----

// One read transaction: the fingerprint and the summary see the same books,
// even while another connection (the Team Mode server) posts. Ended on
// destruction; it wrote nothing, so its end cannot lose anything.
class ReadSnapshot {
 public:
  static Result<ReadSnapshot> begin(const db::Connection& conn) {
    TRY_OK(conn.exec_script("BEGIN DEFERRED"));
    return ReadSnapshot(&conn);
  }
  ReadSnapshot(ReadSnapshot&& o) noexcept : conn_(o.conn_) { o.conn_ = nullptr; }
  ReadSnapshot(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(const ReadSnapshot&) = delete;
  ReadSnapshot& operator=(ReadSnapshot&&) = delete;
  ~ReadSnapshot() {
    if (conn_) (void)conn_->exec_script("ROLLBACK");
  }

 private:
  explicit ReadSnapshot(const db::Connection* conn) : conn_(conn) {}
  const db::Connection* conn_;
};

struct SourceAndSummary {
  SourceFingerprint source;
  std::string summary;
};

Result<SourceAndSummary> read_source_and_summary(const db::Connection& conn, TaxType type, const PrepareInput& in,
                                                 const TaxProfile& profile) {
  const ReadSnapshot snapshot = TRY(ReadSnapshot::begin(conn));
  // A deferred transaction takes its snapshot at the first read: the
  // fingerprint is that read, and the summary reads the same books.
  SourceFingerprint source = TRY(compute_source_fingerprint(conn, in.source_from, in.source_to));
  std::string summary = TRY(build_summary(conn, type, in, profile));
  return SourceAndSummary{std::move(source), std::move(summary)};
}

Status write_working(const db::Connection& conn, std::string_view company_id, TaxType type, const PrepareInput& in,
                     const std::string& id, const std::string& now, StatementKind statement_kind,
                     const SourceAndSummary& read, const std::vector<RaisedIssue>& issues) {
  TRY(conn.execute(kInsertWork, {id, company_id, in.tax_type, in.return_form, in.financial_year, in.assessment_year,
                                 in.period, in.form_version, in.source_from, in.source_to,
                                 read.source.voucher_count, read.source.text, read.summary, now,
                                 codec::enum_name(statement_kind), in.original_filing_id}));
  for (const RaisedIssue& issue : issues)
    TRY(conn.execute(kInsertIssue, {new_uuid_v4(), id, issue.code, in.tax_type, in.return_form, issue.message,
                                    codec::enum_name(issue.severity), now}));
  return write_audit_log(conn, company_id, "TAX_FILING", id, audit_action(type),
                         in.tax_type + " " + in.return_form + " working prepared");
}

}  // namespace

std::optional<std::string> working_summary_text(const Gstr1Working& working) {
  JsonWriter w;
  w.begin_object();
  bool ok = true;
  w.key("b2b");
  ok = ok && write_sorted_rows(w, working.b2b);
  w.key("b2c");
  ok = ok && write_sorted_rows(w, working.b2c);
  w.key("credit_notes");
  ok = ok && write_sorted_rows(w, working.credit_notes);
  w.key("debit_notes");
  ok = ok && write_sorted_rows(w, working.debit_notes);
  w.key("document_summary");
  ok = ok && write_sorted_rows(w, working.document_summary);
  w.key("from_date");
  w.string(working.from_date);
  w.key("hsn_summary");
  ok = ok && write_sorted_rows(w, working.hsn_summary);
  w.key("nil_exempt");
  ok = ok && write_sorted_rows(w, working.nil_exempt);
  w.key("to_date");
  w.string(working.to_date);
  w.end_object();
  if (!ok) return std::nullopt;
  return finish(w);
}

std::optional<std::string> working_summary_text(const Gstr3bWorking& working) {
  JsonWriter w;
  if (!write_flat_sorted(w, working)) return std::nullopt;
  return finish(w);
}

Result<TaxFilingWork> prepare_tax_working(const db::Connection& conn, std::string_view company_id,
                                          const PrepareInput& in, const CompanyTaxIdentity& identity) {
  const std::optional<TaxType> type = codec::enum_from_name<TaxType>(in.tax_type);
  if (!type || !supported(*type, in.return_form))
    return std::unexpected(AppError::validation("Unsupported tax working type"));
  // The window is stored and compared as text, so both ends must be real
  // dates; then byte order is date order.
  if (!Date::parse(in.source_from) || !Date::parse(in.source_to) || in.source_from > in.source_to)
    return std::unexpected(AppError::validation("Invalid source period"));
  if (*type == TaxType::IncomeTax && !in.assessment_year)
    return std::unexpected(AppError::validation("Assessment Year is required separately from Financial Year"));
  const TaxProfile profile = TRY(effective_tax_profile(conn, company_id, identity));
  const SourceAndSummary read = TRY(read_source_and_summary(conn, *type, in, profile));

  const std::string id = new_uuid_v4();
  const std::string now = now_rfc3339();
  const std::optional<StatementKind> statement_kind =
      in.statement_kind ? codec::enum_from_name<StatementKind>(*in.statement_kind) : StatementKind::Original;
  if (!statement_kind) return std::unexpected(AppError::validation("Invalid statement kind"));
  if (*statement_kind == StatementKind::Correction && !in.original_filing_id)
    return std::unexpected(AppError::validation("Correction must link to the original filing"));

  const std::vector<RaisedIssue> issues = raised_issues(*type, in, profile);
  // The write lock only once the books were read in their own snapshot.
  return db::in_transaction(conn, [&]() -> Result<TaxFilingWork> {
    TRY_OK(write_working(conn, company_id, *type, in, id, now, *statement_kind, read, issues));
    return load_tax_filing_work(conn, id);
  });
}

}  // namespace korva
