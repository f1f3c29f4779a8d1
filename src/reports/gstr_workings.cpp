/*
 * Turns the GST register rows of a date range into the two return workings. The GSTR-1 build keeps
 * the rows themselves and adds summaries beside them, while the GSTR-3B build folds them down to
 * totals. Money gathers in MoneySum accumulators and becomes a reported figure only through a
 * total that can refuse, so the first failed read or oversized figure ends a build with its error
 * and no partial working. The company lookups run on the master connection and give an empty
 * result instead of an error. The builders never call them: the state reaches the GSTR-1 build as
 * an argument.
 */
#include "reports/gstr_workings.h"

#include <array>

#include "core/text.h"
#include "engine/gst_line.h"

namespace korva {

namespace {

constexpr std::string_view kCompanyState = "SELECT state FROM companies WHERE id = ?1";
constexpr std::string_view kCompanyGstin = "SELECT gstin FROM companies WHERE id = ?1";

// One pass over the range's posted documents for all three series. MIN and
// MAX compare the numbers as bytes (the column has the default collation),
// so "SI-10" comes before "SI-9"; the vouchers of every financial year in
// the range are one series.
constexpr std::string_view kDocumentSeries =
    "SELECT voucher_type, COUNT(*), MIN(voucher_number), MAX(voucher_number) FROM vouchers"
    " WHERE voucher_type IN ('SALES', 'CREDIT_NOTE', 'DEBIT_NOTE') AND status = 'POSTED'"
    " AND voucher_date BETWEEN ?1 AND ?2 GROUP BY voucher_type";

constexpr std::string_view kGstr3bTooLarge = "GSTR-3B totals are too large to report";

// Sets both the order and the membership of the series summary. It has to match the IN list of
// kDocumentSeries: a type only in the query would be dropped without notice, and one only here
// would stay at count 0.
constexpr std::array<std::string_view, 3> kSeriesTypes = {"SALES", "CREDIT_NOTE", "DEBIT_NOTE"};

// The three heads of a set of rows, and their taxable value.
struct HeadSums {
  MoneySum taxable, cgst, sgst, igst;

