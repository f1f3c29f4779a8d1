/*
 * Books amounts on system ledgers: finds the ledger's id by name, puts the amount on one side and
 * appends the entry to the caller's list. The GST entries take this path once per tax.
 */
#include "engine/gst_entries.h"

namespace korva {

namespace {

// The is_system test keeps an ordinary ledger of the same name from being picked.
constexpr std::string_view kSystemLedgerId = "SELECT id FROM ledgers WHERE name = ?1 AND is_system = 1";

}  // namespace

EntrySide other_side(EntrySide side) { return side == EntrySide::Debit ? EntrySide::Credit : EntrySide::Debit; }

VoucherEntryDraft side_entry(std::string ledger_id, EntrySide side, Money amount,
                             std::optional<std::string> description) {
  const bool debit = side == EntrySide::Debit;
  return {std::move(ledger_id), debit ? amount : Money(0), debit ? Money(0) : amount, std::move(description),
          std::nullopt};
}

Result<std::string> system_ledger_id(const db::Connection& conn, std::string_view name) {
  auto id = conn.query_text(kSystemLedgerId, {name});
  if (!id) return not_found_error("System ledger '" + std::string(name) + "' not found");
  return id;
}

Status add_system_ledger_entry(const db::Connection& conn, std::vector<VoucherEntryDraft>& entries,
                               std::string_view name, EntrySide side, Money amount) {
  if (amount <= Money(0)) return {};
  // The lookup runs before the append, so a failed one leaves the list untouched.
  entries.push_back(side_entry(TRY(system_ledger_id(conn, name)), side, amount));
  return {};
}

Status add_gst_entries(const db::Connection& conn, std::vector<VoucherEntryDraft>& entries, std::string_view prefix,
                       EntrySide side, const GstTotals& taxes) {
  const std::string p(prefix);
  // The first refusal ends the run, but earlier entries stay: without an SGST ledger, a CGST entry
  // may already be listed.
  TRY_OK(add_system_ledger_entry(conn, entries, p + " CGST", side, taxes.cgst));
  TRY_OK(add_system_ledger_entry(conn, entries, p + " SGST", side, taxes.sgst));
  return add_system_ledger_entry(conn, entries, p + " IGST", side, taxes.igst);
}

}  // namespace korva
