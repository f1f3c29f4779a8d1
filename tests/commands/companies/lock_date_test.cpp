// The accounting lock date through the dispatcher.
#include <gtest/gtest.h>

#include "auth/company_gate.h"
#include "support/test_app.h"

namespace korva::testing {
namespace {

using nlohmann::json;

// An app with a logged-in owner and one company, plus helpers that look into the company's own
// database as well as the commands' replies.
struct LockApp : TestApp {
  std::string owner, company;
  LockApp() {
    owner = log_in_new_owner();
    company = create_company("Acme");
  }
  // Only builds the arguments. Taking json lets a test pass a text or a null through the same
  // helper.
  json set(json date) { return {{"companyId", company}, {"lockDate", date}}; }
  // The company database's audit rows as "ACTION|summary", oldest first.
  std::vector<std::string> company_audit() { return action_summaries(company_audit_rows(company)); }
  // Reads the column directly, so a test sees what was stored and not what the get command makes
  // of it. The outer optional is empty when there is no row, the inner one when the column is
  // null; both are returned as nullopt.
  std::optional<std::string> stored() {
    auto conn = open_company_db(state(), company);
    auto v = conn->query_opt("SELECT lock_date FROM accounting_settings WHERE id = 1", {},
                             [](const db::Row& r) { return r.opt_text(0); });
    return v && *v ? **v : std::nullopt;
  }
};

// Follows the date from unset through two values and back to unset, comparing the audit rows once
// at the end.
TEST(LockDate, SetReadReplaceAndClear) {
  LockApp app;
  EXPECT_TRUE(app.ok("get_accounting_lock_date", {{"companyId", app.company}}).is_null());
  app.ok("set_accounting_lock_date", app.set("2025-03-31"));
  EXPECT_EQ(app.ok("get_accounting_lock_date", {{"companyId", app.company}}), "2025-03-31");
  app.ok("set_accounting_lock_date", app.set("2025-06-30"));
  EXPECT_EQ(app.ok("get_accounting_lock_date", {{"companyId", app.company}}), "2025-06-30");
  app.ok("set_accounting_lock_date", app.set(nullptr));
  EXPECT_TRUE(app.ok("get_accounting_lock_date", {{"companyId", app.company}}).is_null());
  // The date is already clear at this point, yet the call still succeeds and writes its own audit
  // row, which is why the cleared line appears twice below.
  app.ok("set_accounting_lock_date", {{"companyId", app.company}});  // left out clears too
  EXPECT_EQ(app.company_audit(),
            (std::vector<std::string>{"LOCK_DATE_CHANGED|Accounting lock date set to 2025-03-31",
                                      "LOCK_DATE_CHANGED|Accounting lock date set to 2025-06-30",
                                      "LOCK_DATE_CHANGED|Accounting lock date set to (cleared)",
                                      "LOCK_DATE_CHANGED|Accounting lock date set to (cleared)"}));
}

// Fault: any text was stored as the lock date, and the voucher engine
// compares it with voucher dates as text, so "31-03-2025" or "2025-3-31"
// locked the wrong days. Only a real date is taken; an empty text clears.
TEST(LockDate, OnlyARealDateOrEmptyToClear) {
  LockApp app;
  // A valid date is stored first, so that a bad value which overwrote or cleared it would be seen
  // afterwards.
  app.ok("set_accounting_lock_date", app.set("2025-03-31"));
  // The last value is a real date with a space in front: the text is not trimmed before the check,
  // unlike a company's name.
  for (const char* bad : {"31-03-2025", "2025-3-31", "2025-02-30", "tomorrow", " 2025-03-31"})
    EXPECT_EQ(app.err("set_accounting_lock_date", app.set(bad)), "Accounting lock date must be a valid date (YYYY-MM-DD)")
        << bad;
  EXPECT_EQ(app.stored(), "2025-03-31");
  app.ok("set_accounting_lock_date", app.set(""));
  // An empty text is stored as no date, not as an empty string that would take part in text
  // comparisons.
  EXPECT_EQ(app.stored(), std::nullopt);
  EXPECT_EQ(app.company_audit().back(), "LOCK_DATE_CHANGED|Accounting lock date set to (cleared)");
}

TEST(LockDate, OnlyAGlobalOwnerOrAdminMayChangeIt) {
  LockApp app;
  // An Owner of this company whose own role is Accountant.
  const std::string accountant = app.add_user({.username = "acc", .role = "ACCOUNTANT"});
  // The membership gives access, so the refusal below concerns the user's own role.
  app.add_membership(accountant, app.company, "OWNER");
  app.log_in(accountant);
  EXPECT_EQ(app.err("set_accounting_lock_date", app.set("2025-03-31")),
            "Only an Owner or Admin can change the accounting lock date");
  // Shows two things: the refused call stored nothing, and a member who may not change the date
  // may still read it.
  EXPECT_TRUE(app.ok("get_accounting_lock_date", {{"companyId", app.company}}).is_null());

  const std::string admin = app.add_user({.username = "admin", .role = "ADMIN"});
  // A VIEWER in the company but ADMIN by own role, and the change is accepted. The role in the
  // company does not decide this; the membership is needed for access.
  app.add_membership(admin, app.company, "VIEWER");
  app.log_in(admin);
  app.ok("set_accounting_lock_date", app.set("2025-03-31"));

  // The same global role without a membership can neither set nor read the date.
  app.log_in(app.add_user({.username = "outsider", .role = "ADMIN"}));
  EXPECT_EQ(app.err("set_accounting_lock_date", app.set("2025-03-31")), "You do not have access to this company.");
  EXPECT_EQ(app.err("get_accounting_lock_date", {{"companyId", app.company}}),
            "You do not have access to this company.");
  clear_session();
  EXPECT_EQ(app.err("get_accounting_lock_date", {{"companyId", app.company}}), "Authentication required.");
}

}  // namespace
}  // namespace korva::testing
