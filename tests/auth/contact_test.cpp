/*
 * Pins the rules for user contact details and roles: which emails and mobile numbers are accepted,
 * how numbers are normalised, which global roles exist, how other active owners are counted and
 * how constraint errors become a message for the user. The validators are called directly with
 * tables of input, while the last test runs SQL on a test app's master database to get real counts
 * and errors.
 */
#include "auth/contact.h"

#include <gtest/gtest.h>

#include "support/permission_fixture.h"

namespace korva {
namespace {

TEST(Contact, EmailCheck) {
  // Outer spaces are tolerated and inner ones are not. The domain needs a dot that is neither its
  // first nor its last character; the check is loose beyond that, so a doubled dot or a tab
  // passes.
  const std::pair<const char*, bool> cases[] = {
      {"  asha@example.com  ", true}, {"as ha@example.com", false}, {"a@b@example.com", false},
      {"@example.com", false},        {"asha@", false},             {"asha@example", false},
      {"asha@.example.com", false},   {"asha@example.com.", false}, {"asha@example..com", true},
      {"as\tha@example.com", true},   {"", false},                  {"   ", false},
  };
  for (auto [email, valid] : cases) {
    auto r = validate_email(email);
    EXPECT_EQ(r.has_value(), valid) << email;
    if (!r) {
      EXPECT_EQ(r.error().message(), "Enter a valid email address");
    }
  }
}

TEST(Contact, MobileNormalisation) {
  // Separators go first, then a leading 0 or 91 if a 10-digit mobile number remains: 919876543210
  // gives 9876543210. For +911234567890 the rest would start with 1, so it stays in international
  // form. With a plus, 8 digits pass, while 7 and 16 are refused; without one, 123456789012 is
  // refused too.
  const std::pair<const char*, const char*> cases[] = {
      {"98765-43210", "9876543210"},     {"098765 43210", "9876543210"},  {"919876543210", "9876543210"},
      {"+91 98765 43210", "9876543210"}, {"5876543210", nullptr},         {"+911234567890", "+911234567890"},
      {"+9876543210", "9876543210"},     {"+12345678", "+12345678"},      {"+1234567", nullptr},
      {"+1234567890123456", nullptr},    {"123456789012", nullptr},       {"   ", nullptr},
      {"\u0669\u0668\u0667", nullptr},  // Arabic-Indic digits are not digits here
  };
  for (auto [typed, expected] : cases) {
    auto r = normalize_mobile_number(typed);
    if (expected) {
      EXPECT_EQ(r.value_or("(error)"), expected) << typed;
    } else {
      ASSERT_FALSE(r) << typed;
      EXPECT_EQ(r.error().message(), "Enter a valid 10-digit mobile number");
    }
  }
  EXPECT_EQ(keep_ascii_digits("abc-()+. \u0661"), "");
}

TEST(Contact, GlobalRoles) {
  EXPECT_TRUE(validate_user_role("VIEWER"));
  for (const char* role : {"viewer", " VIEWER", "STORE_MANAGER"}) {
    auto r = validate_user_role(role);
    ASSERT_FALSE(r) << role;
    EXPECT_EQ(r.error().message(), "Role must be one of: OWNER, ADMIN, ACCOUNTANT, SALES_USER, PURCHASE_USER, VIEWER");
  }
}

TEST(Contact, OtherActiveOwnersAndContactConflicts) {
  testing::TestApp app;
  // Of the four users, a and b are active owners; c is disabled and d is an ADMIN. That gives 2
  // with nobody left out and 1 without a.
  const std::string a = app.add_user({.username = "a", .role = "OWNER", .phone = "9876543210"});
  app.add_user({.username = "b", .role = "OWNER"});
  app.add_user({.username = "c", .role = "OWNER", .status = "DISABLED"});
  app.add_user({.username = "d", .role = "ADMIN"});
  auto m = app.state().master.lock();
  EXPECT_EQ(*count_other_active_owners(*m, std::nullopt), 2);
  EXPECT_EQ(*count_other_active_owners(*m, a), 1);

  // Any constraint becomes the contact text; other database errors stay.
  auto taken = m->execute("UPDATE users SET phone = '9876543210' WHERE username = 'b'");
  ASSERT_FALSE(taken);
  EXPECT_EQ(map_contact_conflict(taken.error()).message(), "An account with this email or mobile number already exists");
  // A NOT NULL failure has nothing to do with duplicates, yet it gets the same text, because the
  // mapping does not tell constraints apart.
  auto not_null = m->execute("UPDATE users SET display_name = NULL WHERE username = 'b'");
  ASSERT_FALSE(not_null);
  EXPECT_EQ(map_contact_conflict(not_null.error()).message(),
            "An account with this email or mobile number already exists");
  auto other = m->execute("SELECT nonsense FROM nowhere");
  ASSERT_FALSE(other);
  EXPECT_EQ(map_contact_conflict(other.error()).kind(), AppErrorKind::Db);
}

}  // namespace
}  // namespace korva
