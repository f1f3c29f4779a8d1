#include "reports/data_integrity.h"

#include <algorithm>

#include "core/money.h"
#include "engine/kept_balances.h"
#include "reports/kept_stock_costs.h"
#include "reports/stock_summary.h"

namespace korva {

namespace {

constexpr const char* kHigh = "HIGH";
constexpr const char* kMedium = "MEDIUM";
constexpr const char* kImpossible = "Investigate manually — this should be structurally impossible under normal use.";

// Check 1. A posted voucher without entries has NULL sums and is left out.
constexpr std::string_view kUnbalancedPosted =
    "SELECT v.voucher_number, COALESCE(SUM(e.debit_paise),0), COALESCE(SUM(e.credit_paise),0)"
    " FROM vouchers v LEFT JOIN voucher_entries e ON e.voucher_id = v.id"
    " WHERE v.status = 'POSTED' GROUP BY v.id HAVING SUM(e.debit_paise) != SUM(e.credit_paise)"
    " ORDER BY v.voucher_number, v.id";
constexpr std::string_view kOrphanEntries =
    "SELECT e.id FROM voucher_entries e LEFT JOIN vouchers v ON v.id = e.voucher_id WHERE v.id IS NULL ORDER BY e.id";
constexpr std::string_view kOrphanMovements =
    "SELECT m.id FROM inventory_movements m LEFT JOIN vouchers v ON v.id = m.voucher_id WHERE v.id IS NULL"
    " ORDER BY m.id";
constexpr std::string_view kEntriesWithoutLedger =
    "SELECT e.id, e.ledger_id FROM voucher_entries e LEFT JOIN ledgers l ON l.id = e.ledger_id WHERE l.id IS NULL"
    " ORDER BY e.id";
constexpr std::string_view kLinesWithoutItem =
    "SELECT l.id, l.item_id FROM voucher_inventory_lines l LEFT JOIN items i ON i.id = l.item_id WHERE i.id IS NULL"
    " ORDER BY l.id";
constexpr std::string_view kDuplicateNumbers =
    "SELECT voucher_type, voucher_number, COUNT(*) FROM vouchers"
    " GROUP BY financial_year_id, voucher_type, voucher_number HAVING COUNT(*) > 1"
    " ORDER BY voucher_number, voucher_type, financial_year_id";
// Check 8 in one query: each bill's settlements summed through the
// against-bill index; only bills settled beyond their amount come back.
constexpr std::string_view kOverAllocatedBills =
    "SELECT bill_reference, amount_paise, settled FROM (SELECT b.id, b.bill_reference, b.amount_paise,"
    " (SELECT COALESCE(SUM(s.amount_paise), 0) FROM bill_allocations s WHERE s.against_bill_id = b.id) AS settled"
    " FROM bill_allocations b WHERE b.reference_type = 'NEW_REF')"
    " WHERE settled > amount_paise ORDER BY bill_reference, id";

// Runs `sql` and appends what `finding` makes of each row.
template <class F>
Status append_findings(const db::Connection& conn, std::string_view sql, std::vector<IntegrityIssue>& out,
                       F&& finding) {
  auto found = TRY(conn.query_all(sql, {}, std::forward<F>(finding)));
  std::move(found.begin(), found.end(), std::back_inserter(out));
  return {};
}

}  // namespace

Result<std::vector<IntegrityIssue>> scan_structure(const db::Connection& conn) {
  std::vector<IntegrityIssue> issues;
  TRY_OK(append_findings(conn, kUnbalancedPosted, issues, [](const db::Row& r) -> Result<IntegrityIssue> {
    return IntegrityIssue{"Posted voucher is unbalanced (Dr " + std::to_string(TRY(r.i64(1))) + " vs Cr " +
                              std::to_string(TRY(r.i64(2))) + ")",
                          kHigh, TRY(r.text(0)), "Reverse with a correcting Journal — never edit posted entries directly."};
  }));
  TRY_OK(append_findings(conn, kOrphanEntries, issues, [](const db::Row& r) -> Result<IntegrityIssue> {
    return IntegrityIssue{"Voucher entry has no parent voucher", kHigh, TRY(r.text(0)), kImpossible};
  }));
  TRY_OK(append_findings(conn, kOrphanMovements, issues, [](const db::Row& r) -> Result<IntegrityIssue> {
    return IntegrityIssue{"Inventory movement has no parent voucher", kHigh, TRY(r.text(0)), kImpossible};
  }));
  TRY_OK(append_findings(conn, kEntriesWithoutLedger, issues, [](const db::Row& r) -> Result<IntegrityIssue> {
    return IntegrityIssue{"Voucher entry references missing ledger " + TRY(r.text(1)), kHigh, TRY(r.text(0)),
                          "Investigate manually — a ledger this voucher depends on no longer exists."};
  }));
  TRY_OK(append_findings(conn, kLinesWithoutItem, issues, [](const db::Row& r) -> Result<IntegrityIssue> {
    return IntegrityIssue{"Inventory line references missing item " + TRY(r.text(1)), kHigh, TRY(r.text(0)),
                          "Investigate manually — an item this voucher depends on no longer exists."};
  }));
  TRY_OK(append_findings(conn, kDuplicateNumbers, issues, [](const db::Row& r) -> Result<IntegrityIssue> {
    return IntegrityIssue{std::to_string(TRY(r.i64(2))) + " vouchers share the same number", kHigh,
                          TRY(r.text(0)) + " " + TRY(r.text(1)),
                          "Investigate manually — voucher numbering should be unique per financial year and type."};
  }));

  return issues;
}

Result<std::vector<IntegrityIssue>> scan_data_integrity(const db::Connection& conn, bool allow_negative_stock) {
  std::vector<IntegrityIssue> issues = TRY(scan_structure(conn));
  if (!allow_negative_stock) {
    for (const StockSummaryRow& row : TRY(stock_summary_rows(conn, std::nullopt))) {
      if (row.closing_qty_scaled.milli() >= 0) continue;
      issues.push_back({"Item has negative stock (" + std::to_string(row.closing_qty_scaled.milli()) + ")", kMedium,
                        row.item_name,
                        "Post a Stock Adjustment to correct quantity, or review the movements that led here."});
    }
  }

  // The kept balances are derived from the entries and movements: a
  // difference is reported and repaired by rebuilding them from the rows.
  if (const int64_t differing = TRY(count_kept_balance_differences(conn)); differing > 0) {
    TRY_OK(rebuild_kept_balances(conn));
    issues.push_back({"Kept balances differed from the entries in " + std::to_string(differing) + " rows", kMedium,
                      "kept balances", "Rebuilt from the entries and stock movements; no action needed."});
  }
  // So are the kept costing states: one that differs from a replay of its
  // item is removed, and the next valuation replays the item again.
  if (const int64_t differing = TRY(check_kept_stock_costs(conn, true)); differing > 0) {
    issues.push_back({"Kept stock costs differed from the movements in " + std::to_string(differing) + " rows",
                      kMedium, "kept stock costs",
                      "Removed; the next valuation replays them from the stock movements. No action needed."});
  }

  TRY_OK(append_findings(conn, kOverAllocatedBills, issues, [](const db::Row& r) -> Result<IntegrityIssue> {
    const Money outstanding = TRY(checked_sub(Money(TRY(r.i64(1))), Money(TRY(r.i64(2))), "Bill amount is too large"));
    // Negated in unsigned arithmetic, so even the smallest 64-bit value
    // prints its true magnitude.
    const std::string digits = std::to_string(0ULL - static_cast<unsigned long long>(outstanding.paise()));
    return IntegrityIssue{"Bill is over-allocated by " + digits, kMedium, TRY(r.text(0)),
                          "Review Receipt/Payment allocations against this bill — total allocated exceeds the bill amount."};
  }));
  return issues;
}

Result<SqliteIntegrityResult> run_sqlite_integrity_check(const db::Connection& conn) {
  SqliteIntegrityResult result;
  result.details = TRY(conn.query_all("PRAGMA integrity_check;", {}, [](const db::Row& r) { return r.text(0); }));
  result.ok = result.details.size() == 1 && result.details[0] == "ok";
  return result;
}

int64_t count_high_severity_issues(const std::vector<IntegrityIssue>& issues) {
  return std::ranges::count_if(issues, [](const IntegrityIssue& i) { return i.severity == kHigh; });
}

}  // namespace korva
