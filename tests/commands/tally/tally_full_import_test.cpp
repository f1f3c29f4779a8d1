// The full-company Tally imports through the dispatcher, as the import screen
// calls them with a progress channel: the company and the year they settle,
// the refusals that come before any write, the result and its status, and
// the progress records received on the channel. The rules they share (the
// start year, the two names checks, the status) are tables of their own.
#include "commands/tally/tally_full_import.h"

#include <gtest/gtest.h>

#include "commands/team_client/team_config.h"
#include "core/timestamp.h"
#include "dispatch/channel.h"
#include "exchange/tally_samples.h"
#include "support/books_fixture.h"
#include "support/channel_recorder.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

// The dispatcher looks commands up by these names, and the refusal texts for a bad progress
// argument quote them, so the tests build their expected messages from the same constants.
constexpr const char* kAsNew = "import_full_tally_company_as_new_company";
constexpr const char* kTwoFiles = "import_full_tally_company_from_master_and_transactions";
constexpr const char* kIntoCurrent = "import_full_tally_company_into_current_company";
// run() and refusal() send this id as the progress argument, and the tests read the records back
// under the same id. If the two differed, the checks for an empty channel would pass without
// proving anything.
constexpr int64_t kChannel = 41;

// A file naming `company` (none when nullopt) with the given masters and vouchers.
std::string tally_file(const std::optional<std::string>& company, const std::string& messages) {
  // With nullopt the whole REQUESTDESC block is left out, while an empty or blank string still
  // writes the element. The name checks treat the two cases differently, so tests must choose
  // between them. The name goes in without XML escaping, so the bare ampersand of 'Verma & Sons'
  // reaches the reader as it stands.
  const std::string named =
      company ? "<REQUESTDESC><STATICVARIABLES><SVCURRENTCOMPANY>" + *company +
                    "</SVCURRENTCOMPANY></STATICVARIABLES></REQUESTDESC>"
              : "";
  return "<ENVELOPE><BODY><IMPORTDATA>" + named + "<REQUESTDATA><TALLYMESSAGE>" + messages +
         "</TALLYMESSAGE></REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>";
}
// Amounts carry Tally's sign, where a negative opening is a debit. The default of 0 gives a ledger
// that leaves the opening difference untouched.
std::string ledger(const std::string& name, const std::string& parent, const std::string& opening = "0") {
  return "<LEDGER NAME=\"" + name + "\"><PARENT>" + parent + "</PARENT><OPENINGBALANCE>" + opening +
         "</OPENINGBALANCE></LEDGER>";
}
// A contra of 100.00 from the bank to cash; `date` as Tally writes it.
std::string contra(const std::string& number, const std::string& date) {
  // The date is eight digits without dashes, such as 20240501. Cash takes the debit as -100.00 and
  // HDFC Bank the credit as 100.00, so the entries net to zero. Tests that expect these contras to
  // post put an HDFC Bank ledger in the masters; none of them adds Cash.
  return "<VOUCHER VCHTYPE=\"Contra\"><DATE>" + date + "</DATE><VOUCHERTYPENAME>Contra</VOUCHERTYPENAME>"
         "<VOUCHERNUMBER>" + number + "</VOUCHERNUMBER>"
         "<ALLLEDGERENTRIES.LIST><LEDGERNAME>Cash</LEDGERNAME><ISDEEMEDPOSITIVE>Yes</ISDEEMEDPOSITIVE>"
         "<AMOUNT>-100.00</AMOUNT></ALLLEDGERENTRIES.LIST>"
         "<ALLLEDGERENTRIES.LIST><LEDGERNAME>HDFC Bank</LEDGERNAME><ISDEEMEDPOSITIVE>No</ISDEEMEDPOSITIVE>"
         "<AMOUNT>100.00</AMOUNT></ALLLEDGERENTRIES.LIST></VOUCHER>";
}

// ordered_json keeps keys in the order they were written, so comparing this list checks the order
// of the reply's fields as well as their names. Plain json would sort them and hide a change of
// order.
std::vector<std::string> keys_of(const ordered& object) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : object.items()) keys.push_back(k);
  return keys;
}

// ---- the shared rules ----

TallyVoucher dated(std::string date) {
  // Only the date is set; the other fields keep their defaults, which is enough for a rule that
  // looks at dates.
  TallyVoucher v;
  v.voucher_date = std::move(date);
  return v;
}

TEST(FullTallyImportRules, TheYearStartsInTheAprilBeforeTheEarliestVoucher) {
  struct Case {
    std::vector<std::string> dates;
    int64_t start_year;
  };
  // Dates compare as text and the smallest one decides. In the third row that is 2023-12-15;
  // December is past April, so the year starts in 2023. 2024-03-31 lies before April and gives
  // 2024 - 1 = 2023. An unreadable year falls back to 2026 and an unreadable month to April, which
  // is why 'abcd-02-01' ends at 2025 and '2024-1' stays at 2024.
  const std::vector<Case> cases{
      {{"2024-03-31"}, 2023},
      {{"2024-04-01"}, 2024},
      {{"2024-06-30", "2023-12-15", "2024-01-02"}, 2023},
      {{"2024-05-01", ""}, 2026},     // the empty text is the smallest: no year in it
      {{"abcd-05-01"}, 2026},         // no year: 2026, from April
      {{"abcd-02-01"}, 2025},         // ... and one less before April
      {{"2024-1"}, 2024},             // too short for a month
      {{"0999-12-31"}, 999},
  };
  for (const Case& c : cases) {
    std::vector<TallyVoucher> vouchers;
    for (const std::string& d : c.dates) vouchers.push_back(dated(d));
    // The dates are printed with a failure because the loop would otherwise not tell which row
    // broke.
    EXPECT_EQ(fy_start_year_from_vouchers(vouchers), c.start_year) << ::testing::PrintToString(c.dates);
  }
  // No vouchers: the local date decides.
  FixedClock clock(std::chrono::sys_days{std::chrono::year{2026} / 2 / 10} + std::chrono::hours(12));
  // 10 February 2026 comes before April, so the running year began in 2025. The clock stands at
  // noon UTC so that the local date is still the 10th in zones less than twelve hours from UTC.
  EXPECT_EQ(fy_start_year_from_vouchers({}), 2025);
  // Moving the same clock past 1 April turns the answer to 2026, which shows that the date is read
  // on each call.
  clock.set(std::chrono::sys_days{std::chrono::year{2026} / 4 / 10} + std::chrono::hours(12));
  EXPECT_EQ(fy_start_year_from_vouchers({}), 2026);
}

TEST(FullTallyImportRules, TwoFilesMustNameTheSameCompany) {
  using N = std::optional<std::string>;
  // refused is true when the check returns a message. An empty optional from the check means the
  // files may be combined.
  struct Case {
    N masters, transactions;
    bool refused;
  };
  // Names are compared after trimming and folding ASCII case. A file without a name agrees with
  // any other, and so does a blank masters name. An empty transactions name is different: it is
  // compared as a name, so it clashes with 'ABC Traders'.
  const std::vector<Case> cases{
      {"ABC Traders", "  abc traders ", false}, {std::nullopt, "XYZ", false}, {"ABC Traders", std::nullopt, false},
      {"  ", "XYZ", false},                     {"ABC Traders", "", true},    {"ABC Traders", "ABC Trader", true},
      {"ÄBC", "äbc", true},  // ASCII letters only are folded
  };
  for (const Case& c : cases)
    EXPECT_EQ(check_master_transactions_company(c.masters, c.transactions).has_value(), c.refused)
        << c.masters.value_or("(none)") << " / " << c.transactions.value_or("(none)");
  // The message quotes both names as the files give them, outer spaces included, although the
  // comparison trims them.
  EXPECT_EQ(check_master_transactions_company(" ABC ", "XYZ "),
            "The Master file (company ' ABC ') and Transactions file (company 'XYZ ') do not appear to belong to the "
            "same company. Refusing to combine them into one import.");
}

