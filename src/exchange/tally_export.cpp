/*
 * Builds a Tally XML export of the books for a date range, along with the checks and counts that
 * go with it. generate_tally_export_xml first runs validate_tally_export_data and refuses if that
 * finds any error; then it appends masters and vouchers to two separate strings while filling a
 * summary. TallyExportPieces::documents wraps those strings into a combined, a masters-only and a
 * vouchers-only envelope. The functions only read from the connection here, and a failed query
 * ends the call with its error.
 */
#include "exchange/tally_export.h"

#include "exchange/tally_period_openings.h"
#include "exchange/tally_xml_writer.h"

namespace korva {

namespace {

// kUnbalancedVouchers aliases its sums to these field names and selects them in this order; keep
// the struct, its record description and the query in step.
struct TallyExportUnbalancedVoucherRow {
  std::string voucher_number;
  Money debit_total_paise;
  Money credit_total_paise;
};
KORVA_RECORD(TallyExportUnbalancedVoucherRow, FIELD(voucher_number), FIELD(debit_total_paise),
             FIELD(credit_total_paise))

struct TallyExportMissingLedgerRow {
  std::string voucher_number;
  std::string ledger_id;
};
KORVA_RECORD(TallyExportMissingLedgerRow, FIELD(voucher_number), FIELD(ledger_id))

struct TallyExportMissingItemRow {
  // item_id is the id held by the inventory line, as there is no item row from which a name could
  // be taken.
  std::string voucher_number;
  std::string item_id;
};
KORVA_RECORD(TallyExportMissingItemRow, FIELD(voucher_number), FIELD(item_id))

// The checks, in the order their messages come. Within a check the rows come
// in a full order, so the same books always give the same list.
constexpr std::string_view kUnbalancedVouchers =
    "SELECT v.voucher_number, SUM(e.debit_paise) AS debit_total_paise, SUM(e.credit_paise) AS credit_total_paise"
    " FROM vouchers v JOIN voucher_entries e ON e.voucher_id = v.id"
    " WHERE v.status = 'POSTED' AND v.voucher_date BETWEEN ?1 AND ?2"
    " GROUP BY v.id HAVING SUM(e.debit_paise) != SUM(e.credit_paise)"
    " ORDER BY v.voucher_date, v.voucher_number, v.id";
// TRIM makes a name of nothing but spaces count as empty. The id is selected because there is no
// name to show in the message.
constexpr std::string_view kUnnamedLedgers = "SELECT id FROM ledgers WHERE TRIM(name) = '' ORDER BY id";
constexpr std::string_view kUnnamedItems = "SELECT id FROM items WHERE TRIM(name) = '' ORDER BY id";
// The left join keeps entries whose ledger is not found, with l.id null. Unlike the balance and
// date checks, this one has no status or date filter, so a dangling entry on any voucher blocks
// the export. A voucher with two such entries is listed twice.
constexpr std::string_view kMissingLedgers =
    "SELECT v.voucher_number, e.ledger_id FROM voucher_entries e"
    " JOIN vouchers v ON v.id = e.voucher_id LEFT JOIN ledgers l ON l.id = e.ledger_id WHERE l.id IS NULL"
    " ORDER BY v.voucher_number, e.id";
// Works as the ledger check does, on inventory lines: every voucher is covered, whatever its
// status or date, with one row per dangling line.
constexpr std::string_view kMissingItems =
    "SELECT v.voucher_number, l.item_id FROM voucher_inventory_lines l"
    " JOIN vouchers v ON v.id = l.voucher_id LEFT JOIN items i ON i.id = l.item_id WHERE i.id IS NULL"
    " ORDER BY v.voucher_number, l.id";
constexpr std::string_view kItemsWithoutUnit =
    "SELECT name FROM items WHERE unit_id NOT IN (SELECT id FROM units_of_measure) ORDER BY name, id";
// Tests the length and the two dashes only. With a range of 2024-04-01 to 2024-04-30, "2024-04-1"
// sorts inside the range and is reported for its length of 9. A date that sorts outside the range
// is not looked at.
constexpr std::string_view kMalformedDates =
    "SELECT voucher_number FROM vouchers WHERE status = 'POSTED' AND voucher_date BETWEEN ?1 AND ?2"
    " AND (LENGTH(voucher_date) != 10 OR SUBSTR(voucher_date,5,1) != '-' OR SUBSTR(voucher_date,8,1) != '-')"
    " ORDER BY voucher_date, voucher_number, id";

// Reads the first column only, so a query passed here must select its text first.
Result<std::vector<std::string>> texts(const db::Connection& conn, std::string_view sql, db::Params params = {}) {
  return conn.query_all(sql, params, [](const db::Row& r) { return r.text(0); });
}

// A table name cannot be a bound SQL parameter, so count_table_rows puts it into the statement as
// text. Going through the enum keeps that text to the literals below.
std::string_view table_name(CountedTable table) {
  switch (table) {
    case CountedTable::AccountGroups: return "account_groups";
    case CountedTable::Ledgers: return "ledgers";
    case CountedTable::UnitsOfMeasure: return "units_of_measure";
    case CountedTable::Items: return "items";
    case CountedTable::Godowns: return "godowns";
  }
  // Reached only by a value outside the enumerators; it gives the function a result on every path.
  return "account_groups";
}

// The separator goes before every text but the first, so an empty list gives an empty string and a
// single text stands alone.
std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) out += separator;
    out += texts[i];
  }
  return out;
}

}  // namespace

