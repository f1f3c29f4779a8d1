/*
 * Compares a company's GST figures from three sources: the sales register, a prepared GSTR-1
 * working and a prepared GSTR-3B working. Register rows and GSTR-1 rows are each reduced to the
 * same five totals, while the GSTR-3B totals are read directly from its summary. Each metric then
 * gets a status and, where possible, a difference; mismatches become validation issues, and an
 * audit entry is written last. An absent GSTR-3B figure stays empty instead of becoming zero,
 * because that separates a missing source from a mismatch.
 */
#include "commands/gst/gstr_reconciliation.h"
#include "commands/gst/register.h"

#include <array>
#include <nlohmann/json.hpp>

#include "auth/audit_log.h"
#include "auth/company_gate.h"
#include "dispatch/command_binding.h"
#include "reports/gst_registers.h"

namespace korva {

namespace {

using json = nlohmann::json;

// The company and the form are matched along with the id, so an id of another company or of the
// wrong return form finds nothing.
constexpr std::string_view kPreparedSummary =
    "SELECT summary_json FROM tax_filing_work WHERE id=?1 AND company_id=?2 AND return_form=?3";

constexpr std::string_view kMalformed = "Prepared return working is malformed";
constexpr std::string_view kBooksTooLarge = "GST totals are too large to report";

// The members a GSTR-1 row contributes.
constexpr std::array<std::string_view, 5> kRowMembers = {"taxable_paise", "igst_paise", "cgst_paise", "sgst_paise",
                                                         "total_paise"};

// A JSON number written without fraction or exponent that fits 64 signed
// bits; 100.0, 1e2 and an unsigned value above the range are not.
std::optional<int64_t> stored_integer(const json& v) {
  // Tested first because the library's is_number_integer is also true for unsigned numbers, and a
  // large one read as signed would come out negative. 9223372036854775807 passes; one more gives
  // none.
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  return std::nullopt;
}

// None covers a non-object, a missing key and a value that is not a stored integer. The caller
// decides what that means: 0 in a GSTR-1 row, an absent figure in GSTR-3B.
std::optional<int64_t> member(const json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  return stored_integer(*it);
}

bool row_member(std::string_view key) { return std::ranges::find(kRowMembers, key) != kRowMembers.end(); }

// Reads a GSTR-1 summary keeping only its "b2b" and "b2c" row lists and the
// five members of their rows: a full year's summary is tens of megabytes of
// text. The library's filtering parser is not used for this: at the end of
// every object it scans all the elements before it in its container, which
// over a year's hundred thousand rows is quadratic (minutes for one call).
// A row that is not an object, and a member that is not a number, are kept
// as null, which the sums count as 0; a later duplicate key wins, as in a
// full parse.
class Gstr1RowsReader final : public nlohmann::json_sax<json> {
 public:
  json result;

  bool null() override { return value(nullptr); }
  bool boolean(bool) override { return value(nullptr); }
  bool number_integer(number_integer_t v) override { return value(v); }
  bool number_unsigned(number_unsigned_t v) override { return value(v); }
  bool number_float(number_float_t v, const string_t&) override { return value(v); }
  bool string(string_t&) override { return value(nullptr); }
  bool binary(binary_t&) override { return value(nullptr); }

  bool key(string_t& k) override {
    // Keys inside a skipped container are ignored, so key_ may be out of date when that container
    // closes; the next key of the row or the top object replaces it before its value arrives.
    if (!frames_.empty() && (frames_.back() == Frame::Top || frames_.back() == Frame::Row)) key_ = k;
    return true;
  }

  bool start_object(std::size_t) override {
    if (frames_.empty()) {
      result = json::object();
      frames_.push_back(Frame::Top);
    } else if (frames_.back() == Frame::List) {
      list_->push_back(json::object());
      // This pointer holds only until the next push_back, which may move the rows. Nothing is
      // pushed to the list while a row is open, and the next row sets the pointer afresh.
      row_ = &list_->back();
      frames_.push_back(Frame::Row);
    } else {
      (void)value(nullptr);
      // An object that is neither the root nor a row leaves at most a null in its place, and
      // everything inside it is dropped.
      frames_.push_back(Frame::Skip);
    }
    return true;
  }

  bool start_array(std::size_t) override {
    if (!frames_.empty() && frames_.back() == Frame::Top && is_list(key_)) {
      // Assigning a fresh array is what makes a repeated "b2b" replace the earlier one. The
      // address stays good while the list fills, because no other member of result is touched
      // until it closes.
      list_ = &(result[key_] = json::array());
      frames_.push_back(Frame::List);
      return true;
    }
    if (frames_.empty()) result = json::array();
    else (void)value(nullptr);
    frames_.push_back(Frame::Skip);
    return true;
  }

  bool end_object() override { return end(); }
  bool end_array() override { return end(); }
  // Returning false makes sax_parse report failure, which the loader turns into the malformed
  // error.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // Skip stands for a container whose contents are dropped. Nested ones each push their own Skip,
  // so that every end event pops the frame its start event pushed.
  enum class Frame { Top, List, Row, Skip };

  static bool is_list(std::string_view key) { return key == "b2b" || key == "b2c"; }