TEST(FullTallyImportRules, TheIdentityKeyDropsTallysYearSuffix) {
  // The key is trimmed and put in lower case, and one closing ' - (...)' is cut off. The spaces
  // around the dash matter: 'Sharma-(2023)' has none and keeps its brackets. An empty name gives
  // an empty key and no error.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Sharma Traders - (from 1-Apr-2023)", "sharma traders"},
      {"  Sharma Traders  ", "sharma traders"},
      {"A - (b) - (from 2023)", "a - (b)"},   // the last suffix only
      {"Sharma - (from 2023) Ltd", "sharma - (from 2023) ltd"},  // not at the end: kept
      {"Sharma-(2023)", "sharma-(2023)"},
      {"", ""},
  };
  for (const auto& [name, key] : cases) EXPECT_EQ(company_identity_key(name), key) << name;
}

TEST(FullTallyImportRules, TheStatusFollowsFailuresThenWarnings) {
  // Each row starts from a default summary and changes one thing, so the expected status can be
  // traced to that field alone.
  auto with = [](auto&& change) {
    TallyImportSummary s;
    change(s);
    return s;
  };
  const auto none = [](TallyImportSummary&) {};
  struct Case {
    TallyImportSummary summary;
    bool integrity_ok;
    int64_t net;
    std::string status;
  };
  // PARTIAL comes from a failed integrity check, a voucher net other than zero (here -1) or an
  // explicit voucher failure. A warning, or a voucher that was preserved or already imported,
  // gives SUCCESS_WITH_WARNINGS.
  const std::vector<Case> cases{
      {with(none), true, 0, "SUCCESS"},
      {with(none), false, 0, "PARTIAL"},
      {with(none), true, -1, "PARTIAL"},
      {with([](auto& s) { s.vouchers_failed_explicit = 1; }), true, 0, "PARTIAL"},
      {with([](auto& s) { s.warnings = {"w"}; }), true, 0, "SUCCESS_WITH_WARNINGS"},
      {with([](auto& s) { s.vouchers_cancelled_preserved = 1; }), true, 0, "SUCCESS_WITH_WARNINGS"},
      {with([](auto& s) { s.vouchers_unsupported_preserved = 1; }), true, 0, "SUCCESS_WITH_WARNINGS"},
      {with([](auto& s) { s.vouchers_already_imported = 1; }), true, 0, "SUCCESS_WITH_WARNINGS"},
      // Reported beside the status, never deciding it.
      {with([](auto& s) {
         s.vouchers_skipped = 3;
         s.vouchers_missing_bill_allocations = 1;
         s.vouchers_missing_bank_allocations = 1;
       }),
       true, 0, "SUCCESS"},
  };
  // The loop goes by index because a summary prints poorly; the case number in the failure text
  // points to the row.
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(import_status_text(cases[i].summary, cases[i].integrity_ok, Money(cases[i].net)), cases[i].status)
        << "case " << i;
}

// ---- the commands ----

class TallyFullImport : public BooksTest {
 protected:
  // The date is fixed at 10 February 2026, so an import without vouchers settles on the year
  // 2025-04-01 to 2026-03-31 whenever the tests run. The clock is in place before SetUp, since
  // gtest constructs the fixture first.
  TallyFullImport() : clock(std::chrono::sys_days{std::chrono::year{2026} / 2 / 10} + std::chrono::hours(12)) {}

  // For calls that must succeed. The arguments are taken by value, so adding the channel does not
  // change the caller's object.
  ordered run(const char* command, json args) {
    args["progress"] = kChannel;
    const Reply r = app.call(command, args);
    EXPECT_TRUE(r.ok) << r.body;
    // EXPECT does not stop the test, so a failed call returns a null object. The first at() on it
    // throws, which ends the test close to the printed reply.
    return r.ok ? ordered::parse(r.body) : ordered();
  }
  std::string refusal(const char* command, json args) {
    // The channel is added only when the caller gave no progress value, so a test can send a bad
    // one through this helper. run() overwrites the value instead.
    if (!args.contains("progress")) args["progress"] = kChannel;
    return app.err(command, args);
  }
  // An empty name leaves the choice to the file, or to the default name when the file has none.
  ordered as_new(const std::string& xml, const std::string& name = "") {
    return run(kAsNew, {{"xml", xml}, {"newCompanyName", name}});
  }
  ordered into_current(const std::string& masters, const std::string& transactions) {
    // company_id is the fixture's own company, the one the tests treat as currently open.
    return run(kIntoCurrent, {{"companyId", company_id}, {"masterXml", masters}, {"transactionsXml", transactions}});
  }
  std::string refuse_into_current(const std::string& masters, const std::string& transactions) {
    return refusal(kIntoCurrent, {{"companyId", company_id}, {"masterXml", masters}, {"transactionsXml", transactions}});
  }

  // What an import may write anywhere: companies, years and the company's masters.
  std::vector<int64_t> written() {
    // These are row counts, so an added or removed row shows but a changed one does not. Tests
    // take the list before a refused import and compare it afterwards.
    return {app.count("SELECT COUNT(*) FROM companies"), app.count("SELECT COUNT(*) FROM financial_years"),
            count("SELECT COUNT(*) FROM ledgers"), count("SELECT COUNT(*) FROM account_groups"),
            count("SELECT COUNT(*) FROM vouchers")};
  }

  FixedClock clock;
};

TEST_F(TallyFullImport, TheProgressArgumentMustBeAChannelIdBeforeAnythingRuns) {
  // The baseline is read before the first call, so one comparison at the end covers the refusals
  // of all three commands.
  const auto before = written();
  const std::string masters = tally_sample_text("all_masters");
  // The text "41" holds the right digits and is still refused: the argument must be a JSON number
  // without a fraction. Each reason names the type that was received.
  const std::vector<std::pair<json, std::string>> cases{
      {"41", R"(invalid type: string "41", expected a channel id)"},
      {1.5, "invalid type: floating point `1.5`, expected a channel id"},
      {nullptr, "invalid type: null, expected a channel id"},
      {json::object(), "invalid type: map, expected a channel id"},
  };
  // The masters are a sample that imports well elsewhere, so the progress value alone is at fault
  // in these calls.
  for (const auto& [progress, reason] : cases) {
    EXPECT_EQ(refusal(kAsNew, {{"xml", masters}, {"newCompanyName", ""}, {"progress", progress}}),
              std::string("invalid args `progress` for command `") + kAsNew + "`: " + reason);
  }
  // This goes through app.err because refusal() would fill in the missing channel. A missing key
  // has a wording of its own, different from a value of the wrong type.
  EXPECT_EQ(app.err(kTwoFiles, {{"masterXml", masters}, {"transactionsXml", masters}, {"newCompanyName", ""}}),
            std::string("invalid args `progress` for command `") + kTwoFiles + "`: command " + kTwoFiles +
                " missing required key progress");
  EXPECT_EQ(refusal(kIntoCurrent, {{"companyId", company_id},
                                   {"masterXml", masters},
                                   {"transactionsXml", masters},
                                   {"progress", "x"}}),
            std::string("invalid args `progress` for command `") + kIntoCurrent +
                "`: invalid type: string \"x\", expected a channel id");
  EXPECT_EQ(written(), before);
  EXPECT_TRUE(channel_texts(kChannel).empty());
}

