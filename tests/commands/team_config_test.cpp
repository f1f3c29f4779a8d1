// The Team Mode configuration as stored settings, and the guard that stops a
// team client from posting locally.
#include "commands/team_config.h"

#include "auth/team_client.h"

#include <gtest/gtest.h>

#include "support/test_app.h"

namespace korva::testing {
namespace {

// The address defaults to JSON null, which reads back differently from a blank string. The
// device_id is a fixed word that no test expects to see again, so a save that took the caller's id
// would show up when the config is next read.
nlohmann::json config(const std::string& mode, bool hosting, int port, nlohmann::json address = nullptr) {
  return {{"mode", mode},          {"server_enabled", hosting}, {"port", port},          {"company_id", nullptr},
          {"server_name", "Shop"}, {"server_address", address}, {"device_id", "ignored"}};
}

void log_in_as(TestApp& app, const std::string& role) {
  app.log_in(app.add_user({.username = "acting", .role = role}));
}

// Writes straight to the stored settings, past the checks of save_team_config, so a test can plant
// values a save would refuse, such as the mode "team". The lock ends with this function, before
// the test runs its next command.
void store(TestApp& app, const std::string& key, const std::string& value) {
  auto m = app.state().master.lock();
  ASSERT_TRUE(write_app_setting(*m, key, value));
}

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
  // The second read must give the same id, so it has to be kept after the first; an id made afresh
  // for each call would fail here.
  EXPECT_EQ(app.ok("get_team_config")["device_id"], first["device_id"]);
}

// Port text that doesn't read as a number up to 65535 falls back to 8787: "abc", " 80" and "65536"
// do, while "+80" gives 80 and "0" stays 0, though a save refuses that port. For hosting, "1" is
// on and "true" is off. The mode comes back as stored, with no change of case.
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
    TestApp app;
    store(app, c.key, c.stored);
    EXPECT_EQ(app.ok("get_team_config")[c.field], c.expected) << c.key << "=" << c.stored;
  }
}

// The order shows in the second case, which has both port 0 and no address and gets the port
// message. The port is required in LOCAL mode too, and an address of spaces counts as missing,
// just as null does.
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
  };
  for (const auto& c : cases) {
    TestApp app;
    log_in_as(app, "OWNER");
    EXPECT_EQ(app.err("save_team_config", {{"config", c.config}}), c.error);
    EXPECT_EQ(app.ok("get_team_config")["mode"], "LOCAL");
  }
}

TEST(TeamConfig, SaveKeepsTheDeviceIdAndReadsBackAsGiven) {
  TestApp app;
  log_in_as(app, "ADMIN");
  const auto device = app.ok("get_team_config")["device_id"];
  // The same blank address that is refused with hosting off is accepted here, because this
  // workstation hosts the server itself. It is stored untrimmed, so the three spaces must come
  // back.
  app.ok("save_team_config", {{"config", config("TEAM", true, 9000, "   ")}});
  auto saved = app.ok("get_team_config");
  EXPECT_EQ(saved["mode"], "TEAM");
  EXPECT_EQ(saved["server_enabled"], true);
  EXPECT_EQ(saved["port"], 9000);
  EXPECT_EQ(saved["server_address"], "   ");
  EXPECT_EQ(saved["device_id"], device);
  // Saving null has to clear the address kept by the save before, not leave it in place.
  app.ok("save_team_config", {{"config", config("LOCAL", false, 8787)}});
  EXPECT_TRUE(app.ok("get_team_config")["server_address"].is_null());
}

// Saving once ran for anyone, logged out or a viewer, wrote no audit row and
// could point the workstation at a server of the caller's choosing.
TEST(TeamConfig, OnlyAnOwnerOrAdminSavesAndTheChangeIsAudited) {
  const std::string refusal = "A logged-in Owner/Admin is required to change the Team Mode settings.";
  const auto team = config("TEAM", false, 8787, "http://10.0.0.2:8787");
  auto audit_rows = [](TestApp& app) {
    auto m = app.state().master.lock();
    return m->query_one("SELECT COUNT(*) FROM audit_log WHERE entity_type = 'TEAM_CONFIG'", {},
                        [](const db::Row& r) { return r.i64(0); });
  };
  for (const char* role : {"", "ACCOUNTANT", "VIEWER"}) {
    TestApp app;
    // A role with no characters skips the login, so that round runs logged out and must get the
    // same refusal as a role that is too low.
    if (*role) log_in_as(app, role);
    EXPECT_EQ(app.err("save_team_config", {{"config", team}}), refusal) << role;
    EXPECT_EQ(app.ok("get_team_config")["mode"], "LOCAL") << role;
    EXPECT_EQ(audit_rows(app), 0) << role;
  }
  TestApp app;
  log_in_as(app, "OWNER");
  app.ok("save_team_config", {{"config", team}});
  EXPECT_EQ(app.ok("get_team_config")["mode"], "TEAM");
  EXPECT_EQ(audit_rows(app), 1);
}

// Both settings decide: only mode TEAM with hosting "0" makes a client. TEAM with "1" is the host
// and may post, and an unknown mode such as OTHER is let through like LOCAL.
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
    auto guard = ensure_not_team_client(app.state());
    EXPECT_EQ(!guard, c.refused) << c.mode << "/" << c.hosting;
    if (!guard) {
      EXPECT_EQ(guard.error().message(), "Server connection is required to post this voucher.");
    }
  }
}

TEST(TeamConfig, DeletingAnItemOnATeamClientIsRefusedBeforeAnythingElse) {
  TestApp app;
  // Hosting isn't stored here, so it takes its default of off, and the mode alone makes this a
  // client.
  store(app, "team.mode", "TEAM");
  // Even logged out and with an unknown company, the guard answers first.
  EXPECT_EQ(app.err("delete_item", {{"companyId", "00000000-0000-4000-8000-000000000001"}, {"id", "x"}}),
            "Server connection is required to post this voucher.");
}

}  // namespace
}  // namespace korva::testing
