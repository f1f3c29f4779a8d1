// The Team Mode configuration as stored settings, and the guard that stops a
// team client from posting locally.
#include "commands/team_client/team_config.h"

#include "auth/team_client.h"

#include <gtest/gtest.h>

#include "support/permission_fixture.h"
#include "support/test_app.h"

namespace korva::testing {
namespace {

// The device id is sent with a value that must not be kept; a save leaves the stored id alone. The
// address is null unless a test gives one.
nlohmann::json config(const std::string& mode, bool hosting, int port, nlohmann::json address = nullptr) {
  return {{"mode", mode},          {"server_enabled", hosting}, {"port", port},          {"company_id", nullptr},
          {"server_name", "Shop"}, {"server_address", address}, {"device_id", "ignored"}};
}

// Creates the user as well, so a test calls this once for each app.
void log_in_as(TestApp& app, const std::string& role) {
  app.log_in(app.add_user({.username = "acting", .role = role}));
}

// Goes around the save command and its checks, so a test can plant texts that a save would refuse.
// It returns void because ASSERT_TRUE leaves the function it stands in, and the lock ends with the
// function.
void store(TestApp& app, const std::string& key, const std::string& value) {
  auto m = app.state().master.lock();
  ASSERT_TRUE(write_app_setting(*m, key, value));
}

// No login is needed to read the configuration.
TEST(TeamConfig, NewInstallationIsLocalWithAStableDeviceId) {
  TestApp app;
  auto first = app.ok("get_team_config");
  EXPECT_EQ(first["mode"], "LOCAL");
  EXPECT_EQ(first["server_enabled"], false);
  EXPECT_EQ(first["port"], 8787);
  EXPECT_TRUE(first["company_id"].is_null());
  EXPECT_EQ(first["server_name"], "Accounting Team Server");
  EXPECT_TRUE(first["server_address"].is_null());
  EXPECT_EQ(first["device_id"].get<std::string>().size(), 36u);
  // The second read must give the same id, so the first one has to store what it made up and not
  // merely return it.
  EXPECT_EQ(app.ok("get_team_config")["device_id"], first["device_id"]);
}

// A port that cannot be read falls back to 8787: 65536 is one above the highest port, and a
// leading blank is not skipped, though a plus sign is accepted. A stored 0 is returned as it is,
// even though a save refuses it. Hosting is on only for "1", not for "true", and the mode comes
// back in whatever case it was stored.
TEST(TeamConfig, StoredTextsReadWithTheirRules) {
  struct Case {
    const char* key;
    const char* stored;
    const char* field;
    nlohmann::json expected;
  } cases[] = {
      {"team.port", "abc", "port", 8787},          {"team.port", "", "port", 8787},
      {"team.port", "65536", "port", 8787},        {"team.port", "+80", "port", 80},
      {"team.port", "0", "port", 0},               {"team.port", " 80", "port", 8787},
      {"team.server_enabled", "true", "server_enabled", false},
      {"team.server_enabled", "1", "server_enabled", true},
      {"team.mode", "team", "mode", "team"},
  };
  for (const auto& c : cases) {
    // A new app for each case, so a text stored by one cannot affect the next.
    TestApp app;
    store(app, c.key, c.stored);
    EXPECT_EQ(app.ok("get_team_config")[c.field], c.expected) << c.key << "=" << c.stored;
  }
}

constexpr const char* kBadAddress = "Team Server Address must be an address like http://192.168.1.10:8787";

// The order is mode, port, missing address, form of the address. With port 0 and an empty address,
// the port speaks. An address is required only for TEAM without hosting, but one that is given
// must be well formed in the other setups too, as the hosting and LOCAL cases show.
TEST(TeamConfig, SaveChecksInOrderAndWritesNothingWhenRefused) {
  struct Case {
    nlohmann::json config;
    const char* error;
  } cases[] = {
      {config("team", false, 8787, "http://10.0.0.2:8787"), "Invalid data mode"},
      {config("TEAM", false, 0, ""), "Team server port is required"},
      {config("LOCAL", false, 0), "Team server port is required"},
      {config("TEAM", false, 8787, "   "), "Team Server Address is required"},
      {config("TEAM", false, 8787), "Team Server Address is required"},
      // The address opens the page's policy to that server: only a plain
      // http origin is taken, in LOCAL mode too, and only after the above.
      {config("TEAM", false, 0, "http://a:8787; connect-src *"), "Team server port is required"},
      {config("TEAM", false, 8787, "https://192.168.1.10:8787"), kBadAddress},
      {config("TEAM", false, 8787, "192.168.1.10:8787"), kBadAddress},
      {config("TEAM", false, 8787, "http://192.168.1.10:8787/team"), kBadAddress},
      {config("TEAM", false, 8787, "http://a:8787?x=1"), kBadAddress},
      {config("TEAM", true, 8787, "http://a:8787; connect-src *"), kBadAddress},
      {config("LOCAL", false, 8787, "http://user@a:8787"), kBadAddress},
      {config("TEAM", false, 8787, "http://[fd00::5]:8787"), kBadAddress},
      {config("TEAM", false, 8787, " http://a:8787"), kBadAddress},
      {config("TEAM", false, 8787, "http://a:0"), kBadAddress},
      {config("TEAM", false, 8787, "http://a:65536"), kBadAddress},
      {config("TEAM", false, 8787, "http://300.1.1.1:8787"), kBadAddress},
      {config("TEAM", false, 8787, "http://a:8787#x"), kBadAddress},
  };
  for (const auto& c : cases) {
    TestApp app;
    // An owner holds the grant, so the refusals below come from the form itself.
    log_in_as(app, "OWNER");
    EXPECT_EQ(app.err("save_team_config", {{"config", c.config}}), c.error);
    // A new installation is LOCAL, so reading LOCAL again shows that the refused TEAM
    // configuration was not stored.
    EXPECT_EQ(app.ok("get_team_config")["mode"], "LOCAL");
  }
}

TEST(TeamConfig, SaveKeepsTheDeviceIdAndReadsBackAsGiven) {
  TestApp app;
  log_in_as(app, "ADMIN");
  const auto device = app.ok("get_team_config")["device_id"];
  // A hosting workstation needs no server address, so blanks pass here, although the same text is
  // refused for a team client. It is stored untrimmed.
  app.ok("save_team_config", {{"config", config("TEAM", true, 9000, "   ")}});
  auto saved = app.ok("get_team_config");
  EXPECT_EQ(saved["mode"], "TEAM");
  EXPECT_EQ(saved["server_enabled"], true);
  EXPECT_EQ(saved["port"], 9000);
  EXPECT_EQ(saved["server_address"], "   ");
  EXPECT_EQ(saved["device_id"], device);
  // Saving a null address must clear the blanks stored just before; leaving the old row in place
  // would return them again.
  app.ok("save_team_config", {{"config", config("LOCAL", false, 8787)}});
  EXPECT_TRUE(app.ok("get_team_config")["server_address"].is_null());
}

// The trailing slash stays in the stored text and is dropped only when the origin is derived from
// it. An empty address is read back as an empty text, not as null.
TEST(TeamConfig, PlainHttpAddressesAreStoredAsGiven) {
  for (const char* address : {"http://192.168.1.10:8787", "http://teamserver.local:8787", "http://10.0.0.5:8787/",
                              "http://127.0.0.1:9000", ""}) {
    TestApp app;
    log_in_as(app, "OWNER");
    app.ok("save_team_config", {{"config", config("LOCAL", false, 8787, address)}});
    EXPECT_EQ(app.ok("get_team_config")["server_address"], address);
  }
}

// The origin is put together from the parsed host and port instead of being cut out of the text.
// So 08787 becomes 8787 and the final slash goes, while the case of the host is kept and a missing
// port stays missing. An empty port, an empty host label, a leading hyphen, a number part with a
// leading zero, or a signed port gives no origin at all.
TEST(TeamConfig, ServerOriginIsWrittenAnewFromTheAddress) {
  struct Case {
    const char* address;
    std::optional<std::string> origin;
  } cases[] = {
      {"http://10.0.0.5:8787/", "http://10.0.0.5:8787"}, {"http://Team-1.local", "http://Team-1.local"},
      {"http://a:08787", "http://a:8787"},                {"http://a:", std::nullopt},
      {"http://:8787", std::nullopt},                     {"http://-a:8787", std::nullopt},
      {"http://a..b:8787", std::nullopt},                 {"http://01.2.3.4:8787", std::nullopt},
      {"http://a:+80", std::nullopt},                     {"http://a b:80", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(team_server_origin(c.address), c.origin) << c.address;
}

// The mode must be exactly TEAM; a missing row or lower case adds no source. The address is
// checked again when it is read, so a text that never went through a save cannot carry further
// policy entries with it.
TEST(TeamConfig, ThePagePolicyTakesOnlyTheOriginOfAUsableAddressInTeamMode) {
  struct Case {
    const char* mode;  // "" leaves the row out
    const char* address;
    std::vector<std::string> sources;
  } cases[] = {
      {"TEAM", "http://10.0.0.5:8787/", {"http://10.0.0.5:8787"}},
      {"TEAM", "http://teamserver.local:8787", {"http://teamserver.local:8787"}},
      {"LOCAL", "http://10.0.0.5:8787", {}},
      {"", "http://10.0.0.5:8787", {}},
      {"team", "http://10.0.0.5:8787", {}},
      {"TEAM", "", {}},
      // Written straight into the settings, past the save's check.
      {"TEAM", "http://a:1; script-src *", {}},
      {"TEAM", "http://a:1 https://evil.example", {}},
  };
  for (const auto& c : cases) {
    TestApp app;
    // An empty mode in the table means that no row is written, which is not the same as storing an
    // empty text.
    if (*c.mode) store(app, "team.mode", c.mode);
    store(app, "team.server_address", c.address);
    EXPECT_EQ(team_connect_sources(app.state()), c.sources) << c.mode << " " << c.address;
  }
}

// Saving once ran for anyone, logged out or a viewer, wrote no audit row and
// could point the workstation at a server of the caller's choosing. The grant
// is the global role's, the one that also starts and stops the team server.
TEST(TeamConfig, SavingNeedsTheDeviceManagementGrantAndIsAudited) {
  // A valid configuration, so that a refusal can be due only to the missing grant and a permitted
  // role can really save it.
  const auto team = config("TEAM", false, 8787, "http://10.0.0.2:8787");
  // The scope is global, so the company passed to the function is ignored.
  testing::expect_permission_refusals({{"save_team_config", "DEVICE_MANAGEMENT", "EDIT", testing::Scope::Global,
                                        [&](const std::string&) { return nlohmann::json{{"config", team}}; }}});
  // Counts only the rows of this configuration, because adding users and logging in could leave
  // others. The lock is given up on return, before the next command runs.
  auto audit_rows = [](TestApp& app) {
    auto m = app.state().master.lock();
    return m->query_one("SELECT COUNT(*) FROM audit_log WHERE entity_type = 'TEAM_CONFIG'", {},
                        [](const db::Row& r) { return r.i64(0); });
  };
  struct Refused {
    const char* role;
    const char* error;
  } refused[] = {{"", "Authentication required."},
                 {"ACCOUNTANT", "You do not have permission to EDIT DEVICE_MANAGEMENT."},
                 {"VIEWER", "You do not have permission to EDIT DEVICE_MANAGEMENT."}};
  for (const auto& [role, error] : refused) {
    TestApp app;
    // The empty role stands for nobody logged in, which has its own error text.
    if (*role) log_in_as(app, role);
    // The grant is checked before the form: even a bad mode hears it.
    EXPECT_EQ(app.err("save_team_config", {{"config", config("team", false, 0, "x")}}), error) << role;
    EXPECT_EQ(app.err("save_team_config", {{"config", team}}), error) << role;
    EXPECT_EQ(app.ok("get_team_config")["mode"], "LOCAL") << role;
    // A refused attempt leaves no audit row; only a completed save is recorded.
    EXPECT_EQ(audit_rows(app), 0) << role;
  }
  // A custom role holding just the grant may save, as may the built-in ones.
  for (const char* role : {"DEVICES_ONLY", "OWNER", "ADMIN"}) {
    TestApp app;
    if (std::string(role) == "DEVICES_ONLY") {
      // The lock lasts only for this block, since adding the user and logging in come right after
      // it.
      auto m = app.state().master.lock();
      // The one parameter is used for both the id and the name. The role gets a single permission
      // and nothing else, which shows that this grant is enough without any built-in role.
      ASSERT_TRUE(m->execute("INSERT INTO roles (id, name, is_builtin, created_at) VALUES (?1, ?1, 0, '2025-01-01')",
                             {role}));
      ASSERT_TRUE(m->execute("INSERT INTO role_permissions (role_id, module, action) VALUES "
                             "(?1, 'DEVICE_MANAGEMENT', 'EDIT')",
                             {role}));
    }
    log_in_as(app, role);
    app.ok("save_team_config", {{"config", team}});
    EXPECT_EQ(app.ok("get_team_config")["mode"], "TEAM") << role;
    EXPECT_EQ(audit_rows(app), 1) << role;
  }
}

// Both conditions are needed: mode TEAM and hosting off. A workstation that hosts the server posts
// locally, and so does one with an unknown mode such as OTHER.
TEST(TeamConfig, OnlyATeamClientIsRefusedLocalPostings) {
  struct Case {
    const char* mode;
    const char* hosting;
    bool refused;
  } cases[] = {{"LOCAL", "0", false}, {"TEAM", "1", false}, {"TEAM", "0", true}, {"OTHER", "0", false}};
  for (const auto& c : cases) {
    TestApp app;
    store(app, "team.mode", c.mode);
    store(app, "team.server_enabled", c.hosting);
    // The guard is false when posting is refused, and only then does it hold an error to read.
    auto guard = ensure_not_team_client(app.state());
    EXPECT_EQ(!guard, c.refused) << c.mode << "/" << c.hosting;
    if (!guard) {
      EXPECT_EQ(guard.error().message(), "Server connection is required to post this voucher.");
    }
  }
}

TEST(TeamConfig, DeletingAnItemOnATeamClientIsRefusedBeforeAnythingElse) {
  TestApp app;
  // Hosting is not stored and counts as off, so the mode alone makes this a team client.
  store(app, "team.mode", "TEAM");
  // Even logged out and with an unknown company, the guard answers first.
  EXPECT_EQ(app.err("delete_item", {{"companyId", "00000000-0000-4000-8000-000000000001"}, {"id", "x"}}),
            "Server connection is required to post this voucher.");
}

}  // namespace
}  // namespace korva::testing
