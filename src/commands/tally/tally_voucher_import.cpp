#include "commands/tally/tally_voucher_import.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "commands/imports/import_road.h"
#include "core/ascii.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "db/company_connections.h"
#include "engine/billing.h"
#include "engine/voucher_engine.h"
#include "engine/voucher_records.h"

namespace korva {

namespace {

constexpr int64_t kProgressEvery = 25;

constexpr const char* kTallyKeySource = "TALLY";
constexpr const char* kKeyRecorded =
    "SELECT 1 FROM imported_voucher_keys WHERE company_id = ?1 AND source = ?2 AND external_id = ?3";
constexpr const char* kInsertKey =
    "INSERT INTO imported_voucher_keys (company_id, source, external_id, voucher_id, created_at) "
    "VALUES (?1, ?2, ?3, ?4, ?5)";

// Name (ASCII-lower-cased) to id; of two rows with the same key the later
// one read wins.
using NameMap = std::unordered_map<std::string, std::string>;

Result<NameMap> read_name_map(const db::Connection& conn, std::string_view sql, std::string_view company_id) {
  auto stmt = TRY(conn.prepare(sql));
  TRY_OK(stmt.bind(std::array<db::Value, 1>{db::Value(company_id)}));
  NameMap map;
  while (auto row = TRY(next_name_id_row(stmt))) map.insert_or_assign(ascii_lower(row->first), row->second);
  return map;
}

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

// A bill row's amount without the file's sign.
Money bill_size(const TallyBill& b) {
  const int64_t paise = b.amount_paise.paise();
  return Money(paise < 0 ? -paise : paise);
}

struct PartyEntryFound {
  std::string ledger_id;
  Money amount;
};

enum class BillRowType { NewRef, AgstRef, OnAccount, Advance };

// Tally's word for a bill row's kind; none for a word it does not write.
std::optional<BillRowType> bill_row_type(std::string_view text) {
  const std::string t = ascii_lower(trim_unicode_space(text));
  if (t == "new ref") return BillRowType::NewRef;
  if (t == "agst ref" || t == "agst. ref" || t == "against ref") return BillRowType::AgstRef;
  if (t == "on account") return BillRowType::OnAccount;
  if (t == "advance") return BillRowType::Advance;
  return std::nullopt;
}

// A bill a settlement row can name: its id (a bill's, a named opening
// bill's, or the party's own for its one opening bill), the side it lies on,
// and what is still open of it.
struct BillTarget {
  std::string id;
  bool debit = true;  // owed to us
  Money outstanding;
};

constexpr std::string_view kOpeningPartByName =
    "SELECT id FROM party_opening_bills WHERE party_ledger_id = ?1 AND bill_reference = ?2";
// The party's bills of this name, the latest first.
constexpr std::string_view kBillsByName =
    "SELECT b.id, v.voucher_type = 'SALES' FROM bill_allocations b JOIN vouchers v ON v.id = b.source_voucher_id"
    " WHERE b.party_ledger_id = ?1 AND b.reference_type = 'NEW_REF' AND b.bill_reference = ?2 ORDER BY b.rowid DESC";
constexpr std::string_view kOpeningSide = "SELECT opening_balance_type = 'DEBIT' FROM ledgers WHERE id = ?1";

// The bill a row of the file names for the party: one of its named opening
// bills, else its latest bill of that name with something open, else (a
// name its vouchers never gave, so an opening bill of the other program)
// its opening bill as a whole, unless that is made of named bills.
Result<std::optional<BillTarget>> find_bill(const db::Connection& conn, std::string_view party,
                                            std::string_view name) {
  if (const auto part = TRY(conn.query_opt(kOpeningPartByName, {party, name}, [](const db::Row& r) { return r.text(0); }))) {
    for (const OpeningBillPart& p : TRY(opening_bill_parts(conn, party, std::nullopt)))
      if (p.id == *part)
        return BillTarget{p.id, TRY(conn.query_bool(kOpeningSide, {party})),
                          TRY(checked_sub(p.amount_paise, p.settled_paise, "Bill amount is too large"))};
  }
  const auto bills = TRY(conn.query_all(kBillsByName, {party, name}, [](const db::Row& r) -> Result<std::pair<std::string, bool>> {
    return std::pair{TRY(r.text(0)), TRY(r.boolean(1))};
  }));
  for (const auto& [id, sale] : bills) {
    const Money open = TRY(bill_outstanding_paise(conn, id));
    if (open > Money(0)) return BillTarget{id, sale, open};
  }
  if (!bills.empty()) return BillTarget{bills.front().first, bills.front().second, Money(0)};
  // An opening made of named bills knows them all by name.
  if (!TRY(opening_bill_parts(conn, party, std::nullopt)).empty()) return std::nullopt;
  if (const auto opening = TRY(party_opening_bill(conn, party)))
    return BillTarget{std::string(party), opening->owed_to_us,
                      TRY(checked_sub(opening->amount_paise, opening->settled_paise, "Bill amount is too large"))};
  return std::nullopt;
}

// The first entry on a customer's or supplier's ledger, with the larger of
// its two sides. Runs inside the posting: a failed read refuses the voucher
// rather than leaving it without its bill.
Result<std::optional<PartyEntryFound>> find_party_entry(const db::Connection& conn,
                                                        const std::vector<VoucherEntry>& entries) {
  for (const VoucherEntry& e : entries) {
    const auto party_type =
        TRY(conn.query_opt_text("SELECT party_type FROM ledgers WHERE id = ?1", {e.ledger_id}));
    if (party_type && (*party_type == "CUSTOMER" || *party_type == "SUPPLIER" || *party_type == "BOTH"))
      return PartyEntryFound{e.ledger_id, std::max(e.debit_paise, e.credit_paise)};
  }
  return std::nullopt;
}

class VoucherStage {
 public:
  VoucherStage(const db::Connection& conn, std::string_view company_id, const TallyVoucherTarget& target,
               const TallyImportProgress& progress, TallyImportSummary& summary)
      : conn_(conn), company_id_(company_id), target_(target), progress_(progress), summary_(summary) {}

