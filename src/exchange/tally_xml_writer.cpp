#include "exchange/tally_xml_writer.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "core/date.h"
#include "core/money_text.h"
#include "core/text.h"
#include "engine/billing.h"
#include "exchange/tally_groups.h"

namespace korva {

namespace {

// The negation of a stored amount, as text: -x of the smallest 64-bit value
// would overflow, so the sign is turned on the text.
std::string negated_amount_text(Money paise) {
  if (paise == Money(0)) return amount_text(paise);
  const std::string text = amount_text(paise);
  return paise < Money(0) ? text.substr(1) : "-" + text;
}

// A date written as Tally writes it: every "-" removed.
void append_compact_date(std::string& out, std::string_view date) {
  std::string compact;
  for (char c : date)
    if (c != '-') compact += c;
  append_xml_escaped(out, compact);
}

void append_element(std::string& out, std::string_view tag, std::string_view escaped_value) {
  out += '<';
  out += tag;
  out += '>';
  out += escaped_value;
  out += "</";
  out += tag;
  out += '>';
}

void append_text_element(std::string& out, std::string_view tag, std::string_view value) {
  out += '<';
  out += tag;
  out += '>';
  append_xml_escaped(out, value);
  out += "</";
  out += tag;
  out += '>';
}

// An optional value's element, only when it holds at least one character
// (blanks included).
void append_present_element(std::string& out, std::string_view tag, const std::optional<std::string>& value) {
  if (value && !value->empty()) append_text_element(out, tag, *value);
}

constexpr std::string_view kMessageOpen = "<TALLYMESSAGE xmlns:UDF=\"TallyUDF\">";
constexpr std::string_view kMessageClose = "</TALLYMESSAGE>\n";

// `<TALLYMESSAGE …><KIND NAME="name" ACTION="Create">`
void open_master(std::string& out, std::string_view kind, std::string_view name) {
  out += kMessageOpen;
  out += '<';
  out += kind;
  out += " NAME=\"";
  append_xml_escaped(out, name);
  out += "\" ACTION=\"Create\">";
}

void close_master(std::string& out, std::string_view kind) {
  out += "</";
  out += kind;
  out += '>';
  out += kMessageClose;
}

// ---- master queries: the range's masters (and with the openings every
// master holding one), or the company's all ----
//
// ?1 and ?2 are the range's dates, ?3 whether the stored openings travel,
// ?4 a JSON array of the ids whose openings of the range's first day travel
// (ledgers, items or godowns, as the section writes).

// The ledgers a range's export writes.
#define KORVA_TALLY_RANGE_LEDGERS                                                                            \
  "SELECT DISTINCT e.ledger_id FROM voucher_entries e JOIN vouchers v ON v.id=e.voucher_id"                 \
  " WHERE v.status='POSTED' AND v.voucher_date BETWEEN ?1 AND ?2"                                           \
  " UNION SELECT id FROM ledgers WHERE ?3 AND opening_balance_paise <> 0"                                  \
  " UNION SELECT value FROM json_each(?4)"
// The items a range's export writes.
#define KORVA_TALLY_RANGE_ITEMS                                                                              \
  "SELECT DISTINCT vil.item_id FROM voucher_inventory_lines vil JOIN vouchers v ON v.id=vil.voucher_id"     \
  " WHERE v.status='POSTED' AND v.voucher_date BETWEEN ?1 AND ?2"                                           \
  " UNION SELECT id FROM items WHERE ?3 AND opening_qty_milli <> 0"                                        \
  " UNION SELECT value FROM json_each(?4)"
#define KORVA_TALLY_SYSTEM_GODOWN "(SELECT id FROM godowns WHERE is_system = 1 ORDER BY rowid LIMIT 1)"

#define KORVA_TALLY_GROUP_COLUMNS                                                                            \
  "SELECT DISTINCT g.id, g.name AS name, p.name AS parent_name, g.parent_id, g.nature, g.is_system,"
constexpr std::string_view kUsedGroups =
    "WITH RECURSIVE base(id) AS (SELECT l.group_id FROM ledgers l WHERE l.id IN (" KORVA_TALLY_RANGE_LEDGERS ")),"
    " required(id) AS (SELECT id FROM base"
    " UNION SELECT g.parent_id FROM account_groups g JOIN required r ON r.id=g.id WHERE g.parent_id IS NOT NULL)"
    KORVA_TALLY_GROUP_COLUMNS " g.id IN (SELECT id FROM base) AS holds_ledgers"
    " FROM required r JOIN account_groups g ON g.id=r.id LEFT JOIN account_groups p ON p.id=g.parent_id"
    " ORDER BY (g.parent_id IS NOT NULL), g.name, p.name, g.id";
constexpr std::string_view kAllGroups =
    KORVA_TALLY_GROUP_COLUMNS " EXISTS (SELECT 1 FROM ledgers l WHERE l.group_id = g.id) AS holds_ledgers"
    " FROM account_groups g LEFT JOIN account_groups p ON p.id=g.parent_id"
    " ORDER BY (g.parent_id IS NOT NULL), g.name, p.name, g.id";
#undef KORVA_TALLY_GROUP_COLUMNS

constexpr std::string_view kUsedUnits =
    "SELECT DISTINCT u.code FROM units_of_measure u JOIN items i ON i.unit_id=u.id"
    " WHERE i.id IN (" KORVA_TALLY_RANGE_ITEMS ") ORDER BY u.code COLLATE NOCASE";
constexpr std::string_view kAllUnits = "SELECT DISTINCT code FROM units_of_measure ORDER BY code COLLATE NOCASE";

// The godowns of the range's stock lines, and of the openings that travel.
constexpr std::string_view kUsedGodowns =
    "SELECT DISTINCT g.name FROM godowns g WHERE g.id IN ("
    " SELECT vil.godown_id FROM voucher_inventory_lines vil JOIN vouchers v ON v.id=vil.voucher_id"
    " WHERE v.status='POSTED' AND v.voucher_date BETWEEN ?1 AND ?2"
    " UNION SELECT COALESCE(opening_godown_id, " KORVA_TALLY_SYSTEM_GODOWN ") FROM items"
    " WHERE ?3 AND opening_qty_milli <> 0"
    " UNION SELECT value FROM json_each(?4))"
    " ORDER BY g.name COLLATE NOCASE";
constexpr std::string_view kAllGodowns = "SELECT DISTINCT name FROM godowns ORDER BY name COLLATE NOCASE";

// Tally values the opening stock from the items' own openings, so the system
// ledger that stands for it here is not sent.
#define KORVA_TALLY_LEDGER_COLUMNS                                                                           \
  "SELECT l.name AS name, g.name AS group_name, l.opening_balance_paise, l.opening_balance_type, l.gstin," \
  " l.address, l.state, l.pincode, l.phone, l.email, l.id, l.party_type, l.gst_registered, l.pan,"        \
  " l.credit_days, l.credit_limit_paise"                                                                     \
  " FROM ledgers l JOIN account_groups g ON g.id = l.group_id"                                               \
  " WHERE NOT (l.is_system = 1 AND l.name = 'Opening Stock')"
constexpr std::string_view kUsedLedgers =
    KORVA_TALLY_LEDGER_COLUMNS " AND l.id IN (" KORVA_TALLY_RANGE_LEDGERS ") ORDER BY l.name COLLATE NOCASE, l.id";
constexpr std::string_view kAllLedgers = KORVA_TALLY_LEDGER_COLUMNS " ORDER BY l.name COLLATE NOCASE, l.id";
#undef KORVA_TALLY_LEDGER_COLUMNS

#define KORVA_TALLY_ITEM_COLUMNS                                                                              \
  "SELECT i.name AS name, u.code AS unit_code, i.opening_qty_milli, i.opening_rate_paise,"                   \
  " i.opening_value_paise, i.hsn_sac, i.gst_rate_type, i.gst_rate_basis_points,"                           \
  " (SELECT og.name FROM godowns og WHERE og.id = COALESCE(i.opening_godown_id, " KORVA_TALLY_SYSTEM_GODOWN  \
  ")) AS opening_godown_name, i.id FROM items i JOIN units_of_measure u ON u.id = i.unit_id"
constexpr std::string_view kUsedItems =
    KORVA_TALLY_ITEM_COLUMNS " WHERE i.id IN (" KORVA_TALLY_RANGE_ITEMS ") ORDER BY i.name COLLATE NOCASE, i.id";
constexpr std::string_view kAllItems = KORVA_TALLY_ITEM_COLUMNS " ORDER BY i.name COLLATE NOCASE, i.id";
#undef KORVA_TALLY_ITEM_COLUMNS
#undef KORVA_TALLY_RANGE_LEDGERS
#undef KORVA_TALLY_RANGE_ITEMS
#undef KORVA_TALLY_SYSTEM_GODOWN

// The ids a section writes for the range's first-day openings, as the JSON
// array its query reads.
enum class PeriodIds { Ledgers, Items, Godowns };
std::string period_ids(const TallyMasterScope& scope, PeriodIds kind) {
  std::vector<std::string> ids;
  if (const TallyPeriodOpenings* p = scope.period) {
    if (kind == PeriodIds::Ledgers)
      for (const auto& [id, amount] : p->ledgers) ids.push_back(id);
    else if (kind == PeriodIds::Items)
      for (const auto& [id, stock] : p->items) ids.push_back(id);
    else
      ids = p->godown_ids;
  }
  return nlohmann::json(ids).dump();
}

// Runs the range's query (the dates as ?1 and ?2, the stored openings as ?3,
// the first day's as ?4) or the whole company's.
template <class F>
auto query_scope(const db::Connection& conn, const TallyMasterScope& scope, std::string_view used,
                 std::string_view all, PeriodIds kind, F&& mapper) {
  if (scope.all_masters) return conn.query_all(all, {}, std::forward<F>(mapper));
  const bool stored = scope.with_openings && !scope.period;
  return conn.query_all(used, {scope.from_date, scope.to_date, int64_t{stored}, period_ids(scope, kind)},
                        std::forward<F>(mapper));
}

Result<std::vector<std::string>> query_names(const db::Connection& conn, const TallyMasterScope& scope,
                                             std::string_view used, std::string_view all, PeriodIds kind) {
  return query_scope(conn, scope, used, all, kind, [](const db::Row& r) { return r.text(0); });
}

// ---- master records ----

// The date GST began, from which the dated GST rows of this system's masters
// (which keep no history) apply.
constexpr std::string_view kGstFrom = "20170701";

void append_flag(std::string& out, std::string_view tag, bool yes) { append_element(out, tag, yes ? "Yes" : "No"); }

// A top-level group of this system's own, with the flags Tally reads its
// nature from: revenue (income or expense), deemed positive (a debit
// nature), and whether it counts in the gross profit (none of these does).
void append_own_primary_group(std::string& out, const TallyExportGroupRow& g) {
  const bool revenue = g.nature == GroupNature::Income || g.nature == GroupNature::Expense;
  const bool debit = g.nature == GroupNature::Asset || g.nature == GroupNature::Expense;
  open_master(out, "GROUP", g.name);
  append_text_element(out, "NAME", g.name);
  append_element(out, "PARENT", "Primary");
  append_flag(out, "ISREVENUE", revenue);
  append_flag(out, "ISDEEMEDPOSITIVE", debit);
  append_flag(out, "AFFECTSGROSSPROFIT", false);
  close_master(out, "GROUP");
}

// One of Tally's own groups: its name only, so that Tally keeps it where it
// has it.
void append_reserved_group(std::string& out, std::string_view name) {
  out += kMessageOpen;
  out += "<GROUP NAME=\"";
  append_xml_escaped(out, name);
  out += "\" RESERVEDNAME=\"";
  append_xml_escaped(out, name);
  out += "\" ACTION=\"Create\">";
  append_text_element(out, "NAME", name);
  close_master(out, "GROUP");
}

// A credit period as Tally writes it, "30 Days"; none when the bill is due
// at once.
std::optional<std::string> credit_days_text(std::optional<int64_t> days) {
  if (!days || *days <= 0) return std::nullopt;
  return std::to_string(*days) + (*days == 1 ? " Day" : " Days");
}

// The credit period between a bill's date and its due date.
std::optional<std::string> credit_period_text(const std::optional<std::string>& bill_date,
                                              const std::optional<std::string>& due_date) {
  if (!bill_date || !due_date) return std::nullopt;
  const auto from = Date::parse(*bill_date);
  const auto to = Date::parse(*due_date);
  if (!from || !to) return std::nullopt;
  const auto day = [](const Date& d) {
    return std::chrono::sys_days(std::chrono::year(d.year()) / std::chrono::month(d.month()) / std::chrono::day(d.day()));
  };
  return credit_days_text((day(*to) - day(*from)).count());
}

// A bill row of a party: on a ledger master (the opening's bills) its amount
// is the OPENINGBALANCE, in a voucher the AMOUNT; signed as Tally signs
// them, a debit negative.
void append_bill(std::string& out, std::string_view bill_type, std::optional<std::string_view> name,
                 const std::optional<std::string>& bill_date, const std::optional<std::string>& credit_period,
                 Money debit_signed, bool opening) {
  out += "<BILLALLOCATIONS.LIST>";
  if (bill_date) {
    out += "<BILLDATE>";
    append_compact_date(out, *bill_date);
    out += "</BILLDATE>";
  }
  if (name) append_text_element(out, "NAME", *name);
  if (!bill_type.empty()) append_element(out, "BILLTYPE", bill_type);
  if (credit_period) append_element(out, "BILLCREDITPERIOD", *credit_period);
  if (opening) {
    append_element(out, "ISADVANCE", "No");
    append_element(out, "OPENINGBALANCE", negated_amount_text(debit_signed));
  } else {
    append_element(out, "AMOUNT", negated_amount_text(debit_signed));
  }
  out += "</BILLALLOCATIONS.LIST>";
}

// A GST rate's half (the central and the state head), with a third decimal
// when the half falls between two hundredths: 25 basis points give 0.125.
std::string half_gst_rate_text(int64_t basis_points) {
  if (basis_points % 2 == 0) return gst_rate_text(basis_points / 2);
  return quantity_text(Quantity(basis_points * 5));  // thousandths of a percent
}

void append_rate_row(std::string& out, std::string_view head, std::string_view rate) {
  out += "<RATEDETAILS.LIST>";
  append_element(out, "GSTRATEDUTYHEAD", head);
  append_element(out, "GSTRATEVALUATIONTYPE", "Based on Value");
  append_element(out, "GSTRATE", rate);
  out += "</RATEDETAILS.LIST>";
}

// ---- voucher queries ----

std::string_view tally_voucher_type_name(const StoredEnum<VoucherType>& stored) {
  if (stored == VoucherType::Sales) return "Sales";
  if (stored == VoucherType::Purchase) return "Purchase";
  if (stored == VoucherType::CreditNote) return "Credit Note";
  if (stored == VoucherType::DebitNote) return "Debit Note";
  if (stored == VoucherType::Receipt) return "Receipt";
  if (stored == VoucherType::Payment) return "Payment";
  if (stored == VoucherType::Contra) return "Contra";
  return "Journal";
}

constexpr std::string_view kVoucherEntries =
    "SELECT l.name AS ledger_name, e.debit_paise, e.credit_paise, l.id AS ledger_id,"
    " l.party_type <> 'NONE' AS party FROM voucher_entries e"
    " JOIN ledgers l ON l.id = e.ledger_id WHERE e.voucher_id = ?1 ORDER BY e.line_order, e.id";
constexpr std::string_view kVoucherInventory =
    "SELECT i.name AS item_name, u.code AS unit_code, l.quantity_scaled, l.rate_paise, l.amount_paise,"
    " g.name AS godown_name FROM voucher_inventory_lines l JOIN items i ON i.id = l.item_id"
    " JOIN units_of_measure u ON u.id = i.unit_id LEFT JOIN godowns g ON g.id=l.godown_id"
    " WHERE l.voucher_id = ?1 ORDER BY l.line_order, l.id";
// The bill rows a voucher wrote, in the order written; a settlement names the
// bill it settles (an opening settlement carries its bill's name itself).
constexpr std::string_view kVoucherBills =
    "SELECT b.party_ledger_id, b.reference_type, COALESCE(t.bill_reference, b.bill_reference) AS bill_reference,"
    " b.bill_date, b.due_date, b.amount_paise,"
    " COALESCE(t.source_voucher_id = b.source_voucher_id, 0) AS own"
    " FROM bill_allocations b LEFT JOIN bill_allocations t ON t.id = b.against_bill_id"
    " WHERE b.source_voucher_id = ?1 ORDER BY b.rowid";
// The freight charge stored beside an invoice.
constexpr std::string_view kVoucherFreight =
    "SELECT ledger_id, taxable, gst_rate_basis_points, sac_code FROM voucher_charges"
    " WHERE voucher_id = ?1 AND charge_type = 'FREIGHT' ORDER BY rowid";
// The ledgers whose entries an invoice's stock lines carry: those of the
// seeded sales and purchase groups and the groups below them.
constexpr std::string_view kTradingLedgers =
    "WITH RECURSIVE tree(id, sales) AS (SELECT id, name = 'Sales Accounts' FROM account_groups"
    " WHERE is_system = 1 AND name IN ('Sales Accounts', 'Purchase Accounts')"
    " UNION SELECT account_groups.id, tree.sales FROM account_groups JOIN tree ON account_groups.parent_id = tree.id)"
    " SELECT ledgers.id, tree.sales FROM ledgers JOIN tree ON tree.id = ledgers.group_id";

// One statement run once per voucher: prepared once, its columns matched on
// the first row, reset and bound again for each voucher.
template <class R>
class PerVoucherQuery {
 public:
  static Result<PerVoucherQuery> prepare(const db::Connection& conn, std::string_view sql) {
    return PerVoucherQuery(TRY(conn.prepare(sql)));
  }
  // The rows of the voucher.
  Result<std::vector<R>> rows(const std::string& voucher_id) {
    TRY_OK(stmt_.reset());
    const db::Value id[] = {voucher_id};
    TRY_OK(stmt_.bind(id));
    std::vector<R> out;
    while (TRY(stmt_.step())) {
      TRY_OK(reader_.read(stmt_.row(), &row_));
      out.push_back(row_);
    }
    return out;
  }

