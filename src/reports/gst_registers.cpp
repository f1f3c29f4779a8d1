#include "reports/gst_registers.h"

#include <span>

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

// `is_freight`: the entry is on the ledger the invoice's freight charge was
// booked to, found through the charge itself (never by the ledger's name).
#define KORVA_FREIGHT_ENTRY                                                                          \
  " EXISTS (SELECT 1 FROM voucher_charges c WHERE c.voucher_id = v.id AND c.charge_type = 'FREIGHT'" \
  " AND c.ledger_id = e.ledger_id) AS is_freight"

// One statement for all the documents of a type: the vouchers in register
// order (the tie of date and number broken by id), each voucher's entries in
// line order, so "the earlier entry" of the party tie-break is the lower
// line_order. Walks idx_vouchers_type_status_date without a sort. An entry
// whose ledger is missing is no entry; the ledgers' names and states are
// read only for the entries that may be the party (kLedgerParty), once per
// ledger, not for every line.
constexpr std::string_view kDocumentEntries =
    "SELECT v.id AS voucher_id, v.voucher_number, v.voucher_date, v.place_of_supply,"
    " l.id AS ledger_id, e.debit_paise, e.credit_paise,"
    KORVA_FREIGHT_ENTRY
    " FROM vouchers v"
    " JOIN voucher_entries e ON e.voucher_id = v.id"
    " JOIN ledgers l ON l.id = e.ledger_id"
    " WHERE v.voucher_type = ?1 AND v.status = 'POSTED' AND v.voucher_date BETWEEN ?2 AND ?3"
    " ORDER BY v.voucher_date, v.voucher_number, v.id, e.line_order";

// The same entries for one voucher: a document built for one invoice reads
// its own lines, not the whole day's register.
constexpr std::string_view kOneDocumentEntries =
    "SELECT v.id AS voucher_id, v.voucher_number, v.voucher_date, v.place_of_supply,"
    " l.id AS ledger_id, e.debit_paise, e.credit_paise,"
    KORVA_FREIGHT_ENTRY
    " FROM vouchers v"
    " JOIN voucher_entries e ON e.voucher_id = v.id"
    " JOIN ledgers l ON l.id = e.ledger_id"
    " WHERE v.id = ?2 AND v.voucher_type = ?1 AND v.status = 'POSTED'"
    " ORDER BY e.line_order";
#undef KORVA_FREIGHT_ENTRY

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
// unit) is the same on every run. Each line's item is read once per item
// (kHsnItem), not with every line; a line whose item or unit is missing
// counts nowhere.
constexpr std::string_view kHsnLines =
    "SELECT l.item_id, l.quantity_scaled, l.amount_paise,"
    KORVA_HSN_PLACE_OF_SUPPLY
    " v.voucher_type"
    " FROM voucher_inventory_lines l"
    " JOIN vouchers v ON v.id = l.voucher_id"
    " WHERE v.voucher_type IN ('SALES', 'CREDIT_NOTE') AND v.status = 'POSTED' AND v.voucher_date BETWEEN ?1 AND ?2"
    " ORDER BY v.voucher_date, v.voucher_number, v.id, l.line_order";

// What a line takes from its item. A line is taxed at its item's rate only
// when the item is TAXABLE, as its invoice was: exempt, nil-rated and non-GST
// goods carry no tax whatever rate the item holds.
constexpr std::string_view kHsnItem =
    "SELECT i.hsn_sac, i.name AS item_name, u.code AS unit_code,"
    " CASE WHEN i.gst_rate_type = 'TAXABLE' THEN i.gst_rate_basis_points END AS gst_rate_basis_points"
    " FROM items i JOIN units_of_measure u ON u.id = i.unit_id WHERE i.id = ?1";