  Status run(std::span<const TallyVoucher> vouchers) {
    ledgers_ = TRY(read_name_map(conn_, "SELECT name, id FROM ledgers WHERE company_id = ?1", company_id_));
    items_ = TRY(read_name_map(conn_, "SELECT name, id FROM items WHERE company_id = ?1", company_id_));
    godowns_ = TRY(read_name_map(conn_, "SELECT name, id FROM godowns WHERE company_id = ?1", company_id_));
    system_godown_ = TRY(system_godown_id(conn_, company_id_));

    vouchers_ = vouchers;
    report(0);
    for (size_t next = 0; next < vouchers.size();) next = post_batch(next);
    report(static_cast<int64_t>(vouchers.size()));
    return {};
  }

 private:
  // What one voucher of a batch adds to the summary, and where its posting
  // is in the batch. Added to the summary only once the batch is in, in the
  // file's order, so the summary and the progress records are what posting
  // one voucher at a time gives.
  struct Held {
    TallyImportSummary adds;
    std::optional<size_t> posting;
  };
  // A voucher of the batch waiting for its posting: what its hook and its
  // count need.
  struct Pending {
    const TallyVoucher* voucher = nullptr;
    std::string type;
    std::optional<std::string> guid;
    bool numbered = false;
    std::vector<VoucherEntryDraft> entries;
    std::vector<std::string> bill_warnings;
  };

  void report(int64_t done) {
    if (progress_) progress_("VOUCHERS", done, static_cast<int64_t>(vouchers_.size()), summary_);
  }
  // The progress record due before the voucher at `index`.
  void report_before(size_t index) {
    if (static_cast<int64_t>(index) % kProgressEvery == 0) report(static_cast<int64_t>(index));
  }

