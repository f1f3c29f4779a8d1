#include "commands/tally/tally_import.h"
#include "commands/tally/register.h"

#include <algorithm>
#include <array>
#include <set>
#include <tuple>
#include <utility>

#include "auth/company_gate.h"
#include "commands/masters/account_group.h"
#include "commands/inventory/godown.h"
#include "commands/inventory/item.h"
#include "commands/masters/ledger.h"
#include "commands/tally/tally_full_import.h"
#include "commands/tally/tally_voucher_import.h"
#include "core/ascii.h"
#include "core/date.h"
#include "core/money.h"
#include "core/money_text.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/after_commit.h"
#include "db/closed_years.h"
#include "db/company_connections.h"
#include "db/seeds.h"
#include "db/search_index_hold.h"
#include "dispatch/command_binding.h"
#include "engine/billing.h"
#include "exchange/tally_groups.h"
#include "exchange/tally_name_lookups.h"
#include "exchange/tally_xml_writer.h"

namespace korva {

namespace {

uint64_t& counter_of(FullTallyImportPreview& p, VoucherType type) {
  switch (type) {
    case VoucherType::Sales: return p.sales;
    case VoucherType::Purchase: return p.purchase;
    case VoucherType::CreditNote: return p.credit_notes;
    case VoucherType::DebitNote: return p.debit_notes;
    case VoucherType::Receipt: return p.receipts;
    case VoucherType::Payment: return p.payments;
    case VoucherType::Contra: return p.contra;
    case VoucherType::Journal: return p.journal;
    default: return p.unsupported_vouchers;  // the reader maps no other type
  }
}

}  // namespace

FullTallyImportPreview full_tally_import_preview(const TallyData& data) {
  FullTallyImportPreview p;
  p.company_name = data.company_name;
  const bool has_vouchers = !data.vouchers.empty();
  const bool has_masters = !data.groups.empty() || !data.ledgers.empty() || !data.units.empty() ||
                           !data.items.empty() || !data.godowns.empty();
  p.export_type = data.report_name ? *data.report_name : has_vouchers ? "Transactions / Vouchers" : "Masters";
  p.detected_content = !has_vouchers ? "Masters" : has_masters ? "Mixed" : "Transactions";

  p.groups = data.groups.size();
  p.ledgers = data.ledgers.size();
  p.units = data.units.size();
  p.items = data.items.size();
  p.godowns = data.godowns.size();
  p.opening_balances = static_cast<uint64_t>(std::ranges::count_if(
      data.ledgers, [](const TallyLedger& l) { return l.opening_balance_paise != Money(0); }));
  p.opening_stock = static_cast<uint64_t>(
      std::ranges::count_if(data.items, [](const TallyStockItem& i) { return i.opening_qty_milli != Quantity(0); }));

  uint64_t with_bank = 0;
  for (const TallyVoucher& v : data.vouchers) {
    // An optional (memorandum) or post-dated voucher is not posted, like a
    // cancelled one, and is counted where the import's result counts it.
    if (v.is_cancelled || v.is_optional || v.is_post_dated) ++p.cancelled_vouchers;
    else if (v.voucher_type) ++counter_of(p, *v.voucher_type);
    else ++p.unsupported_vouchers;
    with_bank += v.has_bank_allocations;
    // Byte order is date order: the reader writes eight-digit dates as
    // YYYY-MM-DD.
    if (!p.earliest_voucher_date || v.voucher_date < *p.earliest_voucher_date) p.earliest_voucher_date = v.voucher_date;
    if (!p.latest_voucher_date || v.voucher_date > *p.latest_voucher_date) p.latest_voucher_date = v.voucher_date;
  }

  if (data.groups.empty() && data.ledgers.empty() && data.items.empty() && !has_vouchers)
    p.errors.push_back(kTallyNothingRecognisedText);

  if (p.unsupported_vouchers > 0)
    p.warnings.push_back(std::to_string(p.unsupported_vouchers) +
                         " voucher(s) have a type this app doesn't post (e.g. Payroll) and will not be imported.");
  if (!has_vouchers && (!data.groups.empty() || !data.ledgers.empty() || !data.items.empty()))
    p.warnings.push_back("Masters only / No vouchers in this export.");
  // The years the vouchers need, and the vouchers no year can hold.
  if (has_vouchers) {
    const int64_t first = fy_start_year_from_vouchers(data.vouchers);
    const int64_t last = std::max(first, fy_last_year_from_vouchers(data.vouchers).value_or(first));
    const auto label = [](int64_t year) {
      const std::string start = std::to_string(year), end = std::to_string(year + 1);
      return "FY " + start + "-" + (end.size() >= 2 ? end.substr(end.size() - 2) : end);
    };
    if (last - first >= kTallyImportMaxYears) p.errors.push_back(tally_years_too_many_text(first, last));
    else if (last > first)
      p.warnings.push_back("The vouchers span " + std::to_string(last - first + 1) + " financial years (" +
                           label(first) + " to " + label(last) +
                           "): the import creates each year the company does not have yet.");
    const auto undated = std::ranges::count_if(data.vouchers, [](const TallyVoucher& v) {
      return !v.is_cancelled && !v.is_optional && !v.is_post_dated && v.voucher_type && !Date::parse(v.voucher_date);
    });
    if (undated > 0)
      p.warnings.push_back(std::to_string(undated) +
                           " voucher(s) have a date that is not a real date and will not be imported.");
  }
  if (with_bank > 0)
    p.warnings.push_back("Bank instrument detail (cheque/UTR number) is not imported for " + std::to_string(with_bank) +
                         " voucher(s) \u2014 the accounting amount is still imported correctly, only the specific "
                         "bank-instrument reference is not reconstructed.");
  return p;
}

Result<FullTallyImportPreview> preview_full_tally_import(std::string& xml) {
  const TallyData data = TRY(parse_tally_xml(std::move(xml)));
  return full_tally_import_preview(data);
}

// ---- the executor ----

TallyImportSummary merge_tally_import_summaries(TallyImportSummary first, const TallyImportSummary& second) {
  first.groups_created += second.groups_created;
  first.units_created += second.units_created;
  first.ledgers_created += second.ledgers_created;
  first.items_created += second.items_created;
  first.godowns_created += second.godowns_created;
  first.vouchers_created += second.vouchers_created;
  first.vouchers_skipped += second.vouchers_skipped;
  first.vouchers_cancelled_preserved += second.vouchers_cancelled_preserved;
  first.vouchers_unsupported_preserved += second.vouchers_unsupported_preserved;
  first.vouchers_failed_explicit += second.vouchers_failed_explicit;
  first.vouchers_already_imported += second.vouchers_already_imported;
  first.vouchers_missing_bill_allocations += second.vouchers_missing_bill_allocations;
  first.vouchers_missing_bank_allocations += second.vouchers_missing_bank_allocations;
  first.skipped += second.skipped;
  first.warnings.insert(first.warnings.end(), second.warnings.begin(), second.warnings.end());
  return first;
}

namespace {

enum class Strategy { Skip, MapExisting, Create };

std::optional<Strategy> parse_strategy(std::string_view text) {
  if (text == "SKIP") return Strategy::Skip;
  if (text == "MAP_EXISTING") return Strategy::MapExisting;
  if (text == "CREATE") return Strategy::Create;
  return std::nullopt;
}


// Trimmed and ASCII-lower-cased: the key Tally names are compared on.
std::string name_key(std::string_view text) { return ascii_lower(trim_unicode_space(text)); }

// Tally writes its top level as a parent named Primary (`&#4; Primary`, which
// the reader's sanitiser leaves as " Primary"); it means "no parent".
std::string_view effective_parent(std::string_view parent) {
  return name_key(parent) == "primary" ? std::string_view{} : parent;
}

// Where Tally's own groups that a company is not seeded with go when the
// file names them without a parent: its top-level ones under a nature group,
// and (as this system's own export writes Tally's groups by name only) its
// others under the seeded group Tally keeps them in.
std::string_view primary_group_parent(std::string_view group_name) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTable{{
      {"bank od a/c", "Liabilities"},
      {"suspense a/c", "Liabilities"},
      {"branch / divisions", "Liabilities"},
      {"investments", "Assets"},
      {"fixed assets", "Assets"},
      {"misc. expenses (asset)", "Assets"},
      {"deposits (asset)", "Current Assets"},
      {"provisions", "Current Liabilities"},
      {"secured loans", "Loans"},
      {"unsecured loans", "Loans"},
  }};
  const std::string key = name_key(group_name);
  for (const auto& [name, parent] : kTable)
    if (key == name) return parent;
  return {};
}

// A top-level group neither the company nor the table above knows: the
// nature's own group, read from the file's two flags when it writes both.
std::string_view nature_group_of(const TallyGroup& g) {
  if (!g.is_revenue || !g.is_deemed_positive) return {};
  if (*g.is_revenue) return *g.is_deemed_positive ? "Expenses" : "Income";
  return *g.is_deemed_positive ? "Assets" : "Liabilities";
}

// The item's GST kind by the file's taxability; a taxable item (or one the
// file says nothing of) needs its rate, else it is exempt.
std::string gst_rate_type_of(const TallyStockItem& it) {
  const std::string taxability = name_key(it.taxability.value_or(""));
  if (taxability == "exempt") return "EXEMPT";
  if (taxability == "nil rated" || taxability == "nil-rated") return "NIL_RATED";
  return it.gst_rate_basis_points ? "TAXABLE" : "EXEMPT";
}

bool is_profit_and_loss(std::string_view name) { return name_key(name) == "profit & loss a/c"; }

// The group a file's ledger goes under: its parent, except that Tally's own
// profit and loss ledger, kept at the top, goes under the retained earnings.
std::string_view ledger_group_text(const TallyLedger& l) {
  const std::string_view parent = effective_parent(l.parent);
  if (trim_unicode_space(parent).empty() && is_profit_and_loss(l.name)) return "Reserves / Retained Earnings";
  return parent;
}

std::string quoted(std::string_view kind, std::string_view name, std::string_view rest) {
  return std::string(kind) + " '" + std::string(name) + "'" + std::string(rest);
}

// An amount signed as Tally signs it, with its side: "2000.00 Dr".
std::string side_text(Money file_amount) {
  if (file_amount == Money(0)) return format_paise_plain(file_amount);
  const bool debit = file_amount < Money(0);
  const Money size = debit ? checked_negate(file_amount, "").value_or(file_amount) : file_amount;
  return format_paise_plain(size) + (debit ? " Dr" : " Cr");
}

// The one place of the opening sign: Tally writes a debit balance as a
// negative amount, a credit balance as a positive one.
struct OpeningBalance {
  Money amount;
  std::string side;
};
Result<OpeningBalance> opening_from_file(Money file_amount) {
  if (file_amount > Money(0)) return OpeningBalance{file_amount, "CREDIT"};
  const Money amount = TRY(checked_negate(file_amount, "Opening balance is too large"));
  return OpeningBalance{amount, "DEBIT"};
}

constexpr const char* kGodownByName = "SELECT 1 FROM godowns WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE";
constexpr const char* kGodownIdByName =
    "SELECT id FROM godowns WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE ORDER BY rowid LIMIT 1";
constexpr const char* kSeededGodown =
    "SELECT 1 FROM godowns WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE AND is_system = 1";
constexpr const char* kSeededLedger =
    "SELECT 1 FROM ledgers WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE AND is_system = 1";
constexpr const char* kSeededUnit =
    "SELECT 1 FROM units_of_measure WHERE company_id = ?1 AND code = ?2 COLLATE NOCASE AND is_system = 1";

class MasterStages {
 public:
  MasterStages(const db::Connection& conn, std::string_view company_id, const TallyData& data, Strategy strategy,
               const TallyImportProgress& progress, TallyNameLookups& lookups)
      : conn_(conn), company_id_(company_id), data_(data), strategy_(strategy), progress_(progress),
        lookups_(lookups) {}

