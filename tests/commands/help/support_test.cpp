// Support tickets and application information through the dispatcher: the
// checks in their order, the ticket number of a local day, the stored rows,
// names and bytes, the paths the user's file names can never reach, the
// all-or-nothing write, and who may read a ticket.
#include "commands/help/support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "core/base64.h"
#include "core/fs_ops.h"
#include "core/timestamp.h"
#include "db/migration.h"
#include "support/test_app.h"
#include "support/time_zone.h"

namespace korva::testing {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Bytes = std::vector<unsigned char>;
using namespace std::chrono_literals;

// Files tickets through the create command, then checks the two ticket tables, the files in the
// data folder and what the list and detail commands answer. The builders below make a request that
// is valid by default, so each refusal case spoils only the part it is about. Time and login are
// state held outside the request: a test sets the clock, zone or user before it creates a ticket,
// because number, timestamps and owner follow from them. Tests of refused or failed writes compare
// rows(), and for failed writes data_entries() as well, before and after.
constexpr const char* kFileText = "Something went wrong reading or saving a file. Please try again.";
constexpr const char* kCreated = "Ticket saved locally. Online submission is not configured yet.";

// Eight signature bytes followed by filler, which is enough for the command to accept it as a PNG.
// A size below 8 is raised to 8 so that the signature is never cut.
Bytes png(size_t size = 16) {
  Bytes b = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  b.resize(std::max<size_t>(size, 8), 0x42);
  return b;
}
Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The declared type travels apart from the file name, so a test can make the two disagree.
json attachment(const std::string& name, const Bytes& content, const std::string& ext) {
  return {{"file_name", name}, {"content_base64", base64_encode(content)}, {"extension", ext}};
}

// The keys in extra replace the defaults of the same name or are added beside them. A test can
// blank one field this way and leave the others valid.
json ticket(json attachments = json::array(), json extra = json::object()) {
  json in = {{"category", "Reports"}, {"subject", "Totals"}, {"description", "Wrong total"},
             {"attachments", std::move(attachments)}};
  in.update(extra);
  return in;
}

Bytes read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A fixed clock on 14 December 2026 at the given UTC time of day.
UtcTime dec14(std::chrono::nanoseconds time_of_day) {
  // Counts from midnight UTC, so a test that thinks in local time has to subtract the zone's
  // offset itself.
  return UtcTime(std::chrono::sys_days{std::chrono::year{2026} / 12 / 14}) + time_of_day;
}

class Support : public ::testing::Test {
 protected:
  // create() expects success and returns the reply, while refuse() expects failure and returns the
  // error text. Both wrap the request in the "input" argument.
  json create(json in) { return app.ok("create_support_ticket", {{"input", std::move(in)}}); }
  std::string refuse(json in) { return app.err("create_support_ticket", {{"input", std::move(in)}}); }
  fs::path folder(const std::string& id) { return app.paths().support_dir / id; }
  // Adds up both tables, so an attachment row left without its ticket would show as well.
  int64_t rows() {
    return app.count("SELECT COUNT(*) FROM support_tickets") +
           app.count("SELECT COUNT(*) FROM support_ticket_attachments");
  }
  // Every file and folder under the data folder, relative to it.
  std::set<std::string> data_entries() {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(app.data_dir()))
      out.insert(fs::relative(e.path(), app.data_dir()).string());
    return out;
  }

  // GoogleTest builds a new fixture object for each test, so tickets and numbers from one test are
  // not seen by the next.
  TestApp app;
};

TEST_F(Support, CategoriesAreTheTenTextsInOrder) {
  EXPECT_EQ(app.ok("support_categories"),
            json({"Accounting / Voucher", "Import / Export", "Amazon MTR", "Tally Migration", "Reports",
                  "Backup / Restore", "Login / User Access", "Printing / PDF", "Performance", "Other"}));
}

