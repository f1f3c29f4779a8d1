#include "exchange/tally_xml_reader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstring>

#include "core/ascii.h"
#include "core/decimal.h"
#include "core/text.h"
#include "exchange/tally_text_bound.h"

namespace korva {

namespace {

// ---- sanitising ----

bool allowed_code_point(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The bytes copied as they are without a second look: printable ASCII but
// "&", and tab, line feed and carriage return.
constexpr std::array<bool, 256> kPlainAscii = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[static_cast<size_t>(c)] = c != '&';
  plain['\t'] = plain['\n'] = plain['\r'] = true;
  return plain;
}();

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// A numeric character reference at `pos` ("&#65;", "&#x41;"): its length and
// value. The value saturates above U+10FFFF, so a long run of digits cannot
// overflow and is still out of range.
bool numeric_reference(std::string_view s, size_t pos, size_t& length, uint32_t& value) {
  size_t i = pos + 2;
  if (i >= s.size() || s[pos + 1] != '#') return false;
  const bool hex = s[i] == 'x' || s[i] == 'X';
  if (hex) ++i;
  const size_t digits_start = i;
  uint64_t v = 0;
  for (; i < s.size() && (hex ? is_hex_digit(s[i]) : (s[i] >= '0' && s[i] <= '9')); ++i) {
    v = v * (hex ? 16 : 10) + static_cast<uint64_t>(hex ? hex_value(s[i]) : s[i] - '0');
    if (v > 0x10FFFF) v = 0x110000;
  }
  if (i == digits_start || i >= s.size() || s[i] != ';') return false;
  length = i + 1 - pos;
  value = static_cast<uint32_t>(v);
  return true;
}

bool predefined_entity_at(std::string_view s, size_t pos) {
  const std::string_view rest = s.substr(pos);
  for (std::string_view name : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
    if (rest.starts_with(name)) return true;
  return false;
}

// One pass of the cleaning rules over `s`, handing each piece to keep to
// `emit` in order. A piece is never longer than what it replaces, except the
// escape of a bare "&".
template <class Emit>
void sanitize_pass(std::string_view s, Emit&& emit) {
  size_t i = 0;
  while (i < s.size()) {
    // A run of plain ASCII (line ends and tabs included) is kept at once.
    size_t run = i;
    while (run < s.size() && kPlainAscii[static_cast<unsigned char>(s[run])]) ++run;
    if (run > i) {
      emit(s.substr(i, run - i));
      i = run;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '&') {
      size_t length = 0;
      uint32_t value = 0;
      if (numeric_reference(s, i, length, value)) {
        if (allowed_code_point(value)) emit(s.substr(i, length));
        i += length;
      } else {
        emit(predefined_entity_at(s, i) ? std::string_view("&") : std::string_view("&amp;"));
        ++i;
      }
      continue;
    }
    if (c < 0x80) {  // a control character other than tab and line ends: dropped
      ++i;
      continue;
    }
    size_t length = 1;
    const char32_t cp = decode_utf8_at(s, i, length);
    if (allowed_code_point(static_cast<uint32_t>(cp))) emit(s.substr(i, length));
    i += length;
  }
}

// ---- the tree ----

// An element's name without its namespace prefix.
std::string_view local_name(const pugi::xml_node& node) {
  std::string_view name = node.name();
  const size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// An element's text: its first child node when that is character data. The
// parser keeps leading character data as the element's own value
// (parse_embed_pcdata), and drops text that is only white space.
std::string_view element_text(const pugi::xml_node& node) {
  if (*node.value()) return node.value();
  const pugi::xml_node first = node.first_child();
  if (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata) return first.value();
  return {};
}

std::optional<std::string> trimmed_text(const pugi::xml_node& node) {
  const std::string_view text = trim_unicode_space(element_text(node));
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

pugi::xml_node first_child_named(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && local_name(child) == name) return child;
  return {};
}

// The text of the first direct child of that name, trimmed; none when there
// is no such child or its text is blank. Later children of the name are not
// consulted.
std::optional<std::string> tally_child_text(const pugi::xml_node& node, std::string_view name) {
  const pugi::xml_node child = first_child_named(node, name);
  if (!child) return std::nullopt;
  return trimmed_text(child);
}

std::optional<std::string> attribute_text(const pugi::xml_node& node, std::string_view name) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
    if (std::string_view(a.name()) == name) return std::string(a.value());
  return std::nullopt;
}

// The record's name: its NAME attribute, trimmed; none when missing or blank.
std::optional<std::string> record_name(const pugi::xml_node& node) {
  for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
    if (std::string_view(a.name()) == "NAME") {
      const std::string_view name = trim_unicode_space(a.value());
      if (name.empty()) return std::nullopt;
      return std::string(name);
    }
  return std::nullopt;
}

template <class F>
void for_each_descendant(const pugi::xml_node& root, F&& visit) {
  pugi::xml_node node = root.first_child();
  while (node) {
    if (node.type() == pugi::node_element) visit(node);
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && node != root && !node.next_sibling()) node = node.parent();
    if (!node || node == root) break;
    node = node.next_sibling();
  }
}

pugi::xml_node first_descendant_named(const pugi::xml_node& root, std::string_view name) {
  pugi::xml_node found;
  for_each_descendant(root, [&](const pugi::xml_node& n) {
    if (!found && local_name(n) == name) found = n;
  });
  return found;
}

bool is_yes(const std::optional<std::string>& text) {
  return text && text->size() == 3 && (((*text)[0] | 0x20) == 'y') && (((*text)[1] | 0x20) == 'e') &&
         (((*text)[2] | 0x20) == 's');
}


Money amount_or_zero(const std::optional<std::string>& text) {
  if (!text) return Money(0);
  auto v = parse_amount_paise(*text);
  return Money(v ? *v : 0);
}

std::optional<VoucherType> supported_voucher_type(std::string_view tally_type) {
  const std::string name = ascii_lower(trim_unicode_space(tally_type));
  static constexpr std::pair<std::string_view, VoucherType> kTypes[] = {
      {"sales", VoucherType::Sales},         {"purchase", VoucherType::Purchase},
      {"receipt", VoucherType::Receipt},     {"payment", VoucherType::Payment},
      {"journal", VoucherType::Journal},     {"contra", VoucherType::Contra},
      {"credit note", VoucherType::CreditNote}, {"debit note", VoucherType::DebitNote},
  };
  for (const auto& [text, type] : kTypes)
    if (name == text) return type;
  return std::nullopt;
}

// ---- dated rows of TallyPrime's layout ----

// The row's APPLICABLEFROM as an ISO date; rows without one sort first.
std::string applicable_from(const pugi::xml_node& row) {
  auto text = tally_child_text(row, "APPLICABLEFROM");
  return text ? tally_date_to_iso(*text) : std::string();
}

// Of dated rows, the one in force at `as_of` (the latest that starts on or
// before it), else the latest; rows of one date go to the first in the file.
// An empty `as_of` (a file without vouchers) takes the latest row.
pugi::xml_node row_in_force(const std::vector<pugi::xml_node>& rows, const std::string& as_of) {
  pugi::xml_node in_force, latest;
  std::string in_force_date, latest_date;
  for (const pugi::xml_node& row : rows) {
    const std::string from = applicable_from(row);
    if (!latest || from > latest_date) {
      latest = row;
      latest_date = from;
    }
    if (!as_of.empty() && from <= as_of && (!in_force || from > in_force_date)) {
      in_force = row;
      in_force_date = from;
    }
  }
  return in_force ? in_force : latest;
}

// ---- records ----

// A BILLALLOCATIONS.LIST row; its amount is the text of `amount_tag` (a
// ledger master writes its opening bills' amounts as OPENINGBALANCE).
// A row without a name (an On Account row has none) is read with an empty
// one.
TallyBill read_bill(const pugi::xml_node& row, std::string_view amount_tag) {
  TallyBill bill;
  bill.name = tally_child_text(row, "NAME").value_or("");
  bill.bill_type = tally_child_text(row, "BILLTYPE").value_or("");
  if (auto date = tally_child_text(row, "BILLDATE")) bill.bill_date = tally_date_to_iso(*date);
  if (auto period = tally_child_text(row, "BILLCREDITPERIOD")) bill.credit_days = parse_tally_credit_days(*period);
  bill.amount_paise = amount_or_zero(tally_child_text(row, amount_tag));
  if (bill.amount_paise == Money(0) && amount_tag != "AMOUNT") bill.amount_paise = amount_or_zero(tally_child_text(row, "AMOUNT"));
  return bill;
}

// The BILLALLOCATIONS.LIST rows directly under `node`.
std::vector<TallyBill> read_bills(const pugi::xml_node& node, std::string_view amount_tag) {
  std::vector<TallyBill> bills;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && local_name(child) == "BILLALLOCATIONS.LIST")
      bills.push_back(read_bill(child, amount_tag));
  return bills;
}

TallyLedger read_ledger(const pugi::xml_node& node, std::string name) {
  TallyLedger l;
  l.name = std::move(name);
  l.parent = tally_child_text(node, "PARENT").value_or("");
  l.gstin = tally_child_text(node, "PARTYGSTIN");
  if (!l.gstin) l.gstin = tally_child_text(node, "GSTIN");
  l.gst_registration_type = tally_child_text(node, "GSTREGISTRATIONTYPE");
  if (pugi::xml_node list = first_child_named(node, "ADDRESS.LIST")) l.address = tally_child_text(list, "ADDRESS");
  // LEDSTATENAME last: TallyPrime's own exports commonly carry a party's
  // state there.
  for (std::string_view tag : {"PRIORSTATENAME", "OLDLEDSTATENAME", "STATENAME", "LEDSTATENAME"})
    if (!l.state) l.state = tally_child_text(node, tag);
  l.pincode = tally_child_text(node, "PINCODE");
  l.phone = tally_child_text(node, "LEDGERPHONE");
  l.email = tally_child_text(node, "EMAIL");
  l.pan = tally_child_text(node, "INCOMETAXNUMBER");
  if (auto period = tally_child_text(node, "BILLCREDITPERIOD")) l.credit_days = parse_tally_credit_days(*period);
  if (auto limit = tally_child_text(node, "CREDITLIMIT"))
    if (auto paise = parse_amount_paise(*limit); paise && *paise != 0 && *paise != INT64_MIN)
      l.credit_limit_paise = Money(*paise < 0 ? -*paise : *paise);
  l.opening_balance_paise = amount_or_zero(tally_child_text(node, "OPENINGBALANCE"));
  l.opening_bills = read_bills(node, "OPENINGBALANCE");

  // TallyPrime 3.0 and later keep GST registration and the mailing address
  // in dated rows instead of the flat tags above; where a flat tag is
  // missing, the latest row supplies it.
  std::vector<pugi::xml_node> gst_rows, mailing_rows;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    const std::string_view n = local_name(child);
    if (n == "LEDGSTREGDETAILS.LIST") gst_rows.push_back(child);
    else if (n == "LEDMAILINGDETAILS.LIST") mailing_rows.push_back(child);
  }
  if (!gst_rows.empty()) {
    const pugi::xml_node row = row_in_force(gst_rows, "");
    if (!l.gstin) l.gstin = tally_child_text(row, "GSTIN");
    if (!l.gst_registration_type) l.gst_registration_type = tally_child_text(row, "GSTREGISTRATIONTYPE");
    if (!l.state) l.state = tally_child_text(row, "STATE");
  }
  if (!mailing_rows.empty()) {
    const pugi::xml_node row = row_in_force(mailing_rows, "");
    if (!l.address)
      if (pugi::xml_node list = first_child_named(row, "ADDRESS.LIST")) l.address = tally_child_text(list, "ADDRESS");
    if (!l.pincode) l.pincode = tally_child_text(row, "PINCODE");
    if (!l.state) l.state = tally_child_text(row, "STATE");
  }
  return l;
}