  Status run() {
    TRY_OK(groups());
    TRY_OK(units());
    TRY_OK(ledgers());
    TRY_OK(items());
    return godowns();
  }

  TallyImportSummary summary;

 private:
  void report(std::string_view stage, size_t done, size_t total) {
    if (progress_) progress_(stage, static_cast<int64_t>(done), static_cast<int64_t>(total), summary);
  }

  // An existing master: counted, or under "CREATE" the end of the import,
  // unless every company is seeded with it (Tally's own groups, the cash
  // ledger, the common units, the main godown): a real file names those, and
  // they are the company's own, not a conflict.
  Status existing(std::string_view kind, std::string_view name, bool seeded = false) {
    if (strategy_ == Strategy::Create && !seeded)
      return std::unexpected(AppError::validation(quoted(kind, name, " already exists")));
    ++summary.skipped;
    return {};
  }

  // Whether the existing master of that name was seeded (is_system), asked
  // only under "CREATE".
  Result<bool> seeded(std::string_view sql, std::string_view name) {
    if (strategy_ != Strategy::Create) return false;
    return conn_.exists(sql, {company_id_, name});
  }

  void skip(std::string warning) {
    summary.warnings.push_back(std::move(warning));
    ++summary.skipped;
  }

  Status groups() {
    const auto& groups = data_.groups;
    report("GROUPS", 0, groups.size());
    std::vector<const TallyGroup*> pending;
    for (const TallyGroup& g : groups) {
      if (const auto found = TRY(map_tally_group(conn_, g.name))) TRY_OK(existing("Group", g.name, found->is_system));
      else pending.push_back(&g);
    }
    const std::string now = now_rfc3339();
    // A name the file lists twice is created once; the second is existing.
    std::set<std::string> created;
    while (!pending.empty()) {
      std::vector<const TallyGroup*> next;
      for (const TallyGroup* g : pending) {
        const std::string_view parent = effective_parent(g->parent);
        std::string_view parent_name = parent;
        if (trim_unicode_space(parent).empty()) {
          parent_name = primary_group_parent(g->name);
          if (parent_name.empty()) parent_name = nature_group_of(*g);
        }
        const auto found = parent_name.empty() ? std::nullopt : TRY(map_tally_group(conn_, parent_name));
        if (!found) {
          next.push_back(g);
          continue;
        }
        if (!created.insert(name_key(g->name)).second) {
          TRY_OK(existing("Group", g->name));
          continue;
        }
        TRY(conn_.execute(
            "INSERT INTO account_groups (id, company_id, name, nature, parent_id, is_system, created_at) "
            "VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6)",
            {new_uuid_v4(), company_id_, g->name, found->nature, found->id, now}));
        ++summary.groups_created;
      }
      if (next.size() == pending.size()) {
        for (const TallyGroup* g : next)
          skip(quoted("Group", g->name, " skipped: parent '" + g->parent + "' not found"));
        break;
      }
      pending = std::move(next);
    }
    report("GROUPS", groups.size(), groups.size());
    return {};
  }