// The freight charged on those invoices is part of their value of supply: a
// line under the charge's SAC without a quantity, at the charge's own rate
// (none when the charge is not taxed). The vouchers lead, so the charge is
// found by its key.
constexpr std::string_view kHsnFreight =
    "SELECT c.sac_code AS hsn_sac, 'Shipping / Freight' AS item_name, '' AS unit_code, 0 AS quantity_scaled,"
    " c.amount_paise, CASE WHEN c.taxable = 1 THEN c.gst_rate_basis_points END AS gst_rate_basis_points,"
    KORVA_HSN_PLACE_OF_SUPPLY
    " v.voucher_type"
    " FROM vouchers v"
    " CROSS JOIN voucher_charges c ON c.voucher_id = v.id AND c.charge_type = 'FREIGHT'"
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
  std::string ledger_id;
  Money debit_paise;
  Money credit_paise;
  bool is_freight = false;
};
KORVA_RECORD(DocumentEntry, FIELD(voucher_id), FIELD(voucher_number), FIELD(voucher_date),
             FIELD_OPTIONAL(place_of_supply), FIELD(ledger_id), FIELD(debit_paise), FIELD(credit_paise),
             FIELD(is_freight))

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
};

Status load_tax_sets(const db::Connection& conn, Classifier& c) {
  c.cgst = TRY(tax_ledger_ids_named(conn, "CGST"));
  c.sgst = TRY(tax_ledger_ids_named(conn, "SGST"));
  c.igst = TRY(tax_ledger_ids_named(conn, "IGST"));
  return {};
}

// A stored NONE or a text outside the set is no party.
bool is_party_type(const StoredEnum<PartyType>& t) { return t.known().value_or(PartyType::None) != PartyType::None; }

struct Candidate {
  std::string name;
  std::optional<std::string> gstin;
  std::optional<std::string> state;
  Money amount;
  bool party = false;
};

// A ledger as a party candidate shows it.
struct LedgerParty {
  std::string name;
  std::optional<std::string> gstin;
  std::optional<std::string> state;
  bool party = false;
};

// The ledgers of the entries that may be the party, each read once
// (kLedgerParty, prepared with the entries' statement, as a reader may
// outlive the connection object it was made from) while the entries are read.
class LedgerParties {
 public:
  explicit LedgerParties(db::Statement stmt) : stmt_(std::move(stmt)) {}

  Result<const LedgerParty*> find(const std::string& ledger_id) {
    if (const auto it = known_.find(ledger_id); it != known_.end()) return &it->second;
    TRY_OK(stmt_.reset());
    const db::Value params[] = {ledger_id};
    TRY_OK(stmt_.bind(params));
    if (!TRY(stmt_.step())) return std::unexpected(AppError::db_no_rows());
    const db::Row row = stmt_.row();
    LedgerParty ledger{TRY(row.text(0)), TRY(row.opt_text(1)), TRY(row.opt_text(2)), false};
    ledger.party = is_party_type(StoredEnum<PartyType>::read(TRY(row.text(3))));
    TRY_OK(stmt_.reset());
    return &known_.emplace(ledger_id, std::move(ledger)).first->second;
  }

 private:
  db::Statement stmt_;
  std::unordered_map<std::string, LedgerParty> known_;
};

// The sums of one voucher while its entries are read.
struct VoucherFold {
  MoneySum taxable, sales, cgst, sgst, igst, round_off, expense, freight;
  std::optional<Candidate> candidate;

  Status add(const Classifier& c, const DocumentEntry& e, LedgerParties& ledgers) {
    const Money line = c.party_is_debit ? e.credit_paise : e.debit_paise;
    const Money party = c.party_is_debit ? e.debit_paise : e.credit_paise;
    if (c.taxable.contains(e.ledger_id)) {
      taxable += line;
    } else if (e.is_freight) {
      freight += line;
    } else if (c.debit_note && c.sales.contains(e.ledger_id)) {
      sales += line;
    } else if (c.cgst.contains(e.ledger_id)) {
      cgst += line;
    } else if (c.sgst.contains(e.ledger_id)) {
      sgst += line;
    } else if (c.igst.contains(e.ledger_id)) {
      igst += line;
    } else if (c.round_off && *c.round_off == e.ledger_id) {
      round_off += e.debit_paise;
      round_off -= e.credit_paise;
    } else if (c.with_expenses && c.expense.contains(e.ledger_id)) {
      expense += line;
    } else {
      return consider_party(e, party, ledgers);
    }
    return {};
  }