// The GST rate of the rate rows under `scope`: an IGST row decides at once,
// else CGST plus the state head when both were seen.
std::optional<int64_t> gst_rate_of(const pugi::xml_node& scope) {
  std::optional<int64_t> central, state, integrated;
  for_each_descendant(scope, [&](const pugi::xml_node& row) {
    if (integrated || local_name(row) != "RATEDETAILS.LIST") return;
    auto head = tally_child_text(row, "GSTRATEDUTYHEAD");
    auto rate_text = tally_child_text(row, "GSTRATE");
    if (!head || !rate_text) return;
    auto rate = parse_amount_paise(*rate_text);
    if (!rate) return;
    const std::string h = ascii_upper(*head);
    if (h == "IGST") integrated = *rate;
    else if (h == "CGST") central = *rate;
    else if (h == "SGST" || h == "UTGST" || h == "SGST/UTGST") state = *rate;
  });
  if (integrated) return integrated;
  if (central && state) return *central + *state;
  return std::nullopt;
}

// HSN and GST rate need the file's latest voucher date (TallyPrime keeps
// dated rows of both), so they are read after the walk.
void read_item_tax(TallyStockItem& item, const pugi::xml_node& node, const std::string& latest_voucher_date) {
  item.hsn_sac = tally_child_text(node, "HSNCODE");
  std::vector<pugi::xml_node> hsn_rows, gst_hsn_rows, rate_rows, taxability_rows;
  for_each_descendant(node, [&](const pugi::xml_node& n) {
    const std::string_view name = local_name(n);
    if (name == "HSNDETAILS.LIST") {
      if (tally_child_text(n, "HSNCODE")) hsn_rows.push_back(n);
    } else if (name == "GSTDETAILS.LIST") {
      // The older layout keeps the HSN code inside the GST row.
      if (tally_child_text(n, "HSNCODE")) gst_hsn_rows.push_back(n);
      if (first_descendant_named(n, "RATEDETAILS.LIST")) rate_rows.push_back(n);
      if (tally_child_text(n, "TAXABILITY")) taxability_rows.push_back(n);
    }
  });
  if (hsn_rows.empty()) hsn_rows = std::move(gst_hsn_rows);
  if (!item.hsn_sac && !hsn_rows.empty())
    item.hsn_sac = tally_child_text(row_in_force(hsn_rows, latest_voucher_date), "HSNCODE");
  // One set of rate rows is read as a whole; of several dated sets, the one
  // in force.
  item.gst_rate_basis_points =
      rate_rows.size() > 1 ? gst_rate_of(row_in_force(rate_rows, latest_voucher_date)) : gst_rate_of(node);
  // The flat form, a rate written straight under the item.
  if (!item.gst_rate_basis_points)
    if (auto flat = tally_child_text(node, "GSTRATE"))
      if (auto rate = parse_amount_paise(*flat)) item.gst_rate_basis_points = *rate;
  item.taxability = taxability_rows.empty()
                        ? tally_child_text(node, "TAXABILITY")
                        : tally_child_text(row_in_force(taxability_rows, latest_voucher_date), "TAXABILITY");
}

