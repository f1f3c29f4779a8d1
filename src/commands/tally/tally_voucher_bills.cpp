#include "commands/tally/tally_voucher_bills.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <tuple>

#include "core/ascii.h"
#include "core/date.h"
#include "core/text.h"
#include "engine/billing.h"

namespace korva {

namespace {

constexpr std::string_view kTallyBillTooLarge = "Bill amount is too large";

// The party's bills of this name, in the order they were opened, each with
// its side (a sale's is owed to us) and due date.
constexpr std::string_view kBillsByName =
    "SELECT b.id, v.voucher_type = 'SALES', b.due_date FROM bill_allocations b"
    " JOIN vouchers v ON v.id = b.source_voucher_id"
    " WHERE b.party_ledger_id = ?1 AND b.reference_type = 'NEW_REF' AND b.bill_reference = ?2 ORDER BY b.rowid";
// The party's balance without the voucher being posted, a debit positive.
constexpr std::string_view kBalanceWithout =
    "SELECT CASE WHEN l.opening_balance_type = 'DEBIT' THEN l.opening_balance_paise ELSE -l.opening_balance_paise END"
    " + COALESCE((SELECT SUM(e.debit_paise) - SUM(e.credit_paise) FROM voucher_entries e"
    " WHERE e.ledger_id = l.id AND e.voucher_status = 'POSTED' AND e.voucher_id <> ?2), 0)"
    " FROM ledgers l WHERE l.id = ?1";

// What the party holds on account without the voucher being posted, a
// credit positive: the amounts its receipts, payments and notes recorded
// unmatched (each on the side of that voucher's party entry), less the
// advances sales invoices applied and more those purchase invoices applied.
// A name a file's invoice uses up that no bill here holds was such an
// amount in the file (an advance's or a note's own name).
constexpr std::string_view kHeldOnAccountWithout =
    "SELECT COALESCE((SELECT SUM(CASE WHEN (SELECT SUM(e.debit_paise) - SUM(e.credit_paise) FROM voucher_entries e"
    " WHERE e.voucher_id = u.source_voucher_id AND e.ledger_id = ?1) > 0 THEN -u.amount_paise ELSE u.amount_paise END)"
    " FROM bill_allocations u JOIN vouchers v ON v.id = u.source_voucher_id"
    " WHERE u.party_ledger_id = ?1 AND u.reference_type IN ('ADVANCE', 'ON_ACCOUNT') AND v.status = 'POSTED'"
    " AND v.id <> ?2), 0)"
    " - COALESCE((SELECT SUM(CASE tv.voucher_type WHEN 'SALES' THEN s.amount_paise ELSE -s.amount_paise END)"
    " FROM bill_allocations s JOIN bill_allocations t ON t.id = s.against_bill_id"
    " JOIN vouchers tv ON tv.id = t.source_voucher_id"
    " WHERE s.party_ledger_id = ?1 AND s.reference_type = 'AGAINST_REF' AND t.source_voucher_id = s.source_voucher_id"
    " AND tv.status = 'POSTED' AND tv.id <> ?2 AND tv.voucher_type IN ('SALES', 'PURCHASE')), 0)";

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

// A row's amount without the file's sign.
Money bill_size(const TallyBill& b) {
  const int64_t paise = b.amount_paise.paise();
  return Money(paise < 0 ? -paise : paise);
}

// The days from `from` to `to`; none when either is no date.
std::optional<int64_t> days_between(std::string_view from, std::string_view to) {
  const auto a = Date::parse(from);
  const auto b = Date::parse(to);
  if (!a || !b) return std::nullopt;
  const auto day = [](const Date& d) {
    return std::chrono::sys_days(std::chrono::year(d.year()) / std::chrono::month(d.month()) /
                                 std::chrono::day(d.day()));
  };
  return (day(*b) - day(*a)).count();
}

// Something open of the party that a row may name: a bill, a named opening
// bill or the opening as a whole (the party's own id).
struct OpenItem {
  std::string id;
  bool debit = true;  // owed to us
  Money open;
  std::string due_date;
};

struct NamedItems {
  std::vector<OpenItem> open;  // in the order they are settled
  bool known = false;          // the party has a bill of the name, open or not
};

struct NewBill {
  std::string name;
  std::optional<int64_t> credit_days;
  Money size;
};

class BillRows {
 public:
  BillRows(const db::Connection& conn, std::string_view company_id, VoucherType type, const VoucherHeader& h,
           const TallyPartyEntry& party, const std::string& voucher, const std::string& default_bill,
           std::vector<std::string>& warnings)
      : conn_(conn), company_id_(company_id), type_(type), h_(h), party_(party), voucher_(voucher),
        default_bill_(default_bill), warnings_(warnings) {}

