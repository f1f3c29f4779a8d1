// One page of the paged voucher, ledger, e-Invoice and compliance job lists, as the screens
// ask for it, on a company of 10,000 and of 1,000,000 rows: the first page, a
// page from a cursor in the middle of the list, and the first page under a
// status filter, a month's dates and searches. Each is the whole command through the
// dispatcher, JSON in and out.
//
// The books are written as the program writes them: random UUID ids for every
// voucher, entry and ledger (so no index is dense), voucher numbers per year,
// ten years of dates, 500 customers. Each sales invoice carries the
// customer's debit and the Sales credit; one in a hundred is a draft; each
// posted one has an e-Invoice record and an e-Invoice compliance job written
// on its day. The
// kept-balance triggers run as the entries go in. The books of one size are
// written once and shared by the rows of that size.
#include "bench_books.h"
#include <benchmark/benchmark.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "db/list_page.h"

namespace korva::list_pages_bench {
namespace {

using json = nlohmann::json;

// A version-4 UUID in lower case, as new_uuid_v4 writes it, from the random
// hex digits of the row's column `h`.
constexpr std::string_view kUuid =
    "printf('%s-%s-4%s-%s%s-%s', substr(h, 1, 8), substr(h, 9, 4), substr(h, 14, 3),"
    " substr('89ab', 1 + abs(random()) % 4, 1), substr(h, 18, 3), substr(h, 21, 12))";

struct ListBooks : SalesBenchCompany {
  std::string middle_sale_cursor, middle_ledger_cursor, middle_einvoice_cursor, middle_job_cursor;
  std::string bank_ledger, middle_irn;