TallyStockItem read_item(const pugi::xml_node& node, std::string name) {
  TallyStockItem item;
  item.name = std::move(name);
  if (auto opening = tally_child_text(node, "OPENINGBALANCE")) {
    auto [qty, unit] = parse_tally_quantity(*opening);
    item.opening_qty_milli = qty;
    item.unit = std::move(unit);
  }
  if (auto base = tally_child_text(node, "BASEUNITS")) item.unit = std::move(*base);
  if (auto rate = tally_child_text(node, "OPENINGRATE")) item.opening_rate_paise = parse_tally_rate(*rate);
  // A debit, so written negative: the stock's value is its negation.
  if (auto value = tally_child_text(node, "OPENINGVALUE"))
    if (auto paise = parse_amount_paise(*value); paise && *paise != INT64_MIN) item.opening_value_paise = Money(-*paise);
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element || local_name(child) != "BATCHALLOCATIONS.LIST") continue;
    auto godown = tally_child_text(child, "GODOWNNAME");
    if (godown && std::ranges::find(item.opening_godowns, *godown) == item.opening_godowns.end())
      item.opening_godowns.push_back(std::move(*godown));
  }
  return item;
}

// The GST an entry names of its own; its rate rows are those directly under
// it, read as an item's are.
TallyEntryGst read_entry_gst(const pugi::xml_node& node) {
  TallyEntryGst gst;
  gst.supply_type = tally_child_text(node, "GSTOVRDNTYPEOFSUPPLY");
  gst.taxability = tally_child_text(node, "GSTOVRDNTAXABILITY");
  gst.hsn_sac = tally_child_text(node, "GSTHSNSACCODE");
  if (first_child_named(node, "RATEDETAILS.LIST")) gst.gst_rate_basis_points = gst_rate_of(node);
  return gst;
}

