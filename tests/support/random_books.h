// Random books, the same every time for one seed, written two ways: as a
// plan that a test posts through KORVA (or the benchmark inserts straight
// into a company file), and as an hledger journal of the very same books, so
// that an independent program can check the reports.
//
//   RandomBooks books = make_random_books({.seed = 7, .ledgers = 12, .vouchers = 80});
//   std::string journal = hledger_journal(books);   // accounts "Group:Ledger", two-decimal INR
//
// Ledgers spread over the seeded groups of every nature, with openings of
// either side (some zero); each voucher is balanced, with one or two debit
// and one or two credit lines on distinct ledgers, dated within the span.
// The journal holds an opening transaction dated the day before the span
// (its difference goes to "Opening Balances:Difference", an account KORVA
// does not have) and one transaction per voucher in plan order, which is
// also the order KORVA numbers and dates them in.
//
// With `gst_documents` the books also hold GST sales and purchase invoices,
// credit notes and debit notes (interleaved in date order after the
// journals are drawn, so books without them are unchanged): parties under
// Sundry Debtors and Sundry Creditors, taxable lines on two "Sales
// Accounts" and two "Purchase Accounts" ledgers, and tax on "Out CGST",
// "Out SGST", "Out IGST", "In CGST", "In SGST" and "In IGST" under "Duties
// & Taxes" (intrastate as CGST and SGST, the odd paisa to SGST; interstate
// as IGST). Every transaction of the journal carries its voucher type as
// the tag "vtype", so a peer can restrict a balance to one type.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "db/sqlite.h"