TEST_F(Support, CreatingAnswersTheIdAndStoresTheTrimmedRow) {
  // Set before the login and the ticket, because the number, created_at and updated_at are all
  // compared literally below.
  FixedClock clock(dec14(10h));
  const std::string user = app.log_in_new_owner();
  // The subject starts with a no-break space, which must be trimmed like an ordinary one. The
  // optional fields cover three cases: app_version is an empty string, current_screen is null, and
  // error_reference is not sent at all.
  const json reply = create(ticket(json::array(), {{"category", " Reports "},
                                                   {"subject", "\u00a0Totals "},
                                                   {"description", " Wrong total\n"},
                                                   {"company_id", "c-1"},
                                                   {"company_name", "Acme"},
                                                   {"app_version", ""},
                                                   {"os_platform", "linux"},
                                                   {"current_screen", nullptr}}));
  EXPECT_EQ(reply, json({{"ticket_id", "KORVA-261214-00001"}, {"status", "PENDING_SUBMISSION"}, {"message", kCreated}}));
  // In SQLite, joining with a NULL makes the whole text NULL, so the two fields expected to be
  // NULL are tested with IS NULL and give the "11". The empty app_version shows as nothing between
  // two bars, which proves it was stored as an empty string.
  EXPECT_EQ(app.text("SELECT category || '|' || subject || '|' || description || '|' || user_id || '|' || company_id || "
                     "'|' || company_name || '|' || app_version || '|' || os_platform || '|' || "
                     "(current_screen IS NULL) || (error_reference IS NULL) || '|' || created_at || '|' || updated_at "
                     "FROM support_tickets"),
            "Reports|Totals|Wrong total|" + user + "|c-1|Acme||linux|11|2026-12-14T10:00:00+00:00|" +
                "2026-12-14T10:00:00+00:00");
  // The folder exists without attachments, and the detail lists none.
  EXPECT_TRUE(fs::is_directory(folder("KORVA-261214-00001")));
  const json detail = app.ok("get_support_ticket", {{"ticketId", "KORVA-261214-00001"}});
  EXPECT_EQ(detail["attachments"], json::array());
  // An exact comparison, so it also fixes what the detail leaves out: the stored user_id and
  // company_id are not part of the answer.
  EXPECT_EQ(detail["ticket"],
            json({{"id", "KORVA-261214-00001"}, {"category", "Reports"}, {"subject", "Totals"},
                  {"description", "Wrong total"}, {"status", "PENDING_SUBMISSION"}, {"company_name", "Acme"},
                  {"app_version", ""}, {"os_platform", "linux"}, {"current_screen", nullptr},
                  {"error_reference", nullptr}, {"created_at", "2026-12-14T10:00:00+00:00"},
                  {"updated_at", "2026-12-14T10:00:00+00:00"}}));
}

// The number carried the UTC date, so a ticket raised at 05:00 on the 15th
// in India read as the 14th: it carries the user's own date.
TEST_F(Support, TheSequenceCountsPerLocalDay) {
  // In this POSIX form the sign counts westwards, so -5:30 means five and a half hours ahead of
  // UTC: 18:29 UTC is 23:59 local time.
  const ScopedTimeZone india("IST-5:30");
  FixedClock clock(dec14(18h + 29min));  // 23:59 on the 14th in India
  EXPECT_EQ(create(ticket())["ticket_id"], "KORVA-261214-00001");
  EXPECT_EQ(create(ticket())["ticket_id"], "KORVA-261214-00002");
  clock.set(dec14(18h + 31min));  // 00:01 on the 15th in India, still the 14th in UTC
  EXPECT_EQ(create(ticket())["ticket_id"], "KORVA-261215-00001");
  // 05:00 on the 15th in India. The local day is unchanged since the last ticket, so the count
  // goes on to 2.
  clock.set(dec14(23h + 30min));
  EXPECT_EQ(create(ticket())["ticket_id"], "KORVA-261215-00002");
}

