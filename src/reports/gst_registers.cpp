#include "reports/gst_registers.h"

#include <span>

#include <algorithm>
#include <map>
#include <unordered_map>

#include "core/text.h"
#include "db/closed_sets.h"
#include "db/queries_compliance.h"
#include "db/row_source.h"
#include "engine/gst_line.h"
#include "engine/voucher_records.h"

namespace korva {

namespace {

// Every group of the name is a root, at any level.
constexpr std::string_view kLedgersUnderGroup =
    "WITH RECURSIVE grp(id) AS ("
    " SELECT id FROM account_groups WHERE name = ?1 COLLATE NOCASE"
    " UNION ALL"
    " SELECT g.id FROM account_groups g JOIN grp ON g.parent_id = grp.id"
    ") SELECT l.id FROM ledgers l WHERE l.group_id IN (SELECT id FROM grp)";

// LIKE ignores ASCII case: "Output CGST", "Input CGST" and "cgst payable"
// all join the CGST set; a name holding two tax names joins both.
constexpr std::string_view kTaxLedgers =
    "WITH RECURSIVE grp(id) AS ("
    " SELECT id FROM account_groups WHERE name = 'Duties & Taxes' COLLATE NOCASE"
    " UNION ALL"
    " SELECT g.id FROM account_groups g JOIN grp ON g.parent_id = grp.id"
    ") SELECT l.id FROM ledgers l WHERE l.group_id IN (SELECT id FROM grp) AND l.name LIKE '%' || ?1 || '%'";

// Freight, discounts and round-off are booked under expenses but are never a
// purchase's taxable value.
constexpr std::string_view kExpenseLedgers =
    "WITH RECURSIVE grp(id) AS ("
    " SELECT id FROM account_groups WHERE name = 'Direct Expenses' COLLATE NOCASE"
    " OR name = 'Indirect Expenses' COLLATE NOCASE"
    " UNION ALL"
    " SELECT g.id FROM account_groups g JOIN grp ON g.parent_id = grp.id"
    ") SELECT l.id FROM ledgers l WHERE l.group_id IN (SELECT id FROM grp)"
    " AND l.name NOT LIKE '%FREIGHT%' AND l.name NOT LIKE '%DISCOUNT%' AND l.name NOT LIKE '%ROUND OFF%'";

// The voucher's freight charge, at most one (the charge's key is its voucher
// and type), read once per voucher ahead of its entries: an entry is on the
// freight ledger when its ledger is the one the charge was booked to (never
// found by the ledger's name). A charge made without GST gives its amount,
// which the row takes out of the taxable value whichever set its ledger is in.
#define KORVA_UNTAXED_FREIGHT " CASE WHEN c.taxable = 0 THEN c.amount_paise ELSE 0 END AS untaxed_freight_paise,"
#define KORVA_DOCUMENT_FROM                                                                \
  " FROM vouchers v"                                                                      \
  " LEFT JOIN voucher_charges c ON c.voucher_id = v.id AND c.charge_type = 'FREIGHT'"   \
  " CROSS JOIN voucher_entries e ON e.voucher_id = v.id"

// One statement for all the documents of a type: the vouchers in register
// order (the tie of date and number broken by id), each voucher's entries in
// line order, so "the earlier entry" of the party tie-break is the lower
// line_order. Walks idx_vouchers_type_status_date, and each voucher's
// entries from idx_voucher_entries_voucher_lines alone, without a sort: the
// vouchers' rowid after their id orders nothing (the id is the key) but
// tells SQLite that no two vouchers tie, so each voucher's entries are taken
// in the index's line order instead of being sorted again per voucher. An entry
// whose ledger is missing is no entry: that, what a ledger counts as and, for
// the ledgers that may be the party, their names and states (kLedgerParty)
// are settled once per ledger (EntryLedgers), not by a look-up per entry.
constexpr std::string_view kDocumentEntries =
    "SELECT v.id AS voucher_id, v.voucher_number, v.voucher_date, v.place_of_supply,"
    " c.ledger_id AS freight_ledger_id," KORVA_UNTAXED_FREIGHT " e.ledger_id, e.debit_paise, e.credit_paise"
    KORVA_DOCUMENT_FROM
    " WHERE v.voucher_type = ?1 AND v.status = 'POSTED' AND v.voucher_date BETWEEN ?2 AND ?3"
    " ORDER BY v.voucher_date, v.voucher_number, v.id, v.rowid, e.line_order";

// The same entries for one voucher: a document built for one invoice reads
// its own lines, not the whole day's register.
constexpr std::string_view kOneDocumentEntries =
    "SELECT v.id AS voucher_id, v.voucher_number, v.voucher_date, v.place_of_supply,"
    " c.ledger_id AS freight_ledger_id," KORVA_UNTAXED_FREIGHT " e.ledger_id, e.debit_paise, e.credit_paise"
    KORVA_DOCUMENT_FROM
    " WHERE v.id = ?2 AND v.voucher_type = ?1 AND v.status = 'POSTED'"
    " ORDER BY e.line_order";
#undef KORVA_DOCUMENT_FROM
#undef KORVA_UNTAXED_FREIGHT

// What a party candidate shows of its ledger.
constexpr std::string_view kLedgerParty = "SELECT name, gstin, state, party_type FROM ledgers WHERE id = ?1";

// A line without a place of supply takes the state of its voucher's first
// party-typed entry by line order.
#define KORVA_HSN_PLACE_OF_SUPPLY                                                    \
  " COALESCE(v.place_of_supply, ("                                                  \
  "  SELECT l2.state FROM voucher_entries e2 JOIN ledgers l2 ON l2.id = e2.ledger_id" \
  "  WHERE e2.voucher_id = v.id AND l2.party_type IN ('CUSTOMER', 'SUPPLIER', 'BOTH')" \
  "  ORDER BY e2.line_order LIMIT 1"                                                 \
  " )) AS place_of_supply,"

// Lines in register order, so the first line of a code (its description and
// unit) is the same on every run. The period's vouchers lead, whatever the
// statistics say of the lines, and each voucher's lines come in line order
// from idx_voucher_inventory_lines_voucher_lines alone, without a sort (the
// vouchers' rowid breaks no tie: see kDocumentEntries). Each line's item is
// read once per item (kHsnItem), not with every line; a line whose item or
// unit is missing counts nowhere.
constexpr std::string_view kHsnLines =
    "SELECT l.item_id, l.quantity_scaled, l.amount_paise,"
    KORVA_HSN_PLACE_OF_SUPPLY
    " v.voucher_type"
    " FROM vouchers v"
    " CROSS JOIN voucher_inventory_lines l ON l.voucher_id = v.id"
    " WHERE v.voucher_type IN ('SALES', 'CREDIT_NOTE') AND v.status = 'POSTED' AND v.voucher_date BETWEEN ?1 AND ?2"
    " ORDER BY v.voucher_date, v.voucher_number, v.id, v.rowid, l.line_order";

// What a line takes from its item. A line is taxed at its item's rate only
// when the item is TAXABLE, as its invoice was: exempt, nil-rated and non-GST
// goods carry no tax whatever rate the item holds.
constexpr std::string_view kHsnItem =
    "SELECT i.hsn_sac, i.name AS item_name, u.code AS unit_code,"
    " CASE WHEN i.gst_rate_type = 'TAXABLE' THEN i.gst_rate_basis_points END AS gst_rate_basis_points"
    " FROM items i JOIN units_of_measure u ON u.id = i.unit_id WHERE i.id = ?1";

// The freight taxed on those invoices is part of their value of supply: a
// line under the charge's SAC without a quantity, at the charge's own rate.
// A freight charged without GST is no taxable supply and has no row. The
// vouchers lead, so the charge is found by its key.
constexpr std::string_view kHsnFreight =
    "SELECT c.sac_code AS hsn_sac, 'Shipping / Freight' AS item_name, '' AS unit_code, 0 AS quantity_scaled,"
    " c.amount_paise, c.gst_rate_basis_points,"
    KORVA_HSN_PLACE_OF_SUPPLY
    " v.voucher_type"
    " FROM vouchers v"
    " CROSS JOIN voucher_charges c ON c.voucher_id = v.id AND c.charge_type = 'FREIGHT' AND c.taxable <> 0"
    " WHERE v.voucher_type IN ('SALES', 'CREDIT_NOTE') AND v.status = 'POSTED' AND v.voucher_date BETWEEN ?1 AND ?2"
    " ORDER BY v.voucher_date, v.voucher_number, v.id";
#undef KORVA_HSN_PLACE_OF_SUPPLY

constexpr std::string_view kRegisterTooLarge = "GST register totals are too large to report";
constexpr std::string_view kHsnTooLarge = "HSN summary totals are too large to report";
constexpr std::string_view kLiabilityTooLarge = "GST liability totals are too large to report";

struct DocumentEntry {
  std::string voucher_id;
  std::string voucher_number;
  std::string voucher_date;
  std::optional<std::string> place_of_supply;
  std::optional<std::string> freight_ledger_id;  // the voucher's freight charge's ledger
  Money untaxed_freight_paise;                   // its amount when it was charged without GST, else 0
  std::string ledger_id;
  Money debit_paise;
  Money credit_paise;

