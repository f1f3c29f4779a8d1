// Reading a Tally file at the size limit: preview_full_tally_import of an
// 80 MiB UTF-8 file through the dispatcher (the argument read, the sanitiser,
// the XML tree, the walk into TallyData, the counts and the reply), beside
// `xmllint --noout` (libxml2) parsing the same file as a fresh process.
//
// The file is generated in the shape of a TallyPrime export: masters first,
// then vouchers in invoice and accounting view with their bill, bank and
// batch allocations, indented as TallyPrime indents. It holds no control
// character references, which xmllint would refuse.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/setup.h"
#include "core/uuid.h"
#include "dispatch/dispatcher.h"
#include "exchange/tally_xml_reader.h"
#include "gstr_year_books.h"

namespace korva::tally_import_bench {
namespace {

// Builds voucher n from n alone, so the same n gives the same bytes on every run and the file can
// be regenerated exactly. The narration's ampersand is written as an entity, since a bare one
// would make the file ill-formed for both readers.
std::string voucher_xml(size_t n) {
  const std::string num = std::to_string(n);
  // Days run from 10 to 27: two digits without padding, and valid in every month.
  const std::string day = std::to_string(10 + n % 18);
  // The month moves on after every 18 vouchers and wraps after 216. Voucher 161 has 161 / 18 = 8,
  // which gives "09" and the date 20240927; voucher 162 has 9, which gives "10" and 20241010.
  // Months below ten need the zero to keep the date at eight digits.
  const std::string month = (n / 18) % 12 < 9 ? "0" + std::to_string((n / 18) % 12 + 1) : std::to_string((n / 18) % 12 + 1);
  const std::string date = "2024" + month + day;
  // Starting from a twelve-digit number keeps the last group of the GUID at twelve digits, so each
  // GUID has the usual 36 characters and differs only by n.
  const std::string guid = "5a1f0c2e-0d4b-4a61-9a0e-" + std::to_string(100000000000 + n);
  // The modulus must stay within the 500 ledgers tally_file writes, or vouchers would name parties
  // the masters lack.
  const std::string party = "Party " + std::to_string(n % 500);
  // Two vouchers in three are sales; n = 0, 3, 6 and so on fall through to the receipt below. A
  // sale balances: the party's -23600.00 against 1800.00 + 1800.00 of tax and 20000.00 of stock,
  // which is 40 at 500.00.
  if (n % 3 != 0) {
    return "    <TALLYMESSAGE xmlns:UDF=\"TallyUDF\">\r\n"
           "     <VOUCHER REMOTEID=\"" + guid + "\" VCHKEY=\"" + guid + ":00000008\" VCHTYPE=\"Sales\" ACTION=\"Create\" OBJVIEW=\"Invoice Voucher View\">\r\n"
           "      <DATE>" + date + "</DATE>\r\n"
           "      <GUID>" + guid + "</GUID>\r\n"
           "      <NARRATION>Goods sold &amp; delivered</NARRATION>\r\n"
           "      <VOUCHERTYPENAME>Sales</VOUCHERTYPENAME>\r\n"
           "      <PARTYLEDGERNAME>" + party + "</PARTYLEDGERNAME>\r\n"
           "      <VOUCHERNUMBER>" + num + "</VOUCHERNUMBER>\r\n"
           "      <PERSISTEDVIEW>Invoice Voucher View</PERSISTEDVIEW>\r\n"
           "      <ISINVOICE>Yes</ISINVOICE>\r\n"
           "      <ISCANCELLED>No</ISCANCELLED>\r\n"
           "      <ISOPTIONAL>No</ISOPTIONAL>\r\n"
           "      <LEDGERENTRIES.LIST>\r\n"
           "       <LEDGERNAME>" + party + "</LEDGERNAME>\r\n"
           "       <ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE>\r\n"
           "       <AMOUNT>-23600.00</AMOUNT>\r\n"
           "       <BILLALLOCATIONS.LIST>\r\n"
           "        <NAME>" + num + "</NAME>\r\n"
           "        <BILLTYPE>New Ref</BILLTYPE>\r\n"
           "        <AMOUNT>-23600.00</AMOUNT>\r\n"
           "       </BILLALLOCATIONS.LIST>\r\n"
           "      </LEDGERENTRIES.LIST>\r\n"
           "      <LEDGERENTRIES.LIST>\r\n"
           "       <LEDGERNAME>Output CGST</LEDGERNAME>\r\n"
           "       <ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE>\r\n"
           "       <AMOUNT>1800.00</AMOUNT>\r\n"
           "      </LEDGERENTRIES.LIST>\r\n"
           "      <LEDGERENTRIES.LIST>\r\n"
           "       <LEDGERNAME>Output SGST</LEDGERNAME>\r\n"
           "       <ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE>\r\n"
           "       <AMOUNT>1800.00</AMOUNT>\r\n"
           "      </LEDGERENTRIES.LIST>\r\n"
           "      <ALLINVENTORYENTRIES.LIST>\r\n"
           "       <STOCKITEMNAME>Item " + std::to_string(n % 200) + "</STOCKITEMNAME>\r\n"
           "       <ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE>\r\n"
           "       <RATE>500.00/Nos</RATE>\r\n"
           "       <AMOUNT>20000.00</AMOUNT>\r\n"
           "       <ACTUALQTY> 40 Nos</ACTUALQTY>\r\n"
           "       <BILLEDQTY> 40 Nos</BILLEDQTY>\r\n"
           "       <BATCHALLOCATIONS.LIST>\r\n"
           "        <GODOWNNAME>Main Location</GODOWNNAME>\r\n"
           "        <BATCHNAME>Primary Batch</BATCHNAME>\r\n"
           "        <AMOUNT>20000.00</AMOUNT>\r\n"
           "        <ACTUALQTY> 40 Nos</ACTUALQTY>\r\n"
           "        <BILLEDQTY> 40 Nos</BILLEDQTY>\r\n"
           "       </BATCHALLOCATIONS.LIST>\r\n"
           "       <ACCOUNTINGALLOCATIONS.LIST>\r\n"
           "        <LEDGERNAME>Sales</LEDGERNAME>\r\n"
           "        <ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE>\r\n"
           "        <AMOUNT>20000.00</AMOUNT>\r\n"
           "       </ACCOUNTINGALLOCATIONS.LIST>\r\n"
           "      </ALLINVENTORYENTRIES.LIST>\r\n"
           "     </VOUCHER>\r\n"
           "    </TALLYMESSAGE>\r\n";
  }
  // The receipt uses the accounting view's ALLLEDGERENTRIES.LIST where the sale has
  // LEDGERENTRIES.LIST, so the reader meets both spellings. Its two entries, 23600.00 and
  // -23600.00, sum to zero.
  return "    <TALLYMESSAGE xmlns:UDF=\"TallyUDF\">\r\n"
         "     <VOUCHER REMOTEID=\"" + guid + "\" VCHKEY=\"" + guid + ":00000018\" VCHTYPE=\"Receipt\" ACTION=\"Create\" OBJVIEW=\"Accounting Voucher View\">\r\n"
         "      <DATE>" + date + "</DATE>\r\n"
         "      <GUID>" + guid + "</GUID>\r\n"
         "      <NARRATION>Received against invoice " + num + "</NARRATION>\r\n"
         "      <VOUCHERTYPENAME>Receipt</VOUCHERTYPENAME>\r\n"
         "      <VOUCHERNUMBER>" + num + "</VOUCHERNUMBER>\r\n"
         "      <ISCANCELLED>No</ISCANCELLED>\r\n"
         "      <ALLLEDGERENTRIES.LIST>\r\n"
         "       <LEDGERNAME>" + party + "</LEDGERNAME>\r\n"
         "       <ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE>\r\n"
         "       <AMOUNT>23600.00</AMOUNT>\r\n"
         "       <BILLALLOCATIONS.LIST>\r\n"
         "        <NAME>" + num + "</NAME>\r\n"
         "        <BILLTYPE>Agst Ref</BILLTYPE>\r\n"
         "        <AMOUNT>23600.00</AMOUNT>\r\n"
         "       </BILLALLOCATIONS.LIST>\r\n"
         "      </ALLLEDGERENTRIES.LIST>\r\n"
         "      <ALLLEDGERENTRIES.LIST>\r\n"
         "       <LEDGERNAME>HDFC Bank</LEDGERNAME>\r\n"
         "       <ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE>\r\n"
         "       <AMOUNT>-23600.00</AMOUNT>\r\n"
         "       <BANKALLOCATIONS.LIST>\r\n"
         "        <DATE>" + date + "</DATE>\r\n"
         "        <TRANSACTIONTYPE>Cheque</TRANSACTIONTYPE>\r\n"
         "        <INSTRUMENTNUMBER>" + num + "</INSTRUMENTNUMBER>\r\n"
         "        <AMOUNT>-23600.00</AMOUNT>\r\n"
         "       </BANKALLOCATIONS.LIST>\r\n"
         "      </ALLLEDGERENTRIES.LIST>\r\n"
         "     </VOUCHER>\r\n"
         "    </TALLYMESSAGE>\r\n";
}

std::string ledger_xml(size_t n) {
  return "    <TALLYMESSAGE xmlns:UDF=\"TallyUDF\">\r\n"
         "     <LEDGER NAME=\"Party " + std::to_string(n) + "\" RESERVEDNAME=\"\">\r\n"
         "      <PARENT>Sundry Debtors</PARENT>\r\n"
         "      <PARTYGSTIN>27AAFCM1234A1Z5</PARTYGSTIN>\r\n"
         "      <PRIORSTATENAME>Maharashtra</PRIORSTATENAME>\r\n"
         "      <OPENINGBALANCE>-1000.00</OPENINGBALANCE>\r\n"
         "     </LEDGER>\r\n"
         "    </TALLYMESSAGE>\r\n";
}

// The whole file, as close under the limit as a whole voucher allows.
std::string tally_file() {
  const std::string head =
      "<ENVELOPE>\r\n <HEADER>\r\n  <TALLYREQUEST>Import Data</TALLYREQUEST>\r\n </HEADER>\r\n <BODY>\r\n"
      "  <IMPORTDATA>\r\n   <REQUESTDESC>\r\n    <REPORTNAME>All Masters</REPORTNAME>\r\n    <STATICVARIABLES>\r\n"
      "     <SVCURRENTCOMPANY>Bench Traders</SVCURRENTCOMPANY>\r\n    </STATICVARIABLES>\r\n   </REQUESTDESC>\r\n"
      "   <REQUESTDATA>\r\n";
  // Made before the vouchers because its length counts towards the limit in the loop below.
  const std::string tail = "   </REQUESTDATA>\r\n  </IMPORTDATA>\r\n </BODY>\r\n</ENVELOPE>\r\n";
  std::string out = head;
  // One allocation up front spares the repeated regrowing and copying of a text this large.
  out.reserve(kTallyImportSizeLimit);
  for (size_t i = 0; i < 500; ++i) out += ledger_xml(i);
  // No count bounds the loop; it ends when the next voucher would not fit.
  for (size_t n = 0;; ++n) {
    std::string v = voucher_xml(n);
    // Counting the tail here keeps the finished document, not just its body, within
    // kTallyImportSizeLimit.
    if (out.size() + v.size() + tail.size() > kTallyImportSizeLimit) break;
    out += v;
  }
  return out + tail;
}

// Sets the resident high-water mark back to the current size, so the next
// peak is the call's own.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The kernel gives the figure in kB: a line reading 204800 kB becomes 200.0. std::stod skips the
// blanks before the number and stops at the unit. Without such a line the result is 0.
double rss_mb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

struct TallyFile {
  std::string text = tally_file();
  // Computed from text, so it must stay declared after it: members are initialised in order of
  // declaration.
  double mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);
};

// Generated on the first call and kept until the process ends, so both benchmarks read identical
// bytes and the text is built once. Both call it ahead of their loops, which keeps the generation
// out of the times.
const TallyFile& file() {
  static const TallyFile f;
  return f;
}

void PreviewFullTallyImport80MB(benchmark::State& state) {
  const TallyFile& f = file();
  double peak_growth = 0, peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The argument object as the host hands it over.
    const Payload payload = Payload::object(nlohmann::json{{"xml", f.text}});
    // Comes after the payload is built and before the starting size is read: the payload's copy of
    // the text then counts as already held, and the peaks of building it or of an earlier
    // iteration do not show up as growth.
    reset_peak();
    const double before = rss_mb();
    state.ResumeTiming();
    // The only work inside the timed stretch; the payload, the checks and the parsing of the reply
    // are all done with the clock paused.
    const auto reply = dispatch_invoke(command_registry(), ManagedState{}, "preview_full_tally_import", payload);
    state.PauseTiming();
    // An empty reply means the dispatcher knows no such command, so it must be tested before the
    // body is touched.
    if (!reply || !reply->ok) {
      state.SkipWithError(reply ? reply->body.c_str() : "no such command");
      return;
    }
    const auto counts = nlohmann::json::parse(reply->body);
    // The object is const, so operator[] requires each key to be present in the reply.
    state.counters["vouchers"] = counts["sales"].get<double>() + counts["receipts"].get<double>();
    state.counters["ledgers"] = counts["ledgers"].get<double>();
    // The highest of the iterations is kept. This figure is the whole process, including the
    // file's text and the payload; the growth below leaves out what was resident before the call.
    peak = std::max(peak, bench::peak_mb());
    peak_growth = std::max(peak_growth, bench::peak_mb() - before);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.text.size()));
  state.counters["file_bytes"] = static_cast<double>(f.text.size());
  state.counters["peak_mb"] = peak;
  state.counters["call_peak_growth_mb"] = peak_growth;
  // Memory growth as a multiple of the file's size: 400 MB of growth for an 80 MB file gives 5.
  state.counters["growth_per_file"] = peak_growth / f.mb;
}