  // The vouchers from `start` on, up to a batch's worth of postings, through
  // the engine's batch in one transaction; returns where the next batch
  // starts. A voucher that names the same GUID or the same number as one
  // waiting in the batch ends it, so that its checks see that one posted.
  // Should the engine refuse any of them, nothing of the batch is kept and
  // its vouchers go again one at a time, each refused or posted as if
  // there had been no batch.
  size_t post_batch(size_t start) {
    held_.clear();
    pending_.clear();
    bulk_.clear();
    pending_.reserve(kImportBatchSize);
    bulk_.reserve(kImportBatchSize);
    std::set<std::pair<std::string, std::string>> numbers;
    std::set<std::string> guids;
    size_t end = start;
    for (; end < vouchers_.size() && pending_.size() < kImportBatchSize; ++end) {
      const TallyVoucher& v = vouchers_[end];
      if (v.voucher_type) {
        const std::string type(codec::enum_name(*v.voucher_type));
        const std::string number(trim_unicode_space(v.voucher_number));
        const bool has_guid = v.guid && !trim_unicode_space(*v.guid).empty();
        if ((has_guid && guids.contains(*v.guid)) || (!number.empty() && numbers.contains({type, number}))) break;
        if (has_guid) guids.insert(*v.guid);
        if (!number.empty()) numbers.insert({type, number});
      }
      held_.emplace_back();
      out_ = &held_.back().adds;
      import_one(v);
    }
    out_ = &summary_;

    const PostingScope scope{company_id_, target_.fy_start, target_.fy_end, target_.year_closed,
                             /*allow_negative_stock=*/true};
    const auto written = bulk_.empty() ? Result<std::vector<VoucherHeader>>() : create_vouchers(conn_, scope, bulk_);
    if (!written) {
      for (size_t i = start; i < end; ++i) {
        report_before(i);
        import_one(vouchers_[i]);
      }
      return end;
    }
    for (size_t i = start; i < end; ++i) {
      report_before(i);
      Held& h = held_[i - start];
      if (h.posting) {
        out_ = &h.adds;
        const Pending& p = pending_[*h.posting];
        counted(*p.voucher, p.type, (*written)[*h.posting].voucher_number, p.guid, p.numbered, p.bill_warnings);
        out_ = &summary_;
      }
      summary_ = merge_tally_import_summaries(std::move(summary_), h.adds);
    }
    return end;
  }

  void warn(std::string warning) { out_->warnings.push_back(std::move(warning)); }

  void skip(std::string warning, int64_t TallyImportSummary::*count) {
    warn(std::move(warning));
    ++out_->vouchers_skipped;
    ++(out_->*count);
  }
  void fail(std::string warning) { skip(std::move(warning), &TallyImportSummary::vouchers_failed_explicit); }

  static std::string voucher_text(const TallyVoucher& v) { return "Voucher '" + v.voucher_number + "'"; }
  // The voucher with the bracketed type: the system's, or the file's.
  static std::string voucher_text(const TallyVoucher& v, std::string_view type) {
    return voucher_text(v) + " (" + std::string(type) + ")";
  }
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
    if (guid && TRY(conn_.exists(kKeyRecorded, {company_id_, kTallyKeySource, *guid}))) {
      skip(already, &TallyImportSummary::vouchers_already_imported);
      return true;
    }
    if (number.empty() ||
        !TRY(voucher_number_exists(conn_, company_id_, target_.financial_year_id, type, number)))
      return false;
    if (posted_.contains({std::string(type), std::string(number)}))
      fail(voucher_text(v, type) +
           " skipped: another voucher earlier in this same import already used this voucher number \u2014 cannot "
           "store two distinct vouchers under the same number");
    else
      skip(already, &TallyImportSummary::vouchers_already_imported);
    return true;
  }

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
    if (v.guid && !trim_unicode_space(*v.guid).empty()) guid = *v.guid;

