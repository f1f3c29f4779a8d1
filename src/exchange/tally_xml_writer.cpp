#include "exchange/tally_xml_writer.h"

#include "core/text.h"

namespace korva {

namespace {

// "-" when the signed value is negative, then the magnitude's whole part and
// `digits` fraction digits. The magnitude is taken unsigned, so the smallest
// 64-bit value is written without overflow.
std::string fixed_point_text(int64_t value, uint64_t scale, int digits) {
  const bool negative = value < 0;
  const uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::string fraction = std::to_string(magnitude % scale);
  fraction.insert(0, static_cast<size_t>(digits) - fraction.size(), '0');
  return (negative ? "-" : "") + std::to_string(magnitude / scale) + "." + fraction;
}

// The negation of a stored amount, as text: -x of the smallest 64-bit value
// would overflow, so the sign is turned on the text.
std::string negated_amount_text(int64_t paise) {
  if (paise == 0) return amount_text(0);
  const std::string text = amount_text(paise);
  return paise < 0 ? text.substr(1) : "-" + text;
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

// ---- master queries: the range's masters, or the company's all ----

constexpr std::string_view kUsedGroups =
    "WITH RECURSIVE required(id) AS ("
    " SELECT DISTINCT l.group_id FROM voucher_entries e JOIN vouchers v ON v.id=e.voucher_id"
    " JOIN ledgers l ON l.id=e.ledger_id WHERE v.status='POSTED' AND v.voucher_date BETWEEN ?1 AND ?2"
    " UNION SELECT g.parent_id FROM account_groups g JOIN required r ON r.id=g.id WHERE g.parent_id IS NOT NULL )"
    " SELECT DISTINCT g.name AS name, p.name AS parent_name FROM required r JOIN account_groups g ON g.id=r.id"
    " LEFT JOIN account_groups p ON p.id=g.parent_id ORDER BY (g.parent_id IS NOT NULL), g.name, p.name";
constexpr std::string_view kAllGroups =
    "SELECT DISTINCT g.name AS name, p.name AS parent_name FROM account_groups g"
    " LEFT JOIN account_groups p ON p.id=g.parent_id ORDER BY (g.parent_id IS NOT NULL), g.name, p.name";

constexpr std::string_view kUsedUnits =
    "SELECT DISTINCT u.code FROM units_of_measure u JOIN items i ON i.unit_id=u.id"
    " JOIN voucher_inventory_lines vil ON vil.item_id=i.id JOIN vouchers v ON v.id=vil.voucher_id"
    " WHERE v.status='POSTED' AND v.voucher_date BETWEEN ?1 AND ?2 ORDER BY u.code COLLATE NOCASE";
constexpr std::string_view kAllUnits = "SELECT DISTINCT code FROM units_of_measure ORDER BY code COLLATE NOCASE";

constexpr std::string_view kUsedGodowns =
    "SELECT DISTINCT g.name FROM godowns g JOIN voucher_inventory_lines vil ON vil.godown_id=g.id"
    " JOIN vouchers v ON v.id=vil.voucher_id WHERE v.status='POSTED' AND v.voucher_date BETWEEN ?1 AND ?2"
    " ORDER BY g.name COLLATE NOCASE";
constexpr std::string_view kAllGodowns = "SELECT DISTINCT name FROM godowns ORDER BY name COLLATE NOCASE";

// Tally values the opening stock from the items' own openings, so the system
// ledger that stands for it here is not sent.
#define KORVA_TALLY_LEDGER_COLUMNS                                                                           \
  "SELECT l.name AS name, g.name AS group_name, l.opening_balance_paise, l.opening_balance_type, l.gstin," \
  " l.address, l.state, l.pincode, l.phone, l.email FROM ledgers l JOIN account_groups g ON g.id = l.group_id" \
  " WHERE NOT (l.is_system = 1 AND l.name = 'Opening Stock')"
constexpr std::string_view kUsedLedgers =
    KORVA_TALLY_LEDGER_COLUMNS
    " AND l.id IN (SELECT DISTINCT e.ledger_id FROM voucher_entries e JOIN vouchers v ON v.id=e.voucher_id"
    " WHERE v.status='POSTED' AND v.voucher_date BETWEEN ?1 AND ?2) ORDER BY l.name COLLATE NOCASE";
constexpr std::string_view kAllLedgers = KORVA_TALLY_LEDGER_COLUMNS " ORDER BY l.name COLLATE NOCASE";
#undef KORVA_TALLY_LEDGER_COLUMNS

#define KORVA_TALLY_ITEM_COLUMNS                                                                              \
  "SELECT DISTINCT i.name AS name, u.code AS unit_code, i.opening_qty_milli, i.opening_rate_paise,"          \
  " i.opening_value_paise, i.hsn_sac, i.gst_rate_type, i.gst_rate_basis_points FROM items i"                \
  " JOIN units_of_measure u ON u.id = i.unit_id"
constexpr std::string_view kUsedItems =
    KORVA_TALLY_ITEM_COLUMNS
    " JOIN voucher_inventory_lines vil ON vil.item_id=i.id JOIN vouchers v ON v.id=vil.voucher_id"
    " WHERE v.status='POSTED' AND v.voucher_date BETWEEN ?1 AND ?2 ORDER BY i.name COLLATE NOCASE";
constexpr std::string_view kAllItems = KORVA_TALLY_ITEM_COLUMNS " ORDER BY i.name COLLATE NOCASE";
#undef KORVA_TALLY_ITEM_COLUMNS

// Runs the range's query (the dates as ?1 and ?2) or the whole company's.
template <class F>
auto query_scope(const db::Connection& conn, const TallyMasterScope& scope, std::string_view used,
                 std::string_view all, F&& mapper) {
  if (scope.all_masters) return conn.query_all(all, {}, std::forward<F>(mapper));
  return conn.query_all(used, {scope.from_date, scope.to_date}, std::forward<F>(mapper));
}

Result<std::vector<std::string>> query_names(const db::Connection& conn, const TallyMasterScope& scope,
                                             std::string_view used, std::string_view all) {
  return query_scope(conn, scope, used, all, [](const db::Row& r) { return r.text(0); });
}

// ---- voucher queries ----

std::string_view tally_voucher_type_name(std::string_view stored) {
  if (stored == "SALES") return "Sales";
  if (stored == "PURCHASE") return "Purchase";
  if (stored == "CREDIT_NOTE") return "Credit Note";
  if (stored == "DEBIT_NOTE") return "Debit Note";
  if (stored == "RECEIPT") return "Receipt";
  if (stored == "PAYMENT") return "Payment";
  if (stored == "CONTRA") return "Contra";
  return "Journal";
}

constexpr std::string_view kVoucherEntries =
    "SELECT l.name AS ledger_name, e.debit_paise, e.credit_paise FROM voucher_entries e"
    " JOIN ledgers l ON l.id = e.ledger_id WHERE e.voucher_id = ?1 ORDER BY e.line_order, e.id";
constexpr std::string_view kVoucherInventory =
    "SELECT i.name AS item_name, u.code AS unit_code, l.quantity_scaled, l.rate_paise, l.amount_paise,"
    " g.name AS godown_name FROM voucher_inventory_lines l JOIN items i ON i.id = l.item_id"
    " JOIN units_of_measure u ON u.id = i.unit_id LEFT JOIN godowns g ON g.id=l.godown_id"
    " WHERE l.voucher_id = ?1 ORDER BY l.line_order, l.id";

// One statement run once per voucher: prepared once, its columns matched on
// the first row, reset and bound again for each voucher.
template <class R>
class PerVoucherQuery {
 public:
  static Result<PerVoucherQuery> prepare(const db::Connection& conn, std::string_view sql) {
    return PerVoucherQuery(TRY(conn.prepare(sql)));
  }
  // Calls `each` with every row of the voucher.
  template <class F>
  Status for_each(const std::string& voucher_id, F&& each) {
    TRY_OK(stmt_.reset());
    const db::Value id[] = {voucher_id};
    TRY_OK(stmt_.bind(id));
    while (TRY(stmt_.step())) {
      TRY_OK(reader_.read(stmt_.row(), &row_));
      each(row_);
    }
    return {};
  }

 private:
  explicit PerVoucherQuery(db::Statement stmt) : stmt_(std::move(stmt)) {}
  db::Statement stmt_;
  db::RecordReader reader_{korva_record_desc(static_cast<const R*>(nullptr))};
  R row_{};
};

void append_ledger_entry(std::string& out, const TallyExportEntryRow& e) {
  const bool debit = e.debit_paise > 0;
  out += "<ALLLEDGERENTRIES.LIST>";
  append_text_element(out, "LEDGERNAME", e.ledger_name);
  append_element(out, "ISDEEMEDPOSITIVE", debit ? "Yes" : "No");
  append_element(out, "AMOUNT", debit ? negated_amount_text(e.debit_paise) : amount_text(e.credit_paise));
  out += "</ALLLEDGERENTRIES.LIST>";
}

// Goods going out (sales, debit notes) are "No" with the amount as stored;
// goods coming in are "Yes" with it negated. The quantity keeps its sign.
void append_inventory_entry(std::string& out, const TallyExportInventoryRow& l, bool goods_out) {
  std::string unit;
  append_xml_escaped(unit, l.unit_code);
  const std::string quantity = quantity_text(l.quantity_scaled) + " " + unit;
  out += "<ALLINVENTORYENTRIES.LIST>";
  append_text_element(out, "STOCKITEMNAME", l.item_name);
  append_element(out, "ISDEEMEDPOSITIVE", goods_out ? "No" : "Yes");
  append_element(out, "ACTUALQTY", quantity);
  append_element(out, "BILLEDQTY", quantity);
  append_element(out, "RATE", amount_text(l.rate_paise) + "/" + unit);
  append_element(out, "AMOUNT", goods_out ? amount_text(l.amount_paise) : negated_amount_text(l.amount_paise));
  if (l.godown_name) {
    out += "<BATCHALLOCATIONS.LIST>";
    append_text_element(out, "GODOWNNAME", *l.godown_name);
    out += "</BATCHALLOCATIONS.LIST>";
  }
  out += "</ALLINVENTORYENTRIES.LIST>";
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

std::string amount_text(int64_t paise) { return fixed_point_text(paise, 100, 2); }
std::string quantity_text(int64_t milli) { return fixed_point_text(milli, 1000, 3); }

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

Result<int64_t> append_tally_groups(const db::Connection& conn, const TallyMasterScope& scope, std::string& out) {
  const auto rows = TRY(query_scope(conn, scope, kUsedGroups, kAllGroups, db::RecordMapper<TallyExportGroupRow>()));
  for (const TallyExportGroupRow& g : rows) {
    open_master(out, "GROUP", g.name);
    append_text_element(out, "NAME", g.name);
    append_text_element(out, "PARENT", g.parent_name ? std::string_view(*g.parent_name) : "Primary");
    close_master(out, "GROUP");
  }
  return static_cast<int64_t>(rows.size());
}

Result<int64_t> append_tally_units(const db::Connection& conn, const TallyMasterScope& scope, std::string& out) {
  const auto codes = TRY(query_names(conn, scope, kUsedUnits, kAllUnits));
  for (const std::string& code : codes) {
    open_master(out, "UNIT", code);
    append_text_element(out, "NAME", code);
    out += "<ISSIMPLEUNIT>Yes</ISSIMPLEUNIT>";
    close_master(out, "UNIT");
  }
  return static_cast<int64_t>(codes.size());
}

Result<int64_t> append_tally_godowns(const db::Connection& conn, const TallyMasterScope& scope, std::string& out) {
  const auto names = TRY(query_names(conn, scope, kUsedGodowns, kAllGodowns));
  out += collect_godown_xml(names);
  return static_cast<int64_t>(names.size());
}

Result<int64_t> count_tally_ledgers(const db::Connection& conn) {
  return conn.query_i64("SELECT COUNT(*) FROM (" + std::string(kAllLedgers) + ")");
}

Result<int64_t> append_tally_ledgers(const db::Connection& conn, const TallyMasterScope& scope,
                                     bool with_opening_balances, std::string& out) {
  const auto rows =
      TRY(query_scope(conn, scope, kUsedLedgers, kAllLedgers, db::RecordMapper<TallyExportLedgerRow>()));
  for (const TallyExportLedgerRow& l : rows) {
    open_master(out, "LEDGER", l.name);
    append_text_element(out, "NAME", l.name);
    append_text_element(out, "PARENT", l.group_name);
    // A debit balance is negative, a credit one positive: only a balance
    // stored exactly as "CREDIT" keeps its sign.
    if (with_opening_balances && l.opening_balance_paise != 0)
      append_element(out, "OPENINGBALANCE",
                     l.opening_balance_type == "CREDIT" ? amount_text(l.opening_balance_paise)
                                                        : negated_amount_text(l.opening_balance_paise));
    append_present_element(out, "GSTIN", l.gstin);
    if (l.address && !l.address->empty()) {
      out += "<ADDRESS.LIST>";
      append_text_element(out, "ADDRESS", *l.address);
      out += "</ADDRESS.LIST>";
    }
    append_present_element(out, "STATENAME", l.state);
    append_present_element(out, "PINCODE", l.pincode);
    append_present_element(out, "LEDGERPHONE", l.phone);
    append_present_element(out, "EMAIL", l.email);
    close_master(out, "LEDGER");
  }
  return static_cast<int64_t>(rows.size());
}

Result<int64_t> append_tally_stock_items(const db::Connection& conn, const TallyMasterScope& scope,
                                         bool with_opening_balances, std::string& out) {
  const auto rows = TRY(query_scope(conn, scope, kUsedItems, kAllItems, db::RecordMapper<TallyExportItemRow>()));
  for (const TallyExportItemRow& i : rows) {
    std::string unit;
    append_xml_escaped(unit, i.unit_code);
    open_master(out, "STOCKITEM", i.name);
    append_text_element(out, "NAME", i.name);
    append_element(out, "BASEUNITS", unit);
    // Tested trimmed, written as stored.
    if (i.hsn_sac && !trim_unicode_space(*i.hsn_sac).empty()) append_text_element(out, "HSNCODE", *i.hsn_sac);
    append_element(out, "GSTAPPLICABLE", i.gst_rate_type == "TAXABLE" ? "Applicable" : "Not Applicable");
    append_text_element(out, "TAXABILITY", i.gst_rate_type);
    if (i.gst_rate_basis_points) append_element(out, "GSTRATE", gst_rate_text(*i.gst_rate_basis_points));
    // The opening value is a debit, so it is written negated; the quantity
    // and the rate keep their stored signs.
    if (with_opening_balances && i.opening_qty_milli != 0) {
      append_element(out, "OPENINGBALANCE", quantity_text(i.opening_qty_milli) + " " + unit);
      append_element(out, "OPENINGRATE", amount_text(i.opening_rate_paise) + "/" + unit);
      append_element(out, "OPENINGVALUE", negated_amount_text(i.opening_value_paise));
    }
    close_master(out, "STOCKITEM");
  }
  return static_cast<int64_t>(rows.size());
}

// ---- vouchers ----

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
  sql += ") AND status = 'POSTED' AND voucher_date BETWEEN ? AND ? ORDER BY voucher_date, voucher_number, id";
  params.emplace_back(from_date);
  params.emplace_back(to_date);
  const auto vouchers = TRY(conn.query_all<TallyExportVoucherRow>(sql, params));
  if (vouchers.empty()) return 0;

  auto entries = TRY(PerVoucherQuery<TallyExportEntryRow>::prepare(conn, kVoucherEntries));
  std::optional<PerVoucherQuery<TallyExportInventoryRow>> lines;
  if (with_inventory) lines = TRY(PerVoucherQuery<TallyExportInventoryRow>::prepare(conn, kVoucherInventory));

  for (const TallyExportVoucherRow& v : vouchers) {
    const std::string_view type = tally_voucher_type_name(v.voucher_type);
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
    TRY_OK(entries.for_each(v.id, [&](const TallyExportEntryRow& e) { append_ledger_entry(out, e); }));
    if (lines) {
      const bool goods_out = v.voucher_type == "SALES" || v.voucher_type == "DEBIT_NOTE";
      TRY_OK(lines->for_each(v.id, [&](const TallyExportInventoryRow& l) { append_inventory_entry(out, l, goods_out); }));
    }
    out += "</VOUCHER>";
    out += kMessageClose;
  }
  return static_cast<int64_t>(vouchers.size());
}

}  // namespace korva