TEST_F(TallyFullImport, TheMastersSampleBecomesANewCompanyWithItsOpenings) {
  const ordered result = as_new(tally_sample_text("all_masters"));
  // The import screen's reply is pinned field by field and in order, so adding, renaming or moving
  // one fails here.
  EXPECT_EQ(keys_of(result), (std::vector<std::string>{"company_id", "company_name", "fy_start_date", "fy_end_date",
                                                       "import", "sqlite_integrity_ok", "trial_balance_balanced",
                                                       "voucher_posting_net_paise",
                                                       "source_opening_balance_diff_paise", "integrity_issues",
                                                       "status"}));
  const std::string id = result.at("company_id");
  EXPECT_EQ(result.at("company_name"), "Sharma Traders");
  // No vouchers: the year of today's local date, 2026-02-10.
  EXPECT_EQ(result.at("fy_start_date"), "2025-04-01");
  EXPECT_EQ(result.at("fy_end_date"), "2026-03-31");
  // The reference points into result, which stays alive to the end of the test.
  const ordered& summary = result.at("import");
  EXPECT_EQ(summary.at("groups_created"), 1);
  EXPECT_EQ(summary.at("units_created"), 1);
  EXPECT_EQ(summary.at("ledgers_created"), 9);
  EXPECT_EQ(summary.at("items_created"), 3);
  EXPECT_EQ(summary.at("godowns_created"), 1);
  // The sample has 12 groups, 3 units, 17 ledgers, 3 items and 2 godowns, 37 masters in all. The
  // counts above create 1 + 1 + 9 + 3 + 1 = 15, which leaves 22 that were not created.
  EXPECT_EQ(summary.at("skipped"), 22);
  EXPECT_EQ(result.at("sqlite_integrity_ok"), true);
  // The sample's ledger openings balance without its opening stock of
  // 20,540.00, which the trial balance carries as "Opening Stock": the books
  // are out by exactly the stock, as Tally's own opening difference is.
  EXPECT_EQ(result.at("trial_balance_balanced"), false);
  EXPECT_EQ(result.at("voucher_posting_net_paise"), 0);
  EXPECT_EQ(result.at("source_opening_balance_diff_paise"), 2054000);
  EXPECT_EQ(result.at("integrity_issues"), ordered::array());
  // The trial balance has no part in the status. The integrity check passed and the posting net is
  // zero, so an opening difference still ends in SUCCESS.
  EXPECT_EQ(result.at("status"), "SUCCESS");

  // The company as made: the file's state, one current April-to-March year.
  EXPECT_EQ(app.text("SELECT state FROM companies WHERE id = ?1", {id}), "Maharashtra");
  // The three columns are joined into one text, so a single comparison covers both dates and the
  // current flag, here 1.
  EXPECT_EQ(app.text("SELECT start_date || ' ' || end_date || ' ' || is_current FROM financial_years WHERE "
                     "company_id = ?1",
                     {id}),
            "2025-04-01 2026-03-31 1");
  // The query above reads a single text and would not reveal a second year, so the rows are
  // counted as well.
  EXPECT_EQ(app.count("SELECT COUNT(*) FROM financial_years WHERE company_id = ?1", {id}), 1);
  // The openings by side, as the sample's figures give them, and the items'
  // opening stock as the opening of the system ledger.
  auto books = app.company_db(id);
  // Without the system ledger both sides come to 222,200.00. Its 20,540.00 then lies on the debit
  // side alone, which is the difference reported in the result.
  EXPECT_EQ(*books.query_i64("SELECT SUM(opening_balance_paise) FROM ledgers WHERE opening_balance_type = 'DEBIT'"
                             " AND name <> 'Opening Stock'"),
            22220000);
  EXPECT_EQ(*books.query_i64("SELECT SUM(opening_balance_paise) FROM ledgers WHERE opening_balance_type = 'CREDIT'"),
            22220000);
  EXPECT_EQ(*books.query_i64("SELECT opening_balance_paise FROM ledgers WHERE name = 'Opening Stock' AND is_system = 1"),
            2054000);
  EXPECT_EQ(*books.query_i64("SELECT COUNT(*) FROM items"), 3);
}

TEST_F(TallyFullImport, ProgressRunsFromParsingToReconciliationOnTheChannel) {
  // 12 groups, 3 units, 17 ledgers, 3 items, 2 godowns, no vouchers: 39 steps.
  as_new(tally_sample_text("all_masters"));
  const std::vector<std::string> texts = channel_texts(kChannel);
  // ASSERT stops here on a wrong count, because front() and back() below need at least one record.
  ASSERT_EQ(texts.size(), 12u);
  std::vector<std::string> stages;
  std::vector<int64_t> positions;
  for (const std::string& text : texts) {
    const ordered r = ordered::parse(text);
    // Stage name and counters are joined into one text such as 'GROUPS 0/12', so a failure prints
    // the whole run in readable form.
    stages.push_back(std::string(r.at("stage")) + " " + std::to_string(int64_t(r.at("stage_processed"))) + "/" +
                     std::to_string(int64_t(r.at("stage_total"))));
    positions.push_back(r.at("overall_processed"));
    // The total counts the 37 masters plus one step each for parsing and reconciliation. It has to
    // be the same in every record, or the bar would change its scale on the way.
    EXPECT_EQ(r.at("overall_total"), 39);
    // Without vouchers the two counters are sent as null and not as 0, so the screen can tell that
    // there is nothing to count.
    EXPECT_TRUE(r.at("vouchers_imported").is_null());
    EXPECT_TRUE(r.at("vouchers_failed").is_null());
  }
  // Each of the five master stages sends one record at its start and one at its end. With the
  // single records for parsing and reconciliation that makes 5 x 2 + 2 = 12.
  EXPECT_EQ(stages, (std::vector<std::string>{"PARSING 1/1", "GROUPS 0/12", "GROUPS 12/12", "UNITS 0/3", "UNITS 3/3",
                                              "LEDGERS 0/17", "LEDGERS 17/17", "ITEMS 0/3", "ITEMS 3/3",
                                              "GODOWNS 0/2", "GODOWNS 2/2", "RECONCILIATION 1/1"}));
  // A stage opens at the position where the one before it closed: parsing ends at 1, groups at 1 +
  // 12 = 13, units at 13 + 3 = 16, and so on up to 38 after the godowns.
  EXPECT_EQ(positions, (std::vector<int64_t>{1, 1, 13, 13, 16, 16, 33, 33, 36, 36, 38, 39}));
  const ordered first = ordered::parse(texts.front());
  EXPECT_EQ(first.at("recovered"), 0);
  const ordered last = ordered::parse(texts.back());
  EXPECT_EQ(last.at("percent"), 100.0);
  EXPECT_EQ(last.at("remaining"), 0);
  EXPECT_EQ(last.at("recovered"), 15);  // the final summary's created masters
  // Nothing is sent once the command has replied.
  EXPECT_EQ(channel_texts(kChannel).size(), texts.size());
}

