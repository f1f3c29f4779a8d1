#include "engine/voucher_store.h"

#include <array>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/uuid.h"
#include "engine/voucher_checks.h"

namespace korva {

namespace {

constexpr std::string_view kVoucherById = "SELECT * FROM vouchers WHERE id = ?1";

// The row id breaks ties of line_order, which callers never repeat, so the
// order is the insertion order there too.
constexpr std::string_view kEntries =
    "SELECT e.id, e.ledger_id, l.name AS ledger_name, e.debit_paise, e.credit_paise, e.description, e.line_order,"
    " e.cost_centre_id FROM voucher_entries e JOIN ledgers l ON l.id = e.ledger_id"
    " WHERE e.voucher_id = ?1 ORDER BY e.line_order, e.rowid";

constexpr std::string_view kInventoryLines =
    "SELECT id, item_id, quantity_scaled, rate_paise, discount_paise, rate_is_inclusive, amount_paise, line_order,"
    " godown_id, batch_id FROM voucher_inventory_lines WHERE voucher_id = ?1 ORDER BY line_order, rowid";

// Movements have no position column: their insertion order is the row id's.
constexpr std::string_view kMovements =
    "SELECT id, item_id, movement_type, quantity_scaled, movement_date, reference, godown_id, batch_id,"
    " inventory_line_id FROM inventory_movements WHERE voucher_id = ?1 ORDER BY rowid";

// Each line carries its voucher's status (and an entry its date) from the
// start: the copying triggers then leave the row alone instead of writing it
// a second time.
constexpr std::string_view kInsertEntry =
    "INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise, description, line_order,"
    " cost_centre_id, voucher_status, voucher_date) VALUES ";

constexpr std::string_view kInsertInventoryLine =
    "INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, discount_paise,"
    " rate_is_inclusive, amount_paise, line_order, godown_id, batch_id) VALUES ";

constexpr std::string_view kInsertMovement =
    "INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled, movement_date,"
    " reference, created_at, godown_id, batch_id, inventory_line_id, voucher_status) VALUES ";

// The system godown, read once per voucher and only when a line needs it.
class SystemGodown {
 public:
  SystemGodown(const db::Connection& conn, std::string_view company_id) : conn_(conn), company_id_(company_id) {}
  Result<std::string> resolve(const std::optional<std::string>& given) {
    if (given) return *given;
    if (!id_) id_ = TRY(default_godown_id(conn_, company_id_));
    return *id_;
  }