  explicit ListBooks(int64_t rows)
      : SalesBenchCompany({.name = "Ravi Stores", .group = "Sundry Debtors", .party_type = "CUSTOMER"}) {
    if (customer.empty()) return;
    auto raw = company_file();
    if (!raw) return;
    // Each counted row brings its own random digits.
    const std::string counted =
        "WITH RECURSIVE n(i, h) AS (SELECT 1, lower(hex(randomblob(16)))"
        " UNION ALL SELECT i + 1, lower(hex(randomblob(16))) FROM n WHERE i < ?1) ";
    const auto write = [&]() -> Status {
      TRY(raw->execute("PRAGMA cache_size = -262144"));
      return db::in_transaction(*raw, [&]() -> Status {
        // As many ledgers as vouchers, less the 500 customers, under Indirect Expenses.
        TRY(raw->execute(counted + "INSERT INTO ledgers (id, company_id, name, group_id, party_type, created_at,"
                                   " updated_at) SELECT " + std::string(kUuid) + ", ?2,"
                                   " printf('%s %07d', CASE WHEN i <= 500 THEN 'Customer' ELSE 'Expense' END, i),"
                                   " (SELECT id FROM account_groups WHERE name = CASE WHEN i <= 500"
                                   "   THEN 'Sundry Debtors' ELSE 'Indirect Expenses' END),"
                                   " CASE WHEN i <= 500 THEN 'CUSTOMER' ELSE 'NONE' END, 'x', 'x' FROM n",
                         {rows, company}));
        // Ten years from April 2016, numbered within each year.
        TRY(raw->execute(counted + "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type,"
                                   " voucher_number, voucher_date, source, status, created_at, updated_at)"
                                   " SELECT " + std::string(kUuid) + ", ?2, ?3, 'SALES',"
                                   " printf('SAL/%02d/%07d', (i - 1) * 10 / ?1, i),"
                                   " date('2016-04-01', printf('+%d days', (i - 1) * 3652 / ?1)), 'MANUAL',"
                                   " CASE WHEN i % 100 = 0 THEN 'DRAFT' ELSE 'POSTED' END, 'x', 'x' FROM n",
                         {rows, company, year}));
        // One voucher in 100,000 has a reference, holding a character no
        // other voucher's texts or ledgers hold; likewise one ledger's name.
        TRY(raw->execute("UPDATE vouchers SET reference_number = printf('REF#%d', rowid) WHERE rowid % 100000 = 7"));
        TRY(raw->execute("UPDATE ledgers SET name = name || ' #' WHERE rowid % 100000 = 7 AND name LIKE 'Expense %'"));
        TRY(raw->execute("INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise,"
                         " line_order) SELECT " + std::string(kUuid) + ", v.id,"
                         " (SELECT id FROM ledgers WHERE company_id = ?1"
                         "   AND name = printf('Customer %07d', 1 + v.n % 500) COLLATE NOCASE),"
                         " 11800, 0, 0 FROM (SELECT id, rowid AS n, lower(hex(randomblob(16))) AS h FROM vouchers) v",
                         {company}));
        TRY(raw->execute("INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise,"
                         " line_order) SELECT " + std::string(kUuid) + ", v.id,"
                         " (SELECT id FROM ledgers WHERE name = 'Sales'), 0, 11800, 1"
                         " FROM (SELECT id, lower(hex(randomblob(16))) AS h FROM vouchers) v"));
        TRY(raw->execute("INSERT INTO e_invoice_records (id, company_id, source_voucher_id, provider, irn, ack_no,"
                         " ack_date, status, is_test, created_at) SELECT " + std::string(kUuid) + ", ?1, v.id,"
                         " 'MOCK_OFFLINE', h || h, printf('ACK%d', v.n), v.voucher_date, 'GENERATED', 1,"
                         " v.voucher_date || printf('T10:%02d:00Z', v.n % 60)"
                         " FROM (SELECT id, rowid AS n, voucher_date, lower(hex(randomblob(16))) AS h FROM vouchers"
                         "       WHERE status = 'POSTED') v",
                         {company}));
        TRY(raw->execute("INSERT INTO compliance_jobs (id, company_id, source_voucher_id, compliance_type, status,"
                         " attempt_count, created_at, updated_at) SELECT " + std::string(kUuid) + ", ?1, v.id,"
                         " 'EINVOICE', 'GENERATED', 1, v.voucher_date || printf('T10:%02d:00Z', v.n % 60),"
                         " v.voucher_date || printf('T10:%02d:00Z', v.n % 60)"
                         " FROM (SELECT id, rowid AS n, voucher_date, lower(hex(randomblob(16))) AS h FROM vouchers"
                         "       WHERE status = 'POSTED') v",
                         {company}));
        // A bank ledger with as many statement lines as vouchers over the
        // same ten years, each naming a customer and a transfer number; and
        // as many ITC records in one return period (far more than any
        // month's: the list's worst case).
        TRY(raw->execute(counted + "INSERT INTO ledgers (id, company_id, name, group_id, party_type, created_at,"
                                   " updated_at) SELECT " + std::string(kUuid) + ", ?2, 'Current Account', (SELECT"
                                   " id FROM account_groups WHERE name = 'Bank Accounts'), 'NONE', 'x', 'x' FROM n",
                         {int64_t{1}, company}));
        TRY(raw->execute(counted + "INSERT INTO bank_statement_lines (id, company_id, bank_ledger_id, txn_date,"
                                   " description, reference, credit_paise, fingerprint, import_batch_id, created_at)"
                                   " SELECT " + std::string(kUuid) + ", ?2,"
                                   " (SELECT id FROM ledgers WHERE name = 'Current Account'),"
                                   " date('2016-04-01', printf('+%d days', (i - 1) * 3652 / ?1)),"
                                   " printf('NEFT Customer %07d', 1 + i % 500), printf('UTR%010d', i), 11800, h,"
                                   " printf('batch-%d', i / 1000), 'x' FROM n",
                         {rows, company}));
        TRY(raw->execute(counted + "INSERT INTO itc_reconciliation_records (id, company_id, supplier_gstin,"
                                   " invoice_number, invoice_date, taxable_value_paise, source_period, imported_at)"
                                   " SELECT " + std::string(kUuid) + ", ?2, printf('27AAAPL%04dA1Z5', i % 1000),"
                                   " printf('PINV/%07d', i), date('2025-05-01', printf('+%d days', i % 28)), 10000,"
                                   " '052025', 'x' FROM n",
                         {rows, company}));
        return {};
      });
    };
    if (auto st = write(); !st) {
      failure = st.error().debug();
      return;
    }
    (void)raw->exec_script("ANALYZE");
    // The cursors of the rows half way down each list, as a page would hand them out.
    const auto sale = raw->query_one(
        "SELECT voucher_date, voucher_number, id FROM vouchers WHERE voucher_type = 'SALES'"
        " ORDER BY voucher_date DESC, voucher_number DESC, id LIMIT 1 OFFSET ?1",
        {rows / 2}, [](const db::Row& r) -> Result<PageKey> { return PageKey{{TRY(r.text(0)), TRY(r.text(1))}, TRY(r.text(2))}; });
    const auto ledger = raw->query_one(
        "SELECT name, id FROM ledgers WHERE company_id = ?1 ORDER BY name COLLATE NOCASE, id LIMIT 1 OFFSET ?2",
        {company, rows / 2}, [](const db::Row& r) -> Result<PageKey> { return PageKey{{TRY(r.text(0))}, TRY(r.text(1))}; });
    const auto einvoice = raw->query_one(
        "SELECT created_at, id FROM e_invoice_records ORDER BY created_at DESC, id DESC LIMIT 1 OFFSET ?1",
        {rows / 2}, [](const db::Row& r) -> Result<PageKey> { return PageKey{{TRY(r.text(0))}, TRY(r.text(1))}; });
    const auto job = raw->query_one(
        "SELECT created_at, id FROM compliance_jobs ORDER BY created_at DESC, id DESC LIMIT 1 OFFSET ?1",
        {rows / 2}, [](const db::Row& r) -> Result<PageKey> { return PageKey{{TRY(r.text(0))}, TRY(r.text(1))}; });
    const auto bank = raw->query_one("SELECT id FROM ledgers WHERE name = 'Current Account'", {},
                                     [](const db::Row& r) { return r.text(0); });
    const auto irn = raw->query_one("SELECT substr(irn, 9, 12) FROM e_invoice_records ORDER BY created_at DESC"
                                    " LIMIT 1 OFFSET ?1",
                                    {rows / 2}, [](const db::Row& r) { return r.text(0); });
    if (!sale || !ledger || !einvoice || !job || !bank || !irn) return;
    bank_ledger = *bank;
    middle_irn = *irn;
    middle_sale_cursor = encode_cursor(*sale);
    middle_ledger_cursor = encode_cursor(*ledger);
    middle_einvoice_cursor = encode_cursor(*einvoice);
    middle_job_cursor = encode_cursor(*job);
    failure.clear();
  }
};

// The books of one size at a time: each signs in its own owner, so the books
// of the size before are let go (and their folder removed) first.
ListBooks& books_of(int64_t rows) {
  static std::unique_ptr<ListBooks> made;
  static int64_t made_rows = 0;
  if (!made || made_rows != rows) {
    made.reset();
    made = std::make_unique<ListBooks>(rows);
    made_rows = rows;
  }
  return *made;
}

// The page's arguments by name of the row.
json page_args(const ListBooks& books, std::string_view what) {
  const json first = {{"limit", 50}};
  if (what == "first") return {{"filter", json::object()}, {"page", first}};
  if (what == "middle") return {{"filter", json::object()}, {"page", {{"limit", 50}, {"cursor", books.middle_sale_cursor}}}};
  if (what == "drafts") return {{"filter", {{"status", "DRAFT"}}}, {"page", first}};
  if (what == "month") return {{"filter", {{"from_date", "2021-01-01"}, {"to_date", "2021-01-31"}}}, {"page", first}};
  if (what == "number") return {{"filter", {{"search", "SAL/05/"}}}, {"page", first}};
  if (what == "short") return {{"filter", {{"search", "42"}}}, {"page", first}};
  if (what == "short-none") return {{"filter", {{"search", "q9"}}}, {"page", first}};
  if (what == "one-rare") return {{"filter", {{"search", "#"}}}, {"page", first}};
  if (what == "one-common") return {{"filter", {{"search", "7"}}}, {"page", first}};
  if (what == "numbers") return {{"filter", {{"search", "SAL/0"}}}, {"page", {{"limit", 50}, {"cursor", books.middle_sale_cursor}}}};
  return {{"filter", {{"search", "Customer 0000042"}}}, {"page", first}};
}

void SalesInvoicePage(benchmark::State& state, const std::string& what) {
  ListBooks& books = books_of(state.range(0));
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  const json args = page_args(books, what);
  time_command_calls(state, [&] { return books.call("list_sales_invoices_page", args); });
}

// The first page of a list without a filter, or the page after the cursor
// half way down it.
// The ledger list's first page under a search that names one ledger of
// 10,000 and a hundred of a million.
void LedgerSearchPage(benchmark::State& state) {
  ListBooks& books = books_of(state.range(0));
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  const json args = {{"filter", {{"search", "expense 05000"}}}, {"page", {{"limit", 50}}}};
  time_command_calls(state, [&] { return books.call("list_ledgers_page", args); });
}

// The first page of a searched list, by the search's name: the first
// invoice's number (its one match lies at the end of the list), twelve
// characters of the IRN of the record half way down, two characters, one
// character found once in 100,000 rows or often, and a text nothing holds.
// `args` are the command's other arguments.
void SearchedPage(benchmark::State& state, const char* command, const std::string& what, const json& args) {
  ListBooks& books = books_of(state.range(0));
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  const std::string search = what == "search"       ? "SAL/00/0000042"
                             : what == "irn"        ? books.middle_irn
                             : what == "short"      ? "42"
                             : what == "one-rare"   ? "#"
                             : what == "one-common" ? "7"
                             : what == "bank-one"   ? "UTR0000000042"
                             : what == "itc-one"    ? "PINV/0000042"
                                                    : "no such text";
  json call = args;
  call["filter"] = {{"search", search}};
  call["page"] = {{"limit", 50}};
  if (command == std::string("list_bank_statement_lines_page")) call["bankLedgerId"] = books.bank_ledger;
  time_command_calls(state, [&] { return books.call(command, call); });
}

void UnfilteredPage(benchmark::State& state, const char* command, std::string ListBooks::*middle_cursor,
                    bool middle) {
  ListBooks& books = books_of(state.range(0));
  if (!books.failure.empty()) return state.SkipWithError(books.failure.c_str());
  json page = {{"limit", 50}};
  if (middle) page["cursor"] = books.*middle_cursor;
  json args = {{"filter", json::object()}, {"page", page}};
  if (command == std::string("list_bank_statement_lines_page")) args["bankLedgerId"] = books.bank_ledger;
  if (command == std::string("list_itc_records_page")) args["sourcePeriod"] = "052025";
  time_command_calls(state, [&] { return books.call(command, args); });
}

// Every row of the smaller books, then every row of the larger, so each
// size's books are written once.
const bool kRegistered = [] {
  for (int64_t rows : {int64_t{10'000}, int64_t{1'000'000}}) {
    for (const char* what : {"first", "middle", "drafts", "month", "number", "party", "short", "short-none", "numbers",
                             "one-rare", "one-common"})
      benchmark::RegisterBenchmark((std::string("SalesInvoicePage/") + what).c_str(),
                                   [what = std::string(what)](benchmark::State& s) { SalesInvoicePage(s, what); })
          ->Arg(rows)
          ->Iterations(50)
          ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LedgerPage/search", LedgerSearchPage)
        ->Arg(rows)
        ->Iterations(50)
        ->Unit(benchmark::kMillisecond);
    const struct {
      const char* row;
      const char* command;
      std::vector<const char*> searches;
      json args;
    } searched[] = {
        {"EinvoicePage", "list_einvoices_page", {"search", "irn", "short", "one-common", "none"}, json::object()},
        {"ComplianceJobPage", "list_compliance_jobs_page", {"search", "short", "none"}, json::object()},
        {"LedgerPage", "list_ledgers_page", {"one-rare", "one-common"}, json::object()},
        {"BankLinePage", "list_bank_statement_lines_page", {"bank-one", "short", "one-rare", "none"}, json::object()},
        {"ItcRecordPage", "list_itc_records_page", {"itc-one", "short", "one-rare", "none"},
         {{"sourcePeriod", "052025"}}},
    };
    for (const auto& list : searched)
      for (const char* what : list.searches)
        benchmark::RegisterBenchmark((std::string(list.row) + "/" + what).c_str(),
                                     [list, what = std::string(what)](benchmark::State& s) {
                                       SearchedPage(s, list.command, what, list.args);
                                     })
            ->Arg(rows)
            ->Iterations(10)
            ->Unit(benchmark::kMillisecond);
    const struct {
      const char* row;
      const char* command;
      std::string ListBooks::*middle_cursor;
    } unfiltered[] = {{"LedgerPage", "list_ledgers_page", &ListBooks::middle_ledger_cursor},
                      {"EinvoicePage", "list_einvoices_page", &ListBooks::middle_einvoice_cursor},
                      {"ComplianceJobPage", "list_compliance_jobs_page", &ListBooks::middle_job_cursor},
                      {"BankLinePage", "list_bank_statement_lines_page", nullptr},
                      {"ItcRecordPage", "list_itc_records_page", nullptr}};
    for (const auto& list : unfiltered)
      for (bool middle : {false, true}) {
        if (middle && !list.middle_cursor) continue;
        benchmark::RegisterBenchmark((std::string(list.row) + (middle ? "/middle" : "/first")).c_str(),
                                     [list, middle](benchmark::State& s) {
                                       UnfilteredPage(s, list.command, list.middle_cursor, middle);
                                     })
            ->Arg(rows)
            ->Iterations(50)
            ->Unit(benchmark::kMillisecond);
      }
  }
  return true;
}();

}  // namespace
}  // namespace korva::list_pages_bench
