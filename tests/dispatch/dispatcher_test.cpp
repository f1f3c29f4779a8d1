// Every command of the manifest through the dispatcher, without running any
// command body: names match exactly, the state is read first, arguments are
// read in order and the first failure answers with its fixed text.
#include "dispatch/dispatcher.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>

namespace korva {
namespace {

// Refusal bodies are JSON strings, so parsing strips the quotes and escapes and leaves the plain
// message. A body holding an object or array makes get throw instead of returning text.
std::string text_of(const Reply& r) { return nlohmann::json::parse(r.body).get<std::string>(); }

// Gives each test a fresh AppState on an in-memory database, so nothing written by one test
// reaches the next.
class Dispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    auto conn = db::Connection::open(":memory:", db::kOpenReadWriteCreate);
    ASSERT_TRUE(conn);
    app_ = std::make_unique<AppState>(AppPaths{}, std::move(*conn));
  }
  // Keeps two outcomes apart: an empty result means the dispatcher had no command to run, while a
  // Reply with ok false is a command's refusal. The first is recorded as a test failure here, and
  // a default Reply is returned so that a loop over the manifest carries on to the next name.
  Reply call(const ManagedState& state, std::string_view name, Payload payload) {
    auto r = dispatch_invoke(command_registry(), state, name, payload);
    EXPECT_TRUE(r) << name;
    return r ? *r : Reply{};
  }
  std::unique_ptr<AppState> app_;
  StartupState startup_;
  // Both states borrow raw pointers from the fixture, so they must not outlive the test. Since
  // startup_ is passed by address, a recovery set on it before the call is what the command sees.
  ManagedState with_app() { return {app_.get(), &startup_}; }
  ManagedState without_app() { return {nullptr, &startup_}; }
};

TEST_F(Dispatcher, ManifestHoldsTheRegistryOfEverySubsystem) {
  // Keyed by subsystem number, with the number of commands as the value. The counts add up to the
  // 361 checked at the end, so adding or removing a command means changing both.
  const std::map<int, int> per_subsystem = {{5, 30},  {6, 23},  {7, 15},  {8, 32},  {9, 8},   {10, 27}, {11, 21},
                                            {12, 19}, {13, 7},  {14, 24}, {15, 24}, {16, 23}, {17, 15}, {18, 16},
                                            {19, 25}, {20, 24}, {21, 8},  {22, 12}, {23, 8}};
  std::map<int, int> seen;
  std::set<std::string> names;
  // regex_match needs the whole name to fit: lower-case letters, digits and underscores, 5 to 54
  // characters long.
  const std::regex shape("[a-z0-9_]{5,54}");
  for (const auto& c : command_manifest()) {
    ++seen[c.subsystem];
    // A repeated name would still be counted in seen, but the set refuses it, so the second of
    // insert's results is what exposes the duplicate.
    EXPECT_TRUE(names.insert(c.name).second) << "twice: " << c.name;
    EXPECT_TRUE(std::regex_match(c.name, shape)) << c.name;
    EXPECT_TRUE(command_registry().find(c.name)) << c.name;
  }
  EXPECT_EQ(seen, per_subsystem);
  EXPECT_EQ(names.size(), 361u);
}

// Every manifest command runs its own code: none is left without a handler.
TEST_F(Dispatcher, EveryManifestCommandIsBound) {
  for (const auto& c : command_manifest()) EXPECT_TRUE(command_registry().is_bound(c.name)) << c.name;
}