  Status consider_party(const DocumentEntry& e, Money amount, LedgerParties& ledgers) {
    if (amount < Money(1)) return {};
    const LedgerParty& ledger = *TRY(ledgers.find(e.ledger_id));
    const bool party = ledger.party;
    // A non-party ledger never displaces a party ledger; on equal amounts
    // the earlier entry stays.
    const bool takes = !candidate || (party && !candidate->party) ||
                       (party == candidate->party && amount > candidate->amount);
    if (takes) candidate = Candidate{ledger.name, ledger.gstin, ledger.state, amount, party};
    return {};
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
  row.party_name = f.candidate->name;
  row.gstin = f.candidate->gstin;
  row.place_of_supply = has_text(head.place_of_supply) ? head.place_of_supply : f.candidate->state;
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
  // tax already is part of the tax.
  MoneySum with_freight = f.freight;
  with_freight += taxable;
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
  DocumentReading(Classifier c, bool is_purchase_side, db::Rows<DocumentEntry> entries, LedgerParties ledgers)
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
  LedgerParties ledgers_;
  DocumentEntry head_, entry_;
  VoucherFold fold_;
  bool open_ = false;  // a voucher is being summed
  bool done_ = false;
};

Result<GstRegisterRows> document_reader(const db::Connection& conn, Classifier c, bool is_purchase_side,
                                        std::string_view sql, std::span<const db::Value> params) {
  auto entries = TRY(conn.query_rows<DocumentEntry>(sql, params));
  LedgerParties ledgers(TRY(conn.prepare(kLedgerParty)));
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
  // then rate ascending.
  std::map<std::pair<std::string, int64_t>, Acc> groups;
  const auto add = [&](const HsnLine& line) -> Status {
    const bool credit_note = line.voucher_type == VoucherType::CreditNote;
    const Rate rate(line.gst_rate_basis_points.value_or(0));
    const Money tax = TRY(line_gst(line.amount_paise, rate, kHsnTooLarge));
    const bool inter_state = line.place_of_supply && is_inter_state(company_state, *line.place_of_supply);
    const GstSplit split = split_gst(tax, inter_state);
    auto [it, fresh] = groups.try_emplace({line.hsn_sac.value_or(""), rate.basis_points()});
    Acc& acc = it->second;
    if (fresh) {
      acc.description = line.item_name;
      acc.unit_code = line.unit_code;
    }
    if (credit_note) {
      acc.quantity -= line.quantity_scaled;
      acc.taxable -= line.amount_paise;
      acc.cgst -= split.cgst;
      acc.sgst -= split.sgst;
      acc.igst -= split.igst;
    } else {
      acc.quantity += line.quantity_scaled;
      acc.taxable += line.amount_paise;
      acc.cgst += split.cgst;
      acc.sgst += split.sgst;
      acc.igst += split.igst;
    }
    return {};
  };
  const db::Value params[] = {from_date, to_date};
  // The goods lines first, so that a code's first line describes its row.
  {
    std::unordered_map<std::string, std::optional<HsnItem>> items;
    auto lines = TRY(conn.query_rows<HsnItemLine>(kHsnLines, params));
    HsnItemLine line;
    while (TRY(lines.next(line))) {
      auto known = items.find(line.item_id);
      if (known == items.end())
        known = items.emplace(line.item_id, TRY(conn.query_opt<HsnItem>(kHsnItem, {line.item_id}))).first;
      if (!known->second) continue;
      const HsnItem& item = *known->second;
      TRY_OK(add(HsnLine{item.hsn_sac, item.item_name, item.unit_code, line.quantity_scaled, line.amount_paise,
                         item.gst_rate_basis_points, line.place_of_supply, line.voucher_type}));
    }
  }
  {
    auto lines = TRY(conn.query_rows<HsnLine>(kHsnFreight, params));
    HsnLine line;
    while (TRY(lines.next(line))) TRY_OK(add(line));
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