  // Leaves non_taxable_paise out; the GSTR-3B build sums that separately, and for sales rows only.
  void add(const GstRegisterRow& r) {
    taxable += r.taxable_paise;
    cgst += r.cgst_paise;
    sgst += r.sgst_paise;
    igst += r.igst_paise;
  }
};

Result<Money> total(const MoneySum& sum) { return sum.total(kGstr3bTooLarge); }

constexpr std::string_view kNilExemptTooLarge = "GSTR-1 nil rated and exempt totals are too large to report";

// The sales rows' value charged without GST, by whether it crosses states
// (the row's place of supply against the company's, as the HSN summary
// splits its tax; a row without a place stays in the state) and whether the
// buyer is registered (the row's B2B or B2C).
Result<std::vector<NilExemptRow>> nil_exempt_rows(std::string_view company_state,
                                                  const std::vector<GstRegisterRow>& b2b,
                                                  const std::vector<GstRegisterRow>& b2c) {
  MoneySum inter_b2b, intra_b2b, inter_b2c, intra_b2c;
  const auto add = [&](const std::vector<GstRegisterRow>& rows, MoneySum& inter, MoneySum& intra) {
    for (const GstRegisterRow& r : rows) {
      const bool crosses = r.place_of_supply && is_inter_state(company_state, *r.place_of_supply);
      (crosses ? inter : intra) += r.non_taxable_paise;
    }
  };
  add(b2b, inter_b2b, intra_b2b);
  add(b2c, inter_b2c, intra_b2c);
  std::vector<NilExemptRow> out;
  // The order of this list is the order of the rows returned. Sums are passed by pointer to avoid
  // copies, and one that received nothing still gives its row, with 0.
  for (const auto& [type, sum] : {std::pair<const char*, const MoneySum*>{"INTER_B2B", &inter_b2b},
                                  {"INTRA_B2B", &intra_b2b},
                                  {"INTER_B2C", &inter_b2c},
                                  {"INTRA_B2C", &intra_b2c}})
    out.push_back({type, TRY(sum->total(kNilExemptTooLarge))});
  return out;
}

// a + b - c without leaving 128 bits before the one check of the result.
Result<Money> net(const MoneySum& a, const MoneySum& b, const MoneySum& c) {
  // With a = 9000, b = 900 and c = 1800 the result is 8100. b and c each pass through total on the
  // way in, so either one outside 64 bits is refused even where the result would fit.
  MoneySum n = a;
  n += TRY(total(b));
  n -= TRY(total(c));
  return total(n);
}

std::optional<std::string> master_text(const db::Connection& master, std::string_view sql,
                                       std::string_view company_id) {
  // The error is dropped here, so callers cannot tell a failed read from a company without a
  // value.
  auto value = master.query_opt_text(sql, {company_id});
  if (!value) return std::nullopt;
  return *value;
}

}  // namespace

std::optional<std::string> load_company_state(const db::Connection& master, std::string_view company_id) {
  const auto state = master_text(master, kCompanyState, company_id);
  if (!state) return std::nullopt;
  const std::string_view trimmed = trim_unicode_space(*state);
  if (trimmed.empty()) return std::nullopt;
  // The trimmed view points into the local string, so the text has to be copied before returning.
  return std::string(trimmed);
}

std::optional<std::string> load_company_gstin(const db::Connection& master, std::string_view company_id) {
  return master_text(master, kCompanyGstin, company_id);
}

Result<std::vector<DocumentSeriesSummary>> document_series_summary(const db::Connection& conn,
                                                                   const std::string& from_date,
                                                                   const std::string& to_date) {
  std::vector<DocumentSeriesSummary> out;
  // GROUP BY gives no row for a type without vouchers; seeding the entries first keeps such a type
  // in the list with count 0 and no numbers.
  for (std::string_view type : kSeriesTypes) out.push_back(DocumentSeriesSummary{std::string(type), 0, {}, {}});
  auto stmt = TRY(conn.prepare(kDocumentSeries));
  const db::Value params[] = {from_date, to_date};
  TRY_OK(stmt.bind(params));
  while (TRY(stmt.step())) {
    const db::Row& row = stmt.row();
    const std::string type = TRY(row.text(0));
    // Rows are matched by type, not by position, because the query has no ORDER BY.
    for (DocumentSeriesSummary& s : out) {
      if (s.voucher_type != type) continue;
      // Counts posted vouchers, not the span between the two numbers: SI-1 and SI-4 alone give 2.
      s.count = TRY(row.i64(1));
      s.first_number = TRY(row.opt_text(2));
      s.last_number = TRY(row.opt_text(3));
    }
  }
  return out;
}

Result<Gstr1Working> build_gstr1_working(const db::Connection& conn, std::string_view company_state,
                                         const std::string& from_date, const std::string& to_date) {
  Gstr1Working w;
  auto [b2b, b2c] = partition_b2b_rows(TRY(gst_register_rows(conn, kGstSales, from_date, to_date)));
  w.from_date = from_date;
  w.to_date = to_date;
  w.b2b = std::move(b2b);
  w.b2c = std::move(b2c);
  w.credit_notes = TRY(gst_register_rows(conn, kGstCreditNotes, from_date, to_date));
  w.debit_notes = TRY(gst_debit_note_rows(conn, from_date, to_date));
  w.hsn_summary = TRY(hsn_summary_rows(conn, company_state, from_date, to_date));
  w.document_summary = TRY(document_series_summary(conn, from_date, to_date));
  // Has to come after the two lists are moved into the working, since it reads them from there.
  w.nil_exempt = TRY(nil_exempt_rows(company_state, w.b2b, w.b2c));
  return w;
}

Result<Gstr3bWorking> build_gstr3b_working(const db::Connection& conn, const std::string& from_date,
                                           const std::string& to_date) {
  const auto sales = TRY(gst_register_rows(conn, kGstSales, from_date, to_date));
  const auto purchases = TRY(gst_register_rows(conn, kGstPurchases, from_date, to_date));
  const auto credit_notes = TRY(gst_register_rows(conn, kGstCreditNotes, from_date, to_date));
  const auto debit_notes = TRY(gst_debit_note_rows(conn, from_date, to_date));

  // IGST on a row puts its whole taxable value interstate, even beside
  // CGST/SGST; a row without tax is intrastate.
  MoneySum intrastate, interstate, non_taxable;
  HeadSums out, cn, dn_out, in, dn_in;
  // A row with taxable 10000 and IGST 1800 adds 10000 to interstate; one with CGST and SGST of 900
  // each adds it to intrastate.
  for (const GstRegisterRow& r : sales) {
    (r.igst_paise > Money(0) ? interstate : intrastate) += r.taxable_paise;
    non_taxable += r.non_taxable_paise;
    out.add(r);
  }
  // Credit notes are not split by side as debit notes are: each one lowers the output tax.
  for (const GstRegisterRow& r : credit_notes) cn.add(r);
  for (const GstRegisterRow& r : debit_notes) (r.is_purchase_side ? dn_in : dn_out).add(r);
  for (const GstRegisterRow& r : purchases) in.add(r);

  // An empty sum standing for b in net, as nothing is added on the input side: 5000 of input less
  // 700 of purchase-side debit notes gives 4300.
  const MoneySum none;
  Gstr3bWorking w;
  w.from_date = from_date;
  w.to_date = to_date;
  w.outward_intrastate_taxable_paise = TRY(total(intrastate));
  w.outward_interstate_taxable_paise = TRY(total(interstate));
  w.outward_non_taxable_paise = TRY(total(non_taxable));
  w.output_cgst_paise = TRY(total(out.cgst));
  w.output_sgst_paise = TRY(total(out.sgst));
  w.output_igst_paise = TRY(total(out.igst));
  w.credit_note_taxable_paise = TRY(total(cn.taxable));
  w.credit_note_cgst_paise = TRY(total(cn.cgst));
  w.credit_note_sgst_paise = TRY(total(cn.sgst));
  w.credit_note_igst_paise = TRY(total(cn.igst));
  w.debit_note_output_cgst_paise = TRY(total(dn_out.cgst));
  w.debit_note_output_sgst_paise = TRY(total(dn_out.sgst));
  w.debit_note_output_igst_paise = TRY(total(dn_out.igst));
  // Credit notes larger than the output give a negative figure, which is kept: 1000 + 0 - 1500 is
  // -500.
  w.net_output_cgst_paise = TRY(net(out.cgst, dn_out.cgst, cn.cgst));
  w.net_output_sgst_paise = TRY(net(out.sgst, dn_out.sgst, cn.sgst));
  w.net_output_igst_paise = TRY(net(out.igst, dn_out.igst, cn.igst));
  w.input_cgst_paise = TRY(total(in.cgst));
  w.input_sgst_paise = TRY(total(in.sgst));
  w.input_igst_paise = TRY(total(in.igst));
  w.debit_note_input_cgst_paise = TRY(total(dn_in.cgst));
  w.debit_note_input_sgst_paise = TRY(total(dn_in.sgst));
  w.debit_note_input_igst_paise = TRY(total(dn_in.igst));
  w.net_input_cgst_paise = TRY(net(in.cgst, none, dn_in.cgst));
  w.net_input_sgst_paise = TRY(net(in.sgst, none, dn_in.sgst));
  w.net_input_igst_paise = TRY(net(in.igst, none, dn_in.igst));
  return w;
}

std::optional<std::string> value_tree(const Gstr1Working& working) { return codec::encode_value_tree(working); }
std::optional<std::string> value_tree(const Gstr3bWorking& working) { return codec::encode_value_tree(working); }

}  // namespace korva
