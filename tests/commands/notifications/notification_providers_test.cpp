// Provider configuration, the provider registry, the connection test and the
// WhatsApp template mapping through the dispatcher: the unconfigured default,
// the save's refusals in their order with nothing written, the audit actions
// by the environment saved and the one before, the secret reference kept and
// never answered, the grants by the provider type's settings module, and the
// Team Mode client.
#include "commands/notifications/notification_providers.h"

#include <gtest/gtest.h>

#include "commands/team_client/team_config.h"
#include "support/books_fixture.h"
#include "support/permission_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// The wording speaks of a voucher, but it is also the refusal expected when a Team Mode client
// tries to save a provider or a template mapping.
constexpr std::string_view kTeamClientText = "Server connection is required to post this voucher.";
// Begins with the same words as the placeholder provider id in the default reply, but this is the
// error text for a save with the environment PRODUCTION.
constexpr std::string_view kNotSelected =
    "PRODUCTION_PROVIDER_NOT_SELECTED: owner selection and secure credential provisioning are required";
constexpr std::string_view kBadScheme = "Secret reference must point to an approved secure backend";
// The whole message expected from a connection test on a SANDBOX configuration, compared to the
// letter.
constexpr std::string_view kSandboxTest =
    "TEST CONNECTION: NOT SUPPORTED BY PROVIDER until an owner-selected adapter supplies a non-mutating endpoint.";

// Helpers for calling the provider commands and comparing whole replies. Replies are parsed into
// ordered JSON and compared as dumped text, so a changed key order fails a test just as a changed
// value does. stored_rows() gives the matching picture of the table, used to show that a refused
// call left it alone.
class ProvidersTest : public BooksTest {
 protected:
  // The reply of a type never saved, keys in their order, with `fields`
  // changed.
  ojson config(const std::string& type, const json& fields = json::object()) {
    ojson c = {{"company_id", company_id},
               {"provider_type", type},
               {"provider_id", "PRODUCTION_PROVIDER_NOT_SELECTED"},
               {"environment", "DISABLED"},
               {"account_identifier", nullptr},
               {"sender_name", nullptr},
               {"sender_address", nullptr},
               {"secret_reference_present", false},
               {"status", "NOT_CONFIGURED"},
               {"updated_at", ""}};
    // The check catches a misspelt field in a test, which would otherwise be added as an extra key
    // and show up as a confusing difference in the reply.
    for (const auto& [key, value] : fields.items()) {
      EXPECT_TRUE(c.contains(key)) << key;
      c[key] = value;
    }
    return c;
  }
  // An optional field is left out of the request unless `extra` names it. That matters for
  // secret_reference, where leaving it out keeps the stored one and an empty text is refused.
  static json input(const std::string& type, const std::string& provider, const std::string& environment,
                    const json& extra = json::object()) {
    json in = {{"provider_type", type}, {"provider_id", provider}, {"environment", environment}};
    in.update(extra);
    return in;
  }
  // Gives the raw reply, for tests that look at the body's text as well as its values; set() is
  // the short form that expects success.
  Reply call_set(const json& in) { return app.call("set_provider_config", with_company({{"input", in}})); }
  ojson set(const json& in) {
    const Reply reply = call_set(in);
    EXPECT_TRUE(reply.ok) << reply.body;
    return ojson::parse(reply.body);
  }
  ojson get(const std::string& type) {
    const Reply reply = app.call("get_provider_config", with_company({{"providerType", type}}));
    EXPECT_TRUE(reply.ok) << reply.body;
    return ojson::parse(reply.body);
  }
  json test_connection(const std::string& type) { return ok("test_provider_connection", {{"providerType", type}}); }
  // Every stored configuration whole, as one text.
  std::optional<std::string> stored_rows() {
    // Includes the id and updated_at, so two equal texts mean that no row was added, replaced or
    // even saved again with a new time. The order by type keeps the text stable.
    return text(
        "SELECT json_group_array(json_array(id, company_id, provider_type, provider_id, environment, "
        "account_identifier, sender_name, sender_address, secret_reference, status, updated_at)) FROM "
        "(SELECT * FROM integration_provider_config ORDER BY provider_type)");
  }
  // The reply without its time, which the test cannot know.
  static ojson timeless(ojson reply) {
    // Checks that a time is there before blanking it, so the result can be compared with config(),
    // whose updated_at is empty as for a type not yet saved.
    EXPECT_FALSE(reply["updated_at"].get<std::string>().empty());
    reply["updated_at"] = "";
    return reply;
  }
  void become_team_client() {
    // Writes the setting straight into the master database. The lock is held to the end of this
    // helper and is free again before the test's next command.
    auto m = app.state().master.lock();
    ASSERT_TRUE(write_app_setting(*m, "team.mode", "TEAM"));
  }
};