TEST_F(Support, ChecksInOrder) {
  const Bytes good = png();
  const std::string b64 = base64_encode(good);
  const json ok_png = attachment("a.png", good, "png");
  json six = json::array();
  // The first of the six has a type that is not allowed, so the expected error about the number of
  // files shows that the count is checked before any type.
  six.push_back(attachment("a.png", good, "gif"));
  for (int i = 0; i < 5; ++i) six.push_back(ok_png);
  // One byte over the limit; a case below sends exactly the limit and must be accepted.
  Bytes over_png = png(kMaxSupportAttachmentBytes + 1);

  struct Case {
    std::string what;
    json input;
    std::string error;  // empty: accepted
  };
  auto with = [](json a) { return ticket(json::array({std::move(a)})); };
  // Sends the base64 text as given, for the cases where the encoding itself is broken and
  // attachment() could not produce it.
  auto raw = [](std::string b64_text, std::string ext) {
    return json{{"file_name", "a.png"}, {"content_base64", std::move(b64_text)}, {"extension", std::move(ext)}};
  };
  // Some inputs are wrong in two ways to pin the order: a wrong category beats a blank subject,
  // and a blank subject beats a blank description. The declared type may have spaces and capitals
  // but no dot. It decides which content check runs, and the error repeats it in capitals, so
  // "jpg" gives JPG and "JPEG" gives JPEG. Text files must be valid UTF-8 without a zero byte,
  // which is why the single byte 0xE9 fails and the pair C3 A9 passes.
  const Case cases[] = {
      {"padded category", ticket(json::array(), {{"category", " Reports "}}), ""},
      {"category case", ticket(json::array(), {{"category", "reports"}, {"subject", " "}}),
       "Please choose a valid issue category."},
      {"blank subject first", ticket(json::array(), {{"subject", "  "}, {"description", ""}}), "Subject is required."},
      {"blank description", ticket(json::array(), {{"description", "\t"}}), "Description is required."},
      {"six attachments", ticket(six), "A maximum of 5 attachments is allowed."},
      {"dotted type", with(attachment("a.png", good, ".png")),
       "Only PNG, JPG/JPEG, PDF, TXT, or LOG files are allowed."},
      {"spaced upper type", with(attachment("a.png", good, " PNG ")), ""},
      {"missing padding", with(raw(b64.substr(0, b64.find('=')), "png")), "Could not read attachment \"a.png\"."},
      {"trailing bits", with(raw("iVBORw0KGgp=", "png")), "Could not read attachment \"a.png\"."},
      {"white space", with(raw(b64.substr(0, 4) + "\n" + b64.substr(4), "png")),
       "Could not read attachment \"a.png\"."},
      {"empty", with(raw("", "png")), "Attachment \"a.png\" is empty."},
      {"exactly 10 MB", with(attachment("a.png", png(kMaxSupportAttachmentBytes), "png")), ""},
      {"over 10 MB", with(attachment("a.png", over_png, "png")), "Attachment \"a.png\" is larger than 10 MB."},
      {"png bytes as jpg", with(attachment("a.jpg", good, "jpg")), "\"a.jpg\" does not look like a valid JPG file."},
      {"png bytes as jpeg", with(attachment("a.jpeg", good, "JPEG")),
       "\"a.jpeg\" does not look like a valid JPEG file."},
      {"short pdf", with(attachment("a.pdf", text_bytes("%PD"), "pdf")),
       "\"a.pdf\" does not look like a valid PDF file."},
      {"zero byte txt", with(attachment("a.txt", Bytes{'a', 0, 'b'}, "txt")),
       "\"a.txt\" does not look like a valid TXT file."},
      {"latin-1 log", with(attachment("a.log", Bytes{'c', 'a', 'f', 0xE9}, "log")),
       "\"a.log\" does not look like a valid LOG file."},
      {"utf-8 log", with(attachment("a.log", text_bytes("caf\xC3\xA9\n"), "log")), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Counted anew for each case, since the accepted ones leave their rows in the same database.
    const int64_t before = rows();
    if (c.error.empty()) {
      EXPECT_EQ(create(c.input)["status"], "PENDING_SUBMISSION");
      // Only "greater", because the growth varies: a ticket alone adds one row, a ticket with one
      // attachment adds two.
      EXPECT_GT(rows(), before);
    } else {
      EXPECT_EQ(refuse(c.input), c.error);
      EXPECT_EQ(rows(), before);
    }
  }
}

TEST_F(Support, StoredNamesComeFromGeneratedPartsOnly) {
  // The pattern of a version 4 UUID: the third group starts with 4 and the fourth with 8, 9, a or
  // b.
  const std::string uuid = "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}";
  const Bytes log = text_bytes("line 1\nline 2\n");
  const Bytes image = png(3000);
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
  // Two of the names try to climb out of the folder or point at an absolute path. They must
  // survive as display names while having no say in where the bytes are written.
  const json in = ticket(json::array({attachment("error", log, "log"), attachment("Screen.PNG", image, "png"),
                                      attachment("scan.jpeg", jpeg, "jpg"), attachment("../../x.png", image, "png"),
                                      attachment("/etc/passwd.log", log, "log")}));
  const std::set<std::string> before = data_entries();
  const std::string id = create(in)["ticket_id"];

  struct Expect {
    std::string file_name, extension;
    Bytes bytes;
  };
  // The stored extension is not simply the declared type: "error" was declared as log and is
  // expected as txt, having no extension of its own, and "scan.jpeg" was declared as jpg and keeps
  // jpeg. Screen.PNG is stored with a lower-case png.
  const Expect expect[] = {{"error", "txt", log},
                           {"Screen.PNG", "png", image},
                           {"scan.jpeg", "jpeg", jpeg},
                           {"../../x.png", "png", image},
                           {"/etc/passwd.log", "log", log}};
  // The rows are copied out in one statement, so the lock on the master database, held by a
  // temporary, is released before the later commands need it. Ordering by rowid gives the order of
  // insertion, which must be the order attached.
  const auto stored = app.state().master.lock()->query_all(
      "SELECT file_name, stored_path, size_bytes FROM support_ticket_attachments ORDER BY rowid", {},
      [](const db::Row& r) -> Result<std::tuple<std::string, std::string, int64_t>> {
        return std::tuple{TRY(r.text(0)), TRY(r.text(1)), TRY(r.i64(2))};
      });
  ASSERT_TRUE(stored);
  size_t i = 0;
  for (const auto& row : *stored) {
    // Stops the test before a surplus row could index past the end of the expected list; the count
    // after the loop catches a missing one.
    ASSERT_LT(i, std::size(expect));
    const auto& [file_name, stored_path, size] = row;
    SCOPED_TRACE(file_name);
    EXPECT_EQ(file_name, expect[i].file_name);
    EXPECT_TRUE(std::regex_match(stored_path, std::regex(id + "/" + uuid + "\\." + expect[i].extension)));
    EXPECT_EQ(size, static_cast<int64_t>(expect[i].bytes.size()));
    EXPECT_EQ(read_bytes(app.paths().support_dir / stored_path), expect[i].bytes);
    ++i;
  }
  EXPECT_EQ(i, std::size(expect));

  // Nothing appeared anywhere but the ticket's folder and its five files.
  std::set<std::string> added;
  // Entries starting with "master" are skipped, since writing the ticket's rows may touch the
  // database's own files as well.
  for (const auto& e : data_entries())
    if (!before.contains(e) && !e.starts_with("master")) added.insert(e);
  EXPECT_EQ(added.size(), 6u) << ::testing::PrintToString(added);
  for (const auto& e : added) EXPECT_TRUE(e.starts_with("support/" + id)) << e;

  // Two attachments of one name are both kept, in the order attached.
  const json detail = app.ok("get_support_ticket", {{"ticketId", id}});
  ASSERT_EQ(detail["attachments"].size(), 5u);
  EXPECT_EQ(detail["attachments"][1]["file_name"], "Screen.PNG");
  EXPECT_EQ(detail["attachments"][1]["size_bytes"], 3000);
}

TEST_F(Support, RealFilesOfTheirTypesAreAccepted) {
  // Files that Debian's git, nodejs and shared-mime-info packages install.
  const std::pair<const char*, const char*> files[] = {
      {"/usr/share/gitweb/static/git-logo.png", "png"},
      {"/usr/share/doc/nodejs/thin-white-stripe.jpg", "jpg"},
      {"/usr/share/doc/shared-mime-info/shared-mime-info-spec.pdf", "pdf"},
  };
  json attachments = json::array();
  for (const auto& [path, ext] : files) {
    // A sample file that is absent fails the test and does not skip it, so the machine running it
    // needs those packages.
    ASSERT_TRUE(fs::is_regular_file(path)) << path;
    attachments.push_back(attachment(fs::path(path).filename(), read_bytes(path), ext));
  }
  const std::string id = create(ticket(attachments))["ticket_id"];
  EXPECT_EQ(app.ok("get_support_ticket", {{"ticketId", id}})["attachments"].size(), 3u);
}

TEST_F(Support, AFailedWriteLeavesNoRowAndNoFolder) {
  const json in = ticket(json::array({attachment("a.png", png(), "png"), attachment("b.log", text_bytes("x"), "log")}));
  // A dry run: the fault is set so far ahead that it is not reached, and the call only serves to
  // count the file operations one ticket takes. It does create a ticket, the first of the day.
  install_fault_plan(FaultPlan{1'000'000, FaultMode::Fail});
  create(in);
  const uint64_t steps = fs_operations_seen();
  install_fault_plan(std::nullopt);
  ASSERT_GE(steps, 3u);  // the folder and two files at least
  // Taken after the dry run, so its ticket belongs to the state that each failure must leave
  // untouched.
  const std::set<std::string> before = data_entries();
  const int64_t rows_before = rows();
  // Fails each file operation in turn, from the first to the last, so a cleanup that misses one
  // stage shows up under that step's number.
  for (uint64_t n = 1; n <= steps; ++n) {
    SCOPED_TRACE(n);
    install_fault_plan(FaultPlan{n, FaultMode::Fail});
    const std::string error = app.err("create_support_ticket", {{"input", in}});
    // Removed at once, so that the fault hits the create command and not the checks that follow.
    install_fault_plan(std::nullopt);
    EXPECT_EQ(error, kFileText);
    EXPECT_EQ(rows(), rows_before);
    EXPECT_EQ(data_entries(), before);
  }
  // The number left free by the failures is taken by the next ticket.
  const std::string first = app.ok("list_support_tickets")[0]["id"];
  const std::string next = create(in)["ticket_id"];
  // The dry run's ticket is the only one listed. Setting the last digit of the new number to 1
  // must give that ticket's id, so the failed attempts have used up no number in between.
  EXPECT_EQ(next.substr(0, next.size() - 1) + "1", first);
  EXPECT_TRUE(next.ends_with("-00002")) << next;
}

TEST_F(Support, ListingShowsTheActingUsersTicketsNewestFirst) {
  FixedClock clock(dec14(8h));
  // Created before anyone logs in, so it belongs to no user. Only the list read after logging out
  // may show it.
  const std::string a = create(ticket(json::array(), {{"subject", "anonymous"}}))["ticket_id"];
  const std::string owner = app.log_in_new_owner();
  // The clock is moved between tickets so that their creation times differ and the newest-first
  // order can be seen.
  clock.advance(1min);
  const std::string b = create(ticket(json::array(), {{"subject", "first"}}))["ticket_id"];
  clock.advance(1min);
  const std::string c = create(ticket(json::array(), {{"subject", "second"}}))["ticket_id"];
  // Made in the same instant: the later ticket number comes first.
  const std::string c2 = create(ticket(json::array(), {{"subject", "third"}}))["ticket_id"];
  const std::string viewer = app.add_user({.username = "viewer"});
  app.log_in(viewer);
  clock.advance(1min);
  const std::string d = create(ticket(json::array(), {{"subject", "viewer's"}}))["ticket_id"];

  auto ids = [&] {
    std::vector<std::string> out;
    for (const auto& t : app.ok("list_support_tickets")) out.push_back(t["id"]);
    return out;
  };
  EXPECT_EQ(ids(), std::vector<std::string>{d});
  app.log_in(owner);
  // The owner sees neither the viewer's ticket nor the anonymous one: the list goes by who filed a
  // ticket, not by role.
  EXPECT_EQ(ids(), (std::vector<std::string>{c2, c, b}));
  app.log_out();
  EXPECT_EQ(ids(), std::vector<std::string>{a});
}

TEST_F(Support, ATicketIsShownToItsFilerAndToAdministratorsOnly) {
  const std::string anonymous = create(ticket())["ticket_id"];
  const std::string viewer = app.add_user({.username = "viewer"});
  const std::string other = app.add_user({.username = "other", .role = "ACCOUNTANT"});
  const std::string admin = app.add_user({.username = "admin", .role = "ADMIN"});
  app.log_in(viewer);
  const std::string viewers = create(ticket())["ticket_id"];

  struct Case {
    // Empty means that nobody is logged in.
    std::optional<std::string> caller;
    std::string ticket;
    bool shown;
  };
  // The anonymous ticket opens for a caller without a login and for the administrator, but not for
  // a logged-in viewer. Someone else's ticket and a number that does not exist get the same
  // answer, so a caller cannot learn which numbers are taken. The last case shows that the id is
  // matched exactly, without trimming.
  const Case cases[] = {
      {std::nullopt, anonymous, true}, {std::nullopt, viewers, false}, {viewer, viewers, true},
      {viewer, anonymous, false},      {other, viewers, false},        {admin, viewers, true},
      {admin, anonymous, true},        {viewer, "KORVA-000000-00001", false},
      {viewer, " " + viewers, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caller.value_or("nobody") + " " + c.ticket);
    if (c.caller) app.log_in(*c.caller); else app.log_out();
    if (c.shown)
      EXPECT_EQ(app.ok("get_support_ticket", {{"ticketId", c.ticket}})["ticket"]["id"], c.ticket);
    else
      EXPECT_EQ(app.err("get_support_ticket", {{"ticketId", c.ticket}}), "Ticket not found");
  }
}

TEST_F(Support, MalformedInputIsRefusedBeforeTheBody) {
  // The attachments key must be present even when there are no files; the tests without
  // attachments send an empty array.
  json missing = ticket();
  missing.erase("attachments");
  EXPECT_FALSE(app.call("create_support_ticket", {{"input", missing}}).ok);
  // A number where the base64 text belongs. Only the failure is checked, not its wording, together
  // with the fact that neither request stored a row.
  json wrong = ticket(json::array({{{"file_name", "a.png"}, {"content_base64", 5}, {"extension", "png"}}}));
  EXPECT_FALSE(app.call("create_support_ticket", {{"input", wrong}}).ok);
  EXPECT_EQ(rows(), 0);
}

TEST_F(Support, AppInfoNamesTheBuildAndTheHighestMasterMigration) {
  const json info = app.ok("get_app_info");
  EXPECT_EQ(info["product_name"], "KORVA ERP");
  // A literal, so this line has to change together with the product's version.
  EXPECT_EQ(info["version"], "0.1.13");
  // Relies on the list of migrations ending with the highest version.
  EXPECT_EQ(info["master_schema_version"], db::master_migrations().back().version);
  EXPECT_EQ(info.size(), 3u);
  // With the table emptied the answer drops to 0 and is not an error. The number is therefore read
  // from the database, not from the list built into the program.
  app.exec("DELETE FROM schema_migrations");
  EXPECT_EQ(app.ok("get_app_info")["master_schema_version"], 0);
}

}  // namespace
}  // namespace korva::testing