  // A value (or a container, as null) in the innermost open container.
  bool value(json v) {
    if (frames_.empty()) {
      result = std::move(v);
      return true;
    }
    switch (frames_.back()) {
      case Frame::Top:
        if (is_list(key_)) result[key_] = std::move(v);
        break;
      case Frame::List:
        list_->push_back(nullptr);
        break;
      case Frame::Row:
        // Of a row {"taxable_paise": 10000, "note": "x"} only the first member is kept.
        if (row_member(key_)) (*row_)[key_] = std::move(v);
        break;
      case Frame::Skip:
        break;
    }
    return true;
  }

  bool end() {
    const Frame closed = frames_.back();
    frames_.pop_back();
    if (closed == Frame::List) list_ = nullptr;
    if (closed == Frame::Row) row_ = nullptr;
    return true;
  }

  std::vector<Frame> frames_;
  std::string key_;
  json* list_ = nullptr;
  json* row_ = nullptr;
};

// The summary of one prepared working of the company; of a GSTR-1 summary
// only what the sums read.
Result<json> load_prepared_summary(const db::Connection& conn, std::string_view company_id,
                                   std::string_view filing_id, std::string_view return_form) {
  auto text = conn.query_opt_text(kPreparedSummary, {filing_id, company_id, return_form});
  if (!text || !*text)
    return std::unexpected(AppError::not_found("Prepared " + std::string(return_form) + " working not found"));
  if (return_form != "GSTR-1") {
    // This form's summary is kept whole. With exceptions switched off, bad text comes back as a
    // discarded value, which has to be tested before use.
    json summary = json::parse(**text, nullptr, false);
    if (summary.is_discarded()) return std::unexpected(AppError::validation(std::string(kMalformed)));
    return summary;
  }
  Gstr1RowsReader reader;
  if (!json::sax_parse(**text, &reader)) return std::unexpected(AppError::validation(std::string(kMalformed)));
  return std::move(reader.result);
}

// Five checked sums in the order of kRowMembers.
struct Sums {
  std::array<int64_t, 5> value{};