TEST_F(ProvidersTest, ATypeNeverSavedAnswersTheUnconfiguredDefaultAndWritesNothing) {
  // Each type is read twice, because a first read that stored the default would show itself in the
  // second, as well as in the row count below.
  for (const char* type : {"EINVOICE", "EWAYBILL", "WHATSAPP", "EMAIL"}) {
    EXPECT_EQ(get(type).dump(), config(type).dump());
    EXPECT_EQ(get(type).dump(), config(type).dump());
  }
  EXPECT_EQ(err("get_provider_config", {{"providerType", "SMS"}}), "Unknown provider type");
  // Types are matched with their case: the lower-case form of a known type is as unknown as SMS.
  EXPECT_EQ(err("get_provider_config", {{"providerType", "whatsapp"}}), "Unknown provider type");
  EXPECT_EQ(count("SELECT COUNT(*) FROM integration_provider_config"), 0);
  EXPECT_TRUE(audit_rows().empty());
}

TEST_F(ProvidersTest, SaveRefusalsComeInTheirOrderAndWriteNothing) {
  set(input("WHATSAPP", "mock", "MOCK", {{"account_identifier", "+91 98200 00000"}}));
  // Taken after one valid save, so a refused call that altered the existing row would show too,
  // not just one that added a row.
  const auto before = stored_rows();
  const size_t audited = audit_rows().size();
  struct Case {
    json in;
    std::string error;
  };
  // Several inputs are wrong in more than one way, and the error shows which check comes first:
  // the type, then the environment, then PRODUCTION, then the reference's scheme. For example, SMS
  // with the environment "mock" and the reference "abc" answers with the type. The scheme must
  // match exactly, so an upper-case one, a leading blank, a cut-off "os-keychain:/" and an empty
  // text are refused, even when saving as DISABLED.
  const std::vector<Case> cases = {
      {input("SMS", "mock", "mock", {{"secret_reference", "abc"}}), "Unknown provider type"},
      {input("whatsapp", "mock", "MOCK"), "Unknown provider type"},
      {input("WHATSAPP", "mock", "mock", {{"secret_reference", "abc"}}), "Invalid provider environment"},
      {input("WHATSAPP", "mock", ""), "Invalid provider environment"},
      {input("WHATSAPP", "mock", "PRODUCTION", {{"secret_reference", "os-keychain://x"}}), std::string(kNotSelected)},
      {input("EINVOICE", "gateway_http", "PRODUCTION", {{"secret_reference", "gateway-managed://x"}}),
       std::string(kNotSelected)},
      {input("EMAIL", "PRODUCTION_PROVIDER_NOT_SELECTED", "PRODUCTION"), std::string(kNotSelected)},
      {input("EMAIL", "smtp", "PRODUCTION", {{"secret_reference", "abc"}}), std::string(kNotSelected)},
      {input("WHATSAPP", "mock", "MOCK", {{"secret_reference", "abc"}}), std::string(kBadScheme)},
      {input("WHATSAPP", "mock", "SANDBOX", {{"secret_reference", ""}}), std::string(kBadScheme)},
      {input("WHATSAPP", "mock", "DISABLED", {{"secret_reference", "os-keychain:/"}}), std::string(kBadScheme)},
      {input("WHATSAPP", "mock", "MOCK", {{"secret_reference", " team-secret://x"}}), std::string(kBadScheme)},
      {input("EWAYBILL", "mock", "SANDBOX", {{"secret_reference", "OS-KEYCHAIN://x"}}), std::string(kBadScheme)},
  };
  // The error, the stored rows and the number of audit rows are checked after each input, so a
  // case that wrote something is named by its trace.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.dump());
    EXPECT_EQ(err("set_provider_config", {{"input", c.in}}), c.error);
    EXPECT_EQ(stored_rows(), before);
    EXPECT_EQ(audit_rows().size(), audited);
  }
}