    const auto seen = seen_before(v, type, number, guid);
    if (!seen) return refuse(v, seen.error());
    if (*seen) return;

    if (v.ledger_entries.empty()) return fail(voucher_text(v) + " skipped: no ledger entries");
    if (v.voucher_date < target_.fy_start || v.voucher_date > target_.fy_end)
      return fail(voucher_text(v) + " skipped: date " + v.voucher_date +
                  " is outside the target company's financial year (" + target_.fy_start + " to " +
                  target_.fy_end + ")");

    VoucherDraft draft;
    draft.financial_year_id = target_.financial_year_id;
    draft.voucher_type = type_value;
    draft.voucher_date = v.voucher_date;
    draft.source = VoucherSource::Import;
    draft.status = VoucherStatus::Posted;
    draft.reference_number = v.reference_number;
    draft.reference_date = v.reference_date;
    draft.narration = v.narration;
    for (const TallyLedgerEntry& e : v.ledger_entries) {
      const std::string* ledger = find_name(ledgers_, e.ledger_name);
      if (!ledger) return fail(voucher_text(v) + " skipped: ledger '" + e.ledger_name + "' not found");
      draft.entries.push_back({*ledger, e.debit_paise, e.credit_paise, std::nullopt, std::nullopt});
    }
    std::vector<const std::string*> items;
    for (const TallyInventoryEntry& line : v.inventory_entries) {
      items.push_back(find_name(items_, line.item_name));
      if (!items.back()) return fail(voucher_text(v) + " skipped: stock item '" + line.item_name + "' not found");
    }
    const auto direction = stock_direction(type_value);
    for (size_t i = 0; i < v.inventory_entries.size(); ++i) {
      const TallyInventoryEntry& line = v.inventory_entries[i];
      std::optional<std::string> godown = system_godown_;
      if (line.godown_name && !trim_unicode_space(*line.godown_name).empty()) {
        if (const std::string* found = find_name(godowns_, *line.godown_name)) godown = *found;
        else
          warn(voucher_text(v) + ": godown '" + *line.godown_name +
               "' referenced but not found \u2014 line posted to the default godown instead");
      }
      VoucherInventoryLineDraft drafted;
      drafted.item_id = *items[i];
      drafted.quantity_scaled = line.quantity_milli;
      drafted.rate_paise = line.rate_paise;
      drafted.godown_id = godown;
      draft.inventory_lines.push_back(std::move(drafted));
      if (direction)
        draft.movements.push_back({*items[i], std::string(codec::enum_name(*direction)), line.quantity_milli,
                                   std::nullopt, godown, std::nullopt, i});
    }

    const std::optional<std::string> given = number.empty() ? std::nullopt : std::optional<std::string>(number);
    if (out_ != &summary_) {
      // Into the batch: the hook and the count take what they need from the
      // batch's own record of the voucher.
      held_.back().posting = pending_.size();
      Pending& p = pending_.emplace_back(Pending{&v, type, guid, !number.empty(), draft.entries, {}});
      auto hook = [this, &p, type_value](const db::Connection& conn, const Voucher& posted) -> Status {
        p.bill_warnings.clear();
        return after_post(conn, type_value, posted, p.guid, *p.voucher, p.entries, p.bill_warnings);
      };
      bulk_.push_back(BulkVoucher{std::move(draft), given, std::move(hook)});
      return;
    }
    const PostingScope scope{company_id_, target_.fy_start, target_.fy_end, target_.year_closed,
                             /*allow_negative_stock=*/true};
    std::vector<std::string> bill_warnings;
    const std::vector<VoucherEntryDraft> entries = draft.entries;
    auto hook = [&](const db::Connection& conn, const Voucher& posted) -> Status {
      bill_warnings.clear();
      return after_post(conn, type_value, posted, guid, v, entries, bill_warnings);
    };
    const auto posted = create_voucher(conn_, scope, BulkVoucher{std::move(draft), given, std::move(hook)});
    if (!posted) return refuse(v, posted.error());
    counted(v, type, posted->header.voucher_number, guid, !number.empty(), bill_warnings);
  }