  Status units() {
    const auto& units = data_.units;
    report("UNITS", 0, units.size());
    const std::string now = now_rfc3339();
    for (const std::string& unit : units) {
      if (TRY(lookups_.lookup_unit_id(unit))) {
        TRY_OK(existing("Unit", unit, TRY(seeded(kSeededUnit, unit))));
        continue;
      }
      TRY(conn_.execute(
          "INSERT INTO units_of_measure (id, company_id, code, name, is_system, created_at) "
          "VALUES (?1, ?2, ?3, ?3, 0, ?4)",
          {new_uuid_v4(), company_id_, unit, now}));
      ++summary.units_created;
    }
    report("UNITS", units.size(), units.size());
    return {};
  }

  // A ledger the company already has. One that exists only because every
  // company is seeded with it (a system ledger, no opening, no postings)
  // takes the file's opening; any other whose opening differs is named in
  // the warnings, so that no opening is dropped silently.
  Status existing_ledger(const TallyLedger& l) {
    TRY_OK(existing("Ledger", l.name, TRY(seeded(kSeededLedger, l.name))));
    if (l.opening_balance_paise == Money(0)) return {};
    const auto opening = opening_from_file(l.opening_balance_paise);
    const auto row = TRY(conn_.query_opt(
        "SELECT id, opening_balance_paise, opening_balance_type, is_system, "
        "EXISTS (SELECT 1 FROM voucher_entries e WHERE e.ledger_id = ledgers.id) "
        "FROM ledgers WHERE company_id = ?1 AND name = ?2 COLLATE NOCASE LIMIT 1",
        {company_id_, l.name}, [](const db::Row& r) -> Result<std::tuple<std::string, int64_t, std::string, bool, bool>> {
          return std::tuple{TRY(r.text(0)), TRY(r.i64(1)), TRY(r.text(2)), TRY(r.i64(3)) != 0, TRY(r.i64(4)) != 0};
        }));
    if (!row || !opening) return {};
    const auto& [id, paise, side, is_system, posted] = *row;
    if (paise == opening->amount.paise() && side == opening->side) return {};
    // Once the opening position is final, its openings stay as they are.
    if (is_system && paise == 0 && !posted && db::check_opening_position_open(conn_)) {
      TRY(conn_.execute("UPDATE ledgers SET opening_balance_paise = ?1, opening_balance_type = ?2 WHERE id = ?3",
                        {opening->amount.paise(), opening->side, id}));
      return {};
    }
    summary.warnings.push_back(quoted("Ledger", l.name, " already exists with another opening balance; the file's "
                                                        "opening was not imported"));
    return {};
  }