 private:
  const db::Connection& conn_;
  std::string_view company_id_;
  std::optional<std::string> id_;
};

// The rows of one kind go in through a few statements of several rows each,
// in their order, each row with its triggers as one statement per row would
// write it. A statement inside the posting's transaction costs more than its
// rows' own writes: its savepoint copies every page it changes, and its end
// closes the cursors of every trigger it ran: ten movements in two
// statements pay that twice, not ten times. The statements hold 32, 16, 8, 4, 2 or 1
// rows (the largest that fits what is left), so a few texts serve vouchers of
// every length and stay prepared on the connection.
constexpr size_t kMostRowsPerInsert = 32;

size_t rows_in_next_insert(size_t left) {
  size_t n = kMostRowsPerInsert;
  while (n > left) n /= 2;
  return n;
}

// The statement's text for `rows` rows of `width` values: `head` followed by
// "(?1, ..., ?w), (?w+1, ..., ?2w), ...". Kept once made: the same few texts
// serve every posting, and the connection keeps each one prepared.
const std::string& insert_text(std::string_view head, size_t rows, size_t width) {
  static std::mutex lock;
  static std::map<std::pair<std::string, size_t>, std::string> made;
  std::lock_guard guard(lock);
  std::string& text = made[{std::string(head), rows}];
  if (!text.empty()) return text;
  text = head;
  for (size_t r = 0; r < rows; ++r) {
    text += r == 0 ? "(" : ", (";
    for (size_t c = 0; c < width; ++c) {
      if (c > 0) text += ", ";
      text += "?" + std::to_string(r * width + c + 1);
    }
    text += ")";
  }
  return text;
}

template <class Rows, class Params>
Status insert_each(const db::Connection& conn, std::string_view head, const Rows& rows, Params&& params_of) {
  using Row = std::invoke_result_t<Params&, decltype(*std::begin(rows))>;
  constexpr size_t width = std::tuple_size_v<Row>;
  std::vector<db::Value> params;
  for (size_t at = 0, n = 0; at < rows.size(); at += n) {
    n = rows_in_next_insert(rows.size() - at);
    params.clear();
    params.reserve(n * width);
    for (size_t i = at; i < at + n; ++i)
      for (auto& v : params_of(rows[i])) params.push_back(std::move(v));
    auto stmt = TRY(conn.prepare(insert_text(head, n, width)));
    TRY_OK(stmt.bind(params));
    TRY(stmt.step());
  }
  return {};
}

}  // namespace

Result<Voucher> load_voucher(const db::Connection& conn, std::string_view voucher_id) {
  Voucher v;
  v.header = TRY(conn.query_one<VoucherHeader>(kVoucherById, {voucher_id}));
  v.entries = TRY(conn.query_all<VoucherEntry>(kEntries, {voucher_id}));
  v.inventory_lines = TRY(conn.query_all<VoucherInventoryLine>(kInventoryLines, {voucher_id}));
  v.movements = TRY(conn.query_all<InventoryMovement>(kMovements, {voucher_id}));
  return v;
}

Result<VoucherLines> build_voucher_lines(const db::Connection& conn, std::string_view company_id,
                                         const VoucherDraft& draft, const VoucherMasters& masters) {
  VoucherLines out;
  SystemGodown system_godown(conn, company_id);
  for (size_t i = 0; i < draft.entries.size(); ++i) {
    const auto& e = draft.entries[i];
    const auto name = masters.ledger_names.find(e.ledger_id);
    if (name == masters.ledger_names.end()) return validation_error("Ledger " + e.ledger_id + " not found");
    out.entries.push_back({new_uuid_v4(), e.ledger_id, name->second,
                           e.debit_paise, e.credit_paise, e.description, static_cast<int64_t>(i), e.cost_centre_id});
  }
  for (size_t i = 0; i < draft.inventory_lines.size(); ++i) {
    const auto& l = draft.inventory_lines[i];
    out.inventory_lines.push_back({new_uuid_v4(), l.item_id, l.quantity_scaled, l.rate_paise, l.discount_paise,
                                   l.rate_is_inclusive, TRY(inventory_line_amount(l)), static_cast<int64_t>(i),
                                   TRY(system_godown.resolve(l.godown_id)), l.batch_id});
  }
  for (const auto& m : draft.movements) {
    std::optional<std::string> line_id;
    if (m.line_index) {
      // Only the voucher's own builders name a line; one that is not there,
      // or of another item, is a fault of the builder, never of the user.
      if (*m.line_index >= out.inventory_lines.size() || out.inventory_lines[*m.line_index].item_id != m.item_id)
        return db_error("A stock movement names an inventory line of another item");
      line_id = out.inventory_lines[*m.line_index].id;
    }
    out.movements.push_back({new_uuid_v4(), m.item_id, m.movement_type, m.quantity_scaled, draft.voucher_date,
                             m.reference, TRY(system_godown.resolve(m.godown_id)), m.batch_id, std::move(line_id)});
  }
  return out;
}

Status insert_voucher_lines(const db::Connection& conn, const LinesOwner& owner, const VoucherLines& lines,
                            std::string_view created_at) {
  const std::string_view voucher_id = owner.voucher_id;
  const std::string_view status = codec::enum_name(owner.status);
  TRY_OK(insert_each(conn, kInsertEntry, lines.entries, [&](const VoucherEntry& e) {
    return std::array<db::Value, 10>{e.id,           voucher_id,    e.ledger_id,      e.debit_paise,
                                     e.credit_paise, e.description, e.line_order,     e.cost_centre_id,
                                     status,         owner.voucher_date};
  }));
  TRY_OK(insert_each(conn, kInsertInventoryLine, lines.inventory_lines, [&](const VoucherInventoryLine& l) {
    return std::array<db::Value, 11>{l.id,           voucher_id,       l.item_id,           l.quantity_scaled,
                                     l.rate_paise,   l.discount_paise, l.rate_is_inclusive, l.amount_paise,
                                     l.line_order,   l.godown_id,      l.batch_id};
  }));
  return insert_each(conn, kInsertMovement, lines.movements, [&](const InventoryMovement& m) {
    return std::array<db::Value, 12>{m.id,         voucher_id,  m.item_id,  m.movement_type, m.quantity_scaled,
                                     m.movement_date, m.reference, created_at, m.godown_id,  m.batch_id,
                                     m.inventory_line_id, status};
  });
}

}  // namespace korva