  Status carry() {
    const TallyLedgerEntry& e = *party_.entry;
    debit_ = e.debit_paise > Money(0);
    amount_ = std::max(e.debit_paise, e.credit_paise);
    invoice_ = (type_ == VoucherType::Sales && debit_) || (type_ == VoucherType::Purchase && !debit_);
    receipt_like_ = type_ == VoucherType::Receipt || type_ == VoucherType::Payment;
    Money left = amount_;
    for (const TallyBill& b : e.bills) {
      const auto kind = bill_row_type(b.bill_type);
      // A row on the other side than its entry has no place in a bill of it.
      if (!kind || b.amount_paise == Money(0) || (b.amount_paise < Money(0)) != debit_) {
        told(b, "not carried over (its kind or side does not fit the entry)");
        continue;
      }
      const Money size = bill_size(b);
      if (size > left) {
        told(b, "not carried over (the entry's other rows take its whole amount)");
        continue;
      }
      left = TRY(checked_sub(left, size, kTallyBillTooLarge));
      const std::string name(trim_unicode_space(b.name));
      switch (*kind) {
        case BillRowType::NewRef:
          if (invoice_ && !name.empty()) {
            new_bills_.push_back({name, b.credit_days, size});
          } else if (invoice_) {
            told(b, "has no bill name \u2014 part of the voucher's own bill");
            left = TRY(checked_add(left, size, kTallyBillTooLarge));
          } else if (receipt_like_) {
            unmatched(size, "ADVANCE");
          } else {
            told(b, "recorded on account (only a sale or purchase opens a bill)");
            unmatched(size, "ON_ACCOUNT");
          }
          break;
        case BillRowType::AgstRef:
          TRY_OK(against(b, name, size));
          break;
        case BillRowType::Advance:
        case BillRowType::OnAccount:
          // An invoice's own bill holds it; anything else records it unmatched.
          if (invoice_) left = TRY(checked_add(left, size, kTallyBillTooLarge));
          else unmatched(size, *kind == BillRowType::Advance && receipt_like_ ? "ADVANCE" : "ON_ACCOUNT");
          break;
      }
    }
    return finish(left);
  }

 private:
  void told(const TallyBill& b, std::string_view what) {
    warnings_.push_back(voucher_ + ": bill allocation '" + b.name + "' (" + b.bill_type + ") of '" +
                        party_.entry->ledger_name + "' " + std::string(what));
  }

  void unmatched(Money size, const char* type) { allocations_.push_back({std::nullopt, size, type}); }

