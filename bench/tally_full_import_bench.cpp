// A whole Tally company imported as a new company, as the import screen runs
// it: import_full_tally_company_as_new_company of a synthesised file of 20k
// and 100k vouchers through the dispatcher, and the two-file import of an
// 80 MiB masters file with an 80 MiB transactions file through a real korva's
// bridge, end to end.
//
// The vouchers (two sales with a stock line and a bill to one receipt against
// it) fall in one April-to-March year, so every one is posted. The progress
// records the import sends every 25 vouchers are timed as they arrive: the
// cost of a voucher in the first tenth of the file against the last tenth
// shows whether posting slows as the company fills. The process's CPU time
// of the call is given beside its wall time (the machine may be shared), and
// the growth of the resident peak during the call beside the file's size
// (the bench's own copy of the text is held before the call and left out;
// the peak also counts the pages of the company file the closing checks map
// in) with the most heap memory seen at a progress record, and the bytes the
// call wrote and read through system calls (the write-ahead log, the
// checkpoints) beside the kilobytes written per voucher in the first and the
// last tenth, which the machine's load does not move.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "dispatch/channel.h"
#include "exchange/tally_xml_reader.h"
#include "gstr_year_books.h"
#include "host/korva_process.h"
#include "host/request_limits.h"

namespace korva::testing::tally_full_import_bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kParties = 500, kItems = 200;

std::string voucher_date(size_t n) {
  const std::chrono::year_month_day day{std::chrono::sys_days{std::chrono::year{2024} / 4 / 1} +
                                        std::chrono::days(static_cast<int>(n % 365))};
  char text[9];
  std::snprintf(text, sizeof text, "%04d%02u%02u", static_cast<int>(day.year()), static_cast<unsigned>(day.month()),
                static_cast<unsigned>(day.day()));
  return text;
}

std::string entry(const std::string& ledger, bool debit, const std::string& amount, const std::string& inner = "") {
  return "<LEDGERENTRIES.LIST><LEDGERNAME>" + ledger + "</LEDGERNAME><ISDEEMEDPOSITIVE>" +
         (debit ? "Yes" : "No") + "</ISDEEMEDPOSITIVE><AMOUNT>" + (debit ? "-" : "") + amount + "</AMOUNT>" + inner +
         "</LEDGERENTRIES.LIST>";
}

// Voucher n: a sale of 40 of an item at 500.00 with 18% GST and a bill; every
// third one a receipt from the same party settling the sale before it.
std::string voucher(size_t n) {
  const bool receipt = n % 3 == 2;
  const std::string num = std::to_string(n), party = "Party " + std::to_string((receipt ? n - 1 : n) % kParties);
  const std::string head = "<TALLYMESSAGE><VOUCHER REMOTEID=\"bench-" + num + "\"><DATE>" + voucher_date(n) +
                           "</DATE><GUID>bench-" + num + "</GUID>";
  auto bill = [&](const std::string& name, const char* type, const std::string& amount) {
    return "<BILLALLOCATIONS.LIST><NAME>" + name + "</NAME><BILLTYPE>" + type + "</BILLTYPE><AMOUNT>" + amount +
           "</AMOUNT></BILLALLOCATIONS.LIST>";
  };
  if (receipt)
    return head + "<VOUCHERTYPENAME>Receipt</VOUCHERTYPENAME><VOUCHERNUMBER>R" + num + "</VOUCHERNUMBER>" +
           entry(party, false, "23600.00", bill("S" + std::to_string(n - 1), "Agst Ref", "23600.00")) +
           entry("HDFC Bank", true, "23600.00") + "</VOUCHER></TALLYMESSAGE>";
  return head + "<VOUCHERTYPENAME>Sales</VOUCHERTYPENAME><VOUCHERNUMBER>S" + num + "</VOUCHERNUMBER>" +
         "<PARTYLEDGERNAME>" + party + "</PARTYLEDGERNAME>" +
         entry(party, true, "23600.00", bill("S" + num, "New Ref", "-23600.00")) + entry("Output CGST", false, "1800.00") +
         entry("Output SGST", false, "1800.00") + "<ALLINVENTORYENTRIES.LIST><STOCKITEMNAME>Item " +
         std::to_string(n % kItems) +
         "</STOCKITEMNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><RATE>500.00/Nos</RATE><AMOUNT>20000.00</AMOUNT>"
         "<ACTUALQTY> 40 Nos</ACTUALQTY><BILLEDQTY> 40 Nos</BILLEDQTY><ACCOUNTINGALLOCATIONS.LIST><LEDGERNAME>Sales"
         "</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE><AMOUNT>20000.00</AMOUNT></ACCOUNTINGALLOCATIONS.LIST>"
         "</ALLINVENTORYENTRIES.LIST></VOUCHER></TALLYMESSAGE>";
}

