// The e-Way Bill providers: the offline mock's numbers and validity (one
// table of distances, the largest ones included), its answers, and the
// choice of provider by the company's e-Way Bill configuration.
#include "commands/compliance/eway_bill_provider.h"

#include <gtest/gtest.h>

#include <limits>
#include <regex>

#include "commands/compliance/einvoice_document.h"
#include "commands/compliance/eway_bill_gateway.h"
#include "commands/compliance/eway_bill_source.h"
#include "support/books_fixture.h"

namespace korva::testing {
namespace {

// The two ends of the distance type. kMin has to follow the same path as 0 and -5, giving one day,
// while kMax has to be refused.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// 2026-12-14T10:11:12.345+00:00: a moment with a fraction, so that keeping
// the time of day is seen to keep the fraction too.
UtcTime moment() {
  using namespace std::chrono;
  // The expected texts of both validity tests repeat 10:11:12.345, so a change of this moment
  // means changing them too.
  return sys_days(year(2026) / December / 14) + hours(10) + minutes(11) + seconds(12) + milliseconds(345);
}

// Only the voucher id varies between calls. Number, date and total stay the same, so a different
// bill number can only come from the id.
EwayBillSourceDocument document(std::string voucher_id) {
  EwayBillSourceDocument doc;
  doc.source_voucher_id = std::move(voucher_id);
  doc.document_number = "SI/1";
  doc.document_date = "2026-12-14";
  doc.total_value_paise = Money(118000);
  return doc;
}

// Fills the three fields that generate insists on (dispatch from, ship to, mode), which leaves the
// distance as the one thing a test varies.
TransportDetailsInput road(std::optional<int64_t> distance_km) {
  TransportDetailsInput t;
  t.dispatch_from = "Bengaluru";
  t.ship_to = "Pune";
  t.transport_mode = "ROAD";
  t.distance_km = distance_km;
  return t;
}

// The day count is the distance divided by 200 and rounded up, with one day as the minimum. For
// 201 km, (201 + 199) / 200 = 2 days, so 14 December becomes the 16th; 1000 km gives 5 days and
// 1001 km gives 6. A missing, zero or negative distance gets the one-day minimum.
TEST(EwayBillMock, ValidityIsOneDayPerStartedTwoHundredKilometres) {
  // The generate call takes no time argument, so the moment it counts from is this clock's. It
  // must be set up before the first call.
  FixedClock clock(moment());
  struct Case {
    std::optional<int64_t> km;
    const char* valid_until;
  } cases[] = {
      {std::nullopt, "2026-12-15T10:11:12.345+00:00"},
      {0, "2026-12-15T10:11:12.345+00:00"},
      {-5, "2026-12-15T10:11:12.345+00:00"},
      {kMin, "2026-12-15T10:11:12.345+00:00"},
      {1, "2026-12-15T10:11:12.345+00:00"},
      {200, "2026-12-15T10:11:12.345+00:00"},
      {201, "2026-12-16T10:11:12.345+00:00"},
      {1000, "2026-12-19T10:11:12.345+00:00"},
      {1001, "2026-12-20T10:11:12.345+00:00"},
  };
  for (const Case& c : cases) {
    const auto bill = mock_eway_bill_generate("voucher-1", c.km);
    // A missing distance is labelled -1 in failure messages. No case uses -1 as a real distance,
    // so the label is unambiguous.
    ASSERT_TRUE(bill.has_value()) << (c.km ? *c.km : -1) << ": " << bill.error().debug();
    EXPECT_EQ(bill->valid_until, c.valid_until) << (c.km ? *c.km : -1);
    EXPECT_TRUE(bill->is_test);
  }
}

TEST(EwayBillMock, LargestDistancesAreRefusedNotWrapped) {
  // k + 199 wraps to a negative day count at the top of the range, and the
  // days in nanoseconds overflow long before it: either would have issued a
  // bill valid until a date in the past.
  FixedClock clock(moment());
  // kMax - 198 is the smallest distance for which adding 199 passes the top of the type. The third
  // value, 17190001 km, is far from that limit but needs 85951 days, one more than the clock can
  // hold from this starting moment.
  for (int64_t km : {kMax, kMax - 198, int64_t{85950} * 200 + 1}) {
    const auto bill = mock_eway_bill_generate("voucher-1", km);
    ASSERT_FALSE(bill.has_value()) << km;
    EXPECT_EQ(bill.error().kind(), AppErrorKind::Validation);
    EXPECT_EQ(bill.error().message(),
              "Distance is too large: the e-Way Bill would be valid beyond the last date this system can record");
  }
  // The clock's last whole day (it ends at 2262-04-11T23:47:16) still works.
  const auto far = mock_eway_bill_generate("voucher-1", int64_t{85950} * 200);
  // 17190000 km is exactly 85950 days, which leads from 2026-12-14 to 2262-04-11. At 10:11:12 that
  // is still before the clock's end at 23:47:16, whereas the next day would be past it.
  ASSERT_TRUE(far.has_value()) << far.error().debug();
  EXPECT_EQ(far->valid_until, "2262-04-11T10:11:12.345+00:00");
}

TEST(EwayBillMock, NumberHashesTheVoucherOrTheIrnOnly) {
  const OfflineMockEwayBillProvider mock;
  const auto first = mock.generate(document("voucher-1"), road(10));
  ASSERT_TRUE(first.has_value()) << first.error().debug();
  EXPECT_EQ(first->eway_bill_number, "TEST-EWB-" + fnv1a64_hex("voucher-1"));
  // The check above builds its expectation with the same hash helper, so it can't show a wrong
  // format. This one pins the width: 64 bits are 16 hex digits, in lower case.
  EXPECT_TRUE(std::regex_match(first->eway_bill_number, std::regex("TEST-EWB-[0-9a-f]{16}")));

  EwayBillSourceDocument other = document("voucher-1");
  other.document_number = "SI/2";
  // Another document number and another distance change the document and the validity, yet the
  // bill number must stay the same, because it depends on the voucher id alone.
  EXPECT_EQ(mock.generate(other, road(900))->eway_bill_number, first->eway_bill_number);
  EXPECT_NE(mock.generate(document("voucher-2"), road(10))->eway_bill_number, first->eway_bill_number);

  // By IRN: the IRN's digits, and no transport check at all.
  const auto by_irn = mock.generate_by_irn("IRN-1", TransportDetailsInput{});
  ASSERT_TRUE(by_irn.has_value()) << by_irn.error().debug();
  EXPECT_EQ(by_irn->eway_bill_number, "TEST-EWB-" + fnv1a64_hex("IRN-1"));
}

// An empty mode counts as missing, just like the two places that were never set. The problems come
// back together in one message, in a fixed order and separated by "; ", rather than one at a time.
TEST(EwayBillMock, GenerateRefusesAFailingRequestWithItsProblemsJoined) {
  TransportDetailsInput t;
  t.transport_mode = "";
  const auto bill = OfflineMockEwayBillProvider().generate(document("voucher-1"), t);
  ASSERT_FALSE(bill.has_value());
  EXPECT_EQ(bill.error().kind(), AppErrorKind::Validation);
  EXPECT_EQ(bill.error().message(), "Dispatch From is required; Ship To is required; Transport Mode is required");
}

TEST(EwayBillMock, OtherOperationsAnswerLocally) {
  const OfflineMockEwayBillProvider mock;
  EXPECT_EQ(mock.provider_code(), "MOCK_OFFLINE");
  EXPECT_EQ(mock.environment(), "MOCK");
  // Finding no bill is a successful answer holding nothing, not an error; value() would throw if
  // the lookup had failed.
  EXPECT_EQ(mock.lookup_by_document("SI/1", "2026-12-14").value(), std::nullopt);
  EXPECT_TRUE(mock.update_vehicle("TEST-EWB-1", "KA01AB1234").has_value());
  EXPECT_TRUE(mock.cancel("TEST-EWB-1", "").has_value());
  // The status is the same for a number that was never issued, so the mock's answer is no evidence
  // that a bill exists.
  EXPECT_EQ(mock.status("never-issued"), "GENERATED");
  EXPECT_EQ(mock.health(), "OK");
}

// ---- the choice by configuration ----

class FakeEwayGateway final : public EwayBillProvider {
 public:
  explicit FakeEwayGateway(GatewayEndpoint e) : endpoint(std::move(e)) {}
  std::string provider_code() const override { return "GATEWAY_HTTP"; }
  std::string environment() const override { return endpoint.environment; }
  Result<GeneratedEwayBill> generate(const EwayBillSourceDocument&, const TransportDetailsInput&) const override {
    return GeneratedEwayBill{};
  }
  Result<GeneratedEwayBill> generate_by_irn(std::string_view, const TransportDetailsInput&) const override {
    return GeneratedEwayBill{};
  }
  Result<std::optional<GeneratedEwayBill>> lookup_by_document(std::string_view, std::string_view) const override {
    return std::nullopt;
  }
  Status update_vehicle(std::string_view, std::string_view) const override { return {}; }
  Status cancel(std::string_view, std::string_view) const override { return {}; }
  Result<std::string> status(std::string_view) const override { return std::string("GENERATED"); }
  // The endpoint is shown through health() because callers hold only the base type. An absent
  // client id prints "-" and an empty one prints nothing, so the two can be told apart.
  Result<std::string> health() const override { return endpoint.base_url + "|" + endpoint.client_id.value_or("-"); }
  GatewayEndpoint endpoint;
};

// configure and authorize write through the real commands, and resolve then reads the company
// database afresh. A test can therefore change the settings and resolve again to see the effect.
class EwayBillProviderChoice : public BooksTest {
 protected:
  // The factory is registered through a free function and outlives the fixture. Without this
  // reset, later tests in the same process would get the fake instead of the built-in client.
  void TearDown() override { set_ewaybill_gateway_factory(nullptr); }
  void configure(const std::string& environment, const std::optional<std::string>& url) {
    json input = {{"purpose", "EWAYBILL"}, {"environment", environment}};
    if (url) input["gateway_base_url"] = *url;
    ok("set_integration_config", {{"input", input}});
  }
  void authorize(const std::string& status) {
    ok("set_gstin_authorization", {{"purpose", "EWAYBILL"}, {"gstin", kGstin}, {"status", status}});
  }
  Result<std::unique_ptr<EwayBillProvider>> resolve() {
    return resolve_ewaybill_provider(company_db(), company_id, kGstin);
  }
  static constexpr const char* kGstin = "29ABCDE1234F1Z5";
};

TEST_F(EwayBillProviderChoice, FreshCompanyUsesTheMock) {
  const auto provider = resolve();
  ASSERT_TRUE(provider.has_value()) << provider.error().debug();
  EXPECT_EQ((*provider)->provider_code(), "MOCK_OFFLINE");
  EXPECT_EQ((*provider)->environment(), "MOCK");
}

// The order of steps matters: refused without authorization, then served by the built-in client,
// then by the registered factory, and refused again once the environment no longer matches the
// authorization.
TEST_F(EwayBillProviderChoice, LiveEnvironmentNeedsAuthorizationThenTheRegisteredGateway) {
  configure("SANDBOX", "https://sandbox.example.in/api ");
  EXPECT_EQ(resolve().error().message(),
            "GSTIN 29ABCDE1234F1Z5 is not authorized for SANDBOX (NOT_CONFIGURED). Authorize it first.");
  authorize("SANDBOX_READY");
  // Without a stand-in the program's own gateway client serves it.
  const auto client = resolve();
  ASSERT_TRUE(client.has_value()) << client.error().debug();
  // The type is checked because the fake reports the same provider code as the real client; the
  // code alone would not tell them apart.
  EXPECT_NE(dynamic_cast<const EwayBillGatewayProvider*>(client->get()), nullptr);
  EXPECT_EQ((*client)->environment(), "SANDBOX");

  set_ewaybill_gateway_factory([](const GatewayEndpoint& e) -> Result<std::unique_ptr<EwayBillProvider>> {
    return std::make_unique<FakeEwayGateway>(e);
  });
  const auto provider = resolve();
  ASSERT_TRUE(provider.has_value()) << provider.error().debug();
  EXPECT_EQ((*provider)->provider_code(), "GATEWAY_HTTP");
  EXPECT_EQ((*provider)->environment(), "SANDBOX");
  // The base URL as stored, untrimmed; no client id is the empty text.
  EXPECT_EQ((*provider)->health(), "https://sandbox.example.in/api |");

  // SANDBOX_READY does not carry over to PRODUCTION. The URL is present and the factory is still
  // registered, so the refusal comes from the authorization alone.
  configure("PRODUCTION", "https://live.example.in");
  EXPECT_EQ(resolve().error().message(),
            "GSTIN 29ABCDE1234F1Z5 is not authorized for PRODUCTION (SANDBOX_READY). Authorize it first.");
}

// Works on a configuration built in memory, so neither the database nor the authorization plays a
// part. A URL of blanks counts as missing, and environment names are case-sensitive.
TEST(EwayBillProviderFromConfig, RefusesAMissingBaseUrlAndAnUnknownEnvironment) {
  struct Case {
    const char* environment;
    std::optional<std::string> url;
    const char* error;
  } cases[] = {
      {"SANDBOX", std::nullopt, "SANDBOX e-Way Bill integration has no gateway_base_url configured"},
      {"PRODUCTION", " \t", "PRODUCTION e-Way Bill integration has no gateway_base_url configured"},
      {"sandbox", "https://x.example.in", "Invalid e-Way Bill environment: sandbox"},
  };
  for (const Case& c : cases) {
    IntegrationConfig config;
    config.environment = c.environment;
    config.gateway_base_url = c.url;
    const auto provider = ewaybill_provider_from_config(config);
    ASSERT_FALSE(provider.has_value()) << c.environment;
    EXPECT_EQ(provider.error().message(), c.error);
  }
  IntegrationConfig mock;
  mock.environment = "MOCK";
  EXPECT_EQ(ewaybill_provider_from_config(mock).value()->provider_code(), "MOCK_OFFLINE");
}

TEST_F(EwayBillProviderChoice, BrokenConfigurationReadIsAnErrorNotTheMock) {
  // A fresh company has no configuration and gets the mock. A failed read must not look like that,
  // or a company set up for a live gateway would silently be given test numbers.
  exec("DROP TABLE gst_integration_config");
  const auto provider = resolve();
  ASSERT_FALSE(provider.has_value());
  EXPECT_EQ(provider.error().kind(), AppErrorKind::Db);
}

}  // namespace
}  // namespace korva::testing
