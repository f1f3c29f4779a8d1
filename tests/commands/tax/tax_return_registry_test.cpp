// The built-in list of returns: its thirteen entries in their order, and
// that it answers before login, without a company and without any state.
#include "commands/tax/tax_return_registry.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/test_app.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// Builds one expected entry. The end date and the provider status are the same in all the entries,
// so they are fixed here and only the five differing values are passed in.
json entry(const char* type, const char* form, const char* version, const char* from, const char* applicability) {
  return {{"tax_type", type},        {"return_form", form},           {"version", version},
          {"effective_from", from},  {"effective_to", nullptr},       {"applicability", applicability},
          {"filing_provider_status", "NOT_CONFIGURED"}};
}

// The list is built on the first call and then shared by both tests. It is a JSON array, so a
// comparison with it checks the order of the entries as well as their contents.
const json& expected_entries() {
  static const json entries = json::array({
      entry("GST", "GSTR-1", "WORKING-1", "2025-04-01", "CONFIGURATION_DEPENDENT"),
      entry("GST", "GSTR-1A", "WORKING-1", "2025-04-01", "ADJUSTMENT_WHERE_APPLICABLE"),
      entry("GST", "IFF", "WORKING-1", "2025-04-01", "QUARTERLY_CONFIGURATION_ONLY"),
      entry("GST", "GSTR-3B", "WORKING-1", "2025-04-01", "CONFIGURATION_DEPENDENT"),
      entry("GST", "GSTR-2B", "WORKING-1", "2025-04-01", "RECONCILIATION_ONLY"),
      entry("GST", "GSTR-9", "WORKING-1", "2025-04-01", "ANNUAL_REVIEW"),
      entry("GST", "GSTR-9C", "WORKING-1", "2025-04-01", "REVIEW_REQUIRED"),
      entry("INCOME_TAX", "ITR-3", "AY-WORKING-1", "2026-04-01", "REVIEW_REQUIRED"),
      entry("INCOME_TAX", "ITR-4", "AY-WORKING-1", "2026-04-01", "REVIEW_REQUIRED"),
      entry("INCOME_TAX", "ITR-5", "AY-WORKING-1", "2026-04-01", "REVIEW_REQUIRED"),
      entry("INCOME_TAX", "ITR-6", "AY-WORKING-1", "2026-04-01", "REVIEW_REQUIRED"),
      entry("TDS_TCS", "24Q/26Q/27Q/27EQ", "LEGACY-WORKING-1", "2025-04-01", "FY_UP_TO_2025_26"),
      entry("TDS_TCS", "138/140/144/143", "PROTEAN-WORKING-1", "2026-04-01",
            "FY_2026_27_ONWARD_VERIFICATION_REQUIRED"),
  });
  return entries;
}

TEST(TaxReturnRegistry, ListsTheThirteenEntriesBeforeLogin) {
  TestApp app;
  // This reply is parsed, and comparing parsed objects ignores the order of their keys. The raw
  // body is therefore checked separately below, by its first 60 characters.
  const json entries = app.ok("list_tax_return_registry");
  EXPECT_EQ(entries, expected_entries());
  // Key order of each entry is the record's.
  EXPECT_EQ(app.call("list_tax_return_registry").body.substr(0, 60),
            R"([{"tax_type":"GST","return_form":"GSTR-1","version":"WORKING)");
}

// The command goes straight to the dispatcher here, because TestApp would bring an application
// state with it.
TEST(TaxReturnRegistry, AnswersWithoutAnyApplicationState) {
  // As when the master database failed to open: no AppState at all.
  StartupState startup;
  // The first state has neither pointer set; the second has only the startup state. The list must
  // be the same in both.
  for (const ManagedState& state : {ManagedState{}, ManagedState{nullptr, &startup}}) {
    auto reply = dispatch_invoke(command_registry(), state, "list_tax_return_registry", Payload{});
    ASSERT_TRUE(reply);
    // On failure the body is printed, since it holds the error text.
    ASSERT_TRUE(reply->ok) << reply->body;
    EXPECT_EQ(json::parse(reply->body), expected_entries());
  }
}

}  // namespace
}  // namespace korva::testing