void read_ledger_entry(const pugi::xml_node& node, bool in_stock_line, std::vector<TallyLedgerEntry>& out) {
  auto name = tally_child_text(node, "LEDGERNAME");
  auto amount_text = tally_child_text(node, "AMOUNT");
  if (!name || !amount_text) return;
  auto amount = parse_amount_paise(*amount_text);
  if (!amount || *amount == 0) return;
  // The sign alone decides: negative is a debit (ISDEEMEDPOSITIVE is not read).
  TallyLedgerEntry e{std::move(*name), Money(0), Money(0), read_bills(node, "AMOUNT"), in_stock_line,
                     read_entry_gst(node)};
  (*amount < 0 ? e.debit_paise : e.credit_paise) = Money(*amount < 0 ? -*amount : *amount);
  out.push_back(std::move(e));
}

void read_inventory_entry(const pugi::xml_node& node, std::vector<TallyInventoryEntry>& out) {
  auto item = tally_child_text(node, "STOCKITEMNAME");
  if (!item) return;
  auto qty_text = tally_child_text(node, "ACTUALQTY");
  if (!qty_text) qty_text = tally_child_text(node, "BILLEDQTY");
  const int64_t qty = qty_text ? parse_tally_quantity(*qty_text).first.milli() : 0;
  if (qty == 0) return;
  TallyInventoryEntry e;
  e.item_name = std::move(*item);
  e.quantity_milli = Quantity(qty < 0 ? -qty : qty);
  if (auto rate = tally_child_text(node, "RATE")) e.rate_paise = parse_tally_rate(*rate);
  if (pugi::xml_node godown = first_descendant_named(node, "GODOWNNAME")) e.godown_name = trimmed_text(godown);
  out.push_back(std::move(e));
}