// A registry with a command left out is refused when it is built, naming the
// command, and the command is never found in it.
TEST_F(Dispatcher, ARegistryMissingAHandlerIsRefused) {
  Registry r;
  const auto& manifest = command_manifest();
  // Leaving out exactly one command makes the exception's list of names predictable: it holds this
  // name alone.
  const std::string left_out = manifest.back().name;
  for (const auto& c : manifest)
    if (c.name != left_out) r.set_handler(c.name, [](const ManagedState&, const Payload&) { return Reply::success("null"); });
  EXPECT_FALSE(r.is_bound(left_out));
  // Being listed in the manifest is not enough to be found; an unbound command looks the same as
  // an unknown one, even with the application state present.
  EXPECT_EQ(r.find(left_out), nullptr);
  EXPECT_FALSE(dispatch_invoke(r, with_app(), left_out, Payload::object({})));
  try {
    r.require_complete();
    // Reached only if require_complete returns normally. Without it the test would pass silently
    // when nothing is thrown.
    ADD_FAILURE() << "an incomplete registry was accepted";
  } catch (const std::logic_error& e) {
    EXPECT_EQ(std::string(e.what()), "manifest commands without a handler: " + left_out);
  }
  // The same registry becomes acceptable once the gap is filled, so a failed check leaves it
  // usable.
  r.set_handler(left_out, [](const ManagedState&, const Payload&) { return Reply::success("null"); });
  EXPECT_NO_THROW(r.require_complete());
}

TEST_F(Dispatcher, OnlyTheseCommandsAnswerWithoutTheApplicationState) {
  // Compared as sets, so the manifest's order does not matter, but a command that gains or loses
  // its need for the state must be moved in or out of this list.
  std::set<std::string> stateless;
  for (const auto& c : command_manifest())
    if (c.state != StateKind::App) stateless.insert(c.name);
  EXPECT_EQ(stateless, (std::set<std::string>{
                           "get_startup_recovery", "list_recovery_backups", "open_text_file_as", "save_file_as",
                           "preview_full_tally_import", "preview_data_import", "get_import_template",
                           "get_voucher_import_template", "support_categories", "get_action_catalog",
                           "get_module_catalog", "list_tax_return_registry", "list_provider_registry",
                           "test_team_connection", "get_team_server_endpoint", "lock_session"}));
}

TEST_F(Dispatcher, WithoutApplicationStateEveryStateCommandIsRefusedFirst) {
  for (const auto& c : command_manifest()) {
    if (c.state != StateKind::App) continue;
    // The empty object also lacks any required key, so a command that read its arguments first
    // would answer with a missing key. Getting the missing-state text proves the order.
    Reply r = call(without_app(), c.name, Payload::object(nlohmann::json::object()));
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(text_of(r), missing_state_text(c.name)) << c.name;
  }
}

TEST_F(Dispatcher, TheFirstRequiredKeyIsReportedMissing) {
  for (const auto& c : command_manifest()) {
    auto first = std::find_if(c.args.begin(), c.args.end(), [](const ArgSpec& a) { return !a.optional; });
    // Optional arguments before the first required one are read and pass.
    if (first == c.args.end()) continue;
    const std::string expected =
        "invalid args `" + first->key + "` for command `" + c.name + "`: command " + c.name + " missing required key " + first->key;
    // A top-level array, number or null is treated as an object without keys: the complaint is
    // about the missing key, not about the payload's type.
    for (const char* payload : {"{}", "[]", "5", "null"}) {
      Reply r = call(with_app(), c.name, Payload::object(nlohmann::json::parse(payload)));
      EXPECT_FALSE(r.ok) << c.name;
      EXPECT_EQ(text_of(r), expected) << c.name << " with " << payload;
    }
  }
}

TEST_F(Dispatcher, ABytesPayloadFailsOnTheFirstArgument) {
  for (const auto& c : command_manifest()) {
    if (c.args.empty()) continue;
    // Takes the first argument even when it is optional, unlike the missing-key test: a bytes
    // payload cannot be read as "not given".
    const auto& key = c.args.front().key;
    Reply r = call(with_app(), c.name, Payload::raw_bytes());
    EXPECT_EQ(text_of(r), "invalid args `" + key + "` for command `" + c.name + "`: command " + c.name +
                              " expected a value for key " + key + " but the IPC call used a bytes payload")
        << c.name;
  }
}

TEST_F(Dispatcher, NamesMatchExactlyAndWhole) {
  // Covers wrong case, a cut-off name, stray spaces, an empty name, one character more than the 54
  // the manifest allows, and a name with other punctuation. Each must give no reply at all rather
  // than a refusal.
  for (const std::string& name : std::vector<std::string>{"Login", "LOGIN", "logi", "login ", " login", "", std::string(55, 'a'), "plugin:window|title"})
    EXPECT_FALSE(dispatch_invoke(command_registry(), with_app(), name, Payload{})) << "[" << name << "]";
}

