// The read side of ledgers: one ledger, the filtered list, the row reader,
// and the name key by which importers find a ledger.
//
// A ledger is always read through an inner join with its group, so the group
// name is the group's current name and a ledger is only seen with its group.
#include <string>
#include <vector>

#include "core/text.h"
#include "commands/ledger.h"
#include "core/decimal.h"

namespace korva {

namespace {

constexpr std::string_view kSelectLedger =
    "SELECT l.*, g.name as group_name FROM ledgers l JOIN account_groups g ON g.id = l.group_id";

// The LIKE pattern that finds `text` anywhere, with '\' as the escape: the
// backslash is doubled first, so the escapes added for % and _ stay single.
std::string contains_pattern(std::string_view text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '\\' || c == '%' || c == '_') out += '\\';
    out += c;
  }
  out += '%';
  return out;
}

// White space is exactly what the shared trim removes, so the key and every
// trimmed master name agree on it.
bool is_space_at(std::string_view text, size_t pos, size_t& length) {
  decode_utf8_at(text, pos, length);
  return trim_unicode_space(text.substr(pos, length)).empty();
}

}  // namespace

std::string normalize_ledger_name(std::string_view name) {
  // Line breaks (CR, LF, CR LF) are white space like any other, so one split
  // at runs of white space also turns every kind of break into one space.
  std::string joined;
  bool gap = false;
  for (size_t pos = 0; pos < name.size();) {
    size_t length = 0;
    if (is_space_at(name, pos, length)) {
      gap = !joined.empty();
    } else {
      if (gap) joined += ' ';
      gap = false;
      joined.append(name.substr(pos, length));
    }
    pos += length;
  }
  return to_unicode_lower(joined);
}

Result<Ledger> ledger_from_row(const db::Row& r) {
  Ledger l;
  l.id = TRY(r.text("id"));
  l.company_id = TRY(r.text("company_id"));
  l.name = TRY(r.text("name"));
  l.group_id = TRY(r.text("group_id"));
  l.group_name = TRY(r.text("group_name"));
  l.party_type = TRY(r.text("party_type"));
  l.opening_balance_paise = TRY(r.i64("opening_balance_paise"));
  l.opening_balance_type = TRY(r.text("opening_balance_type"));
  l.gst_registered = TRY(r.boolean("gst_registered"));
  l.gstin = TRY(r.opt_text("gstin"));
  l.pan = TRY(r.opt_text("pan"));
  l.address = TRY(r.opt_text("address"));
  l.city = TRY(r.opt_text("city"));
  l.state = TRY(r.opt_text("state"));
  l.pincode = TRY(r.opt_text("pincode"));
  l.shipping_address = TRY(r.opt_text("shipping_address"));
  l.phone = TRY(r.opt_text("phone"));
  l.email = TRY(r.opt_text("email"));
  l.credit_days = TRY(r.opt_i64("credit_days"));
  l.credit_limit_paise = TRY(r.opt_i64("credit_limit_paise"));
  l.tds_applicable = TRY(r.boolean("tds_applicable"));
  l.tcs_applicable = TRY(r.boolean("tcs_applicable"));
  l.status = TRY(r.text("status"));
  l.is_system = TRY(r.boolean("is_system"));
  l.default_price_list_id = TRY(r.opt_text("default_price_list_id"));
  l.whatsapp_notifications_enabled = TRY(r.boolean("whatsapp_notifications_enabled"));
  l.email_notifications_enabled = TRY(r.boolean("email_notifications_enabled"));
  l.payment_reminder_enabled = TRY(r.boolean("payment_reminder_enabled"));
  l.created_at = TRY(r.text("created_at"));
  l.updated_at = TRY(r.text("updated_at"));
  return l;
}

Result<Ledger> load_ledger(const db::Connection& conn, std::string_view ledger_id) {
  return conn.query_one(std::string(kSelectLedger) + " WHERE l.id = ?1", {ledger_id}, ledger_from_row);
}

Result<std::vector<Ledger>> query_ledgers(const db::Connection& conn, std::string_view company_id,
                                          const LedgerFilter& filter) {
  // Only the fixed fragments below become SQL; every value is a parameter,
  // bound in the order its condition is appended.
  std::string sql = std::string(kSelectLedger) + " WHERE l.company_id = ?";
  std::vector<db::Value> params{company_id};
  if (filter.search) {
    const std::string_view text = trim_unicode_space(*filter.search);
    if (!text.empty()) {
      sql += " AND l.name LIKE ? ESCAPE '\\'";
      params.emplace_back(contains_pattern(text));
    }
  }
  auto exact = [&](const std::optional<std::string>& value, std::string_view condition) {
    if (value && !value->empty()) {
      sql += condition;
      params.emplace_back(*value);
    }
  };
  exact(filter.group_id, " AND l.group_id = ?");
  exact(filter.party_type, " AND l.party_type = ?");
  exact(filter.status, " AND l.status = ?");
  // Names are unique per company ignoring ASCII case; the id settles any tie
  // a file holding another company's rows could still have.
  sql += " ORDER BY l.name COLLATE NOCASE ASC, l.id";
  return conn.query_all(sql, std::span<const db::Value>(params), ledger_from_row);
}

}  // namespace korva