  bool is_freight() const { return freight_ledger_id && *freight_ledger_id == ledger_id; }
};
KORVA_RECORD(DocumentEntry, FIELD(voucher_id), FIELD(voucher_number), FIELD(voucher_date),
             FIELD_OPTIONAL(place_of_supply), FIELD_OPTIONAL(freight_ledger_id), FIELD(untaxed_freight_paise),
             FIELD(ledger_id),
             FIELD(debit_paise), FIELD(credit_paise))

// A goods line as read, before its item's part.
struct HsnItemLine {
  std::string item_id;
  Quantity quantity_scaled;
  Money amount_paise;
  std::optional<std::string> place_of_supply;
  VoucherType voucher_type = VoucherType::Sales;  // SALES or CREDIT_NOTE: the query takes no other
};
KORVA_RECORD(HsnItemLine, FIELD(item_id), FIELD(quantity_scaled), FIELD(amount_paise),
             FIELD_OPTIONAL(place_of_supply), FIELD(voucher_type))

// An item's part of its lines.
struct HsnItem {
  std::optional<std::string> hsn_sac;
  std::string item_name;
  std::string unit_code;
  std::optional<int64_t> gst_rate_basis_points;
};
KORVA_RECORD(HsnItem, FIELD_OPTIONAL(hsn_sac), FIELD(item_name), FIELD(unit_code),
             FIELD_OPTIONAL(gst_rate_basis_points))

struct HsnLine {
  std::optional<std::string> hsn_sac;
  std::string item_name;
  std::string unit_code;
  Quantity quantity_scaled;
  Money amount_paise;
  std::optional<int64_t> gst_rate_basis_points;
  std::optional<std::string> place_of_supply;
  VoucherType voucher_type = VoucherType::Sales;  // SALES or CREDIT_NOTE: the query takes no other
};
KORVA_RECORD(HsnLine, FIELD_OPTIONAL(hsn_sac), FIELD(item_name), FIELD(unit_code), FIELD(quantity_scaled),
             FIELD(amount_paise), FIELD_OPTIONAL(gst_rate_basis_points), FIELD_OPTIONAL(place_of_supply),
             FIELD(voucher_type))

Result<LedgerIdSet> id_set(const db::Connection& conn, std::string_view sql, std::initializer_list<db::Value> params) {
  LedgerIdSet ids;
  auto stmt = TRY(conn.prepare(sql));
  const std::vector<db::Value> bound(params);
  TRY_OK(stmt.bind(bound));
  while (TRY(stmt.step())) ids.insert(TRY(stmt.row().text(0)));
  return ids;
}

// What an entry is by its ledger, first match wins (see the header); a
// Missing ledger's entry counts nowhere.
enum class EntryKind { Missing, Taxable, Sales, Cgst, Sgst, Igst, RoundOff, Expense, Other };

// The ledger sets of one call, built once and used for membership only.
struct Classifier {
  LedgerIdSet taxable;  // debit notes: the "Purchase Accounts" set
  LedgerIdSet sales;    // debit notes only: the "Sales Accounts" set
  LedgerIdSet cgst, sgst, igst;
  LedgerIdSet expense;  // empty unless expenses count
  std::optional<std::string> round_off;
  bool party_is_debit = true;
  bool debit_note = false;
  bool with_expenses = false;