TEST_F(ProvidersTest, SavesAreStoredWithTheirStatusAndAuditedByTheEnvironmentBefore) {
  struct Step {
    json in;
    json fields;  // of the reply
    std::string action;
    std::string summary;
  };
  // The steps build on one another, so their order matters. Saving DISABLED is audited as
  // PROVIDER_DISABLED even when it already was; another environment gives PROVIDER_ENABLED if the
  // one before was DISABLED, else PROVIDER_CONFIG_UPDATED. The summary is type, provider id and
  // status, hence the two blanks where the id is empty. The last step sends no reference and still
  // answers that one is present, kept from the step before.
  const std::vector<Step> steps = {
      // A fresh card saved Disabled keeps the placeholder it showed.
      {input("WHATSAPP", "PRODUCTION_PROVIDER_NOT_SELECTED", "DISABLED"), json::object(), "PROVIDER_DISABLED",
       "WHATSAPP PRODUCTION_PROVIDER_NOT_SELECTED NOT_CONFIGURED"},
      {input("WHATSAPP", "mock", "MOCK",
             {{"account_identifier", "acct-1"}, {"sender_name", "Acme"}, {"sender_address", "+91 22 0000"}}),
       {{"provider_id", "mock"},
        {"environment", "MOCK"},
        {"account_identifier", "acct-1"},
        {"sender_name", "Acme"},
        {"sender_address", "+91 22 0000"},
        {"status", "MOCK"}},
       "PROVIDER_ENABLED", "WHATSAPP mock MOCK"},
      // The optional texts are replaced, by none too.
      {input("WHATSAPP", "mock", "MOCK"), {{"provider_id", "mock"}, {"environment", "MOCK"}, {"status", "MOCK"}},
       "PROVIDER_CONFIG_UPDATED", "WHATSAPP mock MOCK"},
      {input("WHATSAPP", "mock", "DISABLED"), {{"provider_id", "mock"}}, "PROVIDER_DISABLED",
       "WHATSAPP mock NOT_CONFIGURED"},
      {input("WHATSAPP", "mock", "DISABLED"), {{"provider_id", "mock"}}, "PROVIDER_DISABLED",
       "WHATSAPP mock NOT_CONFIGURED"},
      // The provider id is only checked for PRODUCTION; the reference's path
      // after its scheme is free.
      {input("WHATSAPP", "", "SANDBOX", {{"secret_reference", "os-keychain://"}}),
       {{"provider_id", ""}, {"environment", "SANDBOX"}, {"secret_reference_present", true}, {"status", "CONFIGURED"}},
       "PROVIDER_ENABLED", "WHATSAPP  CONFIGURED"},
      {input("WHATSAPP", "mock", "MOCK"),
       {{"provider_id", "mock"}, {"environment", "MOCK"}, {"secret_reference_present", true}, {"status", "MOCK"}},
       "PROVIDER_CONFIG_UPDATED", "WHATSAPP mock MOCK"},
  };
  std::optional<std::string> id;
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE(s.in.dump());
    const ojson reply = set(s.in);
    EXPECT_EQ(timeless(reply).dump(), config("WHATSAPP", s.fields).dump());
    // Compared with the time left in: reading back must give exactly what the save answered,
    // updated_at included.
    EXPECT_EQ(get("WHATSAPP").dump(), reply.dump());
    const auto rows = audit_rows();
    // One audit row per step, so a save that changes nothing, such as the second DISABLED one, is
    // recorded too.
    ASSERT_EQ(rows.size(), i + 1);
    EXPECT_EQ(rows.back().entity_type, "PROVIDER_CONFIG");
    EXPECT_EQ(rows.back().entity_id, "WHATSAPP");
    EXPECT_EQ(rows.back().action, s.action);
    EXPECT_EQ(rows.back().summary, s.summary);
    // One row for the pair, its id that of the first save.
    EXPECT_EQ(count("SELECT COUNT(*) FROM integration_provider_config"), 1);
    // Remembered from the first step. Later steps must find the same id, which shows that a save
    // updates the row instead of deleting and inserting it.
    if (!id) id = text("SELECT id FROM integration_provider_config");
    EXPECT_EQ(text("SELECT id FROM integration_provider_config"), id);
  }
  // Every type keeps its own row and its own audit row's type.
  EXPECT_EQ(timeless(set(input("EINVOICE", "gateway_http", "SANDBOX",
                               {{"secret_reference", "gateway-managed://gsp"}})))
                .dump(),
            config("EINVOICE", {{"provider_id", "gateway_http"},
                                {"environment", "SANDBOX"},
                                {"secret_reference_present", true},
                                {"status", "CONFIGURED"}})
                .dump());
  EXPECT_EQ(audit_rows().back().summary, "EINVOICE gateway_http CONFIGURED");
  // Saving e-invoicing must not spill over to e-way bills, although both fall under the same
  // settings module.
  EXPECT_EQ(get("EWAYBILL").dump(), config("EWAYBILL").dump());
}