  Status ledgers() {
    const auto& ledgers = data_.ledgers;
    report("LEDGERS", 0, ledgers.size());
    for (const TallyLedger& file_ledger : ledgers) {
      // The system "Opening Stock" is the items' opening stock: a file's own
      // ledger of that name comes in under the name a user's own one takes.
      const bool own_stock_ledger = tally_ledger_name_here(file_ledger.name) != file_ledger.name;
      TallyLedger renamed;
      if (own_stock_ledger) {
        renamed = file_ledger;
        renamed.name = std::string(tally_ledger_name_here(file_ledger.name));
      }
      const TallyLedger& l = own_stock_ledger ? renamed : file_ledger;
      if (TRY(lookups_.ledger_name_exists(company_id_, l.name))) {
        TRY_OK(existing_ledger(l));
        continue;
      }
      const std::string_view group_text = ledger_group_text(l);
      const auto group = group_text.empty() ? std::nullopt : TRY(map_tally_group(conn_, group_text));
      if (!group) {
        skip(quoted("Ledger", file_ledger.name, " skipped: group '" + l.parent + "' not found"));
        continue;
      }
      const auto created = [&]() -> Result<Ledger> {
        const OpeningBalance opening = TRY(opening_from_file(l.opening_balance_paise));
        NewLedgerInput in;
        in.name = l.name;
        in.group_id = group->id;
        in.party_type = party_type_for_group(conn_, group->id);
        in.opening_balance_paise = opening.amount;
        in.opening_balance_type = opening.side;
        in.gst_registered = l.gstin.has_value();
        in.gstin = l.gstin;
        in.address = l.address;
        in.state = l.state;
        in.pincode = l.pincode;
        in.phone = l.phone;
        in.email = l.email;
        in.pan = l.pan;
        if (in.party_type != "NONE") {
          in.credit_days = l.credit_days;
          in.credit_limit_paise = l.credit_limit_paise;
        }
        // A savepoint: a refused ledger leaves nothing half-written.
        return db::in_transaction(conn_, [&]() -> Result<Ledger> {
          Ledger ledger = TRY(create_ledger_record(conn_, company_id_, in));
          TRY_OK(opening_bills(l, ledger));
          return ledger;
        });
      }();
      if (!created) {
        skip(quoted("Ledger", file_ledger.name, " skipped: " + created.error().message()));
        continue;
      }
      ++summary.ledgers_created;
      if (own_stock_ledger)
        summary.warnings.push_back(quoted("Ledger", file_ledger.name,
                                          " imported as '" + l.name +
                                              "': the items carry the opening stock, in the system ledger '" +
                                              std::string(db::kOpeningStockLedger) + "'"));
    }
    report("LEDGERS", ledgers.size(), ledgers.size());
    return {};
  }