TEST_F(TallyFullImport, AChannelNobodyListensToChangesNothing) {
  // An empty sender takes the recorder's place, so the records have nowhere to go. The import must
  // not depend on their being delivered.
  install_channel_sender({});
  const ordered result = as_new(tally_sample_text("all_masters"));
  EXPECT_EQ(result.at("status"), "SUCCESS");
  EXPECT_EQ(result.at("import").at("ledgers_created"), 9);
}

TEST_F(TallyFullImport, ANewCompanyIsNamedByTheArgumentThenTheFiles) {
  const std::string unnamed = tally_file(std::nullopt, ledger("Owner Capital", "Capital Account"));
  const std::string abc = tally_file("ABC Traders", ledger("Owner Capital", "Capital Account"));
  // Neither the argument nor the file gives a name, so the default is used. The next call makes a
  // second company with the same name, which is allowed.
  EXPECT_EQ(as_new(unnamed, "").at("company_name"), "Imported Tally Company");
  // An argument of spaces and a tab counts as no name.
  EXPECT_EQ(as_new(unnamed, " \t ").at("company_name"), "Imported Tally Company");
  EXPECT_EQ(as_new(abc, "  ").at("company_name"), "ABC Traders");
  // A given name wins over the file's and is stored trimmed.
  EXPECT_EQ(as_new(abc, "  New Books ").at("company_name"), "New Books");
  // Two files: the masters file's name, else the transactions file's.
  const ordered two = run(kTwoFiles, {{"masterXml", tally_file("  ", "")},
                                      {"transactionsXml", tally_file("XYZ Stores", "")},
                                      {"newCompanyName", ""}});
  // The masters name is blank, which the names check lets pass, so the choice falls through to the
  // transactions file.
  EXPECT_EQ(two.at("company_name"), "XYZ Stores");
}

TEST_F(TallyFullImport, TheYearComesFromTheEarliestVoucher) {
  // The later voucher comes first in the file, so the test also shows that file order does not
  // decide. 31 March 2024 belongs to the year from April 2023, and 12 June 2024 needs the next
  // one.
  const ordered result = as_new(tally_file("Dated", contra("1", "20240612") + contra("2", "20240331")));
  EXPECT_EQ(result.at("fy_start_date"), "2023-04-01");
  EXPECT_EQ(result.at("fy_end_date"), "2025-03-31");  // the year of the later voucher follows
  // The inner query sorts the rows first, because group_concat takes them in the order they
  // arrive.
  EXPECT_EQ(app.text("SELECT group_concat(start_date, ' ') FROM (SELECT start_date FROM financial_years"
                     " WHERE company_id = ?1 ORDER BY start_date)",
                     {std::string(result.at("company_id"))}),
            "2023-04-01 2024-04-01");
}

TEST_F(TallyFullImport, FilesOfTwoCompaniesAreRefusedBeforeAnyWrite) {
  const auto before = written();
  const std::string abc = tally_file("ABC Traders", ledger("Owner Capital", "Capital Account"));
  const std::string other = tally_file("Other Co", contra("1", "20240501"));
  const std::string text =
      "The Master file (company 'ABC Traders') and Transactions file (company 'Other Co') do not appear to belong "
      "to the same company. Refusing to combine them into one import.";
  EXPECT_EQ(refusal(kTwoFiles, {{"masterXml", abc}, {"transactionsXml", other}, {"newCompanyName", ""}}), text);
  // The open company is 'Acme Traders' and matches neither file, yet the message is the one about
  // two files. The files are therefore compared with each other before either is compared with the
  // company.
  EXPECT_EQ(refuse_into_current(abc, other), text);
  EXPECT_EQ(written(), before);
  EXPECT_TRUE(channel_texts(kChannel).empty());  // refused before the first record
}

TEST_F(TallyFullImport, IntoCurrentRefusesBeforeAnyWriteInItsOrder) {
  const std::string masters = tally_file("Verma & Sons", ledger("Owner Capital", "Capital Account"));
  const std::string transactions = tally_file("Verma & Sons", contra("1", "20240501"));
  // No owner is given, so the signed-in user has no access to this company.
  const std::string other = app.add_company({.name = "Hidden Books", .with_file = true});
  // This one belongs to the signed-in user but is inactive. It gets the same answer as an id that
  // does not exist.
  const std::string closed_down =
      app.add_company({.name = "Closed Down", .active = false, .with_file = true, .owner = owner_id});
  // The baseline is taken after the two extra companies are added, as they would otherwise count
  // as writes.
  const auto before = written();

  // The company's name is told only to those who may see it.
  EXPECT_EQ(refusal(kIntoCurrent,
                    {{"companyId", other}, {"masterXml", masters}, {"transactionsXml", transactions}}),
            "You do not have access to this company.");
  // The id is well formed but belongs to no company, so the lookup refuses it and not the format.
  EXPECT_EQ(refusal(kIntoCurrent, {{"companyId", "00000000-0000-4000-8000-000000000009"},
                                   {"masterXml", masters},
                                   {"transactionsXml", transactions}}),
            "The selected company could not be found.");
  EXPECT_EQ(refusal(kIntoCurrent,
                    {{"companyId", closed_down}, {"masterXml", masters}, {"transactionsXml", transactions}}),
            "The selected company could not be found.");

  // Both files name the same company and the user may open this one, so the comparison with the
  // company's own name is the check that is left to refuse.
  EXPECT_EQ(refuse_into_current(masters, transactions),
            "The selected Tally files appear to belong to a different company ('Verma & Sons') than the one "
            "currently open ('Acme Traders'). If this is intentional, use \"Create New Company from Tally\" "
            "instead.");

  app.log_out();
  // These files drew the name mismatch a moment ago. Being asked to sign in instead shows that the
  // session is checked first.
  EXPECT_EQ(refuse_into_current(masters, transactions), "Authentication required.");
  app.log_in(owner_id);

  {
    // The inner block releases the lock on the master store before the next command runs, which
    // needs the store itself.
    auto m = app.state().master.lock();
    ASSERT_TRUE(write_app_setting(*m, "team.mode", "TEAM"));
  }
  // In team mode without a server the same files are refused for the connection, so this check too
  // comes ahead of the name comparison.
  EXPECT_EQ(refuse_into_current(masters, transactions), "Server connection is required to post this voucher.");
  EXPECT_EQ(written(), before);
  EXPECT_TRUE(channel_texts(kChannel).empty());
}

TEST_F(TallyFullImport, IntoCurrentNeedsTheGrantsOfWhatItWrites) {
  const std::string masters = tally_file("Guarded Co", ledger("Owner Capital", "Capital Account"));
  // The day book holds all eight types; here it is Guarded Co's.
  std::string transactions = tally_sample_text("day_book");
  // The closing bracket is part of the search text, so only the complete name matches and not a
  // longer one that begins the same way.
  const std::string named = "<SVCURRENTCOMPANY>Sharma Traders<";
  // replace() throws when given npos, so a sample that no longer has this name must stop the test
  // here with a clear failure.
  ASSERT_NE(transactions.find(named), std::string::npos);
  transactions.replace(transactions.find(named), named.size(), "<SVCURRENTCOMPANY>Guarded Co<");
  // These arguments go to the permission helper and not through run(), so they carry a channel id
  // of their own.
  const auto args = company_args({{"masterXml", masters}, {"transactionsXml", transactions}, {"progress", 1}});
  // Masters ask for CREATE on parties and items, and each voucher type in the file asks for POST
  // on that type. One row per grant lets the helper show that each of them is needed.
  std::vector<GuardedCommand> rows{{kIntoCurrent, "PARTIES", "CREATE", Scope::Company, args},
                                   {kIntoCurrent, "ITEMS", "CREATE", Scope::Company, args}};
  for (const char* type :
       {"SALES", "PURCHASE", "CREDIT_NOTE", "DEBIT_NOTE", "RECEIPT", "PAYMENT", "CONTRA", "JOURNAL"})
    rows.push_back({kIntoCurrent, type, "POST", Scope::Company, args});
  // The helper works on the company it finds through company_with_file. Both files carry the same
  // name, so they cannot be refused for disagreeing with each other.
  expect_permission_refusals(rows, company_with_file);
}