// The peer: libxml2 checking the same file for well-formedness, a fresh
// process each time (its start is a few milliseconds of the whole).
void PeerXmllint80MB(benchmark::State& state) {
  const TallyFile& f = file();
  // The fresh UUID keeps runs going on at the same time from writing to one another's file.
  const auto path = std::filesystem::temp_directory_path() / ("korva-bench-tally-" + new_uuid_v4() + ".xml");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before xmllint opens it.
  std::ofstream(path, std::ios::binary) << f.text;
  // The quotes keep a temporary directory with spaces in its name as one argument to the shell.
  const std::string command = "xmllint --noout '" + path.string() + "'";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) {
      // Leaves the loop with break, not return, so the temporary file is still removed.
      state.SkipWithError("xmllint failed (is libxml2-utils installed?)");
      break;
    }
  std::filesystem::remove(path);
  rusage children{};
  // Covers the children already waited for, which std::system does. ru_maxrss is the largest
  // single child of the process so far, in kB on Linux, not a sum over the iterations.
  getrusage(RUSAGE_CHILDREN, &children);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.text.size()));
  state.counters["file_mb"] = f.mb;
  state.counters["peak_mb"] = static_cast<double>(children.ru_maxrss) / 1024.0;
}

BENCHMARK(PreviewFullTallyImport80MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
// Wall time is needed here because the parsing happens in a child process, whose CPU time is not
// counted as this one's.
BENCHMARK(PeerXmllint80MB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace korva::tally_import_bench