std::optional<TallyVoucher> read_voucher(const pugi::xml_node& node) {
  auto date = tally_child_text(node, "DATE");
  if (!date) return std::nullopt;
  TallyVoucher v;
  auto vchtype = attribute_text(node, "VCHTYPE");
  v.tally_voucher_type = vchtype ? std::move(*vchtype) : tally_child_text(node, "VOUCHERTYPENAME").value_or("");
  v.voucher_number = tally_child_text(node, "VOUCHERNUMBER").value_or("");
  v.voucher_date = tally_date_to_iso(*date);
  v.voucher_type = supported_voucher_type(v.tally_voucher_type);
  v.reference_number = tally_child_text(node, "REFERENCE");
  if (auto ref_date = tally_child_text(node, "REFERENCEDATE")) v.reference_date = tally_date_to_iso(*ref_date);
  v.narration = tally_child_text(node, "NARRATION");
  v.is_cancelled = is_yes(tally_child_text(node, "ISCANCELLED"));
  v.is_optional = is_yes(tally_child_text(node, "ISOPTIONAL"));
  v.is_post_dated = is_yes(tally_child_text(node, "ISPOSTDATED"));
  v.remote_id = attribute_text(node, "REMOTEID");
  v.party_ledger_name = tally_child_text(node, "PARTYLEDGERNAME");
  v.place_of_supply = tally_child_text(node, "PLACEOFSUPPLY");
  v.guid = v.remote_id ? v.remote_id : tally_child_text(node, "GUID");

  for_each_descendant(node, [&](const pugi::xml_node& n) {
    const std::string_view name = local_name(n);
    if (name == "ALLLEDGERENTRIES.LIST" || name == "LEDGERENTRIES.LIST")
      read_ledger_entry(n, false, v.ledger_entries);
    else if (name == "ACCOUNTINGALLOCATIONS.LIST")
      read_ledger_entry(n, local_name(n.parent()) == "ALLINVENTORYENTRIES.LIST", v.ledger_entries);
    else if (name == "BILLALLOCATIONS.LIST")
      v.has_bill_allocations = true;
    else if (name == "BANKALLOCATIONS.LIST")
      v.has_bank_allocations = true;
  });
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && local_name(child) == "ALLINVENTORYENTRIES.LIST")
      read_inventory_entry(child, v.inventory_entries);
  return v;
}

// The company's state from one REMOTECMPINFO.LIST, when it belongs to the
// company the file names (or the file has named none yet).
void read_company_info(const pugi::xml_node& node, TallyData& data) {
  auto name = tally_child_text(node, "REMOTECMPNAME");
  if (data.company_name && name && ascii_lower(*name) != ascii_lower(*data.company_name)) return;
  data.company_state = tally_child_text(node, "REMOTECMPSTATE");
}