  // The party's open items under `name`, the oldest first: its opening as a
  // whole when that is made of no named bills (the name is its own, "Opening
  // Balance"), its named opening bills, its bills. A name its vouchers never
  // gave is the opening bill of the program the books came from: the opening
  // as a whole, unless that is made of named bills.
  Result<NamedItems> items_named(const std::string& name) {
    NamedItems out;
    const auto parts = TRY(opening_bill_parts(conn_, party_.ledger_id, std::nullopt));
    std::optional<OpenItem> whole;
    if (parts.empty())
      if (const auto opening = TRY(party_opening_bill(conn_, party_.ledger_id)))
        whole = OpenItem{party_.ledger_id, opening->owed_to_us,
                         TRY(checked_sub(opening->amount_paise, opening->settled_paise, kTallyBillTooLarge)),
                         opening_bill_due_date(TRY(books_start()), opening->credit_days)};
    if (whole && name == kOpeningBillReference) {
      out.known = true;
      if (whole->open > Money(0)) out.open.push_back(*whole);
    }
    for (const OpeningBillPart& p : parts) {
      if (p.bill_reference != name) continue;
      out.known = true;
      const Money open = TRY(checked_sub(p.amount_paise, p.settled_paise, kTallyBillTooLarge));
      if (open > Money(0)) out.open.push_back({p.id, p.owed_to_us, open, opening_bill_due_date(p, TRY(books_start()))});
    }
    const auto bills = TRY(conn_.query_all(kBillsByName, {party_.ledger_id, name},
                                           [](const db::Row& r) -> Result<std::tuple<std::string, bool, std::string>> {
                                             return std::tuple{TRY(r.text(0)), TRY(r.boolean(1)), TRY(r.text(2))};
                                           }));
    for (const auto& [id, sale, due] : bills) {
      out.known = true;
      const Money open = TRY(bill_outstanding_paise(conn_, id));
      if (open > Money(0)) out.open.push_back({id, sale, open, due});
    }
    if (!out.known && whole && whole->open > Money(0)) out.open.push_back(*whole);
    return out;
  }

  // What the invoice may still apply of the party's advance: what it holds
  // on the other side, an advance it paid us (a credit) for a sale, one we
  // paid it (a debit) for a purchase. Its balance may hide that behind bills
  // of the invoice's own side; what it holds on account there is there all
  // the same. Read when first needed.
  Status read_advance() {
    if (!advance_) {
      const Money balance(TRY(conn_.query_i64(kBalanceWithout, {party_.ledger_id, h_.id})));
      const Money held(TRY(conn_.query_i64(kHeldOnAccountWithout, {party_.ledger_id, h_.id})));
      // Both signed as credits for a sale, as debits for a purchase.
      const Money other_side = debit_ ? TRY(checked_negate(balance, kTallyBillTooLarge)) : balance;
      const Money on_account = debit_ ? held : TRY(checked_negate(held, kTallyBillTooLarge));
      advance_ = std::max({other_side, on_account, Money(0)});
    }
    return {};
  }

  Result<std::string> books_start() {
    if (!books_start_) books_start_ = TRY(books_start_date(conn_, h_.voucher_date));
    return *books_start_;
  }

  // An Agst Ref row: settles what is open of the named bills on the other
  // side, adds to the named bill on its own side.
  Status against(const TallyBill& b, const std::string& name, Money size) {
    const NamedItems items = name.empty() ? NamedItems{} : TRY(items_named(name));
    Money rest = size;
    for (const OpenItem& item : items.open) {
      if (item.debit == debit_ || rest == Money(0)) continue;
      Money& taken = taken_[item.id];
      const Money open = TRY(checked_sub(item.open, taken, kTallyBillTooLarge));
      const Money take = std::min(open, rest);
      if (take <= Money(0)) continue;
      allocations_.push_back({item.id, take, "ON_ACCOUNT"});
      taken = TRY(checked_add(taken, take, kTallyBillTooLarge));
      rest = TRY(checked_sub(rest, take, kTallyBillTooLarge));
    }
    if (rest == Money(0)) return {};
    const auto same = std::ranges::find_if(items.open, [&](const OpenItem& i) { return i.debit == debit_; });
    if (same != items.open.end()) {
      if (invoice_) {
        new_bills_.push_back({name, days_between(h_.voucher_date, same->due_date), rest});
        return {};
      }
      told(b, "adds to a bill of the entry's own side \u2014 recorded on account (only a sale or purchase opens a "
              "bill)");
      unmatched(rest, "ON_ACCOUNT");
      return {};
    }
    const bool settled_some = rest < size;
    if (invoice_) {
      // Beyond what was open of it, the named bill turns to the entry's side,
      // as it does in Tally.
      if (settled_some) {
        new_bills_.push_back({name, std::nullopt, rest});
        return {};
      }
      TRY_OK(read_advance());
      Money& advance = *advance_;
      if (advance >= rest) {
        applied_ = TRY(checked_add(applied_, rest, kTallyBillTooLarge));
        advance = TRY(checked_sub(advance, rest, kTallyBillTooLarge));
        return {};
      }
      told(b, items.known ? "names a bill with nothing open \u2014 opened as a new bill"
                          : "names a bill the party does not have \u2014 opened as a new bill");
      new_bills_.push_back({name.empty() ? default_bill_ : name, std::nullopt, rest});
      return {};
    }
    told(b, settled_some ? "settles more than is open of the bill \u2014 the rest recorded on account"
                         : "matched no open bill of the party \u2014 recorded on account");
    unmatched(rest, "ON_ACCOUNT");
    return {};
  }