std::string ledger_xml(const std::string& name, const char* parent, const char* opening = "0") {
  return "<TALLYMESSAGE><LEDGER NAME=\"" + name + "\"><PARENT>" + parent + "</PARENT><OPENINGBALANCE>" + opening +
         "</OPENINGBALANCE></LEDGER></TALLYMESSAGE>";
}

// The masters the vouchers name.
std::string masters() {
  std::string x;
  for (const char* tax : {"Output CGST", "Output SGST"}) x += ledger_xml(tax, "Duties & Taxes");
  x += ledger_xml("HDFC Bank", "Bank Accounts", "-100000.00");
  x += ledger_xml("Owner Capital", "Capital Account", "100000.00");
  for (int p = 0; p < kParties; ++p) x += ledger_xml("Party " + std::to_string(p), "Sundry Debtors");
  for (int i = 0; i < kItems; ++i)
    x += "<TALLYMESSAGE><STOCKITEM NAME=\"Item " + std::to_string(i) +
         "\"><BASEUNITS>Nos</BASEUNITS><OPENINGBALANCE> 1000000 Nos</OPENINGBALANCE><OPENINGRATE>300.00/Nos"
         "</OPENINGRATE></STOCKITEM></TALLYMESSAGE>";
  return x;
}

std::string tally_document(const std::string& body) {
  return "<ENVELOPE><HEADER><TALLYREQUEST>Import Data</TALLYREQUEST></HEADER><BODY><IMPORTDATA><REQUESTDESC>"
         "<STATICVARIABLES><SVCURRENTCOMPANY>Bench Traders</SVCURRENTCOMPANY></STATICVARIABLES></REQUESTDESC>"
         "<REQUESTDATA>" + body + "</REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>";
}

std::string one_file(size_t vouchers) {
  std::string body = masters();
  for (size_t n = 0; n < vouchers; ++n) body += voucher(n);
  return tally_document(body);
}

// A line of /proc/self/status in MB ("VmRSS", "RssAnon").
double status_mb(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
      return std::stod(line.substr(field.size() + 1)) / 1024.0;
  return 0;
}

// A line of /proc/self/io in MB: "wchar" and "rchar" count the bytes the
// process wrote and read through system calls (the write-ahead log, the
// checkpoints' copies into the file, the log's pages read back), whatever
// the kernel's cache did with them.
double io_mb(std::string_view field) {
  std::ifstream io("/proc/self/io");
  for (std::string line; std::getline(io, line);)
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':')
      return std::stod(line.substr(field.size() + 1)) / (1024.0 * 1024.0);
  return 0;
}