// The company's GSTIN from its COMPANY record, when the record belongs to the
// company the file names: a dated GST registration row (the row in force),
// else a flat GSTIN. A TAXUNIT (a GST registration of its own) gives its
// GSTREGNUMBER.
void read_company_gstin(const pugi::xml_node& node, TallyData& data) {
  if (local_name(node) == "TAXUNIT") {
    data.company_gstin = tally_child_text(node, "GSTREGNUMBER");
    return;
  }
  if (pugi::xml_node info = first_child_named(node, "REMOTECMPINFO.LIST")) {
    auto name = tally_child_text(info, "REMOTECMPNAME");
    if (data.company_name && name && ascii_lower(*name) != ascii_lower(*data.company_name)) return;
  }
  std::vector<pugi::xml_node> rows;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element && local_name(child) == "GSTREGDETAILS.LIST" &&
        tally_child_text(child, "GSTIN"))
      rows.push_back(child);
  if (!rows.empty()) data.company_gstin = tally_child_text(row_in_force(rows, ""), "GSTIN");
  else if (auto flat = tally_child_text(node, "GSTIN")) data.company_gstin = std::move(flat);
  else data.company_gstin = tally_child_text(node, "GSTREGNUMBER");
}

// A readable document has exactly one root element and nothing but markup
// and white space around it; no document type declaration.
bool acceptable_document(const pugi::xml_document& doc) {
  int roots = 0;
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    switch (n.type()) {
      case pugi::node_element: ++roots; break;
      case pugi::node_comment:
      case pugi::node_pi:
      case pugi::node_declaration: break;
      default: return false;  // a doctype, or text outside the root
    }
  }
  return roots == 1;
}

// ---- the file's parts ----

// Comments are kept so that an element whose first child is a comment has
// no text; leading character data is kept as the element's value, which
// halves the nodes of a Tally file. Fragment mode keeps text outside the
// root, so that it can be refused rather than silently skipped. No DTD is
// read: only the five predefined entities and character references are
// expanded.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments | pugi::parse_doctype |
                                   pugi::parse_embed_pcdata | pugi::parse_fragment;

// The text parsed where it lies (the text is changed); false when it is not
// one readable element with nothing but markup and white space around it.
bool parse_in_place(pugi::xml_document& doc, char* text, size_t size) {
  const pugi::xml_parse_result parsed = doc.load_buffer_inplace(text, size, kParseOptions, pugi::encoding_utf8);
  return parsed && acceptable_document(doc);
}

struct VoucherSpan {
  size_t begin = 0;
  size_t end = 0;  // one past the voucher's last ">"
};

bool markup_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool voucher_name(std::string_view name) {
  const size_t colon = name.rfind(':');
  return (colon == std::string_view::npos ? name : name.substr(colon + 1)) == "VOUCHER";
}

// Where the outermost VOUCHER elements below the root lie, in document
// order, found by following the markup: comments, character data sections
// and processing instructions passed over, quoted attribute values skipped,
// every end tag matched to its start tag. None when the markup does not
// close as it opens, holds a declaration (a document type) or has a voucher
// for its root: the whole text is then parsed as one tree, which refuses it
// or reads it as it always did. Every other fault lies inside a part and is
// found when that part is parsed.
std::optional<std::vector<VoucherSpan>> voucher_spans(std::string_view s) {
  std::vector<VoucherSpan> spans;
  std::vector<std::string_view> open;
  size_t voucher_depth = 0;  // the open elements with the voucher being passed, 0 outside one
  size_t voucher_begin = 0;
  size_t i = 0;
  const auto skip_past = [&](std::string_view close, size_t from) {
    const size_t end = s.find(close, from);
    if (end == std::string_view::npos) return false;
    i = end + close.size();
    return true;
  };
  while ((i = s.find('<', i)) != std::string_view::npos) {
    const std::string_view at = s.substr(i);
    if (at.starts_with("<!--")) {
      if (!skip_past("-->", i + 4)) return std::nullopt;
      continue;
    }
    if (at.starts_with("<![CDATA[")) {
      if (!skip_past("]]>", i + 9)) return std::nullopt;
      continue;
    }
    if (at.starts_with("<?")) {
      if (!skip_past("?>", i + 2)) return std::nullopt;
      continue;
    }
    if (at.starts_with("<!")) return std::nullopt;
    if (at.starts_with("</")) {
      size_t j = i + 2;
      while (j < s.size() && s[j] != '>' && !markup_blank(s[j])) ++j;
      const std::string_view name = s.substr(i + 2, j - i - 2);
      while (j < s.size() && markup_blank(s[j])) ++j;
      if (j >= s.size() || s[j] != '>' || open.empty() || open.back() != name) return std::nullopt;
      open.pop_back();
      i = j + 1;
      if (voucher_depth != 0 && open.size() < voucher_depth) {
        spans.push_back({voucher_begin, i});
        voucher_depth = 0;
      }
      continue;
    }
    size_t j = i + 1;
    while (j < s.size() && s[j] != '>' && s[j] != '/' && !markup_blank(s[j])) ++j;
    const std::string_view name = s.substr(i + 1, j - i - 1);
    if (name.empty()) return std::nullopt;
    for (; j < s.size() && s[j] != '>'; ++j)
      if (s[j] == '"' || s[j] == '\'') {
        j = s.find(s[j], j + 1);
        if (j == std::string_view::npos) return std::nullopt;
      }
    if (j >= s.size()) return std::nullopt;
    const bool empty_element = s[j - 1] == '/';
    const bool voucher = voucher_depth == 0 && voucher_name(name);
    if (voucher && open.empty()) return std::nullopt;
    if (voucher && empty_element) spans.push_back({i, j + 1});
    if (!empty_element) {
      open.push_back(name);
      if (voucher) {
        voucher_depth = open.size();
        voucher_begin = i;
      }
    }
    i = j + 1;
  }
  if (!open.empty()) return std::nullopt;
  return spans;
}

