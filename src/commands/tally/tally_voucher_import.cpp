#include "commands/tally/tally_voucher_import.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "commands/imports/import_road.h"
#include "commands/tally/tally_voucher_bills.h"
#include "core/ascii.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "db/company_connections.h"
#include "engine/billing.h"
#include "engine/gst_line.h"
#include "engine/voucher_freight.h"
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

struct PartyEntryFound {
  std::string ledger_id;
  Money amount;
};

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

// An invoice's freight charge as its entry in the file gives it.
struct FreightFound {
  std::string ledger_id;
  std::string ledger_name;
  Money amount;
  bool taxable = false;
  std::optional<Rate> rate;
  std::optional<std::string> sac;
};

// The entry an invoice's freight is booked to: the first on the side of the
// goods' value (credited on a sale, debited on a purchase) that names itself
// a service, not a share of a stock line. None for any other voucher.
std::optional<size_t> freight_entry_of(const TallyVoucher& v, VoucherType type) {
  if (type != VoucherType::Sales && type != VoucherType::Purchase) return std::nullopt;
  const bool credited = type == VoucherType::Sales;
  for (size_t i = 0; i < v.ledger_entries.size(); ++i) {
    const TallyLedgerEntry& e = v.ledger_entries[i];
    if (e.in_stock_line || !e.gst.supply_type || ascii_lower(*e.gst.supply_type) != "services") continue;
    if ((credited ? e.credit_paise : e.debit_paise) > Money(0)) return i;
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
  // A voucher waiting for its posting: what its hook and its count need.
  struct Pending {
    const TallyVoucher* voucher = nullptr;
    std::string type;
    std::optional<std::string> guid;
    bool numbered = false;
    const TallyImportYear* year = nullptr;
    // The party entries as posted (ledger id) with the file's entry they
    // come from, and the freight the invoice carries.
    std::vector<std::pair<std::string, size_t>> parties;
    std::optional<FreightFound> freight;
    std::vector<std::string> bill_warnings;
  };

  void report(int64_t done) {
    if (progress_) progress_("VOUCHERS", done, static_cast<int64_t>(vouchers_.size()), summary_);
  }
  // The progress record due before the voucher at `index`.
  void report_before(size_t index) {
    if (static_cast<int64_t>(index) % kProgressEvery == 0) report(static_cast<int64_t>(index));
  }

  // The year the date lies in; none outside them all.
  const TallyImportYear* year_of(std::string_view date) const {
    for (const TallyImportYear& y : target_.years)
      if (y.start <= date && date <= y.end) return &y;
    return nullptr;
  }

  static PostingScope scope_of(std::string_view company_id, const TallyImportYear& year) {
    return {std::string(company_id), year.start, year.end, year.closed, /*allow_negative_stock=*/true};
  }

  // The vouchers from `start` on, up to a batch's worth of postings of one
  // year, through the engine's batch in one transaction; returns where the
  // next batch starts. A voucher that names the same GUID or the same number
  // as one waiting in the batch, or falls in another year, ends it, so that
  // its checks see that one posted. Should the engine refuse any of them,
  // nothing of the batch is kept and its vouchers go again one at a time,
  // each refused or posted as if there had been no batch.
  size_t post_batch(size_t start) {
    held_.clear();
    pending_.clear();
    bulk_.clear();
    pending_.reserve(kImportBatchSize);
    bulk_.reserve(kImportBatchSize);
    std::set<std::pair<std::string, std::string>> numbers;
    std::set<std::string> guids;
    const TallyImportYear* batch_year = nullptr;
    size_t end = start;
    for (; end < vouchers_.size() && pending_.size() < kImportBatchSize; ++end) {
      const TallyVoucher& v = vouchers_[end];
      if (v.voucher_type) {
        const std::string type(codec::enum_name(*v.voucher_type));
        const std::string number(trim_unicode_space(v.voucher_number));
        const bool has_guid = v.guid && !trim_unicode_space(*v.guid).empty();
        if ((has_guid && guids.contains(*v.guid)) || (!number.empty() && numbers.contains({type, number}))) break;
        if (const TallyImportYear* year = year_of(v.voucher_date)) {
          if (batch_year && batch_year != year) break;
          batch_year = year;
        }
        if (has_guid) guids.insert(*v.guid);
        if (!number.empty()) numbers.insert({type, number});
      }
      held_.emplace_back();
      out_ = &held_.back().adds;
      import_one(v);
    }
    out_ = &summary_;

    const auto written = bulk_.empty() ? Result<std::vector<VoucherHeader>>()
                                       : create_vouchers(conn_, scope_of(company_id_, *batch_year), bulk_);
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
        counted(p, (*written)[*h.posting].voucher_number);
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

  // Whether the voucher was imported before (its GUID, or its type and
  // number in its year, recorded) or repeats a number this run posted in its
  // year; each is counted here. A failing look-up refuses the voucher: an
  // unknown answer never lets a duplicate in.
  Result<bool> seen_before(const TallyVoucher& v, std::string_view type, std::string_view number,
                           const std::optional<std::string>& guid, const TallyImportYear* year) {
    const std::string already = voucher_text(v, type) + " already imported \u2014 skipping to avoid a duplicate";
    if (guid && TRY(conn_.exists(kKeyRecorded, {company_id_, kTallyKeySource, *guid}))) {
      skip(already, &TallyImportSummary::vouchers_already_imported);
      return true;
    }
    if (number.empty() || !year || !TRY(voucher_number_exists(conn_, company_id_, year->id, type, number)))
      return false;
    if (posted_.contains({year->id, std::string(type), std::string(number)}))
      fail(voucher_text(v, type) +
           " skipped: another voucher earlier in this same import already used this voucher number \u2014 cannot "
           "store two distinct vouchers under the same number");
    else
      skip(already, &TallyImportSummary::vouchers_already_imported);
    return true;
  }

  // The span of the years, for the warning of a voucher outside them.
  std::string years_text() const {
    if (target_.years.empty()) return "none";
    return target_.years.front().start + " to " + target_.years.back().end;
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
    const TallyImportYear* year = year_of(v.voucher_date);

    const auto seen = seen_before(v, type, number, guid, year);
    if (!seen) return refuse(v, seen.error());
    if (*seen) return;

    if (v.ledger_entries.empty()) return fail(voucher_text(v) + " skipped: no ledger entries");
    if (!year)
      return fail(voucher_text(v) + " skipped: date " + v.voucher_date + " is outside the target company's financial " +
                  (target_.years.size() > 1 ? "years (" : "year (") + years_text() + ")");

    VoucherDraft draft;
    draft.financial_year_id = year->id;
    draft.voucher_type = type_value;
    draft.voucher_date = v.voucher_date;
    draft.source = VoucherSource::Import;
    draft.status = VoucherStatus::Posted;
    draft.reference_number = v.reference_number;
    draft.reference_date = v.reference_date;
    draft.narration = v.narration;
    if (v.place_of_supply && !trim_unicode_space(*v.place_of_supply).empty())
      draft.place_of_supply = std::string(trim_unicode_space(*v.place_of_supply));

    Pending p{&v, type, guid, !number.empty(), year, {}, std::nullopt, {}};
    // A stock line's share of its sales or purchase ledger joins the other
    // lines' shares of the same ledger and side: one entry per ledger, as an
    // invoice entered here has.
    std::map<std::pair<std::string, bool>, size_t> shares;
    const auto freight_at = freight_entry_of(v, type_value);
    for (size_t i = 0; i < v.ledger_entries.size(); ++i) {
      const TallyLedgerEntry& e = v.ledger_entries[i];
      const std::string* ledger = find_name(ledgers_, tally_ledger_name_here(e.ledger_name));
      if (!ledger) return fail(voucher_text(v) + " skipped: ledger '" + e.ledger_name + "' not found");
      if (e.in_stock_line) {
        const auto [at, first] = shares.try_emplace({*ledger, e.debit_paise > Money(0)}, draft.entries.size());
        if (!first) {
          VoucherEntryDraft& joined = draft.entries[at->second];
          const auto sum = checked_add(joined.debit_paise, e.debit_paise, "Amount is too large");
          const auto credit = checked_add(joined.credit_paise, e.credit_paise, "Amount is too large");
          if (!sum || !credit) return refuse(v, !sum ? sum.error() : credit.error());
          joined.debit_paise = *sum;
          joined.credit_paise = *credit;
          continue;
        }
      }
      if (freight_at == i)
        p.freight = FreightFound{*ledger,
                                 e.ledger_name,
                                 std::max(e.debit_paise, e.credit_paise),
                                 ascii_lower(e.gst.taxability.value_or("taxable")) == "taxable" &&
                                     e.gst.gst_rate_basis_points && *e.gst.gst_rate_basis_points > 0,
                                 e.gst.gst_rate_basis_points ? std::optional<Rate>(Rate(*e.gst.gst_rate_basis_points))
                                                             : std::nullopt,
                                 e.gst.hsn_sac};
      if (!e.bills.empty() || !e.in_stock_line) p.parties.emplace_back(*ledger, i);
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
      Pending& kept = pending_.emplace_back(std::move(p));
      auto hook = [this, &kept, type_value](const db::Connection& conn, const Voucher& posted) -> Status {
        kept.bill_warnings.clear();
        return after_post(conn, type_value, posted, kept.guid, *kept.voucher, kept, kept.bill_warnings);
      };
      bulk_.push_back(BulkVoucher{std::move(draft), given, std::move(hook)});
      return;
    }
    auto hook = [&](const db::Connection& conn, const Voucher& posted) -> Status {
      p.bill_warnings.clear();
      return after_post(conn, type_value, posted, guid, v, p, p.bill_warnings);
    };
    const auto posted = create_voucher(conn_, scope_of(company_id_, *year), BulkVoucher{std::move(draft), given, std::move(hook)});
    if (!posted) return refuse(v, posted.error());
    counted(p, posted->header.voucher_number);
  }

  // A posted voucher counted, its number as stored taken as used in its year
  // and its warnings told.
  void counted(const Pending& p, const std::string& stored_number) {
    const TallyVoucher& v = *p.voucher;
    ++out_->vouchers_created;
    // The number as stored: one the engine gave a voucher without a number
    // is used by this run as much as a number from the file.
    posted_.insert({p.year->id, p.type, stored_number});
    // Bill rows not carried: told ones, or rows the file has where no entry
    // holds them.
    const bool rows_read =
        std::ranges::any_of(v.ledger_entries, [](const TallyLedgerEntry& e) { return !e.bills.empty(); });
    out_->vouchers_missing_bill_allocations += !p.bill_warnings.empty() || (v.has_bill_allocations && !rows_read);
    for (const std::string& w : p.bill_warnings) warn(w);
    out_->vouchers_missing_bank_allocations += v.has_bank_allocations;
    if (!p.numbered && !p.guid)
      warn("Voucher dated " + v.voucher_date + " (" + p.type +
           ") has neither a number nor a GUID in the file \u2014 importing the file again would post it again");
  }

  // Inside the voucher's transaction: the freight charge, the party's bills
  // and allocations, and the file's key of the voucher. Where the file's
  // party entries carry bill rows, those are carried (tally_voucher_bills.h);
  // where none does, a sale or purchase opens one bill for its party (a
  // purchase's named by the supplier's reference), a receipt or payment goes
  // on account. What cannot be carried as written is told in `warnings`.
  Status after_post(const db::Connection& conn, VoucherType type, const Voucher& posted,
                    const std::optional<std::string>& guid, const TallyVoucher& v, const Pending& p,
                    std::vector<std::string>& warnings) {
    const VoucherHeader& h = posted.header;
    if (p.freight) TRY_OK(store_freight(conn, posted, *p.freight, v, warnings));
    bool with_rows = false;
    for (const auto& [ledger_id, source] : p.parties) {
      const TallyLedgerEntry& e = v.ledger_entries[source];
      if (e.bills.empty()) continue;
      const auto party_type = TRY(conn.query_opt_text("SELECT party_type FROM ledgers WHERE id = ?1", {ledger_id}));
      if (!party_type || *party_type == "NONE") {
        warnings.push_back(voucher_text(v) + ": bill allocations on '" + e.ledger_name +
                           "' not carried over (not a customer or supplier)");
        continue;
      }
      with_rows = true;
      // In a savepoint: should the rows not go in after all, the entry falls
      // back to what a voucher without rows gets.
      const TallyPartyEntry party{ledger_id, &e};
      const Status carried = db::in_transaction(conn, [&] {
        return carry_tally_bill_rows(conn, company_id_, type, h, party, voucher_text(v), default_bill_name(type, h, v),
                                     warnings);
      });
      if (!carried) {
        warnings.push_back(voucher_text(v) + ": bill allocations of '" + e.ledger_name +
                           "' not carried over: " + carried.error().message());
        if (type == VoucherType::Receipt || type == VoucherType::Payment)
          TRY_OK(apply_bill_allocations(conn, company_id_, ledger_id, h.id, h.voucher_date,
                                        std::max(e.debit_paise, e.credit_paise), {}));
      }
    }
    if (!with_rows) TRY_OK(without_bill_rows(conn, type, posted, v));
    if (guid) TRY(conn.execute(kInsertKey, {company_id_, kTallyKeySource, *guid, h.id, now_rfc3339()}));
    return {};
  }

  // The invoice's freight charge, as its entry in the file describes it: its
  // ledger, SAC, taxability and rate, taxed by the voucher's place of supply
  // as an invoice entered here is. One the charge's own checks refuse stays
  // a plain entry, and is told.
  Status store_freight(const db::Connection& conn, const Voucher& posted, const FreightFound& found,
                       const TallyVoucher& v, std::vector<std::string>& warnings) {
    const VoucherHeader& h = posted.header;
    FreightChargeInput input;
    input.amount_paise = found.amount;
    input.ledger_id = found.ledger_id;
    input.taxable = found.taxable;
    input.gst_rate_basis_points = found.rate;
    input.sac_code = found.sac;
    const std::string company_state = target_.company_state.value_or("");
    std::string place = h.place_of_supply.value_or("");
    if (trim_unicode_space(place).empty())
      if (const auto party = TRY(find_party_entry(conn, posted.entries)))
        if (const auto state = TRY(conn.query_opt_text("SELECT state FROM ledgers WHERE id = ?1", {party->ledger_id})))
          place = *state;
    const bool inter_state = !trim_unicode_space(place).empty() && !trim_unicode_space(company_state).empty() &&
                             is_inter_state(company_state, place);
    const auto charge = compute_freight_charge(conn, input, inter_state);
    if (!charge) {
      warnings.push_back(voucher_text(v) + ": freight on '" + found.ledger_name +
                         "' kept as a plain ledger line: " + charge.error().message());
      return {};
    }
    return insert_freight_charge(conn, h.id, input, *charge);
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

  const db::Connection& conn_;
  std::string company_id_;
  const TallyVoucherTarget& target_;
  const TallyImportProgress& progress_;
  TallyImportSummary& summary_;
  NameMap ledgers_;
  NameMap items_;
  NameMap godowns_;
  std::optional<std::string> system_godown_;
  std::set<std::tuple<std::string, std::string, std::string>> posted_;  // (year, type, number) posted in this run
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