  // The kind of a ledger of the sets; Other for any other id, which may not
  // be a ledger at all. Freight, which comes before every kind, is the
  // entry's own and is told apart in VoucherFold::add.
  EntryKind kind_of(const std::string& ledger_id) const {
    if (taxable.contains(ledger_id)) return EntryKind::Taxable;
    if (debit_note && sales.contains(ledger_id)) return EntryKind::Sales;
    if (cgst.contains(ledger_id)) return EntryKind::Cgst;
    if (sgst.contains(ledger_id)) return EntryKind::Sgst;
    if (igst.contains(ledger_id)) return EntryKind::Igst;
    if (round_off && *round_off == ledger_id) return EntryKind::RoundOff;
    if (with_expenses && expense.contains(ledger_id)) return EntryKind::Expense;
    return EntryKind::Other;
  }
};

Status load_tax_sets(const db::Connection& conn, Classifier& c) {
  c.cgst = TRY(tax_ledger_ids_named(conn, "CGST"));
  c.sgst = TRY(tax_ledger_ids_named(conn, "SGST"));
  c.igst = TRY(tax_ledger_ids_named(conn, "IGST"));
  return {};
}

// A stored NONE or a text outside the set is no party.
bool is_party_type(const StoredEnum<PartyType>& t) { return t.known().value_or(PartyType::None) != PartyType::None; }

// An entry's ledger as the fold sees it: its kind and, for an Other ledger
// (one that may be the party), what a party candidate shows of it.
struct EntryLedger {
  EntryKind kind = EntryKind::Other;
  std::string name;
  std::optional<std::string> gstin;
  std::optional<std::string> state;
  bool party = false;
};

// The ledgers of a call's entries, each classified once and each Other one
// read once (kLedgerParty, prepared with the entries' statement, as a reader
// may outlive the connection object it was made from) while the entries are
// read: one hash look-up per entry instead of a test of every set and a
// look-up of the ledger. A ledger of the sets exists (the sets are read from
// the ledgers); an Other one that is not found is Missing.
class EntryLedgers {
 public:
  explicit EntryLedgers(db::Statement stmt) : stmt_(std::move(stmt)) {}