  // The bills a party's opening is made of, from the master's own bill rows:
  // each named, on its own side (a debtor's bill and the advance it paid
  // are two bills of one opening), together coming to the opening (a bill
  // named twice counts once, its amounts added; a row of nothing is passed
  // over). Else the opening stays one bill, and the warning says which rule
  // the rows broke.
  Status opening_bills(const TallyLedger& l, const Ledger& ledger) {
    if (l.opening_bills.empty()) return {};
    const std::string warning = quoted("Ledger", l.name, "");
    if (ledger.party_type == "NONE") {
      summary.warnings.push_back(warning + ": bill-wise opening not carried over (not a customer or supplier)");
      return {};
    }
    const auto kept_whole = [&](std::string rule) {
      summary.warnings.push_back(warning + ": " + rule + " \u2014 kept as one opening bill");
      return Status{};
    };
    std::vector<std::pair<std::string, TallyBill>> bills;  // by name, in file order
    MoneySum total;
    for (const TallyBill& b : l.opening_bills) {
      if (b.amount_paise == Money(0)) continue;
      total += b.amount_paise;
      const std::string name(trim_unicode_space(b.name));
      if (name.empty()) return kept_whole("a bill of its bill-wise opening has no name");
      auto same = std::ranges::find_if(bills, [&](const auto& n) { return n.first == name; });
      if (same == bills.end()) {
        bills.emplace_back(name, b);
        continue;
      }
      const auto merged = checked_add(same->second.amount_paise, b.amount_paise, "");
      if (!merged) return kept_whole("its bill-wise opening is too large");
      same->second.amount_paise = *merged;
    }
    const auto sum = total.total("");
    if (!sum) return kept_whole("its bill-wise opening is too large");
    if (*sum != l.opening_balance_paise)
      return kept_whole("its bills come to " + side_text(*sum) + ", not its opening balance of " +
                        side_text(l.opening_balance_paise));
    for (const auto& [name, b] : bills) {
      if (b.amount_paise == Money(0)) continue;  // a name whose rows cancel out
      // Tally signs a debit negative; a named opening bill is signed as a
      // debit opening is stored, positive.
      const Money amount = TRY(checked_negate(b.amount_paise, "Opening balance is too large"));
      std::optional<std::string> date = b.bill_date;
      if (date && !Date::parse(*date)) date.reset();
      TRY_OK(insert_opening_bill_part(conn_, company_id_, ledger.id, name, date, b.credit_days, amount));
    }
    return {};
  }

