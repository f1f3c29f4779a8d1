// e-Way Bills through the real gateway client, end to end: the company's
// e-Way Bill configuration names SANDBOX at the fake HTTPS gateway, and the
// commands go through the dispatcher, the provider choice, TLS to the
// gateway and the stored record.
#include <gtest/gtest.h>

#include "commands/compliance/compliance_fixture.h"
#include "commands/compliance/gateway_test_support.h"
#include "support/fake_https.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// "/prefix" is the path part of the configured base URL. configure writes it with three trailing
// slashes, so these paths also show that the client joins them with a single one.
constexpr const char* kAuthPath = "/prefix/ewaybill/authenticate";
constexpr const char* kGeneratePath = "/prefix/ewaybill/generate";
constexpr const char* kByIrnPath = "/prefix/ewaybill/generate-by-irn";
constexpr const char* kLookupPath = "/prefix/ewaybill/by-document-details";
constexpr const char* kCancelPath = "/prefix/ewaybill/cancel";
constexpr const char* kIssuedInSandbox =
    "This e-Way Bill was issued in SANDBOX; set the e-Way Bill integration back to SANDBOX to cancel or refresh it.";

// The answer carries the two fields a bill needs; one without valid_until is treated as
// unreadable. The time has a blank and no offset, which shows that the text is kept and not
// reformatted.
FakeAnswer issued(const std::string& number) {
  return FakeAnswer{.body = json{{"eway_bill_number", number}, {"valid_until", "2024-05-11 23:59:00"}}.dump()};
}

// Each test begins with a company configured and authorized for SANDBOX, a gateway that answers
// authentication and generation, and one sale without a bill. Tests replace single gateway
// answers, run commands, and then compare the recorded requests with the stored rows and audit
// entries.
class EwayBillSandbox : public ComplianceTest {
 protected:
  // The base set-up comes first because the rest needs its application and company. The gateway's
  // answers are in place before any command that could call it.
  void SetUp() override {
    ComplianceTest::SetUp();
    app.exec("UPDATE companies SET e_way_bill_enabled = 1 WHERE id = ?1", {company_id});
    // The fake gateway's certificate is signed by its own authority, so the client has to be given
    // that authority for the TLS handshake to succeed.
    app.state().gateway_test_ca_pem = gw.ca_pem();
    gw.on("POST", kAuthPath, token_answer("tok", 3600));
    // A later on() for the same method and path replaces this answer, and several tests rely on
    // that to make generation fail or return another number.
    gw.on("POST", kGeneratePath, issued("EWB/S 1"));
    configure("SANDBOX", "SANDBOX_READY");
    voucher_id = sale();
  }

  // Sets the configuration and the authorization together, because a live environment is refused
  // unless the authorization matches it.
  void configure(const std::string& environment, const std::string& authorization) {
    ok("set_integration_config", {{"input",
                                   {{"purpose", "EWAYBILL"},
                                    {"environment", environment},
                                    {"gateway_base_url", gw.base_url() + "/prefix///"},
                                    {"client_id", "cli-7"}}}});
    ok("set_gstin_authorization", {{"purpose", "EWAYBILL"}, {"gstin", kCompanyGstin}, {"status", authorization}});
  }

  // The blank before "Bengaluru" is deliberate: the tests expect it unchanged both in the request
  // and in the stored record.
  static json transport() {
    return {{"dispatch_from", " Bengaluru"}, {"ship_to", "Pune"}, {"vehicle_number", "KA01AB1234"},
            {"transport_mode", "ROAD"},      {"distance_km", 850}};
  }
  json generate(const std::string& voucher) {
    return ok("generate_eway_bill", {{"voucherId", voucher}, {"transport", transport()}});
  }
  // The books assign the number, so it is read back rather than assumed. value() throws if the
  // voucher does not exist.
  std::string number_of(const std::string& voucher) {
    return text("SELECT voucher_number FROM vouchers WHERE id = ?1", {voucher}).value();
  }
  // Keeps only the compliance entries, because the audit log also holds other kinds. Each becomes
  // "action|entity|summary"; the entity is the voucher id for a generation but the record id for a
  // cancellation.
  std::vector<std::string> compliance_audit() {
    std::vector<std::string> out;
    for (const AuditRow& r : audit_rows())
      if (r.entity_type == "COMPLIANCE") out.push_back(r.action + "|" + r.entity_id.value_or("") + "|" + r.summary);
    return out;
  }

  FakeHttpsGateway gw;
  std::string voucher_id;
};