TEST_F(TallyFullImport, IntoCurrentMatchesTheCompanyWhateverTallysYearSuffix) {
  // The open company gets the plain name in lower case. Both it and the file's name reduce to the
  // key 'sharma traders', so the import goes ahead.
  app.exec("UPDATE companies SET name = 'sharma traders' WHERE id = ?1", {company_id});
  const ordered result = into_current(tally_file("Sharma Traders - (from 1-Apr-2023)",
                                                 ledger("Owner Capital", "Capital Account")),
                                      tally_file(std::nullopt, contra("1", "20240501")));
  EXPECT_EQ(result.at("company_id"), company_id);
  // The company keeps its own spelling; the file's name serves for matching and does not replace
  // it.
  EXPECT_EQ(result.at("company_name"), "sharma traders");
  EXPECT_EQ(result.at("import").at("ledgers_created"), 1);
}

TEST_F(TallyFullImport, IntoCurrentAddsTheYearsOnceAndNeverAsCurrent) {
  // The company already has a current year, 2025-26, which the import must leave as the current
  // one.
  app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, is_closed, created_at) "
           "VALUES ('fy-now', ?1, '2025-04-01', '2026-03-31', 1, 0, '2025-04-01T00:00:00Z')",
           {company_id});
  // Neither file names a company, so the name checks have nothing to compare and the test is about
  // the years alone.
  const std::string masters = tally_file(std::nullopt, ledger("HDFC Bank", "Bank Accounts"));
  const std::string transactions = tally_file(std::nullopt, contra("1", "20230501") + contra("2", "20240501"));
  const ordered first = into_current(masters, transactions);
  EXPECT_EQ(first.at("fy_start_date"), "2023-04-01");
  // The range in the reply covers the years of the vouchers and not the later year the company
  // already had.
  EXPECT_EQ(first.at("fy_end_date"), "2025-03-31");
  EXPECT_EQ(first.at("import").at("vouchers_created"), 2);
  // Each year prints as start date, slash, current flag and closed flag, so '2025-04-01/10' is
  // current and open. The flags '00' mark a year that is open but not current.
  const auto years = [&] {
    return app.text("SELECT group_concat(start_date || '/' || is_current || is_closed, ' ') FROM (SELECT * FROM "
                    "financial_years WHERE company_id = ?1 ORDER BY start_date)",
                    {company_id});
  };
  EXPECT_EQ(years(), "2023-04-01/00 2024-04-01/00 2025-04-01/10");
  into_current(masters, transactions);
  // The second import finds its years in place and reuses them. A duplicate row or a moved current
  // flag would change this text.
  EXPECT_EQ(years(), "2023-04-01/00 2024-04-01/00 2025-04-01/10");
}

TEST_F(TallyFullImport, IntoCurrentRefusesAClosedOrOverlappingYear) {
  const std::string masters = tally_file(std::nullopt, ledger("Owner Capital", "Capital Account"));
  const std::string transactions = tally_file(std::nullopt, contra("1", "20240501"));
  // The row spans the very year that a voucher of 1 May 2024 needs, so the dates fit and the
  // closed flag alone stands in the way.
  app.exec("INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, is_closed, created_at) "
           "VALUES ('fy-closed', ?1, '2024-04-01', '2025-03-31', 0, 1, '2024-04-01T00:00:00Z')",
           {company_id});
  const auto before = written();
  EXPECT_EQ(refuse_into_current(masters, transactions),
            "The financial year 2024-04-01 to 2025-03-31 is closed. Reopen it before importing.");
  EXPECT_EQ(written(), before);

  // The same row now runs from January to December and is open. The voucher's date lies inside it,
  // but the import needs a year from April to March, and that one would share April to December
  // 2024 with this row. It is refused for the overlap.
  app.exec("UPDATE financial_years SET start_date = '2024-01-01', end_date = '2024-12-31', is_closed = 0 WHERE id = "
           "'fy-closed'");
  EXPECT_EQ(refuse_into_current(masters, transactions),
            "The Tally vouchers fall in 2024-04-01 to 2025-03-31, which overlaps this company's financial year "
            "2024-01-01 to 2024-12-31. Import them as a new company instead.");
  EXPECT_EQ(written(), before);
}

TEST_F(TallyFullImport, OpeningsThatDoNotNetToZeroAreReportedBesideASuccess) {
  // The single opening is a debit of 100.00 with nothing against it, so the difference is 10000
  // paise, positive for a debit excess. Nothing was posted, so the net stays zero and the status
  // is not lowered.
  const ordered result = as_new(tally_file("Lopsided", ledger("Owner Capital", "Capital Account", "-100.00")));
  EXPECT_EQ(result.at("trial_balance_balanced"), false);
  EXPECT_EQ(result.at("source_opening_balance_diff_paise"), 10000);
  EXPECT_EQ(result.at("voucher_posting_net_paise"), 0);
  EXPECT_EQ(result.at("status"), "SUCCESS");
}

// ---- with the vouchers ----

// A company's books as the reports show them: the trial balance by ledger
// and the day book voucher by voucher (ids left out).
struct Books {
  // One line per ledger in the order of the report: name, group, debit and credit in paise.
  std::vector<std::string> trial_balance;
  std::vector<std::string> day_book;
  // The default comparison looks at both lists, order included, so two companies can be compared
  // in one EXPECT_EQ.
  bool operator==(const Books&) const = default;
};

class TallyFullImportBooks : public TallyFullImport {
 protected:
  // Reads through the report commands and not the tables, so the tests compare what a user would
  // see. No ids are kept, since they differ between two companies with the same books.
  Books books_of(const std::string& id) {
    const json args{{"companyId", id}};
    Books b;
    const json balance = app.ok("get_trial_balance", args);
    for (const json& row : balance.at("rows"))
      b.trial_balance.push_back(std::string(row["ledger_name"]) + " " + std::string(row["group_name"]) + " " +
                                row["debit_paise"].dump() + "/" + row["credit_paise"].dump());
    // The window is fixed to the year 2024-25. A voucher outside it does not appear in day_book,
    // though the trial balance may still reflect it.
    const json day_book =
        app.ok("get_day_book", {{"companyId", id}, {"fromDate", "2024-04-01"}, {"toDate", "2025-03-31"}});
    for (const json& row : day_book)
      b.day_book.push_back(std::string(row["voucher_date"]) + " " + std::string(row["voucher_type"]) + " " +
                           std::string(row["voucher_number"]) + " " + std::string(row["party_ledger_name"]) + " " +
                           row["debit_paise"].dump() + "/" + row["credit_paise"].dump());
    return b;
  }
  // Masters and vouchers come from two sample files here, so this runs the command that makes two
  // passes.
  ordered sample_as_new(const std::string& name = "") {
    return run(kTwoFiles, {{"masterXml", tally_sample_text("all_masters")},
                           {"transactionsXml", tally_sample_text("day_book")},
                           {"newCompanyName", name}});
  }
};