TEST_F(ProvidersTest, AStoredReferenceStaysOnFileAndIsNeverAnswered) {
  const std::string reference = "team-secret://vault-entry-7Q3Z";
  // Collects the raw text of each reply, so the search below covers everything sent back and not
  // just the fields a test thinks to read.
  std::vector<std::string> bodies;
  auto save = [&](const json& in) {
    const Reply reply = call_set(in);
    EXPECT_TRUE(reply.ok) << reply.body;
    bodies.push_back(reply.body);
    return ojson::parse(reply.body);
  };
  // Three saves in a row: the first brings the reference, the second leaves the field out and the
  // third sends null. Both ways of not giving one must keep what is stored, even while the
  // environment changes to MOCK and DISABLED.
  EXPECT_TRUE(save(input("EMAIL", "mock", "SANDBOX", {{"secret_reference", reference}}))["secret_reference_present"]);
  EXPECT_TRUE(save(input("EMAIL", "mock", "MOCK"))["secret_reference_present"]);
  EXPECT_TRUE(save(input("EMAIL", "mock", "DISABLED", {{"secret_reference", nullptr}}))["secret_reference_present"]);
  EXPECT_EQ(text("SELECT secret_reference FROM integration_provider_config"), reference);
  // A new reference replaces the old one.
  save(input("EMAIL", "mock", "SANDBOX", {{"secret_reference", "os-keychain://other-vault-entry"}}));
  EXPECT_EQ(text("SELECT secret_reference FROM integration_provider_config"), "os-keychain://other-vault-entry");

  // The read and the connection test are searched as well, since they too work from the stored
  // configuration.
  bodies.push_back(app.call("get_provider_config", with_company({{"providerType", "EMAIL"}})).body);
  bodies.push_back(app.call("test_provider_connection", with_company({{"providerType", "EMAIL"}})).body);
  for (const std::string& body : bodies) {
    // These words occur in both the first reference and the one that replaced it, so a single
    // search finds either of them.
    EXPECT_EQ(body.find("vault-entry"), std::string::npos) << body;
    // The closing quote is part of the search: it finds a key named secret_reference but not
    // secret_reference_present, which the replies do carry.
    EXPECT_EQ(body.find("secret_reference\""), std::string::npos) << body;
  }
  // The audit summaries must not give the reference away either; they are made of type, provider
  // id and status.
  for (const AuditRow& row : audit_rows()) EXPECT_EQ(row.summary.find("vault-entry"), std::string::npos) << row;
}