 private:
  explicit PerVoucherQuery(db::Statement stmt) : stmt_(std::move(stmt)) {}
  db::Statement stmt_;
  db::RecordReader reader_{korva_record_desc(static_cast<const R*>(nullptr))};
  R row_{};
};

// The bill rows of one party's entry, signed as the entry: a bill the
// voucher opened is written for what it opened less what the voucher itself
// settled of it (an advance applied), which follows as a row of its own.
void append_entry_bills(std::string& out, const std::vector<TallyExportBillRow>& bills, std::string_view party,
                        bool debit) {
  const auto signed_amount = [&](int64_t paise) { return Money(debit ? paise : -paise); };
  int64_t own_settled = 0;
  for (const TallyExportBillRow& b : bills)
    if (b.party_ledger_id == party && b.own) own_settled += b.amount_paise.paise();
  for (const TallyExportBillRow& b : bills) {
    if (b.party_ledger_id != party || b.own) continue;
    if (b.reference_type == BillReferenceType::NewRef) {
      const int64_t left = b.amount_paise.paise() - own_settled;
      own_settled = 0;
      append_bill(out, "New Ref", b.bill_reference, std::nullopt, credit_period_text(b.bill_date, b.due_date),
                  signed_amount(left), false);
    } else if (b.reference_type == BillReferenceType::AgainstRef) {
      append_bill(out, "Agst Ref", b.bill_reference, std::nullopt, std::nullopt, signed_amount(b.amount_paise.paise()), false);
    } else if (b.reference_type == BillReferenceType::Advance) {
      append_bill(out, "Advance", b.bill_reference, std::nullopt, std::nullopt, signed_amount(b.amount_paise.paise()),
                  false);
    } else {
      append_bill(out, "On Account", std::nullopt, std::nullopt, std::nullopt, signed_amount(b.amount_paise.paise()),
                  false);
    }
  }
  int64_t applied = 0;
  for (const TallyExportBillRow& b : bills)
    if (b.party_ledger_id == party && b.own) applied += b.amount_paise.paise();
  if (applied > 0) append_bill(out, "Agst Ref", "Advance", std::nullopt, std::nullopt, signed_amount(applied), false);
}

// The GST of a freight charge's entry, as the reader takes it back: the
// charge is a service, its SAC, its taxability and its rate rows.
void append_freight_gst(std::string& out, const TallyExportFreightRow& f) {
  const bool taxed = f.taxable && f.gst_rate_basis_points && *f.gst_rate_basis_points > 0;
  append_element(out, "GSTOVRDNTAXABILITY", taxed ? "Taxable" : "Exempt");
  append_element(out, "GSTOVRDNTYPEOFSUPPLY", "Services");
  append_text_element(out, "GSTHSNSACCODE", f.sac_code);
}

void append_freight_rates(std::string& out, const TallyExportFreightRow& f) {
  if (!f.taxable || !f.gst_rate_basis_points || *f.gst_rate_basis_points <= 0) return;
  append_rate_row(out, "CGST", half_gst_rate_text(*f.gst_rate_basis_points));
  append_rate_row(out, "SGST/UTGST", half_gst_rate_text(*f.gst_rate_basis_points));
  append_rate_row(out, "IGST", gst_rate_text(*f.gst_rate_basis_points));
}

// A ledger entry: a debit is "Yes" with a negative amount, a credit "No"
// with a positive one; a party's entry carries the voucher's bill rows of
// that party (`bills` empty for every other entry), an invoice's freight
// entry the charge's GST (`freight`).
void append_ledger_entry(std::string& out, std::string_view list, const TallyExportEntryRow& e,
                         const std::vector<TallyExportBillRow>* bills, const TallyExportFreightRow* freight = nullptr) {
  const bool debit = e.debit_paise > Money(0);
  out += '<';
  out += list;
  out += '>';
  append_text_element(out, "LEDGERNAME", e.ledger_name);
  if (freight) append_freight_gst(out, *freight);
  append_element(out, "ISDEEMEDPOSITIVE", debit ? "Yes" : "No");
  if (bills && e.party) append_element(out, "ISPARTYLEDGER", "Yes");
  append_element(out, "AMOUNT", debit ? negated_amount_text(e.debit_paise) : amount_text(e.credit_paise));
  if (bills) append_entry_bills(out, *bills, e.ledger_id, debit);
  if (freight) append_freight_rates(out, *freight);
  out += "</";
  out += list;
  out += '>';
}

// A stock line's share of one of the entries an invoice's lines carry.
struct Allocation {
  const TallyExportEntryRow* entry;
  Money amount;
};

// Goods going out (sales, debit notes) are "No" with the amount as stored;
// goods coming in are "Yes" with it negated. The quantity keeps its sign.
// The line's godown row carries its quantity and amount; an invoice's line
// carries its shares of the sales or purchase ledgers' entries.
void append_inventory_entry(std::string& out, const TallyExportInventoryRow& l, bool goods_out,
                            const std::vector<Allocation>& shares) {
  std::string unit;
  append_xml_escaped(unit, l.unit_code);
  const std::string quantity = quantity_text(l.quantity_scaled) + " " + unit;
  const std::string amount = goods_out ? amount_text(l.amount_paise) : negated_amount_text(l.amount_paise);
  out += "<ALLINVENTORYENTRIES.LIST>";
  append_text_element(out, "STOCKITEMNAME", l.item_name);
  append_element(out, "ISDEEMEDPOSITIVE", goods_out ? "No" : "Yes");
  append_element(out, "ACTUALQTY", quantity);
  append_element(out, "BILLEDQTY", quantity);
  append_element(out, "RATE", amount_text(l.rate_paise) + "/" + unit);
  append_element(out, "AMOUNT", amount);
  if (l.godown_name) {
    out += "<BATCHALLOCATIONS.LIST>";
    append_text_element(out, "GODOWNNAME", *l.godown_name);
    append_element(out, "AMOUNT", amount);
    append_element(out, "ACTUALQTY", quantity);
    append_element(out, "BILLEDQTY", quantity);
    out += "</BATCHALLOCATIONS.LIST>";
  }
  for (const Allocation& a : shares) {
    TallyExportEntryRow part = *a.entry;
    (a.entry->debit_paise > Money(0) ? part.debit_paise : part.credit_paise) = a.amount;
    append_ledger_entry(out, "ACCOUNTINGALLOCATIONS.LIST", part, nullptr);
  }
  out += "</ALLINVENTORYENTRIES.LIST>";
}

// The entries an invoice's stock lines carry: those on a sales ledger for a
// sale or credit note, on a purchase ledger for a purchase or debit note, on
// the side the goods' value lies (credited on a sale, a debit note; debited
// on a purchase, a credit note), the freight charge's own entry left out.
std::vector<size_t> trading_entries(const std::vector<TallyExportEntryRow>& entries,
                                    const StoredEnum<VoucherType>& type,
                                    const std::map<std::string, bool, std::less<>>& trading,
                                    std::optional<size_t> freight) {
  const bool sales = type == VoucherType::Sales || type == VoucherType::CreditNote;
  const bool credited = type == VoucherType::Sales || type == VoucherType::DebitNote;
  std::vector<size_t> found;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto it = trading.find(entries[i].ledger_id);
    if (it == trading.end() || it->second != sales || freight == i) continue;
    if ((credited ? entries[i].credit_paise : entries[i].debit_paise) > Money(0)) found.push_back(i);
  }
  return found;
}

// Each line's shares of the carried entries, in order: a line takes its own
// amount from the entries as they come, the last line whatever is left, so
// the shares of each entry add up to it exactly and no line carries a share
// of nothing.
std::vector<std::vector<Allocation>> line_shares(const std::vector<TallyExportEntryRow>& entries,
                                                 const std::vector<size_t>& carried,
                                                 const std::vector<TallyExportInventoryRow>& lines) {
  std::vector<std::vector<Allocation>> shares(lines.size());
  std::vector<int64_t> left;
  for (size_t c : carried) left.push_back(std::max(entries[c].debit_paise, entries[c].credit_paise).paise());
  size_t at = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const bool last = i + 1 == lines.size();
    int64_t need = lines[i].amount_paise.paise();
    for (; at < carried.size() && (last || need > 0); ++at) {
      const int64_t take = last ? left[at] : std::min(need, left[at]);
      if (take > 0) shares[i].push_back({&entries[carried[at]], Money(take)});
      need -= take;
      left[at] -= take;
      if (left[at] > 0) break;  // this line is whole; the entry goes on into the next
    }
  }
  return shares;
}