  Result<const EntryLedger*> find(const Classifier& c, const std::string& ledger_id) {
    if (const auto it = known_.find(ledger_id); it != known_.end()) return &it->second;
    EntryLedger ledger;
    ledger.kind = c.kind_of(ledger_id);
    if (ledger.kind == EntryKind::Other) TRY_OK(read_party(ledger_id, ledger));
    return &known_.emplace(ledger_id, std::move(ledger)).first->second;
  }

 private:
  Status read_party(const std::string& ledger_id, EntryLedger& ledger) {
    TRY_OK(stmt_.reset());
    const db::Value params[] = {ledger_id};
    TRY_OK(stmt_.bind(params));
    if (!TRY(stmt_.step())) {
      ledger.kind = EntryKind::Missing;
    } else {
      const db::Row row = stmt_.row();
      ledger.name = TRY(row.text(0));
      ledger.gstin = TRY(row.opt_text(1));
      ledger.state = TRY(row.opt_text(2));
      ledger.party = is_party_type(StoredEnum<PartyType>::read(TRY(row.text(3))));
    }
    return stmt_.reset();
  }

  db::Statement stmt_;
  std::unordered_map<std::string, EntryLedger> known_;  // its nodes stay put: candidates point at them
};

struct Candidate {
  const EntryLedger* ledger;
  Money amount;
};

// The sums of one voucher while its entries are read.
struct VoucherFold {
  MoneySum taxable, sales, cgst, sgst, igst, round_off, expense, freight;
  std::optional<Candidate> candidate;

