// The run of due notifications on a large company: 20k open sales bills, all
// due today with the due-day reminder on, and a queue already holding 100k
// failed reminders of those bills (counted by every run, using up nothing).
// One iteration is one `run_due_notification_jobs` through the dispatcher: a
// reminder count and a WhatsApp job per bill, then 20k claims, mock sends
// and attempt records. The reminders of the previous iteration are removed
// outside the timing, so every iteration does the same work.
//
// range(0): 0 without the queue's bill and age indexes (the plan before
// they were kept), 1 with them.
#include "bench_books.h"
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/timestamp.h"

namespace korva::notification_run_bench {
namespace {

using json = nlohmann::json;

constexpr int64_t kBills = 20'000;
constexpr int64_t kQueuedJobs = 100'000;

void RunDueNotifications(benchmark::State& state) {
  SalesBenchCompany books({.name = "Ravi Stores", .group = "Sundry Debtors", .party_type = "CUSTOMER"});
  if (books.customer.empty()) return state.SkipWithError(books.failure.c_str());
  const std::string today = local_today();
  {
    auto raw = books.company_file();
    if (!raw) return state.SkipWithError("no company file");
    const std::string counted = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) ";
    const bool written =
        // The party owes what its bills say: an opening balance stands for their postings.
        raw->execute("UPDATE ledgers SET phone = '9876543210', opening_balance_paise = ?2, opening_balance_type ="
                     " 'DEBIT' WHERE id = ?1",
                     {books.customer, kBills * 59000}) &&
        raw->execute(counted +
                         "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number,"
                         " voucher_date, source, status, created_at, updated_at)"
                         " SELECT printf('s%09d', i), ?2, ?3, 'SALES', printf('INV/%07d', i), ?4, 'MANUAL',"
                         " 'POSTED', '2025-06-01T00:00:00+00:00', '2025-06-01T00:00:00+00:00' FROM n",
                     {kBills, books.company, books.year, today}) &&
        raw->execute(counted +
                         "INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type,"
                         " bill_reference, bill_date, due_date, source_voucher_id, amount_paise, created_at)"
                         " SELECT printf('b%09d', i), ?2, ?3, 'NEW_REF', printf('INV/%07d', i), ?4, ?4,"
                         " printf('s%09d', i), 59000, '2025-06-01T00:00:00+00:00' FROM n",
                     {kBills, books.company, books.customer, today}) &&
        raw->execute(counted +
                         "INSERT INTO notification_jobs (id, company_id, event_type, reference_id, channel,"
                         " recipient, status, scheduled_at, payload_json, idempotency_key, created_at, updated_at)"
                         " SELECT printf('j%09d', i), ?2, 'PAYMENT_OVERDUE', printf('b%09d', 1 + i % ?3), 'WHATSAPP',"
                         " '9876543210', 'FAILED', printf('2025-%02d-%02d', 1 + i % 12, 1 + i % 28), '{}',"
                         " printf('old-%09d', i), '2025-06-01T00:00:00+00:00', '2025-06-01T00:00:00+00:00' FROM n",
                     {kQueuedJobs, books.company, kBills});
    if (!written) return state.SkipWithError("books not written");
    if (state.range(0) == 0 &&
        !raw->exec_script("DROP INDEX IF EXISTS idx_notification_jobs_reference;"
                          " DROP INDEX IF EXISTS idx_notification_jobs_created;"))
      return state.SkipWithError("indexes not dropped");
    (void)raw->exec_script("ANALYZE");
  }
  const Reply saved = books.call(
      "update_notification_settings",
      {{"input",
        {{"company_id", books.company}, {"whatsapp_mode", "MOCK"}, {"email_mode", "DISABLED"},
         {"invoice_posted_whatsapp", false}, {"invoice_posted_email", false}, {"payment_due_whatsapp", true},
         {"payment_due_email", false}, {"payment_overdue_whatsapp", false}, {"payment_overdue_email", false},
         {"payment_received_whatsapp", false}, {"payment_received_email", false},
         {"credit_debit_note_whatsapp", false}, {"credit_debit_note_email", false}, {"reminder_on_due_date", true},
         {"reminder_max_count", 20}, {"quiet_hours_enabled", false}}}});
  if (!saved.ok) return state.SkipWithError(saved.body.c_str());

  size_t sent = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      auto raw = books.company_file();
      if (!raw || !raw->execute("DELETE FROM notification_jobs WHERE event_type = 'PAYMENT_DUE'"))
        return state.SkipWithError("reminders not cleared");
    }
    state.ResumeTiming();
    const Reply r = books.call("run_due_notification_jobs", {});
    if (!r.ok) return state.SkipWithError(r.body.c_str());
    sent = json::parse(r.body).size();
  }
  state.counters["sent"] = static_cast<double>(sent);
  state.SetLabel(state.range(0) == 0 ? "without the queue's indexes" : "with them");
}
BENCHMARK(RunDueNotifications)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korva::notification_run_bench
