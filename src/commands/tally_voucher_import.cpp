/*
 * Posts the vouchers of a Tally file one at a time, in file order, into one financial year.
 * VoucherStage loads the company's ledger, item and godown names into maps, then takes each
 * voucher through its flags, the duplicate check, the date check and the name look-ups before a
 * draft goes to the engine. A voucher that drops out on the way leaves a warning and raised counts
 * in the shared summary, and the next one follows. While posting, the engine calls back into
 * after_post. The names are read once, so the masters must be stored before the stage starts.
 */
#include "commands/tally_voucher_import.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/ascii.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "db/company_connections.h"
#include "engine/billing.h"
#include "engine/voucher_engine.h"

namespace korva {

namespace {

// Vouchers between two progress reports. For 60 vouchers the loop reports at 0, 25 and 50, and the
// closing report gives 60.
constexpr int64_t kProgressEvery = 25;

// Stored with each key and used again in the look-up. With another value here, keys written by
// earlier imports would no longer be found.
constexpr const char* kTallyKeySource = "TALLY";
constexpr const char* kKeyRecorded =
    "SELECT 1 FROM imported_voucher_keys WHERE company_id = ?1 AND source = ?2 AND external_id = ?3";
constexpr const char* kInsertKey =
    "INSERT INTO imported_voucher_keys (company_id, source, external_id, voucher_id, created_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5)";

// Name (ASCII-lower-cased) to id; of two rows with the same key the later
// one read wins.
using NameMap = std::unordered_map<std::string, std::string>;

// Keys are folded here and in find_name by the same function; the two must stay alike or names
// would stop matching.
Result<NameMap> read_name_map(const db::Connection& conn, std::string_view sql, std::string_view company_id) {
  auto stmt = TRY(conn.prepare(sql));
  TRY_OK(stmt.bind(std::array<db::Value, 1>{db::Value(company_id)}));
  NameMap map;
  while (auto row = TRY(next_name_id_row(stmt))) map.insert_or_assign(ascii_lower(row->first), row->second);
  return map;
}

// The pointer leads into the map, so it holds only while the map is unchanged. The stage fills its
// maps before the first voucher and leaves them alone after that.
const std::string* find_name(const NameMap& map, std::string_view name) {
  const auto it = map.find(ascii_lower(name));
  return it == map.end() ? nullptr : &it->second;
}

// Where an imported line's stock goes; none for the types whose lines carry
// no stock.
std::optional<MovementType> stock_direction(VoucherType type) {
  switch (type) {
    case VoucherType::Sales: return MovementType::SaleOut;
    case VoucherType::Purchase: return MovementType::PurchaseIn;
    case VoucherType::CreditNote: return MovementType::SalesReturnIn;
    case VoucherType::DebitNote: return MovementType::PurchaseReturnOut;
    default: return std::nullopt;
  }
}

// What after_post needs for a bill or an allocation: whose it is and for how much.
struct PartyEntryFound {
  std::string ledger_id;
  Money amount;
};

// The first entry on a customer's or supplier's ledger, with the larger of
// its two sides. Runs inside the posting: a failed read refuses the voucher
// rather than leaving it without its bill.
Result<std::optional<PartyEntryFound>> find_party_entry(const db::Connection& conn,
                                                        const std::vector<VoucherEntry>& entries) {
  // Looks up one ledger after another in entry order and stops at the first party. An entry of
  // debit 118000 and credit 0 gives 118000 paise. Finding no party is a normal result and not an
  // error.
  for (const VoucherEntry& e : entries) {
    const auto party_type =
        TRY(conn.query_opt_text("SELECT party_type FROM ledgers WHERE id = ?1", {e.ledger_id}));
    if (party_type && (*party_type == "CUSTOMER" || *party_type == "SUPPLIER" || *party_type == "BOTH"))
      return PartyEntryFound{e.ledger_id, std::max(e.debit_paise, e.credit_paise)};
  }
  return std::nullopt;
}

// One run over one file. The connection, target, progress callback and summary are held by
// reference and must outlive the stage; the company id is copied.
class VoucherStage {
 public:
  VoucherStage(const db::Connection& conn, std::string_view company_id, const TallyVoucherTarget& target,
               const TallyImportProgress& progress, TallyImportSummary& summary)
      : conn_(conn), company_id_(company_id), target_(target), progress_(progress), summary_(summary) {}