// The time each VOUCHERS record arrived, with the vouchers done by then and
// the bytes written by then, and the most anonymous memory (the heap; not
// the company file's mapped pages, which the resident peak also counts) seen
// at any record.
struct VoucherClock {
  struct Mark {
    int64_t done;
    Clock::time_point at;
    double written_mb;
  };
  std::vector<Mark> marks;
  double anon_mb = 0;
  void install() {
    install_channel_sender([this](int64_t, const std::string& text) {
      const auto record = nlohmann::json::parse(text);
      anon_mb = std::max(anon_mb, status_mb("RssAnon"));
      if (record["stage"] == "VOUCHERS")
        marks.push_back({record["stage_processed"].get<int64_t>(), Clock::now(), io_mb("wchar")});
    });
  }
  // The marks nearest the two fractions, or none when too few.
  std::optional<std::pair<Mark, Mark>> span(double from, double to) const {
    if (marks.size() < 4) return std::nullopt;
    const Mark& a = marks[1 + static_cast<size_t>(from * static_cast<double>(marks.size() - 2))];
    const Mark& b = marks[1 + static_cast<size_t>(to * static_cast<double>(marks.size() - 2))];
    if (b.done <= a.done) return std::nullopt;
    return std::pair{a, b};
  }
  // Microseconds per voucher between the marks nearest the two fractions.
  double us_per_voucher(double from, double to) const {
    const auto s = span(from, to);
    if (!s) return 0;
    return std::chrono::duration<double, std::micro>(s->second.at - s->first.at).count() /
           static_cast<double>(s->second.done - s->first.done);
  }
  // Kilobytes written per voucher between the same marks: unlike the time,
  // the same whatever else the machine runs.
  double kb_written_per_voucher(double from, double to) const {
    const auto s = span(from, to);
    if (!s) return 0;
    return (s->second.written_mb - s->first.written_mb) * 1024.0 / static_cast<double>(s->second.done - s->first.done);
  }
};