// In the combined document the masters come ahead of the vouchers that refer to them. The pieces
// are left unchanged, so the documents can be built again from the same object.
TallyExportResult TallyExportPieces::documents() const {
  std::string body;
  body.reserve(masters.size() + vouchers.size());
  body += masters;
  body += vouchers;
  return {tally_envelope(company_name, "All Masters", body), tally_envelope(company_name, "All Masters", masters),
          tally_envelope(company_name, "Vouchers", vouchers), summary};
}

// Findings are collected, not returned as failures: each check runs even when an earlier one found
// something, so the user sees the full list at once. Only a query that fails ends the call early.
Result<TallyExportValidation> validate_tally_export_data(const db::Connection& conn, const std::string& from_date,
                                                         const std::string& to_date,
                                                         const std::optional<std::string>& company_state,
                                                         const std::optional<std::string>& company_gstin) {
  TallyExportValidation out;
  // Amounts are given in paise, as stored: debits of 118.00 rupees against credits of 100.00 read
  // "Dr 11800 vs Cr 10000 paise".
  for (const auto& r : TRY(conn.query_all<TallyExportUnbalancedVoucherRow>(kUnbalancedVouchers, {from_date, to_date})))
    out.errors.push_back("Voucher " + r.voucher_number + " is not balanced (Dr " +
                         std::to_string(r.debit_total_paise.paise()) + " vs Cr " +
                         std::to_string(r.credit_total_paise.paise()) + " paise)");
  for (const auto& id : TRY(texts(conn, kUnnamedLedgers))) out.errors.push_back("Ledger " + id + " has an empty name");
  for (const auto& id : TRY(texts(conn, kUnnamedItems))) out.errors.push_back("Item " + id + " has an empty name");
  for (const auto& r : TRY(conn.query_all<TallyExportMissingLedgerRow>(kMissingLedgers)))
    out.errors.push_back("Voucher " + r.voucher_number + " references missing ledger " + r.ledger_id);
  for (const auto& r : TRY(conn.query_all<TallyExportMissingItemRow>(kMissingItems)))
    out.errors.push_back("Voucher " + r.voucher_number + " references missing item " + r.item_id);
  for (const auto& name : TRY(texts(conn, kItemsWithoutUnit)))
    out.errors.push_back("Item '" + name + "' references a missing unit of measure");
  for (const auto& number : TRY(texts(conn, kMalformedDates, {from_date, to_date})))
    out.errors.push_back("Voucher " + number + " has a malformed date");
  // Warnings are passed on but do not count towards `ready`; only errors block the export.
  out.warnings = TRY(gst_validation_warnings(conn, company_state, company_gstin, from_date, to_date));
  out.ready = out.errors.empty();
  return out;
}

// Counts every row of the table, with no filter of any kind.
Result<int64_t> count_table_rows(const db::Connection& conn, CountedTable table) {
  return conn.query_i64("SELECT COUNT(*) FROM " + std::string(table_name(table)));
}

// Only the voucher count depends on the dates, both of which are included; the master counts are
// the same for every range.
Result<TallyExportCounts> tally_export_preview_counts(const db::Connection& conn, const std::string& from_date,
                                                      const std::string& to_date) {
  TallyExportCounts out;
  out.vouchers = TRY(conn.query_i64(
      "SELECT COUNT(*) FROM vouchers WHERE status = 'POSTED' AND voucher_date BETWEEN ?1 AND ?2", {from_date, to_date}));
  out.groups = TRY(count_table_rows(conn, CountedTable::AccountGroups));
  // Ledgers are counted by their own function instead of count_table_rows, so the rule for which
  // ones count is kept there.
  out.ledgers = TRY(count_tally_ledgers(conn));
  out.units = TRY(count_table_rows(conn, CountedTable::UnitsOfMeasure));
  out.stock_items = TRY(count_table_rows(conn, CountedTable::Items));
  out.godowns = TRY(count_table_rows(conn, CountedTable::Godowns));
  return out;
}