  Result<Item> insert_item_alone(const NewItemInput& in) {
    return db::in_transaction(conn_, [&] { return insert_item(conn_, company_id_, in); });
  }

  Status items() {
    const auto& items = data_.items;
    report("ITEMS", 0, items.size());
    for (const TallyStockItem& it : items) {
      if (TRY(lookups_.item_name_exists(company_id_, it.name))) {
        TRY_OK(existing("Item", it.name));
        continue;
      }
      const auto unit_id = TRY(lookups_.lookup_unit_id(it.unit));
      if (!unit_id) {
        skip(quoted("Item", it.name, " skipped: unit '" + it.unit + "' not found"));
        continue;
      }
      NewItemInput in;
      in.name = it.name;
      in.item_type = "GOODS";
      in.gst_rate_type = gst_rate_type_of(it);
      if (in.gst_rate_type == "TAXABLE") in.gst_rate_basis_points = Rate(*it.gst_rate_basis_points);
      else if (name_key(it.taxability.value_or("")) == "taxable")
        summary.warnings.push_back(quoted("Item", it.name,
                                          ": taxable in the source but no GST rate was found \u2014 imported as "
                                          "GST-exempt; set the correct GST rate manually"));
      in.unit_id = *unit_id;
      in.hsn_sac = it.hsn_sac;
      in.track_inventory = true;
      in.opening_qty_milli = std::max(it.opening_qty_milli, Quantity(0));
      in.opening_rate_paise = it.opening_rate_paise;
      auto created = insert_item_alone(in);
      if (!created && created.error().text() == "Invalid GST rate" && it.gst_rate_basis_points) {
        in.gst_rate_type = "EXEMPT";
        in.gst_rate_basis_points.reset();
        created = insert_item_alone(in);
        if (created)
          summary.warnings.push_back(quoted(
              "Item", it.name,
              ": source GST rate (" + std::to_string(*it.gst_rate_basis_points) +
                  " basis points) is not one of this app's standard GST slabs \u2014 imported as GST-exempt so the "
                  "item (and vouchers referencing it) are not lost; set the correct GST rate manually"));
      }
      if (!created) {
        skip(quoted("Item", it.name, " skipped: " + created.error().message()));
        continue;
      }
      if (it.opening_qty_milli != Quantity(0) && !it.opening_godowns.empty())
        held_openings_.push_back({created->id, &it});
      // The file's own value of the opening, where its rate (in whole paise)
      // does not give it back exactly.
      if (it.opening_qty_milli > Quantity(0) && it.opening_value_paise && *it.opening_value_paise >= Money(0) &&
          *it.opening_value_paise != created->opening_value_paise)
        TRY(conn_.execute("UPDATE items SET opening_value_paise = ?1 WHERE id = ?2",
                          {it.opening_value_paise->paise(), created->id}));
      const Status opening_open =
          it.opening_qty_milli < Quantity(0) ? db::check_opening_position_open(conn_) : Status{};
      if (!opening_open) {
        summary.warnings.push_back(quoted("Item", it.name, ": opening not imported: " + opening_open.error().message()));
      } else if (it.opening_qty_milli < Quantity(0)) {
        // The entry screens refuse negative opening stock; a migrated book
        // keeps the history it had.
        const Money value =
            TRY(line_value(it.opening_qty_milli, it.opening_rate_paise, "Opening value is too large"));
        TRY(conn_.execute("UPDATE items SET opening_qty_milli = ?1, opening_value_paise = ?2 WHERE id = ?3",
                          {it.opening_qty_milli.milli(), value.paise(), created->id}));
        summary.warnings.push_back(quoted("Item", it.name,
                                          ": historical negative opening quantity " +
                                              quantity_text(it.opening_qty_milli) +
                                              " preserved from source (Tally migration only \u2014 normal entry "
                                              "still disallows negative opening stock)"));
      }
      ++summary.items_created;
    }
    report("ITEMS", items.size(), items.size());
    return {};
  }