  // A posted voucher counted, its number as stored taken as used and its
  // warnings told.
  void counted(const TallyVoucher& v, const std::string& type, const std::string& stored_number,
               const std::optional<std::string>& guid, bool numbered, std::vector<std::string> bill_warnings) {
    ++out_->vouchers_created;
    // The number as stored: one the engine gave a voucher without a number
    // is used by this run as much as a number from the file.
    posted_.insert({type, stored_number});
    // Bill rows not carried: told ones, or rows the file has where no entry
    // holds them.
    const bool rows_read =
        std::ranges::any_of(v.ledger_entries, [](const TallyLedgerEntry& e) { return !e.bills.empty(); });
    out_->vouchers_missing_bill_allocations += !bill_warnings.empty() || (v.has_bill_allocations && !rows_read);
    for (std::string& w : bill_warnings) warn(std::move(w));
    out_->vouchers_missing_bank_allocations += v.has_bank_allocations;
    if (!numbered && !guid)
      warn("Voucher dated " + v.voucher_date + " (" + type +
           ") has neither a number nor a GUID in the file \u2014 importing the file again would post it again");
  }

  // Inside the voucher's transaction: the party's bills and allocations,
  // and the file's key of the voucher. Where the file's party entries carry
  // bill rows, those are carried (carry_bills); where none does, a sale or
  // purchase opens one bill for its party (a purchase's named by the
  // supplier's reference), a receipt or payment goes on account. Bill rows
  // that cannot be carried as written are told in `warnings`.
  Status after_post(const db::Connection& conn, VoucherType type, const Voucher& posted,
                    const std::optional<std::string>& guid, const TallyVoucher& v,
                    const std::vector<VoucherEntryDraft>& entries, std::vector<std::string>& warnings) {
    const VoucherHeader& h = posted.header;
    bool with_rows = false;
    for (size_t i = 0; i < v.ledger_entries.size() && i < entries.size(); ++i) {
      if (v.ledger_entries[i].bills.empty()) continue;
      const auto party_type =
          TRY(conn.query_opt_text("SELECT party_type FROM ledgers WHERE id = ?1", {entries[i].ledger_id}));
      if (!party_type || *party_type == "NONE") {
        warnings.push_back(voucher_text(v) + ": bill allocations on '" + v.ledger_entries[i].ledger_name +
                           "' not carried over (not a customer or supplier)");
        continue;
      }
      with_rows = true;
      // In a savepoint: should the rows not go in after all, the entry falls
      // back to what a voucher without rows gets.
      const Status carried = db::in_transaction(
          conn, [&] { return carry_bills(conn, type, h, entries[i].ledger_id, v.ledger_entries[i], v, warnings); });
      if (!carried) {
        warnings.push_back(voucher_text(v) + ": bill allocations of '" + v.ledger_entries[i].ledger_name +
                           "' not carried over: " + carried.error().message());
        if (type == VoucherType::Receipt || type == VoucherType::Payment) {
          const TallyLedgerEntry& e = v.ledger_entries[i];
          TRY_OK(apply_bill_allocations(conn, company_id_, entries[i].ledger_id, h.id, h.voucher_date,
                                        std::max(e.debit_paise, e.credit_paise), {}));
        }
      }
    }
    if (!with_rows) TRY_OK(without_bill_rows(conn, type, posted, v));
    if (guid) TRY(conn.execute(kInsertKey, {company_id_, kTallyKeySource, *guid, h.id, now_rfc3339()}));
    return {};
  }

