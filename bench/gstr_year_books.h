// One financial year of GST books for the benchmarks (2023-24): about
// 100,000 sales invoices, 30,000 purchases and 5,000 credit and debit notes
// of three to five entries each, beside 20,000 journals, from
// tests/support/random_books.h (KORVA_BENCH_GSTR_SALES scales the sales; the
// rest keep their ratio). Every sales invoice and credit note gets one
// inventory line of one of 200 items, one item in fifty without an HSN/SAC
// code; half the documents name their place of supply, the rest take the
// party's state. The company is in Maharashtra with a GSTIN.
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "bench_books.h"
#include "support/random_books.h"

namespace korva::bench {

inline constexpr const char* kFrom = "2023-04-01";
inline constexpr const char* kTo = "2024-03-31";

inline int64_t bench_sales() {
  const char* text = std::getenv("KORVA_BENCH_GSTR_SALES");
  return text ? std::atoll(text) : 100000;
}

// Half the documents name their party's state as place of supply; items,
// one inventory line per sales invoice and credit note priced at its
// taxable value.
inline Status finish_documents(const db::Connection& conn, const std::string& company) {
  auto txn = TRY(db::Transaction::begin(conn));
  TRY(conn.execute(
      "UPDATE vouchers SET place_of_supply = (SELECT l.state FROM voucher_entries e JOIN ledgers l ON l.id ="
      " e.ledger_id WHERE e.voucher_id = vouchers.id AND e.line_order = 0)"
      " WHERE voucher_type <> 'JOURNAL' AND rowid % 2 = 0"));
  TRY_OK(insert_goods_lines(
      conn, company, {.item_id = "gi%03d", .item_name = "Item %03d", .line_prefix = "gl", .hsn_gaps = true}));
  return txn.commit();
}

// The random documents come half sales, three tenths purchases and a tenth
// each of credit and debit notes; enough are drawn and the first of each
// type kept up to the year's mix.
inline testing::RandomBooks year_of_books(int64_t sales) {
  const int64_t purchases = sales * 3 / 10, notes = sales / 40;
  testing::RandomBooks books = testing::make_random_books({.seed = 42,
                                                           .ledgers = 300,
                                                           .vouchers = sales / 5,
                                                           .first_date = kFrom,
                                                           .days = 366,
                                                           .gst_documents = sales * 2 + sales / 10});
  std::map<std::string, int64_t> left = {
      {"JOURNAL", sales / 5}, {"SALES", sales}, {"PURCHASE", purchases}, {"CREDIT_NOTE", notes}, {"DEBIT_NOTE", notes}};
  std::erase_if(books.vouchers, [&](const testing::RandomVoucher& v) { return left[v.type]-- <= 0; });
  return books;
}

struct GstrBooks : BenchCompany {
  int64_t documents = 0;

  explicit GstrBooks(int64_t sales) : BenchCompany("Bench Traders", 2023) {
    if (company.empty()) return;
    const testing::RandomBooks books = year_of_books(sales);
    for (const auto& v : books.vouchers) documents += v.type != "JOURNAL";
    {
      auto raw = company_file();
      if (!raw || !testing::insert_random_books(*raw, company, books) || !finish_documents(*raw, company) ||
          !raw->exec_script("ANALYZE"))
        return;
    }
    {
      auto m = app.app->master.lock();
      if (!m->execute("UPDATE companies SET state = 'Maharashtra', gstin = '27AAACR5055K1Z5' WHERE id = ?1",
                      {company}))
        return;
    }
    failure.clear();
  }
};

// Built once per process.
inline GstrBooks& gstr_year_books() {
  static GstrBooks b(bench_sales());
  return b;
}

// A process's resident high-water mark in MB, from its status file.
inline double peak_mb_in(const std::string& status_file) {
  std::ifstream status(status_file);
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// This process's.
inline double peak_mb() { return peak_mb_in("/proc/self/status"); }

// Another process's (a korva the benchmark started).
inline double peak_mb_of(pid_t pid) { return peak_mb_in("/proc/" + std::to_string(pid) + "/status"); }

}  // namespace korva::bench
