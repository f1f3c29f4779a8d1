// The e-Invoice providers: the FNV-1a digits against published vectors, the
// offline mock's fixed answers, and the choice of provider by the company's
// configuration (the live-provider rule).
#include "commands/compliance/einvoice_provider.h"

#include <gtest/gtest.h>

#include <regex>

#include "commands/compliance/integration_config.h"
#include "support/books_fixture.h"

namespace korva::testing {
namespace {

// The vectors pin the exact digits, because the mock builds its IRN and QR text from this hash. A
// change in byte order, hex case or the mixing step would show here first.
TEST(Fnv1a64, MatchesPublishedVectors) {
  struct Case {
    std::string_view input;
    const char* hex;
  } cases[] = {
      {"", "cbf29ce484222325"},        {"a", "af63dc4c8601ec8c"},      {"b", "af63df4c8601f1a5"},
      {"foobar", "85944171f73967e8"},  {"chongo was here!\n", "46810940eff5f915"},
  };
  // The input is streamed into the message so that a failure names its vector. EXPECT lets the
  // remaining vectors run after a mismatch.
  for (const Case& c : cases) EXPECT_EQ(fnv1a64_hex(c.input), c.hex) << c.input;
}

TEST(Fnv1a64, IsSixteenLowerCaseDigitsPaddedWithZeros) {
  // No input of these leads with a zero digit by chance, so the padding is
  // checked on the width of every result instead.
  for (std::string_view s : {"", "x", "voucher-1", "\xE2\x82\xB9"}) {
    // The last input is one character but three bytes, all above 0x7F, so non-ASCII text must give
    // the same shape of result.
    const std::string hex = fnv1a64_hex(s);
    EXPECT_EQ(hex.size(), 16u);
    EXPECT_TRUE(std::regex_match(hex, std::regex("[0-9a-f]{16}"))) << hex;
  }
}

// Builds a document that passes validation, so each test can spoil just the fields it is about.
// The amounts must stay consistent: 1000 taxable + 90 + 90 tax = 1180 total.
EinvoiceDocument good_document(std::string voucher_id) {
  EinvoiceDocument doc;
  doc.source_voucher_id = std::move(voucher_id);
  doc.document_type = "INV";
  doc.document_number = "SI/1";
  doc.document_date = "2024-05-10";
  doc.supplier_gstin = "29ABCDE1234F1Z5";
  doc.recipient_gstin = "27AAACR5055K1Z5";
  doc.place_of_supply = "Maharashtra";
  doc.taxable_paise = Money(1000);
  doc.cgst_paise = Money(90);
  doc.sgst_paise = Money(90);
  doc.total_paise = Money(1180);
  doc.line_items = {EinvoiceLineItem{"Tea", "0902", Quantity(1000), "NOS", Money(1000), Money(1000), Rate(1800)}};
  return doc;
}

TEST(OfflineMock, IssuesTestNumbersFromTheVoucherIdOnly) {
  const OfflineMockProvider mock;
  const auto first = mock.generate(good_document("voucher-1"));
  // ASSERT stops the test here, since the lines below dereference the result.
  ASSERT_TRUE(first.has_value()) << first.error().debug();
  const std::string digits = fnv1a64_hex("voucher-1");
  EXPECT_EQ(first->irn, "TEST-IRN-" + digits);
  EXPECT_EQ(first->signed_qr_code, "TEST-QR-" + digits);
  // The part after the prefix has the form of a version 4 UUID: the third group starts with 4 and
  // the fourth with 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(first->ack_no,
                               std::regex("TEST-ACK-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << first->ack_no;
  // The time must be in UTC, written as Z or +00:00. Fractional seconds are optional.
  EXPECT_TRUE(std::regex_match(first->ack_date, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|\+00:00))")))
      << first->ack_date;
  EXPECT_TRUE(first->is_test);

  // Another call: the same IRN and QR text, a new acknowledgement.
  EinvoiceDocument changed = good_document("voucher-1");
  // The new amounts still add up, 5 + 0 + 0 = 5, so validation passes. The line item keeps its
  // 1000, which shows that generate does not compare line amounts with the taxable value.
  changed.document_number = "SI/2";
  changed.total_paise = changed.taxable_paise = Money(5);
  changed.cgst_paise = changed.sgst_paise = Money(0);
  const auto second = mock.generate(changed);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->irn, first->irn);
  EXPECT_EQ(second->signed_qr_code, first->signed_qr_code);
  EXPECT_NE(second->ack_no, first->ack_no);

  // One character of the voucher id changes the IRN.
  EXPECT_NE(mock.generate(good_document("voucher-2"))->irn, first->irn);
}

// Two faults are planted: no recipient GSTIN, and a total of 1 against 1000 + 90 + 90 = 1180. The
// whole text is compared, so the order of the checks and the "; " separator are part of the
// contract.
TEST(OfflineMock, DocumentWithProblemsIsOneValidationErrorJoinedBySemicolons) {
  EinvoiceDocument doc = good_document("voucher-1");
  doc.recipient_gstin.reset();
  doc.total_paise = Money(1);
  const auto result = OfflineMockProvider().generate(doc);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), AppErrorKind::Validation);
  EXPECT_EQ(result.error().message(),
            "Recipient GSTIN is required and must be valid for e-Invoice (B2B only); Total does not equal taxable "
            "value plus tax");
}