// The entry the invoice's freight charge is booked to: the first on its
// ledger on the side the goods' value lies.
std::optional<size_t> freight_entry(const std::vector<TallyExportEntryRow>& entries,
                                    const StoredEnum<VoucherType>& type,
                                    const std::optional<TallyExportFreightRow>& freight) {
  if (!freight || !freight->ledger_id) return std::nullopt;
  const bool credited = type == VoucherType::Sales || type == VoucherType::DebitNote;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i].ledger_id == *freight->ledger_id &&
        (credited ? entries[i].credit_paise : entries[i].debit_paise) > Money(0))
      return i;
  return std::nullopt;
}

}  // namespace

// ---- text forms ----

void append_xml_escaped(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&quot;"; continue;
      case '\'': out += "&apos;"; continue;
      case '\t': case '\n': case '\r': out += static_cast<char>(c); continue;
      default: break;
    }
    if (c < 0x20) continue;  // control characters XML cannot carry
    // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are not XML characters either.
    if (c == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBF &&
        (static_cast<unsigned char>(text[i + 2]) == 0xBE || static_cast<unsigned char>(text[i + 2]) == 0xBF)) {
      i += 2;
      continue;
    }
    out += static_cast<char>(c);
  }
}

std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_xml_escaped(out, text);
  return out;
}