  // Only the four reads at the top can end the run with an error. Whatever goes wrong with a
  // single voucher ends up in the summary, so the status is good even if none was posted.
  Status run(std::span<const TallyVoucher> vouchers) {
    ledgers_ = TRY(read_name_map(conn_, "SELECT name, id FROM ledgers WHERE company_id = ?1", company_id_));
    items_ = TRY(read_name_map(conn_, "SELECT name, id FROM items WHERE company_id = ?1", company_id_));
    godowns_ = TRY(read_name_map(conn_, "SELECT name, id FROM godowns WHERE company_id = ?1", company_id_));
    system_godown_ = TRY(system_godown_id(conn_, company_id_));

    const auto total = static_cast<int64_t>(vouchers.size());
    // Reported ahead of the loop and again after it, so an empty list also produces progress
    // records.
    report(0, total);
    for (int64_t i = 0; i < total; ++i) {
      if (i % kProgressEvery == 0) report(i, total);
      import_one(vouchers[static_cast<size_t>(i)]);
    }
    report(total, total);
    return {};
  }

 private:
  void report(int64_t done, int64_t total) {
    if (progress_) progress_("VOUCHERS", done, total, summary_);
  }

  // Raises the total of skipped vouchers and one count for the reason, chosen by the member
  // pointer. Going through here keeps the total and the reasons in step.
  void skip(std::string warning, int64_t TallyImportSummary::*count) {
    summary_.warnings.push_back(std::move(warning));
    ++summary_.vouchers_skipped;
    ++(summary_.*count);
  }
  void fail(std::string warning) { skip(std::move(warning), &TallyImportSummary::vouchers_failed_explicit); }

  static std::string voucher_text(const TallyVoucher& v) { return "Voucher '" + v.voucher_number + "'"; }
  // The voucher with the bracketed type: the system's, or the file's.
  static std::string voucher_text(const TallyVoucher& v, std::string_view type) {
    return voucher_text(v) + " (" + std::string(type) + ")";
  }
  // For errors that come back from a look-up or from the engine; the reason in the warning is the
  // error's own message.
  void refuse(const TallyVoucher& v, const AppError& error) {
    fail(voucher_text(v) + " skipped: " + error.message());
  }

  // Whether the voucher was imported before (its GUID or its type and number
  // recorded) or repeats a number this run posted; each is counted here. A
  // failing look-up refuses the voucher: an unknown answer never lets a
  // duplicate in.
  Result<bool> seen_before(const TallyVoucher& v, std::string_view type, std::string_view number,
                           const std::optional<std::string>& guid) {
    const std::string already = voucher_text(v, type) + " already imported \u2014 skipping to avoid a duplicate";
    // The GUID is asked first because it also recognises a voucher that has no number in the file.
    if (guid && TRY(conn_.exists(kKeyRecorded, {company_id_, kTallyKeySource, *guid}))) {
      skip(already, &TallyImportSummary::vouchers_already_imported);
      return true;
    }
    // Without a number there is nothing to compare, so the voucher counts as new. The same number
    // under another type or in another year is no match.
    if (number.empty() ||
        !TRY(voucher_number_exists(conn_, company_id_, target_.financial_year_id, type, number)))
      return false;
    // The database holds numbers from this run as well as from earlier ones, and posted_ tells
    // them apart. If a file has two sales numbered 12 with different GUIDs, the second finds the
    // first one's number here and counts as failed; a number left by an earlier import counts as
    // already imported.
    if (posted_.contains({std::string(type), std::string(number)}))
      fail(voucher_text(v, type) +
           " skipped: another voucher earlier in this same import already used this voucher number \u2014 cannot "
           "store two distinct vouchers under the same number");
    else
      skip(already, &TallyImportSummary::vouchers_already_imported);
    return true;
  }