  Status add(const Classifier& c, const DocumentEntry& e, EntryLedgers& ledgers) {
    const EntryLedger& ledger = *TRY(ledgers.find(c, e.ledger_id));
    const Money line = c.party_is_debit ? e.credit_paise : e.debit_paise;
    if (ledger.kind != EntryKind::Missing && e.is_freight()) {
      freight += line;
      return {};
    }
    if (ledger.kind == EntryKind::Taxable) {
      taxable += line;
      return {};
    }
    switch (ledger.kind) {
      case EntryKind::Missing:
      case EntryKind::Taxable:
        break;
      case EntryKind::Sales:
        sales += line;
        break;
      case EntryKind::Cgst:
        cgst += line;
        break;
      case EntryKind::Sgst:
        sgst += line;
        break;
      case EntryKind::Igst:
        igst += line;
        break;
      case EntryKind::RoundOff:
        round_off += e.debit_paise;
        round_off -= e.credit_paise;
        break;
      case EntryKind::Expense:
        expense += line;
        break;
      case EntryKind::Other:
        consider_party(ledger, c.party_is_debit ? e.debit_paise : e.credit_paise);
        break;
    }
    return {};
  }

  void consider_party(const EntryLedger& ledger, Money amount) {
    if (amount < Money(1)) return;
    // A non-party ledger never displaces a party ledger; on equal amounts
    // the earlier entry stays.
    const bool takes = !candidate || (ledger.party && !candidate->ledger->party) ||
                       (ledger.party == candidate->ledger->party && amount > candidate->amount);
    if (takes) candidate = Candidate{&ledger, amount};
  }
};

bool has_text(const std::optional<std::string>& s) { return s && !trim_unicode_space(*s).empty(); }

// The row of a finished voucher; none when it has no party line.
Result<std::optional<GstRegisterRow>> finish_row(const Classifier& c, const DocumentEntry& head, const VoucherFold& f,
                                                 bool is_purchase_side) {
  if (!f.candidate) return std::nullopt;
  GstRegisterRow row;
  row.voucher_id = head.voucher_id;
  row.voucher_number = head.voucher_number;
  row.voucher_date = head.voucher_date;
  const EntryLedger& party = *f.candidate->ledger;
  row.party_name = party.name;
  row.gstin = party.gstin;
  row.place_of_supply = has_text(head.place_of_supply) ? head.place_of_supply : party.state;
  row.cgst_paise = TRY(f.cgst.total(kRegisterTooLarge));
  row.sgst_paise = TRY(f.sgst.total(kRegisterTooLarge));
  row.igst_paise = TRY(f.igst.total(kRegisterTooLarge));
  row.round_off_paise = TRY(f.round_off.total(kRegisterTooLarge));
  row.total_paise = f.candidate->amount;
  const Money zero(0);
  const bool taxed = row.cgst_paise > zero || row.sgst_paise > zero || row.igst_paise > zero;
  Money taxable = TRY(f.taxable.total(kRegisterTooLarge));
  row.is_purchase_side = is_purchase_side;
  if (c.debit_note) {
    const Money sales = TRY(f.sales.total(kRegisterTooLarge));
    row.is_purchase_side = taxable >= sales;
    if (sales >= taxable) taxable = sales;
  } else if (c.with_expenses && taxable == zero) {
    // Expense lines count only for a taxed voucher without any taxable line.
    const Money expense = TRY(f.expense.total(kRegisterTooLarge));
    if (expense > zero && taxed) taxable = expense;
  }
  // Freight charged on the invoice is part of the value of supply, as its
  // tax already is part of the tax; a freight charged without GST is in the
  // party's total and in no taxable value. Its ledger's lines are its own,
  // unless the goods were booked to that ledger too: then the charge's amount
  // of them (never more than they carry, so a ledger that is gone gives none).
  const Money freight = TRY(f.freight.total(kRegisterTooLarge));
  row.non_taxable_paise = std::clamp(head.untaxed_freight_paise, Money(0), std::max(freight, Money(0)));
  MoneySum with_freight = f.freight;
  with_freight += taxable;
  with_freight -= row.non_taxable_paise;
  row.taxable_paise = TRY(with_freight.total(kRegisterTooLarge));
  row.classification = has_text(row.gstin) ? "B2B" : "B2C";
  row.is_intrastate = row.cgst_paise > zero || row.sgst_paise > zero;
  row.is_interstate = row.igst_paise > zero;
  return row;
}

// Entries come grouped by voucher: a voucher is finished when the next
// one's first entry (or the end) is read, and gives a row unless it has no
// party line.
class DocumentReading final : public GstRegisterRows::Reading {
 public:
  DocumentReading(Classifier c, bool is_purchase_side, db::Rows<DocumentEntry> entries, EntryLedgers ledgers)
      : classifier_(std::move(c)),
        is_purchase_side_(is_purchase_side),
        entries_(std::move(entries)),
        ledgers_(std::move(ledgers)) {}