TEST_F(TallyFullImportBooks, TheSampleCompanyMatchesTheFiguresWrittenBesideIt) {
  const ordered result = sample_as_new();
  EXPECT_EQ(result.at("company_name"), "Sharma Traders");
  EXPECT_EQ(result.at("fy_start_date"), "2024-04-01");  // the earliest voucher is of 2024-04-05
  EXPECT_EQ(result.at("fy_end_date"), "2025-03-31");
  const ordered& summary = result.at("import");
  EXPECT_EQ(summary.at("ledgers_created"), 9);
  EXPECT_EQ(summary.at("items_created"), 3);
  // The day book has 13 vouchers: 8 posted, 3 preserved as cancelled and 2 as unsupported. The 5
  // warnings match the 5 that were not posted.
  EXPECT_EQ(summary.at("vouchers_created"), 8);
  EXPECT_EQ(summary.at("vouchers_cancelled_preserved"), 3);  // cancelled, optional, post-dated
  EXPECT_EQ(summary.at("vouchers_unsupported_preserved"), 2);
  EXPECT_EQ(summary.at("vouchers_failed_explicit"), 0);
  EXPECT_EQ(summary.at("warnings").size(), 5u);
  // Out by the opening stock its ledger openings leave out (see above).
  EXPECT_EQ(result.at("trial_balance_balanced"), false);
  EXPECT_EQ(result.at("voucher_posting_net_paise"), 0);
  EXPECT_EQ(result.at("source_opening_balance_diff_paise"), 2054000);
  EXPECT_EQ(result.at("status"), "SUCCESS_WITH_WARNINGS");  // the vouchers left out are reported

  // The openings and the eight posted vouchers, ledger by ledger.
  const Books books = books_of(result.at("company_id"));
  // Debits add up to 26,686,000 paise and credits to 24,632,000. The gap of 2,054,000 is the
  // Opening Stock line, the same figure the result reports as the opening difference.
  EXPECT_EQ(books.trial_balance, (std::vector<std::string>{
                                     "Cash Cash-in-Hand 3000000/0",  // 25,000 + 5,000 contra
                                     "Gupta Suppliers Sundry Creditors 0/3624000",
                                     "HDFC Bank Bank Accounts 13400000/0",
                                     "Input CGST Duties & Taxes 162000/0",
                                     "Input SGST Duties & Taxes 162000/0",
                                     "Mehta & Sons Mumbai Debtors 4608000/0",
                                     "Office Rent Indirect Expenses 1500000/0",
                                     "Opening Stock Direct Expenses 2054000/0",  // the items' opening stock
                                     "Output CGST Duties & Taxes 0/54000",
                                     "Output SGST Duties & Taxes 0/54000",
                                     "Purchase Purchase Accounts 1800000/0",
                                     "Rakesh Sharma Capital Capital Account 0/20000000",
                                     "Sales Sales Accounts 0/900000",
                                 }));
  // The preserved vouchers are not in the day book, so it has eight lines. Numbers are counted for
  // each type separately, which is why '1' comes back under several of them.
  EXPECT_EQ(books.day_book, (std::vector<std::string>{
                                "2024-04-05 SALES 1 Mehta & Sons 1120000/1120000",
                                "2024-04-10 RECEIPT 1 Mehta & Sons 1120000/1120000",
                                "2024-04-15 PAYMENT 1 Gupta Suppliers 2220000/2220000",
                                "2024-04-20 PURCHASE 1 Gupta Suppliers 2360000/2360000",
                                "2024-04-30 JOURNAL JRN/24-25/00001 Gupta Suppliers 1500000/1500000",
                                "2024-05-02 CONTRA 1 Cash 500000/500000",
                                "2024-05-06 CREDIT_NOTE 1 Mehta & Sons 112000/112000",
                                "2024-05-08 DEBIT_NOTE 1 Gupta Suppliers 236000/236000",
                            }));

  // 37 masters and 13 vouchers: 52 steps. The second pass reports the
  // transactions file's own (empty) master stages, so the bar moves back
  // before the vouchers carry it to the end.
  std::vector<std::string> steps;
  // The total is parsing, 37 masters, 13 vouchers and reconciliation: 1 + 37 + 13 + 1 = 52.
  for (const json& r : channel_messages(kChannel)) {
    EXPECT_EQ(r.at("overall_total"), 52);
    std::string step = std::string(r.at("stage")) + " " + r.at("overall_processed").dump();
    // The voucher counters are compared only in the voucher stage, where they are numbers.
    if (r.at("stage") == "VOUCHERS") step += " " + r.at("vouchers_imported").dump() + "/" + r.at("vouchers_failed").dump();
    steps.push_back(step);
  }
  // The vouchers start at 38, after parsing and the masters, and end at 38 + 13 = 51. The closing
  // '8/5' puts the five preserved vouchers under failed, although vouchers_failed_explicit in the
  // result is 0.
  EXPECT_EQ(steps, (std::vector<std::string>{
                       "PARSING 1",     "GROUPS 1",       "GROUPS 13",       "UNITS 13",       "UNITS 16",
                       "LEDGERS 16",    "LEDGERS 33",     "ITEMS 33",        "ITEMS 36",       "GODOWNS 36",
                       "GODOWNS 38",    "GROUPS 1",       "GROUPS 1",        "UNITS 13",       "UNITS 13",
                       "LEDGERS 16",    "LEDGERS 16",     "ITEMS 33",        "ITEMS 33",       "GODOWNS 36",
                       "GODOWNS 36",    "VOUCHERS 38 0/0", "VOUCHERS 38 0/0", "VOUCHERS 51 8/5", "RECONCILIATION 52",
                   }));
  const json last = channel_messages(kChannel).back();
  EXPECT_EQ(last.at("warnings"), 5);  // the final summary, both passes merged
  // The figure counts created masters, 1 + 1 + 9 + 3 + 1, and leaves out the eight vouchers.
  EXPECT_EQ(last.at("recovered"), 15);
}

TEST_F(TallyFullImportBooks, AnExportReadBackAsANewCompanyGivesTheSameBooks) {
  const ordered source = sample_as_new();
  const std::string source_id = source.at("company_id");
  // The export covers the year that holds the posted vouchers and asks for all masters, so the
  // file alone is enough to build the company again.
  const json exported = app.ok("generate_tally_export", {{"companyId", source_id},
                                                         {"fromDate", "2024-04-01"},
                                                         {"toDate", "2025-03-31"},
                                                         {"options", {{"all_masters", true}}}});
  // The export is one file with both masters and vouchers, so the command for a single file reads
  // it. The name given here keeps the copy apart from its source.
  const ordered copy = as_new(exported.at("xml"), "Round Trip");
  // The source ended with warnings and the copy does not, because the export has no cancelled or
  // unsupported vouchers to report. The whole reply is printed if this fails.
  EXPECT_EQ(copy.at("status"), "SUCCESS") << copy.dump(1);
  EXPECT_EQ(copy.at("fy_start_date"), "2024-04-01");
  EXPECT_EQ(copy.at("import").at("vouchers_created"), 8);
  // The same books, out by the same opening stock.
  EXPECT_EQ(copy.at("trial_balance_balanced"), source.at("trial_balance_balanced"));
  EXPECT_EQ(copy.at("source_opening_balance_diff_paise"), 2054000);
  const Books books = books_of(source_id);
  // Two empty day books would also compare equal, so the size is checked before the comparison.
  EXPECT_EQ(books.day_book.size(), 8u);
  EXPECT_EQ(books_of(copy.at("company_id")), books);
}