// The text without its vouchers, each left as an empty comment so that the
// character data on either side of it stays apart, as it was. A voucher's
// text is longer than the comment, so the rest moves only towards the start.
void cut_spans(std::string& text, const std::vector<VoucherSpan>& spans) {
  constexpr std::string_view kGap = "<!---->";
  size_t written = 0, read = 0;
  const auto keep = [&](size_t from, size_t to) {
    if (written != from) std::memmove(text.data() + written, text.data() + from, to - from);
    written += to - from;
  };
  for (const VoucherSpan& span : spans) {
    keep(read, span.begin);
    text.replace(written, kGap.size(), kGap);
    written += kGap.size();
    read = span.end;
  }
  keep(read, text.size());
  text.resize(written);
}

// The records of a parsed tree, in document order, added to `data`.
void read_records(const pugi::xml_document& doc, TallyData& data) {
  std::vector<std::pair<size_t, pugi::xml_node>> item_nodes;
  for_each_descendant(doc, [&](const pugi::xml_node& node) {
    const std::string_view name = local_name(node);
    if (name == "GROUP") {
      if (auto n = record_name(node)) {
        const auto flag = [&](std::string_view tag) -> std::optional<bool> {
          const auto text = tally_child_text(node, tag);
          if (!text) return std::nullopt;
          return is_yes(text);
        };
        data.groups.push_back({std::move(*n), tally_child_text(node, "PARENT").value_or(""), flag("ISREVENUE"),
                               flag("ISDEEMEDPOSITIVE")});
      }
    } else if (name == "UNIT") {
      if (auto n = record_name(node)) data.units.push_back(std::move(*n));
    } else if (name == "LEDGER") {
      if (auto n = record_name(node)) data.ledgers.push_back(read_ledger(node, std::move(*n)));
    } else if (name == "GODOWN") {
      if (auto n = record_name(node)) data.godowns.push_back(std::move(*n));
    } else if (name == "STOCKITEM") {
      if (auto n = record_name(node)) {
        item_nodes.emplace_back(data.items.size(), node);
        data.items.push_back(read_item(node, std::move(*n)));
      }
    } else if (name == "VOUCHER") {
      if (auto v = read_voucher(node)) data.vouchers.push_back(std::move(*v));
    } else if (name == "REPORTNAME") {
      if (!data.report_name) data.report_name = trimmed_text(node);
    } else if (name == "SVCURRENTCOMPANY") {
      if (!data.company_name) data.company_name = trimmed_text(node);
    } else if (name == "REMOTECMPINFO.LIST") {
      if (!data.company_state) read_company_info(node, data);
    } else if (name == "COMPANY" || name == "TAXUNIT") {
      if (!data.company_gstin) read_company_gstin(node, data);
    }
  });

  std::string latest_voucher_date;
  for (const TallyVoucher& v : data.vouchers) latest_voucher_date = std::max(latest_voucher_date, v.voucher_date);
  for (const auto& [index, node] : item_nodes) read_item_tax(data.items[index], node, latest_voucher_date);
}

}  // namespace