std::string amount_text(Money paise) { return format_paise_plain(paise); }
std::string quantity_text(Quantity milli) { return format_milli_plain(milli); }

std::string gst_rate_text(int64_t basis_points) {
  const int64_t fraction = basis_points % 100;
  const int64_t magnitude = fraction < 0 ? -fraction : fraction;
  return std::to_string(basis_points / 100) + "." + (magnitude < 10 ? "0" : "") + std::to_string(magnitude);
}

std::string tally_envelope_head(std::string_view company_name, std::string_view report_name) {
  std::string out =
      "<ENVELOPE><HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA><REQUESTDESC>"
      "<REPORTNAME>";
  out += report_name;
  out += "</REPORTNAME><STATICVARIABLES><SVCURRENTCOMPANY>";
  append_xml_escaped(out, company_name);
  out += "</SVCURRENTCOMPANY></STATICVARIABLES></REQUESTDESC><REQUESTDATA>\n";
  return out;
}

std::string tally_envelope(std::string_view company_name, std::string_view report_name, std::string_view body) {
  std::string out = tally_envelope_head(company_name, report_name);
  out.reserve(out.size() + body.size() + kTallyEnvelopeTail.size());
  out += body;
  out += kTallyEnvelopeTail;
  return out;
}

std::string tally_godown_xml(std::string_view godown_name) {
  std::string out;
  open_master(out, "GODOWN", godown_name);
  append_text_element(out, "NAME", godown_name);
  close_master(out, "GODOWN");
  return out;
}