TEST_F(TallyFullImportBooks, TheSameFilesIntoTheOpenCompanyTwicePostNothingTheSecondTime) {
  // The fixture's company takes the name in the files; otherwise the import would be refused as
  // meant for another company.
  app.exec("UPDATE companies SET name = 'Sharma Traders' WHERE id = ?1", {company_id});
  const std::string masters = tally_sample_text("all_masters");
  const std::string transactions = tally_sample_text("day_book");
  const ordered first = into_current(masters, transactions);
  EXPECT_EQ(first.at("import").at("vouchers_created"), 8);
  EXPECT_EQ(first.at("status"), "SUCCESS_WITH_WARNINGS");
  // Books and row counts are read after the first import, so they describe the state the second
  // one must leave alone.
  const Books before = books_of(company_id);
  const auto rows = written();

  const ordered second = into_current(masters, transactions);
  EXPECT_EQ(second.at("import").at("vouchers_created"), 0);
  // The eight vouchers are recognised and counted apart. That is how the user learns why nothing
  // was posted.
  EXPECT_EQ(second.at("import").at("vouchers_already_imported"), 8);
  EXPECT_EQ(second.at("import").at("ledgers_created"), 0);
  EXPECT_EQ(second.at("voucher_posting_net_paise"), 0);
  EXPECT_EQ(written(), rows);  // no year row, no master, no voucher
  EXPECT_EQ(books_of(company_id), before);
}

// Vouchers of several years: every year between the first and the last is
// made, in order, the last one current, and each voucher lands in its own
// (its number counted in that year, so both are "1").
TEST_F(TallyFullImportBooks, EveryYearTheVouchersNeedIsMadeAndEachVoucherGoesIntoItsOwn) {
  // The vouchers fall on the first day of 2023-24 and in June 2025. No voucher is dated in
  // 2024-25, yet that year must be made so that the years have no gap.
  const ordered result = as_new(tally_file("Three Years", ledger("HDFC Bank", "Bank Accounts") +
                                                              contra("1", "20230401") + contra("1", "20250630")));
  EXPECT_EQ(result.at("fy_start_date"), "2023-04-01");
  EXPECT_EQ(result.at("fy_end_date"), "2026-03-31");
  EXPECT_EQ(result.at("import").at("vouchers_created"), 2);
  // Both vouchers have the number 1. The absence of a warning shows that this is no clash when
  // they lie in different years.
  EXPECT_EQ(result.at("import").at("warnings"), ordered::array());
  EXPECT_EQ(result.at("status"), "SUCCESS");
  const std::string id = result.at("company_id");
  std::vector<std::string> years;
  for (const json& y : app.ok("list_financial_years", {{"companyId", id}}))
    years.push_back(std::string(y["start_date"]) + " " + std::string(y["end_date"]) +
                    (y["is_current"] == true ? " current" : ""));
  // The command lists the newest year first.
  EXPECT_EQ(years, (std::vector<std::string>{"2025-04-01 2026-03-31 current", "2024-04-01 2025-03-31",
                                             "2023-04-01 2024-03-31"}));
  // For each voucher the query prints 1 if it belongs to the year starting 2025-04-01 and 0 if
  // not. The year's id is fetched by a separate call because the years are not kept in the
  // company's own database.
  EXPECT_EQ(app.company_db(id)
                .query_text("SELECT group_concat(v.voucher_date || ' ' || (v.financial_year_id = y.id), ', ') FROM"
                            " vouchers v CROSS JOIN (SELECT ?1 AS id) y",
                            {app.text("SELECT id FROM financial_years WHERE company_id = ?1 AND start_date ="
                                      " '2025-04-01'",
                                      {id})
                                 .value_or("")})
                .value_or(""),
            "2023-04-01 0, 2025-06-30 1");
}

// ---- a company with bills, GST rows and a godown-held opening ----

// What a company's parties, items and stock say, by name (no ids): each
// party's open bills with their due dates, each item's GST and where its
// opening lies, and the stock of each godown.
struct Holdings {
  // Grouped by party in name order; within a party the bills stay in the order the command gives
  // them.
  std::vector<std::string> open_bills;
  // Sorted before comparing, so the order in which items are listed does not matter.
  std::vector<std::string> items;
  std::vector<std::string> stock;
  std::string company;
  bool operator==(const Holdings&) const = default;
};

class TallyBillsAndGst : public TallyFullImportBooks {
 protected:
  // With `bills_add_up`, each party's open bills must come to its balance.
  Holdings holdings_of(const std::string& id, bool bills_add_up = true) {
    // Reports supply the bills, items and stock, and direct queries only the lists of parties and
    // godowns. Everything is kept under its name so that two companies can be compared.
    Holdings h;
    auto books = app.company_db(id);
    const auto parties = books.query_all(
        "SELECT id, name FROM ledgers WHERE party_type <> 'NONE' ORDER BY name", {},
        [](const db::Row& r) -> Result<std::pair<std::string, std::string>> {
          // TRY passes a failed column read on as the result of the row, which is why the lambda
          // spells out its return type.
          return std::pair{TRY(r.text(0)), TRY(r.text(1))};
        });
    EXPECT_TRUE(parties.has_value());
    // If the query failed, the check above has already reported it, and the empty list lets the
    // rest of the function run.
    for (const auto& [party, name] : parties.value_or(std::vector<std::pair<std::string, std::string>>{})) {
      int64_t sum = 0;
      for (const json& b : app.ok("get_outstanding_bills_for_party", {{"companyId", id}, {"partyLedgerId", party}})) {
        h.open_bills.push_back(name + " " + std::string(b["bill_reference"]) + " due " + std::string(b["due_date"]) +
                               " " + b["outstanding_paise"].dump());
        sum += b["outstanding_paise"].get<int64_t>();
      }
      // An amount recorded on account changes the party's balance but no bill, so a test that
      // expects such amounts turns the sum check off.
      if (!bills_add_up) continue;
      // The balance is the opening, debit positive, plus debits less credits of the entries. ABS
      // is needed because a supplier's balance comes out negative while open bills are positive.
      // For Mehta Fabrics in the sample, 1,000,000 + 196,000 + 150,000 must equal 1,346,000.
      // COALESCE covers a party without entries.
      EXPECT_EQ(sum, *books.query_i64("SELECT ABS(CASE WHEN l.opening_balance_type = 'DEBIT' THEN "
                                      "l.opening_balance_paise ELSE -l.opening_balance_paise END + "
                                      "(SELECT COALESCE(SUM(debit_paise - credit_paise), 0) FROM voucher_entries "
                                      "WHERE ledger_id = l.id)) FROM ledgers l WHERE l.id = ?1",
                                      {party}))
          << name;
    }
    for (const json& i : app.ok("list_items", {{"companyId", id}, {"filter", json::object()}}))
      h.items.push_back(std::string(i["name"]) + " " + i["hsn_sac"].dump() + " " + std::string(i["gst_rate_type"]) +
                        " " + i["gst_rate_basis_points"].dump());
    std::sort(h.items.begin(), h.items.end());
    const auto godowns = books.query_all("SELECT id, name FROM godowns ORDER BY name", {},
                                         [](const db::Row& r) -> Result<std::pair<std::string, std::string>> {
                                           return std::pair{TRY(r.text(0)), TRY(r.text(1))};
                                         });
    for (const auto& [godown, name] : godowns.value_or(std::vector<std::pair<std::string, std::string>>{}))
      for (const json& row : app.ok("get_stock_summary", {{"companyId", id}, {"godownId", godown}}))
        if (row["opening_qty_scaled"] != 0 || row["closing_qty_scaled"] != 0)
          h.stock.push_back(name + ": " + std::string(row["item_name"]) + " " + row["opening_qty_scaled"].dump() +
                            " -> " + row["closing_qty_scaled"].dump());
    // A dash stands for a missing state or GSTIN, and 'none' for a company row that was not found.
    h.company = app.text("SELECT COALESCE(state, '-') || ' ' || COALESCE(gstin, '-') FROM companies WHERE id = ?1",
                         {id})
                    .value_or("none");
    return h;
  }