  Result<bool> next(GstRegisterRow& row) override {
    while (!done_) {
      const bool more = TRY(entries_.next(entry_));
      std::optional<GstRegisterRow> finished;
      if (open_ && (!more || entry_.voucher_id != head_.voucher_id)) {
        finished = TRY(finish_row(classifier_, head_, fold_, is_purchase_side_));
        fold_ = VoucherFold();
        open_ = false;
      }
      if (!more) {
        done_ = true;
      } else {
        if (!open_) {
          head_ = entry_;
          open_ = true;
        }
        TRY_OK(fold_.add(classifier_, entry_, ledgers_));
      }
      if (finished) {
        row = std::move(*finished);
        return true;
      }
    }
    return false;
  }

 private:
  Classifier classifier_;
  bool is_purchase_side_;
  db::Rows<DocumentEntry> entries_;
  EntryLedgers ledgers_;
  DocumentEntry head_, entry_;
  VoucherFold fold_;
  bool open_ = false;  // a voucher is being summed
  bool done_ = false;
};

Result<GstRegisterRows> document_reader(const db::Connection& conn, Classifier c, bool is_purchase_side,
                                        std::string_view sql, std::span<const db::Value> params) {
  auto entries = TRY(conn.query_rows<DocumentEntry>(sql, params));
  EntryLedgers ledgers(TRY(conn.prepare(kLedgerParty)));
  return GstRegisterRows(
      std::make_unique<DocumentReading>(std::move(c), is_purchase_side, std::move(entries), std::move(ledgers)));
}

Result<std::vector<GstRegisterRow>> document_rows(const db::Connection& conn, Classifier c, bool is_purchase_side,
                                                  std::string_view sql, std::span<const db::Value> params) {
  auto reader = TRY(document_reader(conn, std::move(c), is_purchase_side, sql, params));
  return read_all_rows(reader);
}

}  // namespace

Result<LedgerIdSet> ledger_ids_under_group(const db::Connection& conn, std::string_view group_name) {
  return id_set(conn, kLedgersUnderGroup, {group_name});
}

Result<LedgerIdSet> tax_ledger_ids_named(const db::Connection& conn, std::string_view tax_name) {
  return id_set(conn, kTaxLedgers, {tax_name});
}

namespace {

Result<Classifier> classifier_for(const db::Connection& conn, const GstRegisterKind& kind) {
  Classifier c;
  c.party_is_debit = kind.party_is_debit;
  c.with_expenses = kind.with_expenses;
  c.taxable = TRY(ledger_ids_under_group(conn, kind.taxable_group));
  TRY_OK(load_tax_sets(conn, c));
  if (kind.with_expenses) c.expense = TRY(id_set(conn, kExpenseLedgers, {}));
  c.round_off = TRY(db::query_round_off_ledger_id(conn));
  return c;
}

}  // namespace

Result<GstRegisterRows> gst_register_reader(const db::Connection& conn, const GstRegisterKind& kind,
                                            const std::string& from_date, const std::string& to_date) {
  Classifier c = TRY(classifier_for(conn, kind));
  const db::Value params[] = {kind.voucher_type, from_date, to_date};
  return document_reader(conn, std::move(c), kind.is_purchase_side, kDocumentEntries, params);
}

Result<std::vector<GstRegisterRow>> gst_register_rows(const db::Connection& conn, const GstRegisterKind& kind,
                                                      const std::string& from_date, const std::string& to_date) {
  auto reader = TRY(gst_register_reader(conn, kind, from_date, to_date));
  return read_all_rows(reader);
}

Result<std::optional<GstRegisterRow>> gst_register_row_of_voucher(const db::Connection& conn,
                                                                  const GstRegisterKind& kind,
                                                                  std::string_view voucher_id) {
  Classifier c = TRY(classifier_for(conn, kind));
  const db::Value params[] = {kind.voucher_type, voucher_id};
  auto rows = TRY(document_rows(conn, std::move(c), kind.is_purchase_side, kOneDocumentEntries, params));
  if (rows.empty()) return std::nullopt;
  return std::move(rows.front());
}

Result<GstRegisterRows> gst_debit_note_reader(const db::Connection& conn, const std::string& from_date,
                                              const std::string& to_date) {
  Classifier c;
  c.party_is_debit = true;
  c.debit_note = true;
  c.taxable = TRY(ledger_ids_under_group(conn, "Purchase Accounts"));
  c.sales = TRY(ledger_ids_under_group(conn, "Sales Accounts"));
  TRY_OK(load_tax_sets(conn, c));
  c.round_off = TRY(db::query_round_off_ledger_id(conn));
  const db::Value params[] = {std::string_view("DEBIT_NOTE"), from_date, to_date};
  return document_reader(conn, std::move(c), true, kDocumentEntries, params);
}

Result<std::vector<GstRegisterRow>> gst_debit_note_rows(const db::Connection& conn, const std::string& from_date,
                                                        const std::string& to_date) {
  auto reader = TRY(gst_debit_note_reader(conn, from_date, to_date));
  return read_all_rows(reader);
}

std::pair<std::vector<GstRegisterRow>, std::vector<GstRegisterRow>> partition_b2b_rows(
    std::vector<GstRegisterRow> rows) {
  std::pair<std::vector<GstRegisterRow>, std::vector<GstRegisterRow>> out;
  for (GstRegisterRow& row : rows) (row.classification == "B2B" ? out.first : out.second).push_back(std::move(row));
  return out;
}

Result<std::vector<HsnSummaryRow>> hsn_summary_rows(const db::Connection& conn, std::string_view company_state,
                                                    const std::string& from_date, const std::string& to_date) {
  struct Acc {
    std::string description, unit_code;
    QuantitySum quantity;
    MoneySum taxable, cgst, sgst, igst;
  };
  // Keyed by code (bytes, so "" first and a prefix before its extensions),
  // then rate ascending; a group is described by its first line.
  std::map<std::pair<std::string, int64_t>, Acc> groups;
  const auto group_of = [&](const std::optional<std::string>& hsn_sac, Rate rate, const std::string& description,
                            const std::string& unit_code) -> Acc& {
    auto [it, fresh] = groups.try_emplace({hsn_sac.value_or(""), rate.basis_points()});
    if (fresh) {
      it->second.description = description;
      it->second.unit_code = unit_code;
    }
    return it->second;
  };
  const auto add = [&](Acc& acc, Rate rate, Quantity quantity, Money amount,
                       const std::optional<std::string>& place_of_supply, VoucherType type) -> Status {
    const Money tax = TRY(line_gst(amount, rate, kHsnTooLarge));
    const bool inter_state = place_of_supply && is_inter_state(company_state, *place_of_supply);
    const GstSplit split = split_gst(tax, inter_state);
    if (type == VoucherType::CreditNote) {
      acc.quantity -= quantity;
      acc.taxable -= amount;
      acc.cgst -= split.cgst;
      acc.sgst -= split.sgst;
      acc.igst -= split.igst;
    } else {
      acc.quantity += quantity;
      acc.taxable += amount;
      acc.cgst += split.cgst;
      acc.sgst += split.sgst;
      acc.igst += split.igst;
    }
    return {};
  };
  const db::Value params[] = {from_date, to_date};
  // The goods lines first, so that a code's first line describes its row.
  // A line's group and rate follow from its item alone, so each item is
  // read and its group found once, at its first line (a group's first line
  // is always the first line of its item); none for a missing item.
  {
    struct ItemGroup {
      Acc* acc;
      Rate rate;
    };
    std::unordered_map<std::string, std::optional<ItemGroup>> items;
    auto lines = TRY(conn.query_rows<HsnItemLine>(kHsnLines, params));
    HsnItemLine line;
    while (TRY(lines.next(line))) {
      auto known = items.find(line.item_id);
      if (known == items.end()) {
        std::optional<ItemGroup> group;
        if (const auto item = TRY(conn.query_opt<HsnItem>(kHsnItem, {line.item_id}))) {
          const Rate rate(item->gst_rate_basis_points.value_or(0));
          group = ItemGroup{&group_of(item->hsn_sac, rate, item->item_name, item->unit_code), rate};
        }
        known = items.emplace(line.item_id, group).first;
      }
      if (!known->second) continue;
      const ItemGroup& g = *known->second;
      TRY_OK(add(*g.acc, g.rate, line.quantity_scaled, line.amount_paise, line.place_of_supply, line.voucher_type));
    }
  }
  {
    auto lines = TRY(conn.query_rows<HsnLine>(kHsnFreight, params));
    HsnLine line;
    while (TRY(lines.next(line))) {
      const Rate rate(line.gst_rate_basis_points.value_or(0));
      TRY_OK(add(group_of(line.hsn_sac, rate, line.item_name, line.unit_code), rate, line.quantity_scaled,
                 line.amount_paise, line.place_of_supply, line.voucher_type));
    }
  }
  std::vector<HsnSummaryRow> rows;
  rows.reserve(groups.size());
  for (auto& [key, acc] : groups) {
    HsnSummaryRow row{key.first,
                      std::move(acc.description),
                      std::move(acc.unit_code),
                      TRY(acc.quantity.total(kHsnTooLarge)),
                      TRY(acc.taxable.total(kHsnTooLarge)),
                      Rate(key.second),
                      TRY(acc.cgst.total(kHsnTooLarge)),
                      TRY(acc.sgst.total(kHsnTooLarge)),
                      TRY(acc.igst.total(kHsnTooLarge)),
                      Money(0)};
    MoneySum total;
    total += row.taxable_paise;
    total += row.cgst_paise;
    total += row.sgst_paise;
    total += row.igst_paise;
    row.total_paise = TRY(total.total(kHsnTooLarge));
    rows.push_back(std::move(row));
  }
  return rows;
}

Result<GstLiabilitySummary> gst_liability_summary(const db::Connection& conn, const std::string& from_date,
                                                  const std::string& to_date) {
  const auto sales = TRY(gst_register_rows(conn, kGstSales, from_date, to_date));
  const auto purchases = TRY(gst_register_rows(conn, kGstPurchases, from_date, to_date));
  const auto credit_notes = TRY(gst_register_rows(conn, kGstCreditNotes, from_date, to_date));
  const auto debit_notes = TRY(gst_debit_note_rows(conn, from_date, to_date));

  MoneySum out_c, out_s, out_i, in_c, in_s, in_i;
  for (const GstRegisterRow& r : sales) {
    out_c += r.cgst_paise;
    out_s += r.sgst_paise;
    out_i += r.igst_paise;
  }
  for (const GstRegisterRow& r : credit_notes) {
    out_c -= r.cgst_paise;
    out_s -= r.sgst_paise;
    out_i -= r.igst_paise;
  }
  for (const GstRegisterRow& r : purchases) {
    in_c += r.cgst_paise;
    in_s += r.sgst_paise;
    in_i += r.igst_paise;
  }
  for (const GstRegisterRow& r : debit_notes) {
    if (r.is_purchase_side) {
      in_c -= r.cgst_paise;
      in_s -= r.sgst_paise;
      in_i -= r.igst_paise;
    } else {
      out_c += r.cgst_paise;
      out_s += r.sgst_paise;
      out_i += r.igst_paise;
    }
  }
  GstLiabilitySummary s{from_date,
                        to_date,
                        TRY(out_c.total(kLiabilityTooLarge)),
                        TRY(out_s.total(kLiabilityTooLarge)),
                        TRY(out_i.total(kLiabilityTooLarge)),
                        TRY(in_c.total(kLiabilityTooLarge)),
                        TRY(in_s.total(kLiabilityTooLarge)),
                        TRY(in_i.total(kLiabilityTooLarge)),
                        Money(0)};
  MoneySum net;
  net += s.output_cgst_paise;
  net += s.output_sgst_paise;
  net += s.output_igst_paise;
  net -= s.input_cgst_paise;
  net -= s.input_sgst_paise;
  net -= s.input_igst_paise;
  s.net_liability_paise = TRY(net.total(kLiabilityTooLarge));
  return s;
}

std::optional<std::string> value_tree(const GstRegisterRow& row) { return codec::encode_value_tree(row); }
std::optional<std::string> value_tree(const HsnSummaryRow& row) { return codec::encode_value_tree(row); }

}  // namespace korva