// Uses the same status and date conditions as the preview's voucher count, narrowed to one type;
// keep the two alike so that their figures can be compared.
Result<int64_t> count_posted_vouchers_of_type(const db::Connection& conn, std::string_view voucher_type,
                                              const std::string& from_date, const std::string& to_date) {
  return conn.query_i64(
      "SELECT COUNT(*) FROM vouchers WHERE status='POSTED' AND voucher_type=?1 AND voucher_date BETWEEN ?2 AND ?3",
      {voucher_type, from_date, to_date});
}

Result<TallyExportPieces> generate_tally_export_xml(const db::Connection& conn, const TallyCompanyFacts& company,
                                                    const std::string& from_date, const std::string& to_date,
                                                    const ExportOptions& options) {
  // Validation covers the books whatever the options select, so an error in a voucher type that is
  // switched off still blocks the export.
  const TallyExportValidation validation =
      TRY(validate_tally_export_data(conn, from_date, to_date, company.state, company.gstin));
  if (!validation.ready)
    return std::unexpected(
        AppError::validation("Export blocked by validation errors: " + joined(validation.errors, "; ")));

  TallyExportPieces out;
  out.company_name = company.name;
  TallyExportSummary& s = out.summary;

  // Masters: the company, groups, units, godowns, ledgers, stock items.
  if (options.accounting_masters) append_tally_company(out.masters, company);
  // A range that starts after the books' first day opens where the books
  // stand on that day.
  std::optional<TallyPeriodOpenings> period;
  // The openings are worked out only when some masters will be written and balances were asked
  // for; otherwise the scope below gets a null pointer.
  if (options.opening_balances && (options.accounting_masters || options.inventory_masters))
    period = TRY(tally_period_openings(conn, from_date));
  // The scope borrows `period` by pointer, so `period` must stay alive and unchanged until the
  // last master has been appended.
  const TallyMasterScope scope{from_date, to_date, options.all_masters, options.opening_balances,
                               period ? &*period : nullptr};
  // The company written above is not counted in masters_count; only what the append functions
  // report is added.
  if (options.accounting_masters) s.masters_count += TRY(append_tally_groups(conn, scope, out.masters));
  if (options.inventory_masters) {
    s.masters_count += TRY(append_tally_units(conn, scope, out.masters));
    s.masters_count += TRY(append_tally_godowns(conn, scope, out.masters));
  }
  // The two options are tested in turn instead of once each, because ledgers belong between the
  // godowns and the stock items.
  if (options.accounting_masters) s.masters_count += TRY(append_tally_ledgers(conn, scope, out.masters));
  if (options.inventory_masters) s.masters_count += TRY(append_tally_stock_items(conn, scope, out.masters));

  // Vouchers: one pass by date over every selected type, in the order they
  // were entered within a day, so that a reader taking them in file order
  // finds the advance or the bill a voucher names already there (a receipt's
  // advance used by a later sale would otherwise come after it).
  struct Selected {
    // Each row ties an option to the stored voucher type and to the summary field that receives
    // its count. The pointers lead into out.summary, so `out` must not be moved while the table is
    // in use.
    bool on;
    std::string_view type;
    int64_t* count;
  } const selected[] = {{options.sales, "SALES", &s.sales_count},
                        {options.purchase, "PURCHASE", &s.purchase_count},
                        {options.credit_notes, "CREDIT_NOTE", &s.credit_note_count},
                        {options.debit_notes, "DEBIT_NOTE", &s.debit_note_count},
                        {options.receipts, "RECEIPT", &s.receipt_count},
                        {options.payments, "PAYMENT", &s.payment_count},
                        {options.contra, "CONTRA", &s.contra_count},
                        {options.journal, "JOURNAL", &s.journal_count}};
  std::vector<std::string_view> types;
  // One loop both picks the types to write and counts them, so the summary and the voucher pass
  // work from the same selection.
  for (const Selected& t : selected) {
    if (!t.on) continue;
    types.push_back(t.type);
    *t.count = TRY(count_posted_vouchers_of_type(conn, t.type, from_date, to_date));
  }
  // With no type selected the voucher pass is not run and the vouchers text stays empty.
  if (!types.empty())
    TRY(append_tally_vouchers(conn, types, from_date, to_date, options.inventory_transactions, out.vouchers));
  // A new voucher type needs a row in the table above and a place in these sums. With 3 sales, 2
  // receipts, 1 journal and the rest at 0, the other vouchers come to 3 and the total to 6.
  s.other_voucher_count = s.receipt_count + s.payment_count + s.contra_count + s.journal_count;
  s.vouchers_count = s.sales_count + s.purchase_count + s.credit_note_count + s.debit_note_count + s.other_voucher_count;
  return out;
}

}  // namespace korva