TEST_F(Dispatcher, ArgumentErrorTexts) {
  // Each payload fails while its arguments are read, so no body runs. Some are wrong twice to pin
  // the order: save_file_as with "csv" as filterExtensions also lacks contentBase64, yet only the
  // earlier argument is reported. For a u16 port, 70000 and -1 are integers out of range (invalid
  // value), while 80.0 is refused by type although it is a whole number. An explicit null for a
  // required argument is a type error, not a missing key.
  struct Case {
    const char* command;
    const char* payload;
    const char* text;
  } cases[] = {
      {"login", R"({"identifier":5})",
       "invalid args `identifier` for command `login`: invalid type: integer `5`, expected a string"},
      {"login", R"({"identifier":null,"password":"x"})",
       "invalid args `identifier` for command `login`: invalid type: null, expected a string"},
      {"login", R"({"identifier":"a"})",
       "invalid args `password` for command `login`: command login missing required key password"},
      {"start_team_server", R"({"companyId":"c","port":70000})",
       "invalid args `port` for command `start_team_server`: invalid value: integer `70000`, expected u16"},
      {"start_team_server", R"({"companyId":"c","port":-1})",
       "invalid args `port` for command `start_team_server`: invalid value: integer `-1`, expected u16"},
      {"start_team_server", R"({"companyId":"c","port":80.0})",
       "invalid args `port` for command `start_team_server`: invalid type: floating point `80.0`, expected u16"},
      {"set_tds_enabled", R"({"companyId":"c","enabled":"true"})",
       R"(invalid args `enabled` for command `set_tds_enabled`: invalid type: string "true", expected a boolean)"},
      {"save_file_as", R"({"defaultName":"a.csv","filterName":"CSV","filterExtensions":["csv"]})",
       "invalid args `contentBase64` for command `save_file_as`: command save_file_as missing required key contentBase64"},
      {"save_file_as", R"({"defaultName":"a.csv","filterName":"CSV","filterExtensions":"csv"})",
       R"(invalid args `filterExtensions` for command `save_file_as`: invalid type: string "csv", expected a sequence)"},
      {"save_file_as", R"({"defaultName":"a.csv","filterName":"CSV","filterExtensions":[1]})",
       "invalid args `filterExtensions` for command `save_file_as`: invalid type: integer `1`, expected a string"},
      {"create_godown", R"({"companyId":"c","input":null})",
       "invalid args `input` for command `create_godown`: invalid type: null, expected struct NewGodownInput"},
  };
  for (const auto& c : cases) {
    Reply r = call(with_app(), c.command, Payload::object(nlohmann::json::parse(c.payload)));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(text_of(r), c.text) << c.command << " " << c.payload;
  }
}

TEST_F(Dispatcher, OptionalNullIsNotGivenAndUnknownKeysAreIgnored) {
  // get_data_storage_info's companyId is optional: absent, null and extra keys
  // all reach the body, which answers without a company.
  for (const char* payload : {"{}", R"({"companyId":null})", R"({"companyId":null,"other":[1,2]})"}) {
    Reply r = call(with_app(), "get_data_storage_info", Payload::object(nlohmann::json::parse(payload)));
    // Must stop the test here: a refusal's body is a JSON string, and looking up a key in it would
    // throw.
    ASSERT_TRUE(r.ok) << payload << ": " << r.body;
    EXPECT_TRUE(nlohmann::json::parse(r.body)["company_db_path"].is_null()) << payload;
  }
}

TEST_F(Dispatcher, StartupRecoveryAnswersWithoutApplicationState) {
  // The absent company name must appear in the reply as null, not be dropped. The body is compared
  // as raw text, so key order and spacing are fixed too.
  startup_.recovery = StartupRecovery{"MASTER_DB_FAILURE", std::nullopt, "The master database could not be opened safely.", false};
  Reply r = call(without_app(), "get_startup_recovery", Payload{});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.body, R"({"category":"MASTER_DB_FAILURE","company_name":null,"message":"The master database could not be opened safely.","audit_available":false})");
}

}  // namespace
}  // namespace korva