TEST_F(ProvidersTest, TheRegistryListsItsSixEntriesToAnyone) {
  // The registry is asked for without a session and without a company id, so the command may
  // depend on neither.
  app.log_out();
  const Reply reply = app.call("list_provider_registry", json::object());
  ASSERT_TRUE(reply.ok) << reply.body;
  // Each entry offers one environment, sent as a list of one, and none has a production provider
  // selected.
  auto entry = [](const char* type, const char* id, const char* name, const char* environment) {
    return ojson{{"provider_type", type},         {"provider_id", id},
                 {"display_name", name},          {"environments", {environment}},
                 {"production_selected", false}, {"test_connection_supported", true}};
  };
  // The order of the entries is fixed too, as the whole list is compared as text.
  const ojson expected = {entry("EINVOICE", "mock", "Mock", "MOCK"),
                          entry("EINVOICE", "gateway_http", "Configured GSP Gateway", "SANDBOX"),
                          entry("EWAYBILL", "mock", "Mock", "MOCK"),
                          entry("EWAYBILL", "gateway_http", "Configured GSP Gateway", "SANDBOX"),
                          entry("WHATSAPP", "mock", "Mock", "MOCK"),
                          entry("EMAIL", "mock", "Mock", "MOCK")};
  EXPECT_EQ(ojson::parse(reply.body).dump(), expected.dump());
}