  // What the rows leave: an invoice's own bill, anything else's amount on
  // account. Then the bills are opened (the first also for the advance the
  // invoice applies) and the settlements written.
  Status finish(Money left) {
    if (!invoice_) {
      if (left > Money(0)) unmatched(left, "ON_ACCOUNT");
      return apply_bill_allocations(conn_, company_id_, party_.ledger_id, h_.id, h_.voucher_date, amount_,
                                    allocations_);
    }
    if (left > Money(0) || (applied_ > Money(0) && new_bills_.empty()))
      new_bills_.push_back({default_bill_, std::nullopt, left});
    std::string first_bill;
    for (size_t i = 0; i < new_bills_.size(); ++i) {
      const NewBill& nb = new_bills_[i];
      const Money size = i == 0 ? TRY(checked_add(nb.size, applied_, kTallyBillTooLarge)) : nb.size;
      const std::string id = TRY(insert_new_ref_bill(conn_, company_id_, party_.ledger_id, h_.id, nb.name,
                                                     h_.voucher_date, nb.credit_days, size));
      if (i == 0) first_bill = id;
    }
    if (applied_ > Money(0)) allocations_.push_back({first_bill, applied_, "ON_ACCOUNT"});
    if (allocations_.empty()) return {};
    MoneySum total;
    for (const AllocationInput& a : allocations_) total += a.amount_paise;
    return apply_bill_allocations(conn_, company_id_, party_.ledger_id, h_.id, h_.voucher_date,
                                  TRY(total.total(kTallyBillTooLarge)), allocations_);
  }

  const db::Connection& conn_;
  std::string_view company_id_;
  VoucherType type_;
  const VoucherHeader& h_;
  const TallyPartyEntry& party_;
  const std::string& voucher_;
  const std::string& default_bill_;
  std::vector<std::string>& warnings_;

  bool debit_ = true;
  bool invoice_ = false;
  bool receipt_like_ = false;
  Money amount_;
  std::optional<Money> advance_;  // what an invoice may still apply of the party's advance
  Money applied_;   // what it applies
  std::vector<NewBill> new_bills_;
  std::vector<AllocationInput> allocations_;
  std::map<std::string, Money> taken_;  // per item settled, what this entry's rows took
  std::optional<std::string> books_start_;
};

}  // namespace

Status carry_tally_bill_rows(const db::Connection& conn, std::string_view company_id, VoucherType type,
                             const VoucherHeader& h, const TallyPartyEntry& party, const std::string& voucher,
                             const std::string& default_bill, std::vector<std::string>& warnings) {
  BillRows rows(conn, company_id, type, h, party, voucher, default_bill, warnings);
  return rows.carry();
}

}  // namespace korva