  Status godowns() {
    const auto& godowns = data_.godowns;
    report("GODOWNS", 0, godowns.size());
    for (const std::string& name : godowns) {
      if (TRY(conn_.exists(kGodownByName, {company_id_, name}))) {
        TRY_OK(existing("Godown", name, TRY(seeded(kSeededGodown, name))));
        continue;
      }
      // The reader's names are trimmed and never blank, and this one is
      // free: the godowns' own create refuses nothing here.
      TRY(insert_godown(conn_, company_id_, NewGodownInput{.name = name}));
      ++summary.godowns_created;
    }
    TRY_OK(place_item_openings());
    report("GODOWNS", godowns.size(), godowns.size());
    return {};
  }

  // The items' openings held in a godown of their own in the file, placed
  // there once the file's godowns exist. An opening spread over several
  // godowns stays in the main godown, as one that names an unknown godown.
  Status place_item_openings() {
    for (const auto& [id, it] : held_openings_) {
      if (it->opening_godowns.size() > 1) {
        summary.warnings.push_back(quoted("Item", it->name,
                                          ": opening stock held in " + std::to_string(it->opening_godowns.size()) +
                                              " godowns in the source \u2014 placed in the main godown"));
        continue;
      }
      const auto godown = TRY(conn_.query_opt(kGodownIdByName, {company_id_, it->opening_godowns.front()},
                                              [](const db::Row& r) { return r.text(0); }));
      if (!godown) {
        summary.warnings.push_back(quoted("Item", it->name,
                                          ": opening godown '" + it->opening_godowns.front() +
                                              "' not found \u2014 opening stock placed in the main godown"));
        continue;
      }
      TRY(conn_.execute("UPDATE items SET opening_godown_id = ?1 WHERE id = ?2 AND ?1 NOT IN (SELECT id FROM godowns"
                        " WHERE is_system = 1)",
                        {*godown, id}));
    }
    return {};
  }

  const db::Connection& conn_;
  std::string company_id_;
  const TallyData& data_;
  Strategy strategy_;
  const TallyImportProgress& progress_;
  TallyNameLookups& lookups_;
  // Items created with an opening the file holds in a godown: placed after
  // the godowns stage.
  std::vector<std::pair<std::string, const TallyStockItem*>> held_openings_;
};

}  // namespace

std::string_view tally_ledger_name_here(std::string_view file_name) {
  return name_key(file_name) == name_key(db::kOpeningStockLedger) ? kTallyOwnOpeningStockLedger : file_name;
}

Result<std::optional<TallyGroupMatch>> map_tally_group(const db::Connection& conn, std::string_view name) {
  const std::string key = name_key(name);
  const std::string_view lookup = group_for_tally_name(key).value_or(key);
  return conn.query_opt("SELECT id, nature, is_system FROM account_groups WHERE name = ?1 COLLATE NOCASE LIMIT 1",
                        {lookup}, [](const db::Row& r) -> Result<TallyGroupMatch> {
                          return TallyGroupMatch{TRY(r.text(0)), TRY(r.text(1)), TRY(r.boolean(2))};
                        });
}

Result<TallyImportSummary> execute_tally_import(const db::Connection& conn, std::string_view company_id,
                                                const TallyData& data, std::string_view strategy,
                                                const TallyImportProgress& progress,
                                                const std::optional<TallyVoucherTarget>& vouchers) {
  const auto parsed = parse_strategy(strategy);
  if (!parsed) return std::unexpected(AppError::validation("Invalid import strategy"));
  auto summary = TRY(db::in_transaction(conn, [&] {
    return db::with_search_indexes_held(conn, [&]() -> Result<TallyImportSummary> {
      auto lookups = TRY(TallyNameLookups::prepare(conn));
      MasterStages stages(conn, company_id, data, *parsed, progress, lookups);
      TRY_OK(stages.run());
      return std::move(stages.summary);
    });
  }));
  // Once the masters are committed: by the binding's commit when the caller
  // holds the transaction, now when the masters made their own.
  if (summary.groups_created + summary.units_created + summary.ledgers_created + summary.items_created +
          summary.godowns_created >
      0)
    db::after_commit(conn, [&conn] { db::refresh_planner_statistics(conn); });
  // The vouchers commit in batches, after the masters they name.
  if (vouchers && !data.vouchers.empty())
    TRY_OK(import_tally_vouchers(conn, company_id, data.vouchers, *vouchers, progress, summary));
  return summary;
}

// ---- lookups for the voucher stage ----

Result<bool> voucher_number_exists(const db::Connection& conn, std::string_view company_id,
                                   std::string_view financial_year_id, std::string_view voucher_type,
                                   std::string_view voucher_number) {
  return conn.exists(
      "SELECT 1 FROM vouchers WHERE company_id = ?1 AND financial_year_id = ?2 AND voucher_type = ?3 AND "
      "voucher_number = ?4",
      {company_id, financial_year_id, voucher_type, voucher_number});
}