TEST_F(ProvidersTest, TheConnectionTestAnswersByTheStoredEnvironmentAndChangesNothing) {
  set(input("WHATSAPP", "mock", "MOCK"));
  set(input("EMAIL", "mock", "DISABLED"));
  set(input("EINVOICE", "gateway_http", "SANDBOX", {{"secret_reference", "gateway-managed://gsp"}}));
  // Taken after the three saves. The connection tests add audit rows but must leave this text as
  // it is, updated_at included.
  const auto before = stored_rows();
  struct Case {
    std::string type, status, message;
  };
  // The answer follows the environment: MOCK is verified, DISABLED and a type not yet saved are
  // both NOT_CONFIGURED, and SANDBOX is not supported even though a reference is on file.
  const std::vector<Case> cases = {
      {"WHATSAPP", "CONNECTION_VERIFIED", "Mock provider verified; no external call was made."},
      {"EMAIL", "NOT_CONFIGURED", "Provider is disabled; no external call was made."},
      {"EWAYBILL", "NOT_CONFIGURED", "Provider is disabled; no external call was made."},  // never saved
      {"EINVOICE", "NOT_SUPPORTED_BY_PROVIDER", std::string(kSandboxTest)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const Reply reply = app.call("test_provider_connection", with_company({{"providerType", c.type}}));
    ASSERT_TRUE(reply.ok) << reply.body;
    // Compares the body as sent, so the reply must hold status and then message, with nothing
    // more.
    EXPECT_EQ(reply.body, ojson({{"status", c.status}, {"message", c.message}}).dump());
    const AuditRow row = audit_rows().back();
    // performed_by is copied from the row itself, so the comparison covers the other four fields
    // and leaves the user's name unchecked.
    EXPECT_EQ(row, (AuditRow{"PROVIDER_CONFIG", c.type, "PROVIDER_CONNECTION_TESTED", c.type + " " + c.status,
                             row.performed_by}));
  }
  EXPECT_EQ(stored_rows(), before);

  const size_t audited = audit_rows().size();
  EXPECT_EQ(err("test_provider_connection", {{"providerType", "SMS"}}), "Unknown provider type");
  // An unknown type is refused before anything is recorded, unlike a test of a known type, which
  // is audited whatever its answer.
  EXPECT_EQ(audit_rows().size(), audited);

  // A Team Mode client may test, not save; it still reads.
  become_team_client();
  // The owner is still logged in, so the mode is all that has changed between the calls above and
  // these.
  EXPECT_EQ(test_connection("WHATSAPP")["status"], "CONNECTION_VERIFIED");
  EXPECT_EQ(err("set_provider_config", {{"input", input("WHATSAPP", "mock", "DISABLED")}}), kTeamClientText);
  EXPECT_EQ(get("WHATSAPP")["environment"], "MOCK");
  EXPECT_EQ(stored_rows(), before);
}

TEST_F(ProvidersTest, GrantsFollowTheProviderTypesSettingsModule) {
  auto args = [](const char* type) { return company_args({{"providerType", type}}); };
  auto save = [](const char* type) { return company_args({{"input", input(type, "mock", "MOCK")}}); };
  // EINVOICE and EWAYBILL belong to the compliance settings, WHATSAPP and EMAIL to the
  // notification settings. An unknown type such as SMS is held to the notification settings too,
  // so a user without that grant is refused for the grant and does not get the unknown type error.
  // Testing a connection needs EDIT, as saving does.
  expect_permission_refusals(
      {
          {"get_provider_config", "COMPLIANCE_SETTINGS", "VIEW", Scope::Company, args("EINVOICE")},
          {"get_provider_config", "COMPLIANCE_SETTINGS", "VIEW", Scope::Company, args("EWAYBILL")},
          {"get_provider_config", "NOTIFICATION_SETTINGS", "VIEW", Scope::Company, args("EMAIL")},
          {"get_provider_config", "NOTIFICATION_SETTINGS", "VIEW", Scope::Company, args("SMS")},
          {"set_provider_config", "COMPLIANCE_SETTINGS", "EDIT", Scope::Company, save("EINVOICE")},
          {"set_provider_config", "COMPLIANCE_SETTINGS", "EDIT", Scope::Company, save("EWAYBILL")},
          {"set_provider_config", "NOTIFICATION_SETTINGS", "EDIT", Scope::Company, save("WHATSAPP")},
          {"set_provider_config", "NOTIFICATION_SETTINGS", "EDIT", Scope::Company, save("SMS")},
          {"test_provider_connection", "COMPLIANCE_SETTINGS", "EDIT", Scope::Company, args("EWAYBILL")},
          {"test_provider_connection", "NOTIFICATION_SETTINGS", "EDIT", Scope::Company, args("WHATSAPP")},
          {"test_provider_connection", "NOTIFICATION_SETTINGS", "EDIT", Scope::Company, args("SMS")},
      },
      company_with_file);

  app.log_out();
  EXPECT_EQ(err("set_provider_config", {{"input", input("WHATSAPP", "mock", "MOCK")}}), "Authentication required.");
  // The owner logs in again so that the next call gets past the login check and reaches the one
  // for the company.
  app.log_in(owner_id);
  const std::string unknown = "00000000-0000-4000-8000-000000000000";
  // An unknown company is refused by the company gate first.
  EXPECT_EQ(app.err("get_provider_config", {{"companyId", unknown}, {"providerType", "EMAIL"}}),
            "Company " + unknown + " not found");
  // On a Team Mode client the save is refused before anything else is asked.
  become_team_client();
  // Logged out, and with a bad type and a bad environment below, so any other check that came
  // first would answer with its own text.
  app.log_out();
  EXPECT_EQ(err("set_provider_config", {{"input", input("SMS", "mock", "mock")}}), kTeamClientText);
}

TEST_F(ProvidersTest, AFailedAuditRowUndoesTheSave) {
  set(input("WHATSAPP", "mock", "MOCK", {{"secret_reference", "os-keychain://a"}}));
  const auto before = stored_rows();
  // From here on, audit rows for this company fail to be written, so a command that needs one
  // cannot finish.
  app.refuse_audit_rows(company_id);
  EXPECT_EQ(err("set_provider_config", {{"input", input("WHATSAPP", "mock", "SANDBOX", {{"secret_reference",
                                                                                          "os-keychain://b"}})}}),
            kDbText);
  // The environment and the reference of the first save are both still there: the configuration
  // and its audit row are written together or not at all.
  EXPECT_EQ(stored_rows(), before);
  // The connection test changes no configuration, but it also fails when its audit row cannot be
  // written, instead of giving a result that was not recorded.
  EXPECT_EQ(err("test_provider_connection", {{"providerType", "WHATSAPP"}}), kDbText);
}

// ---- WhatsApp template mapping ----

class TemplateMappingTest : public ProvidersTest {
 protected:
  // Gives the raw reply so that its body can be compared as text with mapping(); map() is the form
  // for tests that just need the row saved.
  Reply call_map(const std::string& event, const std::string& id) {
    return app.call("set_whatsapp_template_mapping",
                    with_company({{"input", {{"event_type", event}, {"provider_template_id", id}}}}));
  }
  json map(const std::string& event, const std::string& id) {
    const Reply reply = call_map(event, id);
    EXPECT_TRUE(reply.ok) << reply.body;
    return json::parse(reply.body);
  }
  // Returned unparsed, so the tests check the order of the list and of the keys together with the
  // values.
  std::string list() {
    const Reply reply = app.call("list_whatsapp_template_mapping", with_company({}));
    EXPECT_TRUE(reply.ok) << reply.body;
    return reply.body;
  }
  static std::string mapping(const std::string& event, const std::string& id) {
    return ojson{{"event_type", event}, {"provider_template_id", id}}.dump();
  }
};

TEST_F(TemplateMappingTest, TheFiveEventsAreSavedAsEnteredAndListedInByteOrder) {
  EXPECT_EQ(list(), "[]");
  // Saved in an order other than the listed one, so the sorted list at the end cannot come from
  // the order of the saves.
  for (const char* event : {"PAYMENT_RECEIVED", "INVOICE_POSTED", "PAYMENT_OVERDUE", "PARTIAL_PAYMENT_RECEIVED"})
    EXPECT_EQ(call_map(event, std::string("tpl_") + event).body, mapping(event, std::string("tpl_") + event));
  // Stored and answered untrimmed.
  EXPECT_EQ(call_map("PAYMENT_DUE", " due reminder v2 ").body, mapping("PAYMENT_DUE", " due reminder v2 "));
  // Five saves, five audit rows. The row names the event in entity_id and leaves the template id
  // out of the summary.
  const auto rows = audit_rows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows.back(), (AuditRow{"PROVIDER_CONFIG", "PAYMENT_DUE", "PROVIDER_CONFIG_UPDATED",
                                    "WhatsApp template mapping for PAYMENT_DUE set", rows.back().performed_by}));
  // A second save replaces the first.
  map("INVOICE_POSTED", "tpl_invoice_v2");
  // The event was saved earlier in this test, so a count of 1 shows that the second save replaced
  // the row and did not add another.
  EXPECT_EQ(count("SELECT COUNT(*) FROM whatsapp_template_mapping WHERE event_type = 'INVOICE_POSTED'"), 1);
  // PARTIAL comes before PAYMENT because R sorts before Y; the three PAYMENT events then follow by
  // D, O and R. The blanks around the due reminder's id are still there.
  EXPECT_EQ(list(), "[" + mapping("INVOICE_POSTED", "tpl_invoice_v2") + "," +
                        mapping("PARTIAL_PAYMENT_RECEIVED", "tpl_PARTIAL_PAYMENT_RECEIVED") + "," +
                        mapping("PAYMENT_DUE", " due reminder v2 ") + "," +
                        mapping("PAYMENT_OVERDUE", "tpl_PAYMENT_OVERDUE") + "," +
                        mapping("PAYMENT_RECEIVED", "tpl_PAYMENT_RECEIVED") + "]");
}

