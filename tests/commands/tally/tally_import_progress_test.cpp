// The progress of a full-company Tally import: the overall scale, the records
// the tracker makes from the executor's stage reports, and the sending on the
// channel (what the import commands send is tested with them).
#include "commands/tally/tally_import_progress.h"

#include <gtest/gtest.h>

#include "dispatch/channel.h"

namespace korva::testing {
namespace {

using ordered = nlohmann::ordered_json;

// The records made from these figures are checked by sum: recovered is the five master counts, 3 +
// 2 + 4 + 1 + 1 = 11, without the 20 vouchers; errors is the 5 skipped vouchers; warnings is the
// length of the list, 2.
TallyImportSummary running_summary() {
  TallyImportSummary s;
  s.groups_created = 3;
  s.units_created = 2;
  s.ledgers_created = 4;
  s.items_created = 1;
  s.godowns_created = 1;
  s.vouchers_created = 20;
  s.vouchers_skipped = 5;
  s.warnings = {"one", "two"};
  return s;
}

// The 67-step example: 3 groups, 2 units, 5 ledgers, 4 items, 1 godown,
// 50 vouchers.
TEST(TallyImportProgress, FollowsTheScaleOfTheSixtySevenStepExample) {
  const TallyImportProgressTracker t({.groups = 3, .units = 2, .ledgers = 5, .items = 4, .godowns = 1, .vouchers = 50},
                                     Channel{1});
  // Parsing and reconciliation are one step each around the counted rows: 1 + 15 masters + 50
  // vouchers + 1 = 67.
  EXPECT_EQ(t.overall_total(), 67);
  const auto parsing = t.record("PARSING", 1, 1, {});
  EXPECT_EQ(parsing.overall_processed, 1);
  EXPECT_NEAR(parsing.percent, 100.0 / 67, 1e-12);
  EXPECT_EQ(parsing.remaining, 66);
  const auto half = t.record("VOUCHERS", 25, 50, running_summary());
  EXPECT_EQ(half.overall_processed, 41);  // 1 + 15 masters + 25
  EXPECT_EQ(half.remaining, 26);
  const auto last = t.record("RECONCILIATION", 1, 1, running_summary());
  EXPECT_EQ(last.overall_processed, 67);
  // The last step must reach exactly 100.0, so this compares without the tolerance that the
  // fraction 100 / 67 needs above.
  EXPECT_EQ(last.percent, 100.0);
  EXPECT_EQ(last.remaining, 0);
}

// Counts 2/1/3/0/0/4: the stages begin where the executor's order puts them,
// not where the file lists them.
TEST(TallyImportProgress, PlacesEachStageAtItsOffset) {
  // 1 + 2 + 1 + 3 + 0 + 0 + 4 + 1 = 12. The two zero counts make neighbouring stages share an
  // offset.
  const TallyImportProgressTracker t({.groups = 2, .units = 1, .ledgers = 3, .items = 0, .godowns = 0, .vouchers = 4},
                                     Channel{1});
  EXPECT_EQ(t.overall_total(), 12);
  // Each offset is the sum of the stages before it: groups start after the one parsing step, units
  // at 1 + 2 = 3, ledgers at 3 + 1 = 4, items at 4 + 3 = 7. Items and godowns are empty, so
  // vouchers start at 7 too, and reconciliation at 7 + 4 = 11. A name that is no stage gets 0.
  const std::vector<std::pair<std::string, int64_t>> offsets{{"PARSING", 0}, {"GROUPS", 1},  {"UNITS", 3},
                                                             {"LEDGERS", 4}, {"ITEMS", 7},   {"GODOWNS", 7},
                                                             {"VOUCHERS", 7}, {"RECONCILIATION", 11}, {"OTHER", 0}};
  for (const auto& [stage, offset] : offsets) EXPECT_EQ(t.offset(stage), offset) << stage;
  EXPECT_NEAR(t.record("PARSING", 1, 1, {}).percent, 100.0 / 12, 1e-12);
  EXPECT_EQ(t.record("GROUPS", 2, 2, {}).overall_processed, 3);
  // Offset 7 plus 4 vouchers is 11, which leaves the twelfth step to reconciliation.
  EXPECT_EQ(t.record("VOUCHERS", 4, 4, {}).overall_processed, 11);
}

TEST(TallyImportProgress, LabelsEveryStage) {
  const TallyImportProgressTracker t({}, Channel{1});
  // Stage names are matched exactly, so the lower-case "vouchers" and the empty name both fall
  // back to the plain "Importing".
  const std::vector<std::pair<std::string, std::string>> labels{
      {"PARSING", "Parsing XML"},         {"GROUPS", "Importing Groups"},   {"UNITS", "Importing Units"},
      {"LEDGERS", "Importing Ledgers"},   {"ITEMS", "Importing Items"},     {"GODOWNS", "Importing Godowns"},
      {"VOUCHERS", "Importing Vouchers"}, {"RECONCILIATION", "Finalizing / Reconciliation"},
      {"vouchers", "Importing"},          {"", "Importing"}};
  for (const auto& [stage, label] : labels) EXPECT_EQ(t.record(stage, 0, 0, {}).stage_label, label) << stage;
}

TEST(TallyImportProgress, HoldsEveryPositionWithinTheScale) {
  // An empty file: parsing is half the scale.
  const TallyImportProgressTracker empty({}, Channel{1});
  // Parsing and reconciliation remain when every count is zero, so the total is never zero when
  // the percentage is divided by it.
  EXPECT_EQ(empty.overall_total(), 2);
  EXPECT_EQ(empty.record("PARSING", 1, 1, {}).percent, 50.0);
  EXPECT_EQ(empty.record("RECONCILIATION", 1, 1, {}).percent, 100.0);

  // A second pass larger than the sizing is held at the end.
  const TallyImportProgressTracker small({.groups = 1, .vouchers = 2}, Channel{1});
  // The scale is 1 + 1 + 2 + 1 = 5 and vouchers start at 2, so 40 processed would put the position
  // at 42; it is cut to 5.
  const auto past = small.record("VOUCHERS", 40, 40, {});
  EXPECT_EQ(past.overall_processed, small.overall_total());
  EXPECT_EQ(past.percent, 100.0);
  EXPECT_EQ(past.remaining, 0);
  EXPECT_EQ(past.stage_processed, 40);  // the stage's own figures as reported

  // A processed count below zero never gives a negative percentage.
  const auto before = small.record("PARSING", -5, 1, {});
  EXPECT_EQ(before.percent, 0.0);
  // Only the percentage is held at zero. The remaining steps are still counted from the position
  // below zero: 5 - (-5) = 10.
  EXPECT_EQ(before.remaining, small.overall_total() + 5);
}

TEST(TallyImportProgress, CarriesTheSummaryAndTheVoucherFiguresOnlyDuringVouchers) {
  const TallyImportProgressTracker t({.groups = 3, .vouchers = 30}, Channel{1});
  // "VOUCHERS " with its trailing blank shows that the two voucher figures depend on the exact
  // stage name, not on how it begins.
  for (const char* stage : {"PARSING", "GROUPS", "GODOWNS", "RECONCILIATION", "VOUCHERS "}) {
    const auto r = t.record(stage, 1, 1, running_summary());
    EXPECT_EQ(r.recovered, 11) << stage;
    EXPECT_EQ(r.warnings, 2) << stage;
    // The skipped vouchers count as errors in every stage, also where vouchers_failed is empty.
    EXPECT_EQ(r.errors, 5) << stage;
    EXPECT_FALSE(r.vouchers_imported.has_value()) << stage;
    EXPECT_FALSE(r.vouchers_failed.has_value()) << stage;
  }
  const auto r = t.record("VOUCHERS", 25, 30, running_summary());
  EXPECT_EQ(r.vouchers_imported, 20);
  EXPECT_EQ(r.vouchers_failed, 5);
  EXPECT_EQ(r.errors, 5);
}

// Catches what the tracker sends. The sender is installed through a free function and not handed
// to the tracker, so each test puts its own in place before reporting and the fixture takes it
// away afterwards.
class TallyImportProgressSending : public ::testing::Test {
 protected:
  void SetUp() override {
    install_channel_sender([this](int64_t channel, const std::string& text) { sent.emplace_back(channel, text); });
  }
  // The installed function holds a pointer to this fixture, so it must be gone before the fixture
  // is destroyed; a later send would otherwise write into a dead object.
  void TearDown() override { install_channel_sender({}); }
  std::vector<std::pair<int64_t, std::string>> sent;
};

TEST_F(TallyImportProgressSending, SendsOneObjectInFieldOrderOnItsChannel) {
  const TallyImportProgressTracker t({.groups = 3, .units = 2, .ledgers = 5, .items = 4, .godowns = 1, .vouchers = 50},
                                     Channel{42});
  // The callable from sink() and a direct report() must take the same way out, so one message is
  // sent through each and both are expected in the list.
  t.sink()("VOUCHERS", 25, 50, running_summary());
  t.report("RECONCILIATION", 1, 1, running_summary());
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].first, 42);
  // The ordered type keeps the members as they stand in the text; plain json would sort them by
  // name and hide a wrong order.
  const ordered first = ordered::parse(sent[0].second);
  std::vector<std::string> keys;
  for (const auto& [k, v] : first.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"stage", "stage_label", "stage_processed", "stage_total",
                                            "overall_processed", "overall_total", "percent", "remaining",
                                            "recovered", "warnings", "errors", "vouchers_imported",
                                            "vouchers_failed"}));
  EXPECT_EQ(first["overall_processed"], 41);
  EXPECT_TRUE(first["percent"].is_number_float());
  EXPECT_EQ(first["vouchers_imported"], 20);
  // Outside VOUCHERS the two fields are written as null, never left out.
  EXPECT_NE(sent[1].second.find(R"("vouchers_imported":null,"vouchers_failed":null})"), std::string::npos)
      << sent[1].second;
  // Searched in the raw text because parsing would hide the form: the percentage stays a decimal
  // number even when it is whole.
  EXPECT_NE(sent[1].second.find(R"("percent":100.0,)"), std::string::npos) << sent[1].second;
}

TEST_F(TallyImportProgressSending, ASenderThatFailsOrIsMissingChangesNothing) {
  // Progress is only a display, so an exception from the sender must stop inside report() and not
  // reach the import that called it.
  install_channel_sender([](int64_t, const std::string&) { throw std::runtime_error("the page has gone"); });
  const TallyImportProgressTracker t({.vouchers = 1}, Channel{7});
  EXPECT_NO_THROW(t.report("VOUCHERS", 0, 1, {}));
  install_channel_sender({});
  EXPECT_NO_THROW(t.report("VOUCHERS", 1, 1, {}));
  // Both installs above replaced the fixture's own sender, so nothing may have arrived in its
  // list.
  EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace korva::testing