Result<std::optional<std::string>> system_godown_id(const db::Connection& conn, std::string_view company_id) {
  return conn.query_opt("SELECT id FROM godowns WHERE company_id = ?1 AND is_system = 1 LIMIT 1", {company_id},
                        [](const db::Row& r) { return r.text(0); });
}

Result<std::optional<std::pair<std::string, std::string>>> next_name_id_row(db::Statement& stmt) {
  if (!TRY(stmt.step())) return std::nullopt;
  const db::Row row = stmt.row();
  return std::pair{TRY(row.text(0)), TRY(row.text(1))};
}

// ---- the masters-only import ----

namespace {

bool file_has_name(const auto& names, std::string_view text, auto&& name_of) {
  return std::ranges::any_of(
      names, [&](const auto& r) { return ascii_lower(name_of(r)) == ascii_lower(text); });
}

}  // namespace

Result<TallyImportPreview> tally_import_preview(const db::Connection& conn, std::string_view company_id,
                                                const TallyData& data) {
  auto lookups = TRY(TallyNameLookups::prepare(conn));
  auto group_found = [&](std::string_view text) -> Result<bool> {
    const std::string_view parent = effective_parent(text);
    if (trim_unicode_space(parent).empty()) return false;
    return TRY(map_tally_group(conn, parent)).has_value();
  };
  TallyImportPreview p;
  for (const TallyGroup& g : data.groups) {
    const char* status = TRY(map_tally_group(conn, g.name))  ? "DUPLICATE"
                         : TRY(group_found(g.parent))         ? "NEW"
                                                              : "PARENT_NOT_FOUND";
    p.groups.push_back({g.name, "parent: " + g.parent, status});
  }
  const auto group_name = [](const TallyGroup& g) -> const std::string& { return g.name; };
  for (const TallyLedger& l : data.ledgers) {
    const char* status = TRY(lookups.ledger_name_exists(company_id, tally_ledger_name_here(l.name))) ? "DUPLICATE"
                         : TRY(group_found(ledger_group_text(l)))                       ? "NEW"
                         : file_has_name(data.groups, l.parent, group_name)             ? "NEW"
                                                                                        : "PARENT_NOT_FOUND";
    p.ledgers.push_back({l.name, "group: " + l.parent, status});
  }
  for (const std::string& u : data.units)
    p.units.push_back({u, "", TRY(lookups.lookup_unit_id(u)) ? "DUPLICATE" : "NEW"});
  const auto unit_text = [](const std::string& u) -> const std::string& { return u; };
  for (const TallyStockItem& it : data.items) {
    const char* status = TRY(lookups.item_name_exists(company_id, it.name))   ? "DUPLICATE"
                         : TRY(lookups.lookup_unit_id(it.unit))                ? "NEW"
                         : file_has_name(data.units, it.unit, unit_text)       ? "NEW"
                                                                               : "UNIT_NOT_FOUND";
    p.items.push_back({it.name, "unit: " + it.unit, status});
  }
  return p;
}

namespace {

Result<TallyImportPreview> preview_tally_import(const db::Connection& conn, std::string_view company_id,
                                                std::string xml) {
  const TallyData data = TRY(parse_tally_xml(std::move(xml)));
  return tally_import_preview(conn, company_id, data);
}

// A commit writes parties and items: both grants, in that order.
Result<std::vector<Grant>> tally_commit_grants(const db::Connection&, std::string_view, const std::string&,
                                         const std::string&) {
  return std::vector<Grant>{{Module::Parties, Action::Create}, {Module::Items, Action::Create}};
}

// The executor's master stages are a savepoint of the binding's transaction.
Result<TallyImportSummary> commit_tally_import(const db::Connection& conn, std::string_view company_id,
                                               std::string xml, const std::string& strategy) {
  const TallyData data = TRY(parse_tally_xml(std::move(xml)));
  return execute_tally_import(conn, company_id, data, strategy);
}

}  // namespace

Status check_tally_file(const std::string& xml) {
  TRY(parse_tally_xml(xml));
  return {};
}

void register_tally_import(Registry& registry) {
  bind_stateless_command(registry, "preview_full_tally_import", &preview_full_tally_import);
  bind_company_command(registry, "preview_tally_import", &preview_tally_import, {});
  bind_company_command(registry, "commit_tally_import", &commit_tally_import,
                       {.writes = true, .check_args = &check_tally_file}, &tally_commit_grants);
}

}  // namespace korva