  ordered sample_as_new_company() { return as_new(tally_sample_text("bills_gst")); }
};

TEST_F(TallyBillsAndGst, TheSampleCompanyComesAcrossWithItsBillsRatesAndGodowns) {
  const ordered result = sample_as_new_company();
  const std::string id = result.at("company_id");
  EXPECT_EQ(result.at("company_name"), "Kaveri Textiles");
  EXPECT_EQ(result.at("import").at("vouchers_created"), 6);
  EXPECT_EQ(result.at("import").at("vouchers_missing_bill_allocations"), 0);
  EXPECT_EQ(result.at("import").at("warnings"), ordered::array());
  // The ledgers fall short by the 17,000.00 of opening stock, which balances them.
  EXPECT_EQ(result.at("source_opening_balance_diff_paise"), 0);
  EXPECT_EQ(result.at("status"), "SUCCESS");

  const Holdings h = holdings_of(id);
  EXPECT_EQ(h.company, "Karnataka 29AAKFK4321M1ZZ");
  // These are the bills still open after the sample's payments, with what is left of each in
  // paise. RT/88 is not among them, which the test with the altered payment relies on.
  EXPECT_EQ(h.open_bills, (std::vector<std::string>{
                              "Mehta Fabrics OB/2 due 2024-03-10 1000000",
                              "Mehta Fabrics KT/1 due 2024-04-25 196000",
                              "Mehta Fabrics KT/2 due 2024-05-02 150000",
                              "Ravi Traders RT/101 due 2024-05-22 672000",
                          }));
  // The rate is in basis points, so 1200 is 12 percent. Exempt and nil-rated items have null and
  // not 0, which keeps them apart from a taxable item at zero.
  EXPECT_EQ(h.items, (std::vector<std::string>{
                         "Cotton Saree \"5208\" TAXABLE 1200",
                         "Khadi Towel \"6302\" EXEMPT null",
                         "Raw Cotton \"5201\" NIL_RATED null",
                     }));
  // Raw Cotton is among the items but has no line here, as stock that is zero at both ends is left
  // out.
  EXPECT_EQ(h.stock, (std::vector<std::string>{
                         "Godown B: Cotton Saree 10000 -> 11000",
                         "Main Location: Khadi Towel 20000 -> 10000",
                     }));
  // The invoices' taxable value is what their sales ledgers were credited.
  std::vector<std::string> invoices;
  for (const json& row : app.ok("list_sales_invoices", {{"companyId", id}}))
    invoices.push_back(std::string(row["voucher_number"]) + " " + row["taxable_paise"].dump());
  EXPECT_EQ(invoices, (std::vector<std::string>{"KT/2 150000", "KT/1 800000"}));
}

// The definition of a round trip: what the export writes, a new company
// reads back as the same books, open bills, rates and stock.
TEST_F(TallyBillsAndGst, AnExportOfTheCompanyReadBackGivesTheSameBooksBillsAndRates) {
  const std::string source = sample_as_new_company().at("company_id");
  // The range is as wide as the date format allows, so no voucher is left out for its date.
  const json exported = app.ok("generate_tally_export", {{"companyId", source},
                                                         {"fromDate", "0001-01-01"},
                                                         {"toDate", "9999-12-31"},
                                                         {"options", {{"all_masters", true}}}});
  const ordered copy = as_new(exported.at("xml"), "Kaveri Copy");
  EXPECT_EQ(copy.at("status"), "SUCCESS") << copy.dump(1);
  EXPECT_EQ(copy.at("import").at("vouchers_created"), 6);
  EXPECT_EQ(copy.at("source_opening_balance_diff_paise"), 0);
  const std::string copied = copy.at("company_id");
  EXPECT_EQ(books_of(copied), books_of(source));
  // holdings_of also checks for each company that every party's bills add up to its balance, so
  // the copy is tested in itself as well as against the source.
  EXPECT_EQ(holdings_of(copied), holdings_of(source));

  // And once more: the copy's own export reads back the same again.
  const json again = app.ok("generate_tally_export", {{"companyId", copied},
                                                      {"fromDate", "0001-01-01"},
                                                      {"toDate", "9999-12-31"},
                                                      {"options", {{"all_masters", true}}}});
  const std::string third = as_new(again.at("xml"), "Kaveri Third").at("company_id");
  // The third company is compared with the first and not with the copy, so a small change on each
  // trip could not pass unnoticed.
  EXPECT_EQ(books_of(third), books_of(source));
  EXPECT_EQ(holdings_of(third), holdings_of(source));
}

// A file whose bill rows cannot all be carried: a receipt naming a bill the
// party does not have, and one settling more than is open, go on account
// with a warning each; the voucher posts whole.
TEST_F(TallyBillsAndGst, BillRowsThatMatchNoOpenBillGoOnAccountAndAreTold) {
  std::string file = tally_sample_text("bills_gst");
  const std::string paid = "<NAME>RT/88</NAME>";
  // The positions differ only if the text occurs at least twice; if it were absent both would be
  // npos and the check would fail. rfind() then picks the payment's row, and the bill in the
  // masters keeps its name.
  ASSERT_NE(file.find(paid), file.rfind(paid));  // the master's and the payment's
  file.replace(file.rfind(paid), paid.size(), "<NAME>RT/99</NAME>");
  const ordered result = as_new(file);
  EXPECT_EQ(result.at("import").at("vouchers_created"), 6);
  // One bill row lost its match. The voucher still counts among the six created above, so the
  // money is posted and only the link to a bill is missing.
  EXPECT_EQ(result.at("import").at("vouchers_missing_bill_allocations"), 1);
  EXPECT_EQ(result.at("import").at("warnings"),
            ordered::array({"Voucher '1': bill allocation 'RT/99' (Agst Ref) of 'Ravi Traders' matched no open bill "
                            "of the party \u2014 recorded on account"}));
  EXPECT_EQ(result.at("status"), "SUCCESS_WITH_WARNINGS");
  // The payment on account lowers the balance of Ravi Traders while the bills stay as they were,
  // so the two sums no longer agree.
  const Holdings h = holdings_of(result.at("company_id"), /*bills_add_up=*/false);
  // The bill is open at its full 15,000.00 because no payment names it any more. In the unaltered
  // sample it is settled and not listed.
  EXPECT_NE(std::find(h.open_bills.begin(), h.open_bills.end(), "Ravi Traders RT/88 due 2024-04-15 1500000"),
            h.open_bills.end());
}

}  // namespace
}  // namespace korva::testing