std::string collect_godown_xml(const std::vector<std::string>& godown_names) {
  std::string out;
  for (const std::string& name : godown_names) out += tally_godown_xml(name);
  return out;
}

// ---- master sections ----

void append_tally_company(std::string& out, const TallyCompanyFacts& company) {
  const bool state = company.state && !trim_unicode_space(*company.state).empty();
  const bool gstin = company.gstin && !trim_unicode_space(*company.gstin).empty();
  if (!state && !gstin) return;
  out += kMessageOpen;
  out += "<COMPANY><REMOTECMPINFO.LIST MERGE=\"Yes\">";
  append_text_element(out, "NAME", company.id);
  append_text_element(out, "REMOTECMPNAME", company.name);
  if (state) append_text_element(out, "REMOTECMPSTATE", *company.state);
  out += "</REMOTECMPINFO.LIST>";
  if (gstin) {
    out += "<GSTREGDETAILS.LIST>";
    append_element(out, "APPLICABLEFROM", kGstFrom);
    append_element(out, "GSTREGISTRATIONTYPE", "Regular");
    if (state) append_text_element(out, "STATE", *company.state);
    append_text_element(out, "GSTIN", *company.gstin);
    out += "</GSTREGDETAILS.LIST>";
  }
  out += "</COMPANY>";
  out += kMessageClose;
}