std::string sanitize_tally_xml(std::string text) {
  const std::string_view s = text;
  // Only an escaped bare "&" makes the text longer. Without one (Tally
  // writes its ampersands escaped) the text is cleaned where it lies: each
  // kept piece moves to a place at or before its own, and no second 80 MB
  // buffer is needed. With one, the clean text goes to a new buffer.
  bool grows = false;
  for (size_t at = s.find('&'); at != std::string_view::npos && !grows; at = s.find('&', at + 1)) {
    size_t length = 0;
    uint32_t value = 0;
    grows = !numeric_reference(s, at, length, value) && !predefined_entity_at(s, at);
  }
  if (!grows) {
    char* const base = text.data();
    size_t written = 0;
    sanitize_pass(s, [&](std::string_view piece) {
      if (base + written != piece.data()) std::memmove(base + written, piece.data(), piece.size());
      written += piece.size();
    });
    text.resize(written);
    return text;
  }
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  sanitize_pass(s, [&](std::string_view piece) { out.append(piece); });
  return out;  // `text` is freed here, before the caller parses
}

std::string tally_date_to_iso(std::string_view text) {
  const std::string_view t = trim_unicode_space(text);
  if (t.size() == 8 && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    std::string out;
    out.reserve(10);
    out.append(t.substr(0, 4)).append("-").append(t.substr(4, 2)).append("-").append(t.substr(6, 2));
    return out;
  }
  return std::string(t);
}

Money parse_tally_rate(std::string_view text) {
  auto v = parse_amount_paise(text.substr(0, text.find('/')));
  return Money(v ? *v : 0);
}

std::pair<Quantity, std::string> parse_tally_quantity(std::string_view text) {
  const std::string_view t = trim_unicode_space(text);
  const size_t blank = t.find(' ');
  std::string_view qty = t, unit;
  if (blank != std::string_view::npos) {
    qty = t.substr(0, blank);
    unit = trim_unicode_space(t.substr(blank + 1));
  }
  auto v = parse_quantity_milli(qty);
  return {Quantity(v ? *v : 0), std::string(unit)};
}

std::optional<int64_t> parse_tally_credit_days(std::string_view text) {
  std::string_view t = trim_unicode_space(text);
  size_t digits = 0;
  while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
  if (digits == 0 || digits > 9) return std::nullopt;
  const std::string unit = ascii_lower(trim_unicode_space(t.substr(digits)));
  if (!unit.empty() && unit != "days" && unit != "day") return std::nullopt;
  int64_t days = 0;
  for (size_t i = 0; i < digits; ++i) days = days * 10 + (t[i] - '0');
  return days;
}

Result<TallyData> parse_tally_xml(std::string text) {
  if (text.size() > kTallyImportSizeLimit) return std::unexpected(AppError::validation(kTallyTooLargeText));

  std::string buffer = sanitize_tally_xml(std::move(text));
  const auto spans = voucher_spans(buffer);
  TallyData data;
  {
    // One voucher's tree at a time, each in its own stretch of the text, so
    // that the whole file's tree is never held beside its records.
    pugi::xml_document doc;
    if (spans) {
      for (const VoucherSpan& span : *spans) {
        if (!parse_in_place(doc, buffer.data() + span.begin, span.end - span.begin))
          return std::unexpected(AppError::validation(kTallyUnreadableText));
        for_each_descendant(doc, [&](const pugi::xml_node& node) {
          if (local_name(node) == "VOUCHER")
            if (auto v = read_voucher(node)) data.vouchers.push_back(std::move(*v));
        });
      }
      cut_spans(buffer, *spans);
    }
    // The rest of the file (all of it when its vouchers could not be set
    // apart): its header, its masters and any voucher left in it.
    if (!parse_in_place(doc, buffer.data(), buffer.size()))
      return std::unexpected(AppError::validation(kTallyUnreadableText));
    read_records(doc, data);
  }  // the last tree goes before the result is handed back
  TRY_OK(check_tally_line_texts(data));
  return data;
}

}  // namespace korva