void ImportTallyCompany(benchmark::State& state) {
  const size_t vouchers = static_cast<size_t>(state.range(0));
  const std::string xml = one_file(vouchers);
  double seconds = 0, cpu = 0, created = 0, first_tenth = 0, last_tenth = 0, growth = 0, anon_growth = 0;
  double written = 0, read = 0, written_first_tenth = 0, written_last_tenth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // An owner signed in; the import makes its own company.
    auto books = std::make_unique<BenchCompany>("Holder", 2024);
    books->company.clear();
    VoucherClock clock;
    clock.install();
    // The argument holds the one copy of the text the call gets, as the
    // bridge hands it over.
    nlohmann::json args{{"xml", xml}, {"newCompanyName", ""}, {"progress", 1}};
    std::ofstream("/proc/self/clear_refs") << "5";
    const double resident_before = status_mb("VmRSS");
    const double anon_before = status_mb("RssAnon");
    const double written_before = io_mb("wchar"), read_before = io_mb("rchar");
    state.ResumeTiming();
    const auto began = Clock::now();
    const double cpu_began = process_cpu_seconds();
    const Reply r = books->call("import_full_tally_company_as_new_company", std::move(args));
    cpu = process_cpu_seconds() - cpu_began;
    written = io_mb("wchar") - written_before;
    read = io_mb("rchar") - read_before;
    seconds = std::chrono::duration<double>(Clock::now() - began).count();
    growth = bench::peak_mb() - resident_before;
    anon_growth = clock.anon_mb - anon_before;
    state.PauseTiming();
    install_channel_sender({});
    if (!r.ok) return state.SkipWithError(r.body.c_str());
    const auto result = nlohmann::json::parse(r.body);
    if (result["status"] == "PARTIAL") return state.SkipWithError(r.body.substr(0, 2000).c_str());
    created = result["import"]["vouchers_created"].get<double>();
    first_tenth = clock.us_per_voucher(0.0, 0.1);
    last_tenth = clock.us_per_voucher(0.9, 1.0);
    written_first_tenth = clock.kb_written_per_voucher(0.0, 0.1);
    written_last_tenth = clock.kb_written_per_voucher(0.9, 1.0);
    books.reset();
    state.ResumeTiming();
  }
  state.counters["file_mb"] = static_cast<double>(xml.size()) / (1024.0 * 1024.0);
  state.counters["vouchers_created"] = created;
  state.counters["vouchers_per_s"] = created / seconds;
  state.counters["cpu_s"] = cpu;
  state.counters["vouchers_per_cpu_s"] = created / cpu;
  state.counters["us_per_voucher_first_tenth"] = first_tenth;
  state.counters["us_per_voucher_last_tenth"] = last_tenth;
  state.counters["peak_mb"] = bench::peak_mb();
  state.counters["peak_growth_mb"] = growth;
  state.counters["peak_growth_per_file"] = growth / (static_cast<double>(xml.size()) / (1024.0 * 1024.0));
  state.counters["anon_growth_at_records_mb"] = anon_growth;
  state.counters["written_mb"] = written;
  state.counters["read_mb"] = read;
  state.counters["kb_written_per_voucher_first_tenth"] = written_first_tenth;
  state.counters["kb_written_per_voucher_last_tenth"] = written_last_tenth;
}
// 80,000 vouchers make about 75 MiB, the most under the reader's 80 MB limit.
BENCHMARK(ImportTallyCompany)->Arg(20000)->Arg(80000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// ---- through the bridge ----

// The masters file padded with parties, the transactions file with vouchers,
// each as close under 80 MiB (the reader's limit) as a whole record allows.
std::pair<std::string, std::string> two_files() {
  const size_t room = kTallyImportSizeLimit - tally_document("").size();
  std::string master_body = masters();
  for (size_t p = 0;; ++p) {
    const std::string party = ledger_xml("Extra Party " + std::to_string(p), "Sundry Debtors");
    if (master_body.size() + party.size() > room) break;
    master_body += party;
  }
  std::string voucher_body;
  voucher_body.reserve(room);
  for (size_t n = 0;; ++n) {
    const std::string v = voucher(n);
    if (voucher_body.size() + v.size() > room) break;
    voucher_body += v;
  }
  return {tally_document(master_body), tally_document(voucher_body)};
}

void ImportTwoFilesThroughBridge(benchmark::State& state) {
  const auto [master_file, transactions_file] = two_files();
  const std::string request = nlohmann::json{{"masterXml", master_file},
                                             {"transactionsXml", transactions_file},
                                             {"newCompanyName", ""},
                                             {"progress", 1}}
                                  .dump();
  if (request.size() > kFileBodyLimit) return state.SkipWithError("the request is over the bridge's limit");
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = std::make_unique<TempDir>();
    auto process = std::make_unique<KorvaProcess>();
    KorvaProcess& korva = *process;
    // A Debug build on a loaded machine may need far more than the default
    // ten seconds to take in two large texts.
    korva.extra_env = {"KORVA_TEST_REQUEST_DEADLINE_MS=600000"};
    if (!korva.start(*dir / "data", dir->path())) return state.SkipWithError("korva did not start");
    const auto owner = korva.call("bootstrap_owner", R"({"fullName":"Asha Rao","email":"asha@example.in",)"
                                                     R"("phone":"9876543210","password":"secret123"})");
    if (owner.first != 200) return state.SkipWithError(owner.second.c_str());
    auto client = korva.client();
    client.set_read_timeout(3600, 0);
    client.set_write_timeout(600, 0);
    state.ResumeTiming();
    auto reply = client.Post("/ipc/import_full_tally_company_from_master_and_transactions", korva.headers(), request,
                             "application/json");
    state.PauseTiming();
    if (!reply || reply->status != 200) {
      const std::string why = reply ? std::to_string(reply->status) + " " + reply->body.substr(0, 2000)
                                    : httplib::to_string(reply.error()) + ": " + read_text(korva.stderr_file);
      return state.SkipWithError(why.c_str());
    }
    const auto result = nlohmann::json::parse(reply->body);
    state.counters["vouchers_created"] = result["import"]["vouchers_created"].get<double>();
    state.counters["ledgers_created"] = result["import"]["ledgers_created"].get<double>();
    state.counters["korva_peak_mb"] = bench::peak_mb_of(korva.pid);
    process.reset();
    dir.reset();
    state.ResumeTiming();
  }
  state.counters["masters_mb"] = static_cast<double>(master_file.size()) / (1024.0 * 1024.0);
  state.counters["transactions_mb"] = static_cast<double>(transactions_file.size()) / (1024.0 * 1024.0);
  state.counters["request_mb"] = static_cast<double>(request.size()) / (1024.0 * 1024.0);
  state.counters["limit_mb"] = static_cast<double>(kFileBodyLimit) / (1024.0 * 1024.0);
}
BENCHMARK(ImportTwoFilesThroughBridge)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace korva::testing::tally_full_import_bench