Result<int64_t> append_tally_groups(const db::Connection& conn, const TallyMasterScope& scope, std::string& out) {
  const auto rows = TRY(query_scope(conn, scope, kUsedGroups, kAllGroups, PeriodIds::Ledgers, db::RecordMapper<TallyExportGroupRow>()));
  // A row whose parent row is gone stands at the top.
  const auto top = [](const TallyExportGroupRow& g) { return !g.parent_name.has_value(); };
  const auto reserved = [](const TallyExportGroupRow& g) { return is_tally_reserved_group(tally_group_name(g.name)); };
  std::set<std::string> parents;  // of the groups written under a parent
  for (const TallyExportGroupRow& g : rows)
    if (!top(g) && !reserved(g)) parents.insert(*g.parent_id);
  int64_t written = 0;
  // A group of one name under parents of one name is one record in Tally.
  std::set<std::pair<std::string, std::string>> records;
  const auto first_of = [&](std::string_view name, std::string_view parent) {
    return records.emplace(std::string(name), std::string(parent)).second;
  };
  // This system's own top-level groups, then Tally's own, then the rest,
  // each after its parent.
  for (const TallyExportGroupRow& g : rows) {
    if (!top(g) || reserved(g)) continue;
    if (g.is_system && !g.holds_ledgers && !parents.contains(g.id)) continue;
    if (!first_of(g.name, "")) continue;
    append_own_primary_group(out, g);
    ++written;
  }
  for (const TallyExportGroupRow& g : rows) {
    if (!reserved(g) || !first_of(tally_group_name(g.name), "")) continue;
    append_reserved_group(out, tally_group_name(g.name));
    ++written;
  }
  std::vector<const TallyExportGroupRow*> pending;
  std::set<std::string> waiting;
  for (const TallyExportGroupRow& g : rows)
    if (!top(g) && !reserved(g)) {
      pending.push_back(&g);
      waiting.insert(g.id);
    }
  while (!pending.empty()) {
    std::vector<const TallyExportGroupRow*> next;
    for (const TallyExportGroupRow* g : pending) {
      // A parent still to come goes first; a loop of parents is written as it stands.
      if (waiting.contains(*g->parent_id) && *g->parent_id != g->id) {
        next.push_back(g);
        continue;
      }
      waiting.erase(g->id);
      const std::string_view parent = tally_group_name(*g->parent_name);
      if (!first_of(g->name, parent)) continue;
      open_master(out, "GROUP", g->name);
      append_text_element(out, "NAME", g->name);
      append_text_element(out, "PARENT", parent);
      close_master(out, "GROUP");
      ++written;
    }
    if (next.size() == pending.size()) {
      for (const TallyExportGroupRow* g : next) waiting.erase(g->id);
    }
    pending = std::move(next);
  }
  return written;
}

Result<int64_t> append_tally_units(const db::Connection& conn, const TallyMasterScope& scope, std::string& out) {
  const auto codes = TRY(query_names(conn, scope, kUsedUnits, kAllUnits, PeriodIds::Items));
  for (const std::string& code : codes) {
    open_master(out, "UNIT", code);
    append_text_element(out, "NAME", code);
    out += "<ISSIMPLEUNIT>Yes</ISSIMPLEUNIT>";
    close_master(out, "UNIT");
  }
  return static_cast<int64_t>(codes.size());
}

Result<int64_t> append_tally_godowns(const db::Connection& conn, const TallyMasterScope& scope, std::string& out) {
  const auto names = TRY(query_names(conn, scope, kUsedGodowns, kAllGodowns, PeriodIds::Godowns));
  out += collect_godown_xml(names);
  return static_cast<int64_t>(names.size());
}

Result<int64_t> count_tally_ledgers(const db::Connection& conn) {
  return conn.query_i64("SELECT COUNT(*) FROM (" + std::string(kAllLedgers) + ")");
}

namespace {

// A credit limit as Tally signs it: a customer's (a debit) negative.
std::string credit_limit_text(Money limit, const StoredEnum<PartyType>& party_type) {
  return party_type == PartyType::Supplier ? amount_text(limit) : negated_amount_text(limit);
}

// The bills a party's opening is made of, as of the books' start: its named
// opening bills, each on its own side, else one bill "Opening Balance" dated
// the books' start and due after the party's credit days, as it is here.
void append_stored_opening_bills(std::string& out, const std::vector<OpeningBillPart>& parts, std::string_view party,
                                 Money debit_opening, const std::optional<std::string>& books_start,
                                 std::optional<int64_t> credit_days) {
  bool named = false;
  for (const OpeningBillPart& p : parts) {
    if (p.party_ledger_id != party) continue;
    named = true;
    const Money amount(p.owed_to_us ? p.amount_paise.paise() : -p.amount_paise.paise());
    append_bill(out, "", p.bill_reference, p.bill_date, credit_days_text(p.credit_days), amount, true);
  }
  if (!named) append_bill(out, "", kOpeningBillReference, books_start, credit_days_text(credit_days), debit_opening, true);
}

// The bills open on the range's first day, each with its credit period to
// the due date it had; one "Opening Balance" bill dated that day when none
// is open (an opening that no bill stands for).
void append_period_opening_bills(std::string& out, const std::vector<TallyPeriodBill>* bills, Money debit_opening,
                                 const std::string& from_date) {
  if (!bills || bills->empty()) {
    append_bill(out, "", kOpeningBillReference, from_date, std::nullopt, debit_opening, true);
    return;
  }
  for (const TallyPeriodBill& b : *bills)
    append_bill(out, "", b.name, b.bill_date, credit_period_text(b.bill_date, b.due_date), b.debit_signed, true);
}

// The ledger that holds the result of earlier years nobody closed, when the
// books have no reserves ledger: made by the import as any other.
void append_reserves_ledger(std::string& out, Money debit_opening) {
  open_master(out, "LEDGER", kTallyReservesLedger);
  append_text_element(out, "NAME", kTallyReservesLedger);
  append_text_element(out, "PARENT", tally_group_name(kTallyReservesLedger));
  append_element(out, "OPENINGBALANCE", negated_amount_text(debit_opening));
  close_master(out, "LEDGER");
}

}  // namespace