  // Takes one voucher to its end: posted whole, or skipped with one reason. The first check that
  // fails returns, and the engine is not called until all ledger and item names are resolved.
  void import_one(const TallyVoucher& v) {
    if (v.is_cancelled)
      return skip(voucher_text(v) + " preserved, not posted: cancelled in source Tally data",
                  &TallyImportSummary::vouchers_cancelled_preserved);
    // A memorandum or a post-dated voucher is not yet a real one in Tally's
    // own books either.
    if (v.is_optional)
      return skip(voucher_text(v) + " preserved, not posted: optional (memorandum) voucher in source Tally data",
                  &TallyImportSummary::vouchers_cancelled_preserved);
    if (v.is_post_dated)
      return skip(voucher_text(v) + " preserved, not posted: post-dated in source Tally data",
                  &TallyImportSummary::vouchers_cancelled_preserved);
    if (!v.voucher_type)
      return skip(voucher_text(v, v.tally_voucher_type) + " preserved, not posted: unsupported voucher type",
                  &TallyImportSummary::vouchers_unsupported_preserved);

    const VoucherType type_value = *v.voucher_type;
    const std::string type(codec::enum_name(type_value));
    // The engine stores a number trimmed; the same text finds it again.
    const std::string number(trim_unicode_space(v.voucher_number));
    std::optional<std::string> guid;
    // A blank GUID counts as none. Any other is kept untrimmed, and the same text serves the
    // look-up and the stored key, so a later import matches it.
    if (v.guid && !trim_unicode_space(*v.guid).empty()) guid = *v.guid;

    const auto seen = seen_before(v, type, number, guid);
    if (!seen) return refuse(v, seen.error());
    if (*seen) return;

    if (v.ledger_entries.empty()) return fail(voucher_text(v) + " skipped: no ledger entries");
    // Compared as text, which is date order only while all three are written YYYY-MM-DD. Both ends
    // belong to the year: for 2024-04-01 to 2025-03-31, a voucher of 2025-03-31 passes and one of
    // 2025-04-01 is skipped.
    if (v.voucher_date < target_.fy_start || v.voucher_date > target_.fy_end)
      return fail(voucher_text(v) + " skipped: date " + v.voucher_date +
                  " is outside the target company's financial year (" + target_.fy_start + " to " +
                  target_.fy_end + ")");

    VoucherDraft draft;
    draft.financial_year_id = target_.financial_year_id;
    draft.voucher_type = type;
    draft.voucher_date = v.voucher_date;
    draft.source = "IMPORT";
    draft.status = "POSTED";
    draft.reference_number = v.reference_number;
    draft.reference_date = v.reference_date;
    draft.narration = v.narration;
    for (const TallyLedgerEntry& e : v.ledger_entries) {
      const std::string* ledger = find_name(ledgers_, e.ledger_name);
      // One unknown ledger drops the whole voucher, since leaving out just that entry would upset
      // the balance of debits and credits.
      if (!ledger) return fail(voucher_text(v) + " skipped: ledger '" + e.ledger_name + "' not found");
      draft.entries.push_back({*ledger, Money(e.debit_paise), Money(e.credit_paise), std::nullopt, std::nullopt});
    }
    // Items are resolved in a pass of their own, before the godowns. Otherwise a voucher skipped
    // for an unknown item could already have left a warning that one of its lines was posted to
    // the default godown.
    std::vector<const std::string*> items;
    for (const TallyInventoryEntry& line : v.inventory_entries) {
      items.push_back(find_name(items_, line.item_name));
      if (!items.back()) return fail(voucher_text(v) + " skipped: stock item '" + line.item_name + "' not found");
    }
    // Empty for receipts, payments, contra and journals: their inventory lines still go into the
    // draft, but no stock moves.
    const auto direction = stock_direction(type_value);
    for (size_t i = 0; i < v.inventory_entries.size(); ++i) {
      const TallyInventoryEntry& line = v.inventory_entries[i];
      // A missing or blank godown name quietly means the system godown. A name that is not found
      // means the same but adds a warning, which does not count the voucher as skipped.
      std::optional<std::string> godown = system_godown_;
      if (line.godown_name && !trim_unicode_space(*line.godown_name).empty()) {
        if (const std::string* found = find_name(godowns_, *line.godown_name)) godown = *found;
        else
          summary_.warnings.push_back(voucher_text(v) + ": godown '" + *line.godown_name +
                                      "' referenced but not found \u2014 line posted to the default godown instead");
      }
      VoucherInventoryLineDraft drafted;
      drafted.item_id = *items[i];
      drafted.quantity_scaled = Quantity(line.quantity_milli);
      drafted.rate_paise = Money(line.rate_paise);
      drafted.godown_id = godown;
      draft.inventory_lines.push_back(std::move(drafted));
      // The movement repeats the line's item, quantity and godown and carries the line's index, so
      // both must be built from the same values.
      if (direction)
        draft.movements.push_back({*items[i], std::string(codec::enum_name(*direction)), Quantity(line.quantity_milli),
                                   std::nullopt, godown, std::nullopt, i});
    }

    // Negative stock is allowed so that a sale standing before its purchase in the file is not
    // refused for lack of stock.
    const PostingScope scope{company_id_, target_.fy_start, target_.fy_end, target_.year_closed,
                             /*allow_negative_stock=*/true};
    // Captures locals of this call by reference, so the hook must not be kept beyond the posting.
    auto hook = [&](const db::Connection& conn, const Voucher& posted) -> Status {
      return after_post(conn, type_value, posted, guid);
    };
    // Used for each voucher type here, not just purchases. An empty number is passed as none,
    // which leaves the numbering to the engine.
    const auto posted = create_voucher_for_purchase(
        conn_, scope, draft, number.empty() ? std::nullopt : std::optional<std::string>(number), hook);
    if (!posted) return refuse(v, posted.error());

    // Reached only after a successful posting, so a refused voucher raises neither this count nor
    // the two below and its number is not taken as used.
    ++summary_.vouchers_created;
    // The number as stored: one the engine gave a voucher without a number
    // is used by this run as much as a number from the file.
    posted_.insert({type, posted->header.voucher_number});
    summary_.vouchers_missing_bill_allocations += v.has_bill_allocations;
    summary_.vouchers_missing_bank_allocations += v.has_bank_allocations;
    // Such a voucher passes seen_before unchecked, as there is neither a key nor a number to look
    // for.
    if (number.empty() && !guid)
      summary_.warnings.push_back("Voucher dated " + v.voucher_date + " (" + type +
                                  ") has neither a number nor a GUID in the file \u2014 importing the file again "
                                  "would post it again");
  }