namespace korva::testing {

struct RandomBooksSpec {
  uint64_t seed = 1;
  int ledgers = 12;
  int64_t vouchers = 60;
  std::string first_date = "2024-04-01";
  int days = 365;
  int64_t gst_documents = 0;  // sales, purchases and notes carrying GST
};

struct RandomLedger {
  std::string name;
  std::string group;   // a seeded group
  std::string nature;  // that group's nature
  int64_t opening_paise = 0;
  bool opening_debit = true;
  std::string party_type = "NONE";
  std::optional<std::string> gstin;
  std::optional<std::string> state;
};

struct RandomEntry {
  size_t ledger = 0;  // index into RandomBooks::ledgers
  int64_t debit_paise = 0;
  int64_t credit_paise = 0;
};

struct RandomVoucher {
  std::string date;
  std::vector<RandomEntry> entries;
  std::string type = "JOURNAL";
};

struct RandomBooks {
  std::vector<RandomLedger> ledgers;
  std::vector<RandomVoucher> vouchers;  // in date order
  std::string opening_date;             // the day before the span
};

namespace random_books_detail {

// splitmix64: fixed by its definition, unlike the standard distributions.
struct Draw {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  int64_t below(int64_t n) { return static_cast<int64_t>(next() % static_cast<uint64_t>(n)); }
};

inline std::chrono::sys_days parse_day(const std::string& iso) {
  const int y = std::stoi(iso.substr(0, 4));
  const unsigned m = static_cast<unsigned>(std::stoi(iso.substr(5, 2)));
  const unsigned d = static_cast<unsigned>(std::stoi(iso.substr(8, 2)));
  return std::chrono::sys_days(std::chrono::year(y) / std::chrono::month(m) / std::chrono::day(d));
}

inline std::string day_text(std::chrono::sys_days day) {
  const std::chrono::year_month_day ymd(day);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return buf;
}

struct GroupOf {
  const char* group;
  const char* nature;
};
inline constexpr GroupOf kGroups[] = {
    {"Cash-in-Hand", "ASSET"},          {"Bank Accounts", "ASSET"},       {"Sundry Debtors", "ASSET"},
    {"Sundry Creditors", "LIABILITY"},  {"Duties & Taxes", "LIABILITY"},  {"Sales Accounts", "INCOME"},
    {"Indirect Incomes", "INCOME"},     {"Purchase Accounts", "EXPENSE"}, {"Indirect Expenses", "EXPENSE"},
    {"Capital Account", "EQUITY"},
};

// The GST ledgers appended after the random ones, by role.
struct GstLedgers {
  size_t sales[2], purchase[2], out_cgst, out_sgst, out_igst, in_cgst, in_sgst, in_igst;
  std::vector<size_t> customers, suppliers;
};

inline size_t add_gst_ledger(RandomBooks& books, std::string name, const char* group, const char* nature,
                             std::string party_type = "NONE") {
  RandomLedger l;
  l.name = std::move(name);
  l.group = group;
  l.nature = nature;
  l.party_type = std::move(party_type);
  books.ledgers.push_back(std::move(l));
  return books.ledgers.size() - 1;
}

inline GstLedgers add_gst_ledgers(RandomBooks& books, Draw& draw) {
  GstLedgers g;
  g.sales[0] = add_gst_ledger(books, "GST Sales A", "Sales Accounts", "INCOME");
  g.sales[1] = add_gst_ledger(books, "GST Sales B", "Sales Accounts", "INCOME");
  g.purchase[0] = add_gst_ledger(books, "GST Purchase A", "Purchase Accounts", "EXPENSE");
  g.purchase[1] = add_gst_ledger(books, "GST Purchase B", "Purchase Accounts", "EXPENSE");
  g.out_cgst = add_gst_ledger(books, "Out CGST", "Duties & Taxes", "LIABILITY");
  g.out_sgst = add_gst_ledger(books, "Out SGST", "Duties & Taxes", "LIABILITY");
  g.out_igst = add_gst_ledger(books, "Out IGST", "Duties & Taxes", "LIABILITY");
  g.in_cgst = add_gst_ledger(books, "In CGST", "Duties & Taxes", "LIABILITY");
  g.in_sgst = add_gst_ledger(books, "In SGST", "Duties & Taxes", "LIABILITY");
  g.in_igst = add_gst_ledger(books, "In IGST", "Duties & Taxes", "LIABILITY");
  static constexpr const char* kStates[] = {"Maharashtra", "Karnataka", "Goa"};
  for (int i = 0; i < 8; ++i) {
    const bool customer = i % 2 == 0;
    const size_t at = customer ? add_gst_ledger(books, "Customer " + std::to_string(i), "Sundry Debtors", "ASSET",
                                                "CUSTOMER")
                               : add_gst_ledger(books, "Supplier " + std::to_string(i), "Sundry Creditors",
                                                "LIABILITY", "SUPPLIER");
    // A valid GSTIN on every other party (B2B), none on the rest.
    if (draw.below(2) == 0) books.ledgers[at].gstin = "27AAACR5055K1Z5";
    books.ledgers[at].state = kStates[i % 3];
    (customer ? g.customers : g.suppliers).push_back(at);
  }
  return g;
}

// One GST document: its party first, then one or two taxable lines and the
// tax of each line on the other side.
inline RandomVoucher gst_document(const GstLedgers& g, Draw& draw) {
  static constexpr const char* kTypes[] = {"SALES", "SALES", "SALES", "SALES", "SALES",
                                           "PURCHASE", "PURCHASE", "PURCHASE", "CREDIT_NOTE", "DEBIT_NOTE"};
  static constexpr int64_t kRates[] = {500, 1200, 1800, 2800};
  RandomVoucher v;
  v.type = kTypes[draw.below(10)];
  const bool sales_side = v.type == "SALES" || v.type == "CREDIT_NOTE";
  // Sales and debit notes credit their lines; purchases and credit notes debit them.
  const bool lines_credit = v.type == "SALES" || v.type == "DEBIT_NOTE";
  const auto& parties = sales_side ? g.customers : g.suppliers;
  const size_t party = parties[static_cast<size_t>(draw.below(static_cast<int64_t>(parties.size())))];
  const bool inter_state = draw.below(3) == 0;
  auto line = [&](size_t ledger, int64_t amount) {
    if (amount == 0) return;
    v.entries.push_back({ledger, lines_credit ? 0 : amount, lines_credit ? amount : 0});
  };
  v.entries.push_back({party, 0, 0});
  int64_t total = 0, cgst = 0, sgst = 0, igst = 0;
  const int lines = 1 + static_cast<int>(draw.below(2));
  for (int i = 0; i < lines; ++i) {
    const int64_t amount = 1 + draw.below(5'00'000'00);
    const int64_t tax = (amount * kRates[draw.below(4)] + 5000) / 10000;
    line(sales_side ? g.sales[i] : g.purchase[i], amount);
    total += amount + tax;
    if (inter_state) {
      igst += tax;
    } else {
      cgst += tax / 2;
      sgst += tax - tax / 2;
    }
  }
  line(sales_side ? g.out_cgst : g.in_cgst, cgst);
  line(sales_side ? g.out_sgst : g.in_sgst, sgst);
  line(sales_side ? g.out_igst : g.in_igst, igst);
  v.entries[0] = {party, lines_credit ? total : 0, lines_credit ? 0 : total};
  return v;
}

}  // namespace random_books_detail

inline RandomBooks make_random_books(const RandomBooksSpec& spec) {
  using namespace random_books_detail;
  Draw draw{spec.seed};
  RandomBooks books;
  const auto first = parse_day(spec.first_date);
  books.opening_date = day_text(first - std::chrono::days(1));
  const int group_count = static_cast<int>(std::size(kGroups));
  for (int i = 0; i < spec.ledgers; ++i) {
    const GroupOf& g = kGroups[i % group_count];
    RandomLedger l;
    // Alternating case, so name order ignoring case differs from byte order.
    l.name = std::string(i % 2 ? "ledger " : "Ledger ") + std::to_string(1000 + i);
    l.group = g.group;
    l.nature = g.nature;
    if (draw.below(3) != 0) l.opening_paise = 1 + draw.below(50'000'00);
    l.opening_debit = draw.below(2) == 0;
    books.ledgers.push_back(std::move(l));
  }
  std::vector<int> days(static_cast<size_t>(spec.vouchers));
  for (int& d : days) d = static_cast<int>(draw.below(spec.days));
  std::sort(days.begin(), days.end());
  const int64_t n = static_cast<int64_t>(books.ledgers.size());
  for (int day : days) {
    RandomVoucher v;
    v.date = day_text(first + std::chrono::days(day));
    const int debits = 1 + static_cast<int>(draw.below(2));
    const int credits = n >= 4 ? 1 + static_cast<int>(draw.below(2)) : 1;
    // Distinct ledgers within a voucher.
    std::vector<size_t> picked;
    while (static_cast<int>(picked.size()) < debits + credits) {
      const size_t l = static_cast<size_t>(draw.below(n));
      if (std::find(picked.begin(), picked.end(), l) == picked.end()) picked.push_back(l);
    }
    int64_t total = 0;
    for (int i = 0; i < debits; ++i) {
      const int64_t amount = 1 + draw.below(2'000'000'00);
      total += amount;
      v.entries.push_back({picked[static_cast<size_t>(i)], amount, 0});
    }
    int64_t left = total;
    const int credit_lines = total < 2 ? 1 : credits;
    for (int i = 0; i < credit_lines; ++i) {
      const bool last = i + 1 == credit_lines;
      const int64_t amount = last ? left : 1 + draw.below(left - 1);
      left -= amount;
      v.entries.push_back({picked[static_cast<size_t>(debits + i)], 0, amount});
    }
    books.vouchers.push_back(std::move(v));
  }
  if (spec.gst_documents > 0) {
    const GstLedgers g = add_gst_ledgers(books, draw);
    for (int64_t i = 0; i < spec.gst_documents; ++i) {
      RandomVoucher v = gst_document(g, draw);
      v.date = day_text(first + std::chrono::days(draw.below(spec.days)));
      books.vouchers.push_back(std::move(v));
    }
    std::stable_sort(books.vouchers.begin(), books.vouchers.end(),
                     [](const RandomVoucher& a, const RandomVoucher& b) { return a.date < b.date; });
  }
  return books;
}

// The peers' end dates are exclusive: the day after an inclusive one.
inline std::string day_after(const std::string& iso) {
  return random_books_detail::day_text(random_books_detail::parse_day(iso) + std::chrono::days(1));
}

// "1234.56 INR", "-0.05 INR".
inline std::string inr(int64_t paise) {
  const bool negative = paise < 0;
  const uint64_t a = negative ? 0 - static_cast<uint64_t>(paise) : static_cast<uint64_t>(paise);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%llu.%02llu INR", negative ? "-" : "", static_cast<unsigned long long>(a / 100),
                static_cast<unsigned long long>(a % 100));
  return buf;
}

inline std::string hledger_account(const RandomLedger& l) { return l.group + ":" + l.name; }

// With `account_types` the groups are declared with their hledger types
// (needed by `hledger is`); ledger-cli reads the journal without them.
inline std::string hledger_journal(const RandomBooks& books, bool account_types = true) {
  using namespace random_books_detail;
  static constexpr struct {
    const char* nature;
    const char* type;
  } kTypes[] = {{"ASSET", "A"}, {"LIABILITY", "L"}, {"EQUITY", "E"}, {"INCOME", "R"}, {"EXPENSE", "X"}};
  std::string out;
  if (account_types) {
    for (const GroupOf& g : kGroups)
      for (const auto& t : kTypes)
        if (std::string_view(g.nature) == t.nature)
          out += "account " + std::string(g.group) + "  ; type: " + t.type + "\n";
    out += "account Opening Balances  ; type: E\n\n";
  }
  out += books.opening_date + " Opening balances\n";
  for (const RandomLedger& l : books.ledgers)
    if (l.opening_paise != 0)
      out += "    " + hledger_account(l) + "  " + inr(l.opening_debit ? l.opening_paise : -l.opening_paise) + "\n";
  out += "    Opening Balances:Difference\n\n";
  for (size_t i = 0; i < books.vouchers.size(); ++i) {
    const RandomVoucher& v = books.vouchers[i];
    out += v.date + " Voucher " + std::to_string(i + 1) + "  ; vtype:" + v.type + "\n";
    for (const RandomEntry& e : v.entries)
      out += "    " + hledger_account(books.ledgers[e.ledger]) + "  " + inr(e.debit_paise - e.credit_paise) + "\n";
    out += "\n";
  }
  return out;
}

// The vouchers of the plan (only those that are not journals, when
// `gst_only`), POSTED, each numbered by its type's prefix and its place in
// the plan, with its entries in plan order; `ids` are the ledger ids in plan
// order. Creation times follow the plan too, so reports that order a day's
// vouchers by creation keep the plan's (and the journal's) order. The
// caller owns the transaction.
inline Status insert_random_vouchers(const db::Connection& conn, const std::string& company_id,
                                     const RandomBooks& books, const std::vector<std::string>& ids,
                                     bool gst_only = false) {
  auto voucher = TRY(conn.prepare(
      "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date, status,"
      " created_at, updated_at) VALUES (printf('rv%09d', ?1), ?2, 'fy', ?4,"
      " printf('%s/%09d', CASE ?4 WHEN 'JOURNAL' THEN 'JV' WHEN 'SALES' THEN 'SI' WHEN 'PURCHASE' THEN 'PI'"
      " WHEN 'CREDIT_NOTE' THEN 'CN' ELSE 'DN' END, ?1), ?3,"
      " 'POSTED', strftime('%Y-%m-%dT%H:%M:%SZ', '2020-01-01', ?1 || ' seconds'),"
      " strftime('%Y-%m-%dT%H:%M:%SZ', '2020-01-01', ?1 || ' seconds'))"));
  auto entry = TRY(conn.prepare(
      "INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise, line_order)"
      " VALUES (printf('re%09d_%d', ?1, ?5), printf('rv%09d', ?1), ?2, ?3, ?4, ?5)"));
  for (size_t i = 0; i < books.vouchers.size(); ++i) {
    const RandomVoucher& v = books.vouchers[i];
    if (gst_only && v.type == "JOURNAL") continue;
    const db::Value vp[] = {static_cast<int64_t>(i + 1), company_id, v.date, v.type};
    TRY_OK(voucher.bind(vp));
    TRY(voucher.step());
    TRY_OK(voucher.reset());
    for (size_t k = 0; k < v.entries.size(); ++k) {
      const RandomEntry& e = v.entries[k];
      const db::Value ep[] = {static_cast<int64_t>(i + 1), ids[e.ledger], e.debit_paise, e.credit_paise,
                              static_cast<int64_t>(k)};
      TRY_OK(entry.bind(ep));
      TRY(entry.step());
      TRY_OK(entry.reset());
    }
  }
  return {};
}

// The books written straight into a company file (foreign keys off, as
// big_books.h does), for the benchmark's large books: ledgers under the
// seeded groups, POSTED vouchers of their types numbered in plan order.
// Returns the ledger ids in plan order.
inline Result<std::vector<std::string>> insert_random_books(const db::Connection& conn, const std::string& company_id,
                                                             const RandomBooks& books) {
  TRY_OK(conn.exec_script("PRAGMA foreign_keys = OFF"));
  auto txn = TRY(db::Transaction::begin(conn));
  std::vector<std::string> ids;
  for (size_t i = 0; i < books.ledgers.size(); ++i) {
    const RandomLedger& l = books.ledgers[i];
    char id[32];
    std::snprintf(id, sizeof id, "rl%08zu", i);
    ids.emplace_back(id);
    TRY(conn.execute("INSERT INTO ledgers (id, company_id, name, group_id, opening_balance_paise,"
                     " opening_balance_type, party_type, gstin, state, created_at, updated_at)"
                     " VALUES (?1, ?2, ?3, (SELECT id FROM account_groups WHERE name = ?4), ?5, ?6, ?7, ?8, ?9,"
                     " '2020-01-01T00:00:00Z', '2020-01-01T00:00:00Z')",
                     {ids.back(), company_id, l.name, l.group, l.opening_paise, l.opening_debit ? "DEBIT" : "CREDIT",
                      l.party_type, l.gstin, l.state}));
  }
  TRY_OK(insert_random_vouchers(conn, company_id, books, ids));
  TRY_OK(txn.commit());
  TRY_OK(conn.exec_script("PRAGMA foreign_keys = ON"));
  return ids;
}

// ---- running the peers ----

// Runs `argv` (argv[0] looked up on PATH, no shell: every argument reaches
// the program as it is) with its standard output written to `out_file`;
// the output's text, or nullopt when the program cannot start or fails.
inline std::optional<std::string> run_peer(const std::vector<std::string>& argv,
                                           const std::filesystem::path& out_file) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), ::environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  std::ifstream in(out_file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The cells of a CSV the peers write: every cell quoted, no quote inside.
inline std::vector<std::vector<std::string>> peer_csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 2) continue;
    std::vector<std::string> cells;
    const std::string body = line.substr(1, line.size() - 2);
    size_t start = 0;
    for (size_t at; (at = body.find("\",\"", start)) != std::string::npos; start = at + 3)
      cells.push_back(body.substr(start, at - start));
    cells.push_back(body.substr(start));
    rows.push_back(std::move(cells));
  }
  return rows;
}

// "1234.56 INR", "-0.05 INR" or "0" as paise; nullopt for anything else.
inline std::optional<int64_t> peer_paise(const std::string& amount) {
  if (amount == "0") return 0;
  const size_t space = amount.find(' ');
  const std::string number = amount.substr(0, space);
  const size_t dot = number.find('.');
  if (dot == std::string::npos || number.size() - dot != 3) return std::nullopt;
  const bool negative = number[0] == '-';
  const std::string whole = number.substr(negative ? 1 : 0, dot - (negative ? 1 : 0));
  if (whole.empty() || whole.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int64_t paise = std::stoll(whole) * 100 + std::stoll(number.substr(dot + 1));
  return negative ? -paise : paise;
}

}  // namespace korva::testing