Result<int64_t> append_tally_ledgers(const db::Connection& conn, const TallyMasterScope& scope, std::string& out) {
  const auto rows = TRY(query_scope(conn, scope, kUsedLedgers, kAllLedgers, PeriodIds::Ledgers,
                                    db::RecordMapper<TallyExportLedgerRow>()));
  std::vector<OpeningBillPart> parts;
  std::optional<std::string> books_start;
  if (scope.with_openings && !scope.period) {
    parts = TRY(opening_bill_parts(conn, std::nullopt, std::nullopt));
    if (auto first = TRY(books_start_date(conn, "")); !first.empty()) books_start = std::move(first);
  }
  for (const TallyExportLedgerRow& l : rows) {
    const bool party = !(l.party_type == PartyType::None);
    // A debit balance is negative, a credit one positive: only a balance
    // stored exactly as "CREDIT" keeps its sign.
    Money debit_opening(l.opening_balance_type == BalanceSide::Credit ? -l.opening_balance_paise.paise()
                                                                      : l.opening_balance_paise.paise());
    if (scope.period) {
      const auto at_start = scope.period->ledgers.find(l.id);
      debit_opening = at_start == scope.period->ledgers.end() ? Money(0) : at_start->second;
    }
    const bool opening = scope.with_openings && debit_opening != Money(0);
    open_master(out, "LEDGER", l.name);
    append_text_element(out, "NAME", l.name);
    append_text_element(out, "PARENT", tally_group_name(l.group_name));
    if (party) append_element(out, "ISBILLWISEON", "Yes");
    if (opening) append_element(out, "OPENINGBALANCE", negated_amount_text(debit_opening));
    append_present_element(out, "GSTIN", l.gstin);
    append_present_element(out, "INCOMETAXNUMBER", l.pan);
    if (party) {
      if (auto period = credit_days_text(l.credit_days)) append_element(out, "BILLCREDITPERIOD", *period);
      if (l.credit_limit_paise && *l.credit_limit_paise > Money(0))
        append_element(out, "CREDITLIMIT", credit_limit_text(*l.credit_limit_paise, l.party_type));
    }
    if (l.address && !l.address->empty()) {
      out += "<ADDRESS.LIST>";
      append_text_element(out, "ADDRESS", *l.address);
      out += "</ADDRESS.LIST>";
    }
    append_present_element(out, "STATENAME", l.state);
    append_present_element(out, "PINCODE", l.pincode);
    append_present_element(out, "LEDGERPHONE", l.phone);
    append_present_element(out, "EMAIL", l.email);
    const bool has_gstin = l.gstin && !l.gstin->empty();
    if (party || has_gstin) {
      out += "<LEDGSTREGDETAILS.LIST>";
      append_element(out, "APPLICABLEFROM", kGstFrom);
      append_element(out, "GSTREGISTRATIONTYPE", l.gst_registered && has_gstin ? "Regular" : "Unregistered/Consumer");
      append_present_element(out, "PLACEOFSUPPLY", l.state);
      append_present_element(out, "GSTIN", l.gstin);
      append_present_element(out, "STATE", l.state);
      out += "</LEDGSTREGDETAILS.LIST>";
    }
    if (opening && party) {
      if (!scope.period) {
        append_stored_opening_bills(out, parts, l.id, debit_opening, books_start, l.credit_days);
      } else {
        const auto bills = scope.period->bills.find(l.id);
        append_period_opening_bills(out, bills == scope.period->bills.end() ? nullptr : &bills->second,
                                    debit_opening, scope.from_date);
      }
    }
    close_master(out, "LEDGER");
  }
  int64_t written = static_cast<int64_t>(rows.size());
  if (scope.period && scope.with_openings && scope.period->reserves_without_ledger != Money(0)) {
    append_reserves_ledger(out, scope.period->reserves_without_ledger);
    ++written;
  }
  return written;
}

namespace {

std::string_view taxability_text(const StoredEnum<GstRateType>& gst_rate_type) {
  if (gst_rate_type == GstRateType::Taxable) return "Taxable";
  if (gst_rate_type == GstRateType::NilRated) return "Nil Rated";
  return "Exempt";
}

}  // namespace

namespace {

// An item's opening and the godowns it lies in. The value is a debit, so it
// is written negated; the quantity and the rate keep their signs. Each
// godown's row carries its quantity and its share of the value by quantity,
// the last one what is left, so the rows add up to the item's opening.
void append_item_opening(std::string& out, std::string_view unit, Quantity quantity, Money rate, Money value,
                         std::span<const TallyPeriodGodownStock> godowns) {
  const auto quantity_of = [&](Quantity q) { return quantity_text(q) + " " + std::string(unit); };
  const std::string rate_text = amount_text(rate) + "/" + std::string(unit);
  append_element(out, "OPENINGBALANCE", quantity_of(quantity));
  append_element(out, "OPENINGRATE", rate_text);
  append_element(out, "OPENINGVALUE", negated_amount_text(value));
  __int128 value_left = value.paise();
  for (size_t g = 0; g < godowns.size(); ++g) {
    const TallyPeriodGodownStock& row = godowns[g];
    __int128 share = value_left;
    // Only a godown holding part of the stock takes a share; one that holds
    // less than none (or more than all) leaves it to the last.
    const bool part = quantity.milli() > 0 ? row.quantity.milli() >= 0 && row.quantity.milli() <= quantity.milli()
                                           : row.quantity.milli() <= 0 && row.quantity.milli() >= quantity.milli();
    if (g + 1 < godowns.size())
      share = quantity.milli() == 0 || !part
                  ? 0
                  : static_cast<__int128>(value.paise()) * row.quantity.milli() / quantity.milli();
    value_left -= share;
    out += "<BATCHALLOCATIONS.LIST>";
    append_text_element(out, "GODOWNNAME", row.godown_name);
    append_element(out, "OPENINGBALANCE", quantity_of(row.quantity));
    append_element(out, "OPENINGRATE", rate_text);
    append_element(out, "OPENINGVALUE", negated_amount_text(Money(static_cast<int64_t>(share))));
    out += "</BATCHALLOCATIONS.LIST>";
  }
}

}  // namespace

Result<int64_t> append_tally_stock_items(const db::Connection& conn, const TallyMasterScope& scope,
                                         std::string& out) {
  const auto rows = TRY(query_scope(conn, scope, kUsedItems, kAllItems, PeriodIds::Items, db::RecordMapper<TallyExportItemRow>()));
  for (const TallyExportItemRow& i : rows) {
    std::string unit;
    append_xml_escaped(unit, i.unit_code);
    open_master(out, "STOCKITEM", i.name);
    append_text_element(out, "NAME", i.name);
    append_element(out, "BASEUNITS", unit);
    const bool taxable = i.gst_rate_type == GstRateType::Taxable;
    append_element(out, "GSTAPPLICABLE", taxable ? "Applicable" : "Not Applicable");
    out += "<GSTDETAILS.LIST>";
    append_element(out, "APPLICABLEFROM", kGstFrom);
    // Tested trimmed, written as stored.
    if (i.hsn_sac && !trim_unicode_space(*i.hsn_sac).empty()) append_text_element(out, "HSNCODE", *i.hsn_sac);
    append_element(out, "TAXABILITY", taxability_text(i.gst_rate_type));
    if (taxable && i.gst_rate_basis_points) {
      const int64_t rate = *i.gst_rate_basis_points;
      // "Any" state, written as "Primary" is: without the marker character
      // Tally puts before its own words, which XML cannot carry.
      out += "<STATEWISEDETAILS.LIST><STATENAME>Any</STATENAME>";
      append_rate_row(out, "CGST", half_gst_rate_text(rate));
      append_rate_row(out, "SGST/UTGST", half_gst_rate_text(rate));
      append_rate_row(out, "IGST", gst_rate_text(rate));
      out += "</STATEWISEDETAILS.LIST>";
    }
    out += "</GSTDETAILS.LIST>";
    if (scope.with_openings && !scope.period && i.opening_qty_milli != Quantity(0)) {
      const TallyPeriodGodownStock godown{i.opening_godown_name.value_or(""), i.opening_qty_milli};
      append_item_opening(out, unit, i.opening_qty_milli, i.opening_rate_paise, i.opening_value_paise,
                          i.opening_godown_name ? std::span(&godown, 1) : std::span<const TallyPeriodGodownStock>());
    } else if (scope.with_openings && scope.period) {
      const auto stock = scope.period->items.find(i.id);
      if (stock != scope.period->items.end() && stock->second.quantity != Quantity(0))
        append_item_opening(out, unit, stock->second.quantity, stock->second.rate, stock->second.value,
                            stock->second.godowns);
    }
    close_master(out, "STOCKITEM");
  }
  return static_cast<int64_t>(rows.size());
}