  // False means the sum left the 64-bit range. value[i] then holds the wrapped result, so the
  // caller must give up the whole set.
  bool add(size_t i, int64_t v) { return !__builtin_add_overflow(value[i], v, &value[i]); }
};

// Adds both lists into one set of totals: a b2b row with 10000 taxable and a b2c row with 5000
// give 15000. An absent or non-array list adds nothing, so overflow is the only error raised here.
Result<Sums> gstr1_sums(const json& summary) {
  Sums sums;
  for (const char* list : {"b2b", "b2c"}) {
    if (!summary.is_object()) break;
    const auto rows = summary.find(list);
    if (rows == summary.end() || !rows->is_array()) continue;
    for (const json& row : *rows)
      for (size_t i = 0; i < kRowMembers.size(); ++i)
        if (!sums.add(i, member(row, kRowMembers[i]).value_or(0)))
          return std::unexpected(AppError::validation(std::string(kMalformed)));
  }
  return sums;
}

Result<Sums> book_sums(const std::vector<GstRegisterRow>& rows) {
  Sums sums;
  for (const GstRegisterRow& r : rows) {
    // The order must follow kRowMembers, since these totals are paired by index with the GSTR-1
    // ones.
    const int64_t values[] = {r.taxable_paise.paise(), r.igst_paise.paise(), r.cgst_paise.paise(),
                              r.sgst_paise.paise(), r.total_paise.paise()};
    for (size_t i = 0; i < kRowMembers.size(); ++i)
      if (!sums.add(i, values[i])) return std::unexpected(AppError::validation(std::string(kBooksTooLarge)));
  }
  return sums;
}

// Keeps an absent figure absent; a zero here would turn a missing source into a real comparison.
std::optional<Money> money(std::optional<int64_t> v) {
  if (!v) return std::nullopt;
  return Money(*v);
}

bool is_tax_head(GstMetric metric) {
  return metric == GstMetric::Igst || metric == GstMetric::Cgst || metric == GstMetric::SgstUtgst;
}

}  // namespace

// The difference needs only the two returns, the status all three sources. With books 900 and both
// returns 1000 the difference is 0, yet the status is Mismatch. With books absent and returns of
// 1000 and 900 the difference is 100 and the status stays MissingSource.
ReconciliationMetric build_reconciliation_metric(GstMetric metric, std::optional<Money> books,
                                                 std::optional<Money> gstr1, std::optional<Money> gstr3b) {
  ReconciliationMetric m{metric, books, gstr1, gstr3b, std::nullopt, MetricStatus::MissingSource};
  if (gstr1 && gstr3b) {
    int64_t difference = 0;
    // Both came in as 64-bit values; their difference may not fit.
    if (!__builtin_sub_overflow(gstr1->paise(), gstr3b->paise(), &difference)) m.difference_paise = Money(difference);
  }
  if (books && gstr1 && gstr3b)
    m.status = (*books == *gstr1 && *gstr1 == *gstr3b) ? MetricStatus::Matched : MetricStatus::Mismatch;
  return m;
}

std::vector<TaxValidationIssue> gstr1_3b_mismatch_issues(const std::vector<ReconciliationMetric>& metrics) {
  std::vector<TaxValidationIssue> out;
  for (const ReconciliationMetric& m : metrics) {
    if (m.status != MetricStatus::Mismatch) continue;
    const std::string metric(codec::enum_name(m.metric));
    // A mismatch in a tax head is an error; in any other metric, such as taxable value, it asks
    // for review.
    const IssueSeverity severity = is_tax_head(m.metric) ? IssueSeverity::Error : IssueSeverity::ReviewRequired;
    out.push_back(TaxValidationIssue{"GST_GSTR1_3B_" + metric + "_MISMATCH", "GST", "GSTR-1/GSTR-3B", metric,
                                     metric + " differs across books and prepared returns", std::nullopt,
                                     std::string(codec::enum_name(severity))});
  }
  return out;
}

Result<GstReconciliation> reconcile_gstr1_gstr3b(const db::Connection& conn, std::string_view company_id,
                                                 const std::string& gstr1_filing_id,
                                                 const std::string& gstr3b_filing_id, const std::string& from_date,
                                                 const std::string& to_date) {
  const std::vector<GstRegisterRow> register_rows = TRY(gst_register_rows(conn, kGstSales, from_date, to_date));
  const json gstr1 = TRY(load_prepared_summary(conn, company_id, gstr1_filing_id, "GSTR-1"));
  const json gstr3b = TRY(load_prepared_summary(conn, company_id, gstr3b_filing_id, "GSTR-3B"));

  // Indexes into kRowMembers.
  enum { kTaxable, kIgst, kCgst, kSgst, kTotal };
  const Sums books = TRY(book_sums(register_rows));
  const Sums g1 = TRY(gstr1_sums(gstr1));
  std::optional<int64_t> g3_taxable;
  const auto intra = member(gstr3b, "outward_intrastate_taxable_paise");
  const auto inter = member(gstr3b, "outward_interstate_taxable_paise");
  // Both parts are needed: 60000 intrastate and 40000 interstate give 100000, but with either one
  // missing the metric has no GSTR-3B figure and ends as MissingSource.
  if (intra && inter) {
    int64_t sum = 0;
    if (__builtin_add_overflow(*intra, *inter, &sum)) return std::unexpected(AppError::validation(std::string(kMalformed)));
    g3_taxable = sum;
  }
  auto both = [&](int i) { return std::pair{std::optional(Money(books.value[i])), std::optional(Money(g1.value[i]))}; };

  GstReconciliation out;
  auto add = [&](GstMetric metric, std::optional<Money> b, std::optional<Money> one,
                 std::optional<Money> three) { out.metrics.push_back(build_reconciliation_metric(metric, b, one, three)); };
  // No GSTR-3B figure is passed, so this metric shows the books and GSTR-1 totals but can never be
  // a mismatch.
  add(GstMetric::GrossOutwardTurnover, both(kTotal).first, both(kTotal).second, std::nullopt);
  add(GstMetric::TaxableValue, both(kTaxable).first, both(kTaxable).second, money(g3_taxable));
  // With no source at all the metric is still listed, as MissingSource; the exempt and cess
  // entries below work the same way.
  add(GstMetric::ZeroRatedValue, std::nullopt, std::nullopt, std::nullopt);
  add(GstMetric::ExemptNilNonGst, std::nullopt, std::nullopt, std::nullopt);
  add(GstMetric::Igst, both(kIgst).first, both(kIgst).second, money(member(gstr3b, "output_igst_paise")));
  add(GstMetric::Cgst, both(kCgst).first, both(kCgst).second, money(member(gstr3b, "output_cgst_paise")));
  add(GstMetric::SgstUtgst, both(kSgst).first, both(kSgst).second, money(member(gstr3b, "output_sgst_paise")));
  add(GstMetric::Cess, std::nullopt, std::nullopt, std::nullopt);

  const bool mismatch =
      std::ranges::any_of(out.metrics, [](const ReconciliationMetric& m) { return m.status == MetricStatus::Mismatch; });
  // One mismatch in any metric brings in the whole register for the period, not just the rows
  // behind it, because only totals are compared.
  if (mismatch)
    for (const GstRegisterRow& r : register_rows) out.drilldown.push_back(drilldown_from_register_row(r));
  out.validation_issues = gstr1_3b_mismatch_issues(out.metrics);

  // Comes last, so a reconciliation that failed earlier leaves no entry; if the entry itself
  // cannot be written, the result is withheld too.
  TRY_OK(write_audit_log(conn, company_id, "TAX_FILING", std::nullopt, "GST_RECONCILIATION_PREPARED",
                         "GSTR-1/GSTR-3B working reconciliation prepared"));
  return out;
}

void register_gstr_reconciliation(Registry& registry) {
  // Marked as writing although the grant is only View, because the audit entry is written through
  // the company connection.
  bind_company_command(registry, "reconcile_gstr1_gstr3b", &reconcile_gstr1_gstr3b,
                       {.grant = Grant{Module::GstReturn, Action::View}, .writes = true});
}

}  // namespace korva