TEST(OfflineMock, OtherOperationsAnswerLocally) {
  const OfflineMockProvider mock;
  EXPECT_EQ(mock.provider_code(), "MOCK_OFFLINE");
  EXPECT_EQ(mock.environment(), "MOCK");
  // The mock answers GENERATED even for an IRN it never issued, so this status is no proof that an
  // invoice exists.
  EXPECT_EQ(mock.status("never-issued"), "GENERATED");
  EXPECT_TRUE(mock.cancel("anything", "").has_value());
  // Finding nothing is a successful result holding an empty optional, not an error.
  EXPECT_EQ(mock.lookup_by_document("INV", "SI/1", "2024-05-10", "x").value(), std::nullopt);
  EXPECT_EQ(mock.health(), "OK");
  EinvoiceDocument doc = good_document("v");
  doc.line_items.clear();
  EXPECT_EQ(mock.validate(doc), validate_einvoice_document(doc));
}

// ---- the choice by configuration ----

class ProviderChoice : public BooksTest {
 protected:
  // The factory is set through a free function and outlives the fixture object, so one left
  // registered would reach later tests in the same process.
  void TearDown() override { set_einvoice_gateway_factory(nullptr); }
  void configure(const std::string& environment, const std::optional<std::string>& url) {
    nlohmann::json input = {{"purpose", "EINVOICE"}, {"environment", environment}};
    // Without a URL the key is left out altogether rather than sent as null.
    if (url) input["gateway_base_url"] = *url;
    ok("set_integration_config", {{"input", input}});
  }
  void authorize(const std::string& status) {
    ok("set_gstin_authorization", {{"purpose", "EINVOICE"}, {"gstin", kGstin}, {"status", status}});
  }
  // Each call chooses afresh from the company database, so a test can change the configuration or
  // authorization between calls and see the effect.
  Result<std::unique_ptr<EinvoiceProvider>> choose() { return choose_einvoice_provider(company_db(), company_id, kGstin); }
  // The expected error messages spell this GSTIN out, so they must change with it.
  static constexpr const char* kGstin = "29ABCDE1234F1Z5";
};

// Reports the same provider code as the built-in gateway. What identifies it is health(), which
// returns the base URL it was given.
class FakeGateway final : public EinvoiceProvider {
 public:
  explicit FakeGateway(GatewayEndpoint e) : endpoint(std::move(e)) {}
  std::string provider_code() const override { return "GATEWAY_HTTP"; }
  std::string environment() const override { return endpoint.environment; }
  std::vector<std::string> validate(const EinvoiceDocument&) const override { return {}; }
  Result<EinvoiceGenerateResult> generate(const EinvoiceDocument&) const override { return EinvoiceGenerateResult{}; }
  Result<std::optional<EinvoiceGenerateResult>> lookup_by_document(std::string_view, std::string_view,
                                                                   std::string_view, std::string_view) const override {
    return std::nullopt;
  }
  Status cancel(std::string_view, std::string_view) const override { return {}; }
  Result<std::string> status(std::string_view) const override { return std::string("GENERATED"); }
  Result<std::string> health() const override { return std::string(endpoint.base_url); }
  GatewayEndpoint endpoint;
};

TEST_F(ProviderChoice, FreshCompanyUsesTheMock) {
  const auto provider = choose();
  ASSERT_TRUE(provider.has_value());
  EXPECT_EQ((*provider)->provider_code(), "MOCK_OFFLINE");
}

TEST_F(ProviderChoice, LiveEnvironmentNeedsAuthorizationThenTheRegisteredGateway) {
  configure("SANDBOX", "https://sandbox.example.in/api");
  // The brackets hold the current authorization status, here that of a GSTIN nobody has authorized
  // yet.
  EXPECT_EQ(choose().error().message(),
            "GSTIN 29ABCDE1234F1Z5 is not authorized for SANDBOX (NOT_CONFIGURED). Authorize it first.");
  authorize("SANDBOX_READY");
  // No factory is registered at this point, so this is the built-in gateway.
  const auto built_in = choose();
  ASSERT_TRUE(built_in.has_value());
  EXPECT_EQ((*built_in)->provider_code(), "GATEWAY_HTTP");
  EXPECT_EQ((*built_in)->environment(), "SANDBOX");

  set_einvoice_gateway_factory([](const GatewayEndpoint& e) -> Result<std::unique_ptr<EinvoiceProvider>> {
    return std::make_unique<FakeGateway>(e);
  });
  const auto provider = choose();
  ASSERT_TRUE(provider.has_value());
  EXPECT_EQ((*provider)->provider_code(), "GATEWAY_HTTP");
  EXPECT_EQ((*provider)->environment(), "SANDBOX");
  // Shows both that the registered factory was used and that the configured URL reached it.
  EXPECT_EQ((*provider)->health(), "https://sandbox.example.in/api");

  // Authorization is checked against the environment: SANDBOX_READY does not open PRODUCTION, even
  // with a factory registered.
  configure("PRODUCTION", "https://live.example.in");
  EXPECT_EQ(choose().error().message(),
            "GSTIN 29ABCDE1234F1Z5 is not authorized for PRODUCTION (SANDBOX_READY). Authorize it first.");
}

TEST_F(ProviderChoice, BrokenConfigurationReadIsAnErrorNotTheMock) {
  // A failed read once counted as MOCK: a production company would then have
  // issued test IRNs. Only a missing row means the default.
  exec("DROP TABLE gst_integration_config");
  // With the table gone the query itself fails, which differs from a query that finds no row, as
  // in a fresh company.
  const auto provider = choose();
  ASSERT_FALSE(provider.has_value());
  EXPECT_EQ(provider.error().kind(), AppErrorKind::Db);
}

}  // namespace
}  // namespace korva::testing