// ---- vouchers ----

namespace {

// The types whose stock lines travel: invoices and notes.
bool moves_stock(const StoredEnum<VoucherType>& type) {
  return type == VoucherType::Sales || type == VoucherType::Purchase || type == VoucherType::CreditNote ||
         type == VoucherType::DebitNote;
}

}  // namespace

Result<int64_t> append_tally_vouchers(const db::Connection& conn, const std::vector<std::string_view>& voucher_types,
                                      std::string_view from_date, std::string_view to_date, bool with_inventory,
                                      std::string& out) {
  // The placeholders are counted from the run's own list of types; the
  // types themselves are bound as values.
  std::string sql =
      "SELECT id, voucher_type, voucher_number, voucher_date, reference_number, reference_date, narration,"
      " place_of_supply FROM vouchers WHERE voucher_type IN (";
  std::vector<db::Value> params;
  for (size_t i = 0; i < voucher_types.size(); ++i) {
    sql += i ? ",?" : "?";
    params.emplace_back(voucher_types[i]);
  }
  sql += ") AND status = 'POSTED' AND voucher_date BETWEEN ? AND ? ORDER BY voucher_date, rowid";
  params.emplace_back(from_date);
  params.emplace_back(to_date);
  const auto vouchers = TRY(conn.query_all<TallyExportVoucherRow>(sql, params));
  if (vouchers.empty()) return 0;

  auto entries = TRY(PerVoucherQuery<TallyExportEntryRow>::prepare(conn, kVoucherEntries));
  auto bills = TRY(PerVoucherQuery<TallyExportBillRow>::prepare(conn, kVoucherBills));
  auto charges = TRY(PerVoucherQuery<TallyExportFreightRow>::prepare(conn, kVoucherFreight));
  std::optional<PerVoucherQuery<TallyExportInventoryRow>> lines;
  std::map<std::string, bool, std::less<>> trading;  // ledger id -> of the sales side
  if (with_inventory) {
    lines = TRY(PerVoucherQuery<TallyExportInventoryRow>::prepare(conn, kVoucherInventory));
    for (auto& [id, sales] : TRY(conn.query_all(kTradingLedgers, {}, [](const db::Row& r) -> Result<std::pair<std::string, bool>> {
           return std::pair{TRY(r.text(0)), TRY(r.boolean(1))};
         })))
      trading.emplace(std::move(id), sales);
  }

  for (const TallyExportVoucherRow& v : vouchers) {
    const std::string_view type = tally_voucher_type_name(v.voucher_type);
    const std::vector<TallyExportEntryRow> entry_rows = TRY(entries.rows(v.id));
    const std::vector<TallyExportBillRow> bill_rows = TRY(bills.rows(v.id));
    std::vector<TallyExportInventoryRow> line_rows;
    if (lines && moves_stock(v.voucher_type)) line_rows = TRY(lines->rows(v.id));
    const std::vector<TallyExportFreightRow> charge_rows = TRY(charges.rows(v.id));
    const std::optional<TallyExportFreightRow> freight =
        charge_rows.empty() ? std::nullopt : std::optional<TallyExportFreightRow>(charge_rows.front());
    const std::optional<size_t> freight_at = freight_entry(entry_rows, v.voucher_type, freight);
    // An invoice: its stock lines travel and carry the trading ledgers' entries.
    std::vector<size_t> carried;
    if (!line_rows.empty()) carried = trading_entries(entry_rows, v.voucher_type, trading, freight_at);
    const bool invoice = !carried.empty();
    const auto party = std::ranges::find_if(entry_rows, [](const TallyExportEntryRow& e) { return e.party; });

    out += kMessageOpen;
    out += "<VOUCHER VCHTYPE=\"";
    out += type;
    out += "\" ACTION=\"Create\"><DATE>";
    append_compact_date(out, v.voucher_date);
    out += "</DATE>";
    append_element(out, "VOUCHERTYPENAME", type);
    append_text_element(out, "VOUCHERNUMBER", v.voucher_number);
    append_text_element(out, "REFERENCE", v.reference_number.value_or(""));
    out += "<REFERENCEDATE>";
    if (v.reference_date) append_compact_date(out, *v.reference_date);
    out += "</REFERENCEDATE>";
    append_text_element(out, "PLACEOFSUPPLY", v.place_of_supply.value_or(""));
    append_text_element(out, "NARRATION", v.narration.value_or(""));
    if (party != entry_rows.end()) append_text_element(out, "PARTYLEDGERNAME", party->ledger_name);
    append_element(out, "ISINVOICE", invoice ? "Yes" : "No");
    if (invoice) append_element(out, "PERSISTEDVIEW", "Invoice Voucher View");

    // A party's bill rows go with its first entry.
    std::set<std::string> billed;
    for (size_t i = 0; i < entry_rows.size(); ++i) {
      if (std::ranges::find(carried, i) != carried.end()) continue;
      const TallyExportEntryRow& e = entry_rows[i];
      const bool first_of_party = e.party && billed.insert(e.ledger_id).second;
      append_ledger_entry(out, invoice ? "LEDGERENTRIES.LIST" : "ALLLEDGERENTRIES.LIST", e,
                          first_of_party ? &bill_rows : nullptr, freight_at == i ? &*freight : nullptr);
    }
    if (!line_rows.empty()) {
      const bool goods_out = v.voucher_type == VoucherType::Sales || v.voucher_type == VoucherType::DebitNote;
      const auto shares = line_shares(entry_rows, carried, line_rows);
      for (size_t i = 0; i < line_rows.size(); ++i) append_inventory_entry(out, line_rows[i], goods_out, shares[i]);
    }
    out += "</VOUCHER>";
    out += kMessageClose;
  }
  return static_cast<int64_t>(vouchers.size());
}

}  // namespace korva