  // A voucher whose file gives no bill rows: a sale or purchase opens one
  // bill for its party, a receipt or payment records its party's amount on
  // account.
  Status without_bill_rows(const db::Connection& conn, VoucherType type, const Voucher& posted,
                           const TallyVoucher& v) {
    const VoucherHeader& h = posted.header;
    const bool invoice = type == VoucherType::Sales || type == VoucherType::Purchase;
    const bool settlement = type == VoucherType::Receipt || type == VoucherType::Payment;
    if (!invoice && !settlement) return {};
    const auto party = TRY(find_party_entry(conn, posted.entries));
    if (!party) return {};
    if (settlement)
      return apply_bill_allocations(conn, company_id_, party->ledger_id, h.id, h.voucher_date, party->amount, {});
    TRY(insert_new_ref_bill(conn, company_id_, party->ledger_id, h.id, default_bill_name(type, h, v),
                            h.voucher_date, std::nullopt, party->amount));
    return {};
  }

  // A purchase's bill goes by the supplier's own number, as the supplier
  // will quote it; a sale's by the voucher's number.
  static std::string default_bill_name(VoucherType type, const VoucherHeader& h, const TallyVoucher& v) {
    if (type == VoucherType::Purchase && v.reference_number && !trim_unicode_space(*v.reference_number).empty())
      return std::string(trim_unicode_space(*v.reference_number));
    return h.voucher_number;
  }

  // The bill rows of one party entry. A sale's or purchase's New Ref rows
  // open its bills (by their names and credit periods); its Agst Ref rows
  // are an advance it applies, which it settles on its first bill (opened
  // for that much more). Any other voucher's Agst Ref rows settle the
  // party's bills by name; a receipt's or payment's New Ref and Advance rows
  // are advances and its On Account rows (and what its rows leave of the
  // amount) on account. A row this cannot carry is told in `warnings`.
  Status carry_bills(const db::Connection& conn, VoucherType type, const VoucherHeader& h, const std::string& party,
                     const TallyLedgerEntry& e, const TallyVoucher& v, std::vector<std::string>& warnings) {
    const bool debit = e.debit_paise > Money(0);
    const Money amount = std::max(e.debit_paise, e.credit_paise);
    const bool invoice = type == VoucherType::Sales || type == VoucherType::Purchase;
    const bool settlement = type == VoucherType::Receipt || type == VoucherType::Payment;
    const auto told = [&](const TallyBill& b, std::string_view what) {
      warnings.push_back(voucher_text(v) + ": bill allocation '" + b.name + "' (" + b.bill_type + ") of '" +
                         e.ledger_name + "' " + std::string(what));
    };

    std::vector<const TallyBill*> new_refs;
    MoneySum applied;  // an invoice's Agst Ref rows
    std::vector<AllocationInput> allocations;
    std::map<std::string, Money> taken;  // per bill settled, of what this voucher's rows took
    for (const TallyBill& b : e.bills) {
      const auto kind = bill_row_type(b.bill_type);
      const Money size = bill_size(b);
      // A row on the other side than its entry has no place in a bill of it.
      if (!kind || b.amount_paise == Money(0) || (b.amount_paise < Money(0)) != debit) {
        told(b, "not carried over (its kind or side does not fit the entry)");
        continue;
      }
      const std::string name(trim_unicode_space(b.name));
      if (invoice) {
        if (*kind == BillRowType::NewRef && !name.empty()) new_refs.push_back(&b);
        else if (*kind == BillRowType::AgstRef) applied += size;
        else if (*kind == BillRowType::NewRef) told(b, "not carried over (no bill name)");
        continue;
      }
      if (*kind == BillRowType::AgstRef) {
        const auto target = name.empty() ? std::nullopt : TRY(find_bill(conn, party, name));
        const Money already = target ? taken[target->id] : Money(0);
        if (!target || target->debit == debit || size > TRY(checked_sub(target->outstanding, already, "Bill amount is too large"))) {
          told(b, settlement ? "matched no open bill of the party \u2014 recorded on account" : "matched no open bill of the party");
          if (settlement) allocations.push_back({std::nullopt, size, "ON_ACCOUNT"});
          continue;
        }
        taken[target->id] = TRY(checked_add(already, size, "Bill amount is too large"));
        allocations.push_back({target->id, size, "ON_ACCOUNT"});
        continue;
      }
      if (!settlement) {
        if (*kind != BillRowType::OnAccount) told(b, "not carried over (only a receipt or payment records an advance)");
        continue;
      }
      allocations.push_back({std::nullopt, size, *kind == BillRowType::OnAccount ? "ON_ACCOUNT" : "ADVANCE"});
    }

    if (invoice) return open_invoice_bills(conn, type, h, party, amount, new_refs, TRY(applied.total("Bill amount is too large")), v);
    MoneySum carried;
    for (const AllocationInput& a : allocations) carried += a.amount_paise;
    const Money total = TRY(carried.total("Bill amount is too large"));
    if (settlement) {
      if (total > amount) {
        warnings.push_back(voucher_text(v) + ": bill allocations of '" + e.ledger_name +
                           "' exceed its amount \u2014 recorded on account");
        allocations.clear();
      } else if (total < amount) {
        allocations.push_back({std::nullopt, TRY(checked_sub(amount, total, "Bill amount is too large")), "ON_ACCOUNT"});
      }
      return apply_bill_allocations(conn, company_id_, party, h.id, h.voucher_date, amount, allocations);
    }
    if (allocations.empty()) return {};
    return apply_bill_allocations(conn, company_id_, party, h.id, h.voucher_date, total, allocations);
  }