TEST_F(TemplateMappingTest, RefusalsComeInTheirOrderAndWriteNothing) {
  map("INVOICE_POSTED", "tpl_1");
  const size_t audited = audit_rows().size();
  // The event is checked before the template id: "invoice_posted" with a blank id answers with the
  // event. Credit notes and advances have notification events but no mapping, so they are unknown
  // here. An id of nothing but white space counts as empty, including tabs, line breaks and the
  // wide blank U+3000, although an accepted id is stored untrimmed.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"CREDIT_NOTE_POSTED", "tpl", "Unknown notification event type"},
      {"ADVANCE_PAYMENT_RECEIVED", "tpl", "Unknown notification event type"},
      {"invoice_posted", "   ", "Unknown notification event type"},
      {"", "tpl", "Unknown notification event type"},
      {"INVOICE_POSTED", "   ", "Provider template ID cannot be empty"},
      {"INVOICE_POSTED", "\u3000", "Provider template ID cannot be empty"},
      {"INVOICE_POSTED", "", "Provider template ID cannot be empty"},
      {"INVOICE_POSTED", "\t\n", "Provider template ID cannot be empty"},
  };
  for (const auto& [event, id, error] : cases) {
    SCOPED_TRACE(event + "/" + id);
    EXPECT_EQ(app.err("set_whatsapp_template_mapping",
                      with_company({{"input", {{"event_type", event}, {"provider_template_id", id}}}})),
              error);
    // The mapping saved at the start must survive each refusal, most of all those that name the
    // same event with an empty id.
    EXPECT_EQ(list(), "[" + mapping("INVOICE_POSTED", "tpl_1") + "]");
    EXPECT_EQ(audit_rows().size(), audited);
  }
  // The input is valid this time and only the audit row fails, so the list still showing tpl_1
  // proves that the new id was undone with it.
  app.refuse_audit_rows(company_id);
  EXPECT_EQ(app.err("set_whatsapp_template_mapping",
                    with_company({{"input", {{"event_type", "INVOICE_POSTED"}, {"provider_template_id", "tpl_2"}}}})),
            kDbText);
  EXPECT_EQ(list(), "[" + mapping("INVOICE_POSTED", "tpl_1") + "]");
}

TEST_F(TemplateMappingTest, ViewListsEditSavesAndATeamClientOnlyLists) {
  // A valid input, so a refusal below is due to the missing grant or the Team Mode client and not
  // to the data.
  const json in = {{"event_type", "PAYMENT_DUE"}, {"provider_template_id", "tpl"}};
  expect_permission_refusals(
      {{"list_whatsapp_template_mapping", "NOTIFICATION_SETTINGS", "VIEW", Scope::Company, company_args({})},
       {"set_whatsapp_template_mapping", "NOTIFICATION_SETTINGS", "EDIT", Scope::Company,
        company_args({{"input", in}})}},
      company_with_file);
  app.log_in(owner_id);  // the fixture's logins replaced the session
  // Saved before the switch to a Team Mode client, since afterwards the save is refused and the
  // list would have nothing to show.
  map("PAYMENT_DUE", "tpl");
  become_team_client();
  EXPECT_EQ(err("set_whatsapp_template_mapping", {{"input", in}}), kTeamClientText);
  EXPECT_EQ(list(), "[" + mapping("PAYMENT_DUE", "tpl") + "]");
}

}  // namespace
}  // namespace korva::testing