  // Inside the voucher's transaction: the party's bill or on-account
  // allocation, and the file's key of the voucher.
  Status after_post(const db::Connection& conn, VoucherType type, const Voucher& posted,
                    const std::optional<std::string>& guid) {
    // A sale or purchase opens a bill and a receipt or payment makes an allocation; the other
    // types get neither, but their key is still written. An invoice with no party entry, such as
    // one settled in cash, gets no bill and still stands. An error returned from here goes back to
    // the engine as the hook's result.
    const VoucherHeader& h = posted.header;
    const bool invoice = type == VoucherType::Sales || type == VoucherType::Purchase;
    const bool settlement = type == VoucherType::Receipt || type == VoucherType::Payment;
    if (invoice || settlement) {
      if (const auto party = TRY(find_party_entry(conn, posted.entries))) {
        if (invoice)
          TRY(insert_new_ref_bill(conn, company_id_, party->ledger_id, h.id, h.voucher_number, h.voucher_date,
                                  std::nullopt, party->amount));
        else
          TRY_OK(apply_bill_allocations(conn, company_id_, party->ledger_id, h.id, h.voucher_date, party->amount,
                                        {}));
      }
    }
    if (guid) TRY(conn.execute(kInsertKey, {company_id_, kTallyKeySource, *guid, h.id, now_rfc3339()}));
    return {};
  }

  const db::Connection& conn_;
  std::string company_id_;
  const TallyVoucherTarget& target_;
  const TallyImportProgress& progress_;
  TallyImportSummary& summary_;
  NameMap ledgers_;
  NameMap items_;
  NameMap godowns_;
  std::optional<std::string> system_godown_;
  std::set<std::pair<std::string, std::string>> posted_;  // (type, number) posted in this run
};

}  // namespace

Status import_tally_vouchers(const db::Connection& conn, std::string_view company_id,
                             std::span<const TallyVoucher> vouchers, const TallyVoucherTarget& target,
                             const TallyImportProgress& progress, TallyImportSummary& summary) {
  // The summary may arrive with counts from earlier work, so only the difference shows whether
  // this stage added vouchers and the planner statistics are worth refreshing.
  const int64_t created_before = summary.vouchers_created;
  VoucherStage stage(conn, company_id, target, progress, summary);
  const Status done = stage.run(vouchers);
  if (summary.vouchers_created > created_before) db::refresh_planner_statistics(conn);
  return done;
}

}  // namespace korva
