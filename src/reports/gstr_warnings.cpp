// The GST validation warnings: what in the books stands in the way of a
// correct return. The checks run in a fixed order and append to one list;
// within a check, vouchers come by date, number and id.
//
//   #   severity  issue
//   1   INFO      Place of Supply resolved from party state
//   2   WARNING   Missing Place of Supply
//   3   ERROR     Unbalanced voucher
//   4   WARNING   Missing GSTIN
//   5   ERROR     Invalid GSTIN format
//   6   WARNING   Missing HSN/SAC
//   7   ERROR     Tax posted with zero taxable value
//   8   WARNING   Taxable voucher with no GST breakup
//   9   ERROR     CGST/SGST and IGST both posted
//   10  ERROR     Intrastate voucher with IGST
//   11  ERROR     Interstate voucher with CGST/SGST
//   12  WARNING   Company GST state not configured      (company-wide)
//   13  ERROR     Invalid company GSTIN format          (company-wide)
//   14  WARNING   Party state metadata missing          (company-wide)
//
// Findings 1 and 2 look at the voucher's own place of supply untrimmed (NULL
// or "" only), while the register row falls back to the party's state when
// the voucher's is blank after trimming: a place of supply of blanks gets
// neither finding, and its row carries the party's state. The tax checks
// read the register rows built once for findings 1 and 2.
#include <unordered_map>

#include "core/tax_ids.h"
#include "core/text.h"
#include "engine/gst_line.h"
#include "reports/gstr_workings.h"

namespace korva {

namespace {

// Every voucher of the four types in the range with its entries, in report
// order; a voucher without entries comes once with NULL amounts. The debit
// and credit totals are folded here in 128 bits rather than by SUM, which
// fails on overflow with no clear message.
constexpr std::string_view kVoucherEntries =
    "SELECT v.id, v.voucher_number, v.place_of_supply, e.debit_paise, e.credit_paise FROM vouchers v"
    " LEFT JOIN voucher_entries e ON e.voucher_id = v.id"
    " WHERE v.voucher_type IN ('SALES', 'PURCHASE', 'CREDIT_NOTE', 'DEBIT_NOTE') AND v.status = 'POSTED'"
    " AND v.voucher_date BETWEEN ?1 AND ?2"
    " ORDER BY v.voucher_date, v.voucher_number, v.id";

// One row per voucher; of several registered ledgers without a GSTIN the
// name first in byte order is quoted, so the text is the same on every run.
constexpr std::string_view kRegisteredWithoutGstin =
    "SELECT v.id, v.voucher_number, MIN(l.name) FROM vouchers v"
    " JOIN voucher_entries e ON e.voucher_id = v.id JOIN ledgers l ON l.id = e.ledger_id"
    " WHERE v.voucher_type IN ('SALES', 'PURCHASE', 'CREDIT_NOTE', 'DEBIT_NOTE') AND v.status = 'POSTED'"
    " AND v.voucher_date BETWEEN ?1 AND ?2 AND l.gst_registered = 1 AND (l.gstin IS NULL OR l.gstin = '')"
    " GROUP BY v.id ORDER BY v.voucher_date, v.voucher_number, v.id";

// Every ledger of the voucher with a GSTIN counts, not only its party; the
// same name and GSTIN twice on a voucher is one combination.
constexpr std::string_view kLedgerGstins =
    "SELECT DISTINCT v.id, v.voucher_number, l.name, l.gstin, v.voucher_date FROM vouchers v"
    " JOIN voucher_entries e ON e.voucher_id = v.id JOIN ledgers l ON l.id = e.ledger_id"
    " WHERE v.voucher_type IN ('SALES', 'PURCHASE', 'CREDIT_NOTE', 'DEBIT_NOTE') AND v.status = 'POSTED'"
    " AND v.voucher_date BETWEEN ?1 AND ?2 AND l.gstin IS NOT NULL AND l.gstin <> ''"
    " ORDER BY v.voucher_date, v.voucher_number, v.id, l.name, l.gstin";

constexpr std::string_view kItemsWithoutHsn =
    "SELECT v.id, v.voucher_number FROM vouchers v"
    " JOIN voucher_inventory_lines il ON il.voucher_id = v.id JOIN items i ON i.id = il.item_id"
    " WHERE v.voucher_type IN ('SALES', 'PURCHASE', 'CREDIT_NOTE', 'DEBIT_NOTE') AND v.status = 'POSTED'"
    " AND v.voucher_date BETWEEN ?1 AND ?2 AND (i.hsn_sac IS NULL OR i.hsn_sac = '')"
    " GROUP BY v.id ORDER BY v.voucher_date, v.voucher_number, v.id";

constexpr std::string_view kPartiesWithoutState =
    "SELECT COUNT(DISTINCT id) FROM ledgers"
    " WHERE party_type IN ('CUSTOMER', 'SUPPLIER', 'BOTH') AND (state IS NULL OR state = '')";

constexpr std::string_view kWarningTotalsTooLarge = "GST validation totals are too large to report";

struct VoucherEntryRow {
  std::string id;
  std::string voucher_number;
  std::optional<std::string> place_of_supply;
  std::optional<Money> debit_paise;
  std::optional<Money> credit_paise;
};
KORVA_RECORD(VoucherEntryRow, FIELD(id), FIELD(voucher_number), FIELD_OPTIONAL(place_of_supply),
             FIELD_OPTIONAL(debit_paise), FIELD_OPTIONAL(credit_paise))

struct VoucherLedger {
  std::string id;
  std::string voucher_number;
  std::string name;
  std::string gstin;
  std::string voucher_date;
};
KORVA_RECORD(VoucherLedger, FIELD(id), FIELD(voucher_number), FIELD(name), FIELD(gstin), FIELD(voucher_date))

bool blank(std::string_view s) { return trim_unicode_space(s).empty(); }
bool has_text(const std::optional<std::string>& s) { return s && !blank(*s); }

class Findings {
 public:
  void add(std::string voucher_id, std::string voucher_number, std::string_view severity, std::string_view issue,
           std::string detail) {
    list_.push_back(GstValidationWarning{std::move(voucher_id), std::move(voucher_number), std::string(severity),
                                         std::string(issue), std::move(detail)});
  }
  void add(const GstRegisterRow& row, std::string_view severity, std::string_view issue, std::string detail) {
    add(row.voucher_id, row.voucher_number, severity, issue, std::move(detail));
  }
  void company(std::string_view severity, std::string_view issue, std::string detail) {
    add({}, {}, severity, issue, std::move(detail));
  }
  std::vector<GstValidationWarning> take() { return std::move(list_); }