TEST_F(EwayBillSandbox, GenerationStoresTheGatewaysBillAsTheRecord) {
  // Fixes generated_at only. The sale was made in SetUp before this clock existed, so the document
  // date sent to the gateway comes from the voucher.
  FixedClock clock(std::chrono::sys_days(std::chrono::year(2024) / 5 / 10) + std::chrono::hours(9));
  const Reply reply = app.call("generate_eway_bill",
                               with_company({{"voucherId", voucher_id}, {"transport", transport()}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  const json bill = json::parse(reply.body);
  // The id is created by the command and can't be predicted, so it is copied from the answer; the
  // other fields are compared with known values.
  const json expected = {{"id", bill["id"]},
                         {"source_voucher_id", voucher_id},
                         {"provider", "GATEWAY_HTTP"},
                         {"environment", "SANDBOX"},
                         {"eway_bill_number", "EWB/S 1"},
                         {"vehicle_number", "KA01AB1234"},
                         {"generated_at", "2024-05-10T09:00:00+00:00"},
                         {"valid_until", "2024-05-11 23:59:00"},
                         {"status", "GENERATED"},
                         {"is_test", true},
                         {"source_irn", nullptr},
                         {"cancel_reason", nullptr},
                         {"cancelled_at", nullptr}};
  EXPECT_EQ(bill, expected);
  EXPECT_EQ(bill.size(), 13u);

  const std::vector<RecordedRequest> sent = gw.requests();
  // One request for the token and one for the bill, in that order.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].body, R"({"client_id":"cli-7"})");
  // The bodies are compared as whole texts, which works because nlohmann::json writes object keys
  // in sorted order. Transport fields that were not given are sent as null, not left out.
  EXPECT_EQ(sent[1].target, kGeneratePath);
  EXPECT_EQ(sent[1].get_header_value("Authorization"), "Bearer tok");
  // The document from the books and the transport as the screen sent it.
  EXPECT_EQ(sent[1].body,
            R"({"payload":{"document_date":"2024-05-10","document_number":")" + number_of(voucher_id) +
                R"(","place_of_supply":"Maharashtra","source_voucher_id":")" + voucher_id +
                R"(","total_value_paise":118000},"transport":{"dispatch_from":" Bengaluru","distance_km":850,)"
                R"("document_type":null,"from_pincode":null,"ship_to":"Pune","sub_supply_type":null,)"
                R"("supply_type":null,"to_pincode":null,"transport_document_date":null,)"
                R"("transport_document_number":null,"transport_mode":"ROAD","transporter_id":null,)"
                R"("transporter_name":null,"vehicle_number":"KA01AB1234"}})");
  EXPECT_EQ(text("SELECT dispatch_from FROM eway_bill_records"), " Bengaluru");
  EXPECT_EQ(compliance_audit(),
            std::vector<std::string>{"EWAYBILL_GENERATED|" + voucher_id + "|E-Way Bill generated (SANDBOX)"});

  // The voucher's GENERATED bill comes back unchanged; the gateway is not asked.
  EXPECT_EQ(ok("generate_eway_bill", {{"voucherId", voucher_id}, {"transport", json::object()}}), bill);
  // The repeated call had an empty transport, which a new generation would refuse. Its success
  // shows that the stored bill is found before the transport is checked.
  EXPECT_EQ(gw.requests().size(), 2u);
  EXPECT_EQ(compliance_audit().size(), 1u);
}

// After a 503 the bill may or may not exist at the gateway. Sending the request again could issue
// a second one, so the client asks for a bill by document number and date and stores what it
// finds.
TEST_F(EwayBillSandbox, AmbiguousGenerateIsSettledByTheLookupWithTheSameToken) {
  gw.on("POST", kGeneratePath, FakeAnswer{.status = 503});
  gw.on("GET", kLookupPath, issued("EWB-FOUND"));
  const json bill = generate(voucher_id);
  EXPECT_EQ(bill["eway_bill_number"], "EWB-FOUND");
  EXPECT_EQ(bill["environment"], "SANDBOX");
  EXPECT_EQ(count("SELECT COUNT(*) FROM eway_bill_records"), 1);

  const std::vector<RecordedRequest> sent = gw.requests();
  // Token, generate and lookup: the lookup reuses the token, and generate is not sent a second
  // time.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(count_path(sent, kAuthPath), 1u);
  // Expects a slash as the second character of the voucher number, so a number such as "S/1"
  // becomes "S%2F1" in the query.
  EXPECT_EQ(sent[2].target, std::string(kLookupPath) + "?document_number=" + number_of(voucher_id).replace(1, 1, "%2F") +
                                "&document_date=2024-05-10");
  EXPECT_EQ(sent[2].get_header_value("Authorization"), "Bearer tok");
}

// A 5xx status or an unreadable answer leaves the outcome open and leads to a lookup. If that
// finds nothing (404 or 204), the generate error is returned with a warning to verify first; if
// the lookup is itself refused, its own error is returned. A 409 is a definite refusal and needs
// no lookup.
TEST_F(EwayBillSandbox, UnsettledOrRefusedGenerateStoresNothing) {
  const std::string ambiguous = "ambiguous provider response, verify before retrying: ";
  const std::string generate_url = gw.base_url() + kGeneratePath;
  struct Case {
    std::string name;
    FakeAnswer generate, lookup;
    std::string error;
    // Tells apart an error that came after a lookup from one returned at once. The refused case
    // has a bill waiting at the lookup path, so a needless lookup would turn the error into a
    // success.
    bool looked_up;
  };
  const std::vector<Case> cases = {
      {"ambiguous, lookup finds none (404)", {.status = 503}, {.status = 404}, ambiguous + "Generate request failed: HTTP status 503 from " + generate_url, true},
      {"ambiguous, lookup finds none (204)", {.body = R"({"eway_bill_number":"X"})"}, {.status = 204},
       ambiguous + "Gateway returned an unreadable generate response: Failed to read JSON: missing field `valid_until`",
       true},
      {"ambiguous, lookup refused", {.status = 500}, {.status = 400, .body = "bad date"},
       "e-Way Bill lookup rejected (HTTP 400): bad date", true},
      {"refused", {.status = 409, .body = "duplicate"}, issued("EWB-NEVER"),
       "e-Way Bill generation rejected (HTTP 409): duplicate", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gw.on("POST", kGeneratePath, c.generate);
    gw.on("GET", kLookupPath, c.lookup);
    // The gateway keeps its requests across the cases, so each case is measured by the increase
    // and not by the total.
    const size_t before = count_path(gw.requests(), kLookupPath);
    // The same voucher serves each case. That works only while nothing is stored, since a stored
    // bill would be returned without asking the gateway.
    EXPECT_EQ(err("generate_eway_bill", {{"voucherId", voucher_id}, {"transport", transport()}}), c.error);
    EXPECT_EQ(count_path(gw.requests(), kLookupPath) - before, c.looked_up ? 1u : 0u);
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM eway_bill_records"), 0);
  EXPECT_TRUE(compliance_audit().empty());
}

TEST_F(EwayBillSandbox, RefreshAndCancelGoToTheGateway) {
  const std::string first = generate(voucher_id)["id"];
  gw.on("GET", "/prefix/ewaybill/status/*", FakeAnswer{.body = R"({"status":"ACTIVE"})"});
  // The gateway's text is stored as received; the number goes as one segment.
  EXPECT_EQ(ok("refresh_eway_bill_status", {{"recordId", first}})["status"], "ACTIVE");
  // The bill number "EWB/S 1" holds a slash and a blank. They are sent as %2F and %20, because a
  // bare slash would split the number into two path segments.
  EXPECT_EQ(gw.requests().back().target, "/prefix/ewaybill/status/EWB%2FS%201");

  gw.on("POST", kGeneratePath, issued("EWB-S2"));
  // A new sale is needed for a second bill, as the first voucher would just return the one it
  // already has.
  const std::string other = sale();
  const std::string second = generate(other)["id"];
  gw.on("POST", kCancelPath, FakeAnswer{.status = 409, .body = "already cancelled"});
  EXPECT_EQ(err("cancel_eway_bill", {{"recordId", second}, {"reason", "Wrong vehicle"}}),
            "Cancellation rejected (HTTP 409): already cancelled");
  // The record changes only after the gateway accepts the cancellation, so a refusal leaves it as
  // it was.
  EXPECT_EQ(text("SELECT status FROM eway_bill_records WHERE id = ?1", {second}), "GENERATED");

  // The status alone decides whether the cancellation succeeded. The body is not JSON, and reading
  // it would make an accepted cancellation fail.
  gw.on("POST", kCancelPath, FakeAnswer{.body = "<html>not read</html>"});
  EXPECT_EQ(ok("cancel_eway_bill", {{"recordId", second}, {"reason", "  Wrong vehicle "}}), nullptr);
  // The blanks around the reason are kept in the request, in the record and in the audit summary.
  EXPECT_EQ(gw.requests().back().body, R"({"eway_bill_number":"EWB-S2","reason":"  Wrong vehicle "})");
  EXPECT_EQ(text("SELECT status || '|' || cancel_reason FROM eway_bill_records WHERE id = ?1", {second}),
            "CANCELLED|  Wrong vehicle ");

  // A cancelled bill stays cancelled and its refresh asks nothing.
  const size_t sent = gw.requests().size();
  // "ACTIVE" is still the gateway's status answer from above, so asking again would have
  // overwritten CANCELLED with it.
  EXPECT_EQ(ok("refresh_eway_bill_status", {{"recordId", second}})["status"], "CANCELLED");
  EXPECT_EQ(gw.requests().size(), sent);
  // Two generations and one cancellation give three entries. The refused cancellation and the two
  // refreshes leave none.
  EXPECT_EQ(compliance_audit(), (std::vector<std::string>{
                                    "EWAYBILL_GENERATED|" + voucher_id + "|E-Way Bill generated (SANDBOX)",
                                    "EWAYBILL_GENERATED|" + other + "|E-Way Bill generated (SANDBOX)",
                                    "EWAYBILL_CANCELLED|" + second + "|  Wrong vehicle ",
                                }));
}

// The environment stored with the bill, compared with the one configured now, decides whether a
// command may proceed. A mock bill can be cancelled under SANDBOX, but a SANDBOX bill needs
// SANDBOX configured.
TEST_F(EwayBillSandbox, LiveBillIsReachedOnlyThroughItsOwnEnvironment) {
  // A bill made in MOCK before the switch goes to the mock, not the gateway.
  configure("MOCK", "NOT_CONFIGURED");
  const std::string mock_voucher = sale();
  const std::string mock_bill = generate(mock_voucher)["id"];
  configure("SANDBOX", "SANDBOX_READY");
  const std::string live_bill = generate(voucher_id)["id"];
  EXPECT_EQ(ok("cancel_eway_bill", {{"recordId", mock_bill}, {"reason", "Duplicate"}}), nullptr);

  // The SANDBOX bill is refused while another environment is configured.
  for (const auto& [environment, authorization] :
       {std::pair{"PRODUCTION", "ACTIVE"}, std::pair{"MOCK", "NOT_CONFIGURED"}}) {
    SCOPED_TRACE(environment);
    // PRODUCTION is given a matching authorization so that the provider itself is available. The
    // refusal then comes from the bill's own environment and not from a missing authorization.
    configure(environment, authorization);
    EXPECT_EQ(err("cancel_eway_bill", {{"recordId", live_bill}, {"reason", "Duplicate"}}), kIssuedInSandbox);
    EXPECT_EQ(err("refresh_eway_bill_status", {{"recordId", live_bill}}), kIssuedInSandbox);
  }
  // Covers the mock bill's cancellation as well as the refused ones: none of them reached the
  // gateway.
  EXPECT_EQ(count_path(gw.requests(), kCancelPath), 0u);
  EXPECT_EQ(text("SELECT status FROM eway_bill_records WHERE id = ?1", {live_bill}), "GENERATED");

  configure("SANDBOX", "SANDBOX_READY");
  // A 204 has no body and still counts as an accepted cancellation.
  gw.on("POST", kCancelPath, FakeAnswer{.status = 204});
  EXPECT_EQ(ok("cancel_eway_bill", {{"recordId", live_bill}, {"reason", "Duplicate"}}), nullptr);
  EXPECT_EQ(count_path(gw.requests(), kCancelPath), 1u);
}

// The command names only the e-invoice record; the IRN and the source voucher are both taken from
// it. The transport is passed on as given, with null for the missing fields.
TEST_F(EwayBillSandbox, GenerationByIrnSendsTheIrnAndTheTransportUnchecked) {
  const std::string einvoice = einvoice_row(voucher_id);
  const std::string irn = text("SELECT irn FROM e_invoice_records WHERE id = ?1", {einvoice}).value();
  gw.on("POST", kByIrnPath, issued("EWB-IRN"));
  // No Dispatch From and no mode: generate_eway_bill would refuse these.
  const json bill = ok("generate_eway_bill_by_irn",
                       {{"einvoiceRecordId", einvoice}, {"transport", {{"vehicle_number", "KA01AB1234"}}}});
  EXPECT_EQ(bill["eway_bill_number"], "EWB-IRN");
  EXPECT_EQ(bill["source_irn"], irn);
  EXPECT_EQ(bill["source_voucher_id"], voucher_id);
  EXPECT_EQ(bill["provider"], "GATEWAY_HTTP");

  // The last request is the one of interest, because the token request comes before it.
  const RecordedRequest sent = gw.requests().back();
  EXPECT_EQ(sent.target, kByIrnPath);
  EXPECT_EQ(sent.body, R"({"irn":")" + irn +
                           R"(","transport":{"dispatch_from":null,"distance_km":null,"document_type":null,)"
                           R"("from_pincode":null,"ship_to":null,"sub_supply_type":null,"supply_type":null,)"
                           R"("to_pincode":null,"transport_document_date":null,"transport_document_number":null,)"
                           R"("transport_mode":null,"transporter_id":null,"transporter_name":null,)"
                           R"("vehicle_number":"KA01AB1234"}})");
  // SetUp prepared an answer for the ordinary path too, so a bill from there would have looked
  // valid. The count shows that it was not used.
  EXPECT_EQ(count_path(gw.requests(), kGeneratePath), 0u);
}

}  // namespace
}  // namespace korva::testing