  // An invoice's bills from its New Ref rows; an advance it applies (its
  // Agst Ref rows) enlarges its first bill and settles that much of it, as
  // an invoice entered here applies one. Without New Ref rows the invoice's
  // one bill takes its default name.
  Status open_invoice_bills(const db::Connection& conn, VoucherType type, const VoucherHeader& h,
                            const std::string& party, Money amount, const std::vector<const TallyBill*>& new_refs,
                            Money applied, const TallyVoucher& v) {
    std::string first_bill;
    for (size_t i = 0; i < new_refs.size(); ++i) {
      const TallyBill& b = *new_refs[i];
      Money size = bill_size(b);
      if (i == 0) size = TRY(checked_add(size, applied, "Bill amount is too large"));
      const std::string id = TRY(insert_new_ref_bill(conn, company_id_, party, h.id, trim_unicode_space(b.name),
                                                     h.voucher_date, b.credit_days, size));
      if (i == 0) first_bill = id;
    }
    if (applied <= Money(0)) return {};
    if (first_bill.empty())
      first_bill = TRY(insert_new_ref_bill(conn, company_id_, party, h.id, default_bill_name(type, h, v),
                                           h.voucher_date, std::nullopt, std::min(applied, amount)));
    const AllocationInput own{first_bill, std::min(applied, amount), "ON_ACCOUNT"};
    return apply_bill_allocations(conn, company_id_, party, h.id, h.voucher_date, own.amount_paise,
                                  std::span(&own, 1));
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
  std::span<const TallyVoucher> vouchers_;
  // Where a voucher's counts and warnings go: the summary, or its record in
  // the batch being gathered.
  TallyImportSummary* out_ = &summary_;
  std::vector<Held> held_;
  std::vector<Pending> pending_;
  std::vector<BulkVoucher> bulk_;
};

}  // namespace

Status import_tally_vouchers(const db::Connection& conn, std::string_view company_id,
                             std::span<const TallyVoucher> vouchers, const TallyVoucherTarget& target,
                             const TallyImportProgress& progress, TallyImportSummary& summary) {
  const int64_t created_before = summary.vouchers_created;
  VoucherStage stage(conn, company_id, target, progress, summary);
  const Status done = stage.run(vouchers);
  if (summary.vouchers_created > created_before) db::refresh_planner_statistics(conn);
  return done;
}

}  // namespace korva