 private:
  std::vector<GstValidationWarning> list_;
};

// The four registers joined in one list: sales, purchases, credit notes,
// debit notes.
Result<std::vector<GstRegisterRow>> all_register_rows(const db::Connection& conn, const std::string& from,
                                                      const std::string& to) {
  auto rows = TRY(gst_register_rows(conn, kGstSales, from, to));
  for (const GstRegisterKind* kind : {&kGstPurchases, &kGstCreditNotes}) {
    auto more = TRY(gst_register_rows(conn, *kind, from, to));
    rows.insert(rows.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  auto debit_notes = TRY(gst_debit_note_rows(conn, from, to));
  rows.insert(rows.end(), std::make_move_iterator(debit_notes.begin()), std::make_move_iterator(debit_notes.end()));
  return rows;
}

// Findings 1 to 3, one voucher at a time as its entries are read.
Status check_vouchers(const db::Connection& conn, const std::vector<GstRegisterRow>& rows, const db::Value (&range)[2],
                      Findings& out) {
  std::unordered_map<std::string_view, const std::optional<std::string>*> place_of;
  place_of.reserve(rows.size());
  for (const GstRegisterRow& r : rows) place_of.emplace(r.voucher_id, &r.place_of_supply);

  auto entries = TRY(conn.query_rows<VoucherEntryRow>(kVoucherEntries, range));
  VoucherEntryRow head, e;
  MoneySum debit, credit;
  bool open = false;
  auto close = [&]() -> Status {
    if (!open) return {};
    if (!head.place_of_supply || head.place_of_supply->empty()) {
      const auto it = place_of.find(head.id);
      if (it != place_of.end() && has_text(*it->second))
        out.add(head.id, head.voucher_number, "INFO", "Place of Supply resolved from party state",
                "Voucher Place of Supply not explicitly recorded; resolved from party state (" + **it->second + ")");
      else
        out.add(head.id, head.voucher_number, "WARNING", "Missing Place of Supply", "Place of Supply unavailable");
    }
    const Money d = TRY(debit.total(kWarningTotalsTooLarge));
    const Money c = TRY(credit.total(kWarningTotalsTooLarge));
    if (d != c)
      out.add(head.id, head.voucher_number, "ERROR", "Unbalanced voucher",
              "Debit " + std::to_string(d.paise()) + " != Credit " + std::to_string(c.paise()));
    debit = MoneySum();
    credit = MoneySum();
    return {};
  };
  while (TRY(entries.next(e))) {
    if (!open || e.id != head.id) {
      TRY_OK(close());
      head = e;
      open = true;
    }
    if (e.debit_paise) debit += *e.debit_paise;
    if (e.credit_paise) credit += *e.credit_paise;
  }
  return close();
}

// Finding 4.
Status check_registered_parties(const db::Connection& conn, const db::Value (&range)[2], Findings& out) {
  auto stmt = TRY(conn.prepare(kRegisteredWithoutGstin));
  TRY_OK(stmt.bind(range));
  while (TRY(stmt.step())) {
    const db::Row& r = stmt.row();
    out.add(TRY(r.text(0)), TRY(r.text(1)), "WARNING", "Missing GSTIN",
            "Party '" + TRY(r.text(2)) + "' is marked GST Registered but has no GSTIN on file");
  }
  return {};
}

// Finding 5. A ledger's GSTIN is checked once however many vouchers use it.
Status check_ledger_gstins(const db::Connection& conn, const db::Value (&range)[2], Findings& out) {
  std::unordered_map<std::string, bool> valid;
  auto rows = TRY(conn.query_rows<VoucherLedger>(kLedgerGstins, range));
  VoucherLedger l;
  while (TRY(rows.next(l))) {
    auto [it, fresh] = valid.try_emplace(l.gstin, false);
    if (fresh) it->second = is_valid_gstin(l.gstin);
    if (!it->second)
      out.add(l.id, l.voucher_number, "ERROR", "Invalid GSTIN format",
              "Party '" + l.name + "' GSTIN '" + l.gstin + "' is not a structurally valid 15-character GSTIN");
  }
  return {};
}

// Finding 6.
Status check_items(const db::Connection& conn, const db::Value (&range)[2], Findings& out) {
  auto stmt = TRY(conn.prepare(kItemsWithoutHsn));
  TRY_OK(stmt.bind(range));
  while (TRY(stmt.step())) {
    const db::Row& r = stmt.row();
    out.add(TRY(r.text(0)), TRY(r.text(1)), "WARNING", "Missing HSN/SAC", "One or more line items has no HSN/SAC code");
  }
  return {};
}

// Findings 7 to 11 of one register row. `company_state` is empty when the
// company has none, which skips the place-of-supply test.
Status check_tax(const GstRegisterRow& r, std::string_view company_state, Findings& out) {
  MoneySum sum;
  sum += r.cgst_paise;
  sum += r.sgst_paise;
  sum += r.igst_paise;
  const Money tax = TRY(sum.total(kWarningTotalsTooLarge));
  const Money zero(0);
  if (tax > zero && r.taxable_paise == zero)
    out.add(r, "ERROR", "Tax posted with zero taxable value",
            "CGST/SGST/IGST total " + std::to_string(tax.paise()) + " paise posted but taxable value is 0");
  if (tax == zero && r.taxable_paise > zero)
    out.add(r, "WARNING", "Taxable voucher with no GST breakup",
            "Taxable value " + std::to_string(r.taxable_paise.paise()) +
                " paise but no CGST/SGST/IGST could be resolved (0% item, or a genuinely untaxed line)");
  const bool split_heads = r.cgst_paise > zero || r.sgst_paise > zero;
  if (split_heads && r.igst_paise > zero)
    out.add(r, "ERROR", "CGST/SGST and IGST both posted",
            "A single voucher cannot be both intrastate (CGST+SGST) and interstate (IGST)");
  if (company_state.empty() || !has_text(r.place_of_supply)) return {};
  const std::string& place = *r.place_of_supply;
  if (is_inter_state(company_state, place)) {
    if (r.is_intrastate && !r.is_interstate)
      out.add(r, "ERROR", "Interstate voucher with CGST/SGST",
              "Place of Supply '" + place +
                  "' is interstate relative to the company state but CGST/SGST were posted instead of IGST");
  } else if (r.is_interstate) {
    out.add(r, "ERROR", "Intrastate voucher with IGST",
            "Place of Supply '" + place +
                "' is intrastate relative to the company state but IGST was posted instead of CGST/SGST");
  }
  return {};
}

}  // namespace

Result<int64_t> count_party_ledgers_without_state(const db::Connection& conn) {
  return conn.query_i64(kPartiesWithoutState);
}

Result<std::vector<GstValidationWarning>> gst_validation_warnings(const db::Connection& conn,
                                                                  const std::optional<std::string>& company_state,
                                                                  const std::optional<std::string>& company_gstin,
                                                                  const std::string& from_date,
                                                                  const std::string& to_date) {
  const std::string_view state = company_state ? trim_unicode_space(*company_state) : std::string_view();
  const db::Value range[] = {from_date, to_date};
  Findings out;
  // The tax checks read the same rows again: building them twice would
  // change nothing but the time taken.
  const auto rows = TRY(all_register_rows(conn, from_date, to_date));
  TRY_OK(check_vouchers(conn, rows, range, out));
  TRY_OK(check_registered_parties(conn, range, out));
  TRY_OK(check_ledger_gstins(conn, range, out));
  TRY_OK(check_items(conn, range, out));
  for (const GstRegisterRow& r : rows) TRY_OK(check_tax(r, state, out));

  if (state.empty())
    out.company("WARNING", "Company GST state not configured",
                "Company GST state is not configured; interstate/intrastate tax validation could not be performed.");
  if (company_gstin) {
    const std::string_view gstin = trim_unicode_space(*company_gstin);
    if (!gstin.empty() && !is_valid_gstin(gstin))
      out.company("ERROR", "Invalid company GSTIN format",
                  "Company GSTIN '" + std::string(gstin) + "' is not a structurally valid 15-character GSTIN");
  }
  // A count that cannot be taken only skips its finding.
  if (const auto missing = count_party_ledgers_without_state(conn); missing && *missing > 0)
    out.company("WARNING", "Party state metadata missing",
                std::to_string(*missing) +
                    " customer/supplier ledger(s) have no state on file — Place of Supply cannot fall back to the "
                    "party's own state for these");
  return out.take();
}

}  // namespace korva
