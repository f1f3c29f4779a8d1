// The e-Way Bill gateway client against the fake HTTPS gateway: the exact
// bytes of the nested bodies, the look-up's query and the status path, every
// outcome of every operation with its exact text, and the token's lifetime.
// The frame's own pieces are tested with the e-Invoice client.
#include "commands/compliance/eway_bill_gateway.h"

#include <gtest/gtest.h>

#include "commands/compliance/eway_bill_source.h"
#include "commands/compliance/gateway_test_support.h"
#include "support/fake_https.h"

namespace korva::testing {
namespace {

using namespace std::chrono_literals;

// The look-up is a GET that carries its arguments in the query. The status path ends in the bill
// number, so the tests that need it spell it out.
constexpr const char* kAuthPath = "/prefix/ewaybill/authenticate";
constexpr const char* kGeneratePath = "/prefix/ewaybill/generate";
constexpr const char* kByIrnPath = "/prefix/ewaybill/generate-by-irn";
constexpr const char* kLookupPath = "/prefix/ewaybill/by-document-details";
constexpr const char* kCancelPath = "/prefix/ewaybill/cancel";
constexpr const char* kVehiclePath = "/prefix/ewaybill/update-vehicle";

// Generate, generate by IRN and look-up share this reply shape, and both members are required.
const std::string kIssued = R"({"eway_bill_number":"EWB-771","valid_until":"2026-12-20 23:59:00"})";

// A document and transport that pass every check; the place of supply is
// absent so that it goes as null.
EwayBillSourceDocument document() {
  return EwayBillSourceDocument{"0b5f6f4e-5a43-4a57-9c0e-2d7f4a9b1c01", "SI/2026-27/1", "2026-12-14", Money(118000),
                                std::nullopt};
}

// The quotes in Ship To test the JSON escaping. The members left unset must still appear in the
// body, as null.
TransportDetailsInput transport() {
  TransportDetailsInput t;
  t.dispatch_from = "Bengaluru";
  t.ship_to = "Pune \"West\"";
  t.vehicle_number = "KA01AB1234";
  t.transport_mode = "ROAD";
  t.distance_km = 850;
  t.to_pincode = "411001";
  return t;
}

// The transport above as the gateway must receive it: members in byte order,
// every absent one null.
const std::string kTransportBytes =
    R"({"dispatch_from":"Bengaluru","distance_km":850,"document_type":null,"from_pincode":null,)"
    R"("ship_to":"Pune \"West\"","sub_supply_type":null,"supply_type":null,"to_pincode":"411001",)"
    R"("transport_document_date":null,"transport_document_number":null,"transport_mode":"ROAD",)"
    R"("transporter_id":null,"transporter_name":null,"vehicle_number":"KA01AB1234"})";

// SetUp registers a working authentication, so a test only adds the operations it calls.
// Registering a path again replaces its answer, which is how tests change the token or make the
// authentication fail. The gateway records each request in order, and most checks read that
// record.
class EwayGatewayClient : public ::testing::Test {
 protected:
  void SetUp() override { gw.on("POST", kAuthPath, token_answer("tok-1", 3600)); }

  // Each call builds a fresh provider without a token. A test about sharing a token must therefore
  // keep one provider, while a test that calls this in a loop gets one authentication per round.
  // The trailing slashes have to vanish when the paths are joined.
  EwayBillGatewayProvider provider(const std::string& environment = "SANDBOX",
                                   std::chrono::milliseconds timeout = gateway::kRequestTimeout) const {
    return EwayBillGatewayProvider(gateway::Connection{.base_url = gw.base_url() + "/prefix///",
                                                       .timeout = timeout,
                                                       .trusted_ca_pem = gw.ca_pem(),
                                                       .clock = clock.clock()},
                                   kTestClientId, environment);
  }

  FakeHttpsGateway gw;
  // Moves only when a test advances it, so a token's expiry can be hit to the second without
  // waiting.
  ManualClock clock;
};

// ---- exact bytes ----

TEST_F(EwayGatewayClient, RequestsCarryNestedBodiesInByteOrderWithNulls) {
  gw.on("POST", kGeneratePath, FakeAnswer{.body = kIssued});
  gw.on("POST", kByIrnPath, FakeAnswer{.body = kIssued});
  // A body that is not JSON shows that a cancellation succeeds on its status alone.
  gw.on("POST", kCancelPath, FakeAnswer{.body = "not read"});
  gw.on("POST", kVehiclePath, FakeAnswer{.status = 204});
  gw.on("GET", kLookupPath, FakeAnswer{.status = 204});
  gw.on("GET", "/prefix/health", FakeAnswer{.body = "up"});
  const EwayBillGatewayProvider p = provider();

  ASSERT_TRUE(p.generate(document(), transport()));
  // By IRN the transport goes unchecked: no Dispatch From, no mode.
  TransportDetailsInput bare;
  bare.vehicle_number = "KA01AB1234";
  ASSERT_TRUE(p.generate_by_irn("IRN-9", bare));
  // The reason holds quotes and a rupee sign: the quotes must be escaped, the three UTF-8 bytes of
  // the sign sent as they are.
  ASSERT_TRUE(p.cancel("EWB-771", "Wrong \"rate\" \xE2\x82\xB9"));
  ASSERT_TRUE(p.update_vehicle("EWB-771", "KA02CD5678"));
  // The slash, the space and the ampersand would each change the query's meaning if they went
  // unencoded. The 204 answer means "nothing found", which is an empty result and not an error.
  ASSERT_EQ(p.lookup_by_document("SI/2026-27 1&x", "2026-12-14"), std::nullopt);
  ASSERT_EQ(p.health(), "up");

  const auto r = gw.requests();
  // Six operations, but seven requests: the first operation authenticates, and the ones after it
  // reuse that token.
  ASSERT_EQ(r.size(), 7u);
  EXPECT_EQ(r[0].target, kAuthPath);
  EXPECT_EQ(r[0].body, R"({"client_id":"cli-9"})");
  EXPECT_EQ(r[0].get_header_value("Content-Type"), "application/json");
  // There is no token yet at this point, so the authentication must go without the header.
  EXPECT_FALSE(r[0].has_header("Authorization"));

  EXPECT_EQ(r[1].method, "POST");
  EXPECT_EQ(r[1].target, kGeneratePath);
  // Members are sorted inside each object, and `payload` comes before `transport`. The absent
  // place of supply is written as null and not left out.
  EXPECT_EQ(r[1].body,
            R"({"payload":{"document_date":"2026-12-14","document_number":"SI/2026-27/1","place_of_supply":null,)"
            R"("source_voucher_id":"0b5f6f4e-5a43-4a57-9c0e-2d7f4a9b1c01","total_value_paise":118000},)"
            R"("transport":)" +
                kTransportBytes + "}");

  EXPECT_EQ(r[2].target, kByIrnPath);
  EXPECT_EQ(r[2].body,
            R"({"irn":"IRN-9","transport":{"dispatch_from":null,"distance_km":null,"document_type":null,)"
            R"("from_pincode":null,"ship_to":null,"sub_supply_type":null,"supply_type":null,"to_pincode":null,)"
            R"("transport_document_date":null,"transport_document_number":null,"transport_mode":null,)"
            R"("transporter_id":null,"transporter_name":null,"vehicle_number":"KA01AB1234"}})");

  EXPECT_EQ(r[3].target, kCancelPath);
  EXPECT_EQ(r[3].body, "{\"eway_bill_number\":\"EWB-771\",\"reason\":\"Wrong \\\"rate\\\" \xE2\x82\xB9\"}");
  EXPECT_EQ(r[4].target, kVehiclePath);
  EXPECT_EQ(r[4].body, R"({"eway_bill_number":"EWB-771","vehicle_number":"KA02CD5678"})");

  EXPECT_EQ(r[5].method, "GET");
  // In the query a space becomes "+", the slash %2F and the ampersand %26. The status path
  // differs: there a space becomes %20.
  EXPECT_EQ(r[5].target, std::string(kLookupPath) + "?document_number=SI%2F2026-27+1%26x&document_date=2026-12-14");
  EXPECT_TRUE(r[5].body.empty());

  // Indexes 1 to 5 are the operations that need the token; the authentication at 0 and the health
  // check at 6 go without it.
  for (size_t i = 1; i <= 5; ++i) {
    EXPECT_EQ(r[i].get_header_value("Authorization"), "Bearer tok-1") << r[i].target;
    // The look-up is a GET without a body, so no content type is expected of it.
    if (r[i].method == "POST") {
      EXPECT_EQ(r[i].get_header_value("Content-Type"), "application/json") << r[i].target;
    }
  }
  EXPECT_EQ(r[6].target, "/prefix/health");
  EXPECT_FALSE(r[6].has_header("Authorization"));
}

TEST_F(EwayGatewayClient, RequestWithProblemsSendsNothing) {
  TransportDetailsInput t = transport();
  t.dispatch_from = " ";
  t.transport_mode = "road";
  // Both problems are reported in one message, joined by "; ". A Dispatch From of one space counts
  // as missing, and the mode is compared by exact case, so "road" is not ROAD.
  auto got = provider().generate(document(), t);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), AppError::validation("Dispatch From is required; Transport Mode 'road' is not a recognized "
                                              "code (ROAD, RAIL, AIR, SHIP)"));
  // The check runs before the authentication, so a faulty request costs no call at all.
  EXPECT_TRUE(gw.requests().empty());
}

TEST_F(EwayGatewayClient, StatusSendsTheNumberAsOneSegment) {
  // The member `extra` is unknown to the client and has to be ignored.
  gw.on("GET", "/prefix/ewaybill/status/*", FakeAnswer{.body = R"({"status":"ACTIVE","extra":[1]})"});
  struct Case {
    std::string number, target;
  };
  // Whatever the number holds, it must stay a single path segment. Letters, digits, "-", ".", "_"
  // and "~" go unchanged, while a slash becomes %2F. A number that is just ".." has its dots
  // encoded too, as it would otherwise read as a step up to the parent path. Inside a longer
  // segment, as in the second case, dots may stay.
  const std::vector<Case> cases = {
      {"3410-1234_5.6~", "/prefix/ewaybill/status/3410-1234_5.6~"},
      {"x/../../health", "/prefix/ewaybill/status/x%2F..%2F..%2Fhealth"},
      {"..", "/prefix/ewaybill/status/%2E%2E"},
      {"a?b=1#c d", "/prefix/ewaybill/status/a%3Fb%3D1%23c%20d"},
  };
  const EwayBillGatewayProvider p = provider();
  for (const Case& c : cases) EXPECT_EQ(p.status(c.number), "ACTIVE") << c.number;
  const auto r = gw.requests();
  // One authentication serves all the cases, so the request of case i stands at index i + 1.
  ASSERT_EQ(r.size(), cases.size() + 1);
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(r[i + 1].target, cases[i].target);
    EXPECT_EQ(r[i + 1].get_header_value("Authorization"), "Bearer tok-1");
  }

  // Refused before anything is sent, a fresh provider's authentication
  // included.
  for (const std::string& bad : {std::string("EWB\r\nX-Evil: 1"), std::string("EWB\0", 4), std::string("E\x7F")}) {
    // Line breaks, a NUL and the DEL character are refused. The explicit length of 4 keeps the NUL
    // in the string, which would otherwise end before it.
    EXPECT_EQ(provider().status(bad).error(),
              AppError::validation("e-Way Bill number contains characters that cannot be sent"));
  }
  // The record still has its earlier length, so none of the fresh providers got as far as
  // authenticating.
  EXPECT_EQ(gw.requests().size(), r.size());
}

// ---- outcomes ----

TEST_F(EwayGatewayClient, GenerateOutcomesHaveTheirExactTexts) {
  // The answer is captured by value, because the returned function runs long after this call and
  // its argument are gone.
  auto answers = [](FakeAnswer answer) {
    return [answer](FakeHttpsGateway& g) { g.on("POST", kGeneratePath, answer); };
  };
  // Replaces the working authentication, so the generate itself is never sent in these cases.
  auto auth_answers = [](FakeAnswer answer) {
    return [answer](FakeHttpsGateway& g) { g.on("POST", kAuthPath, answer); };
  };
  // The kind tells the caller whether a bill may exist. A 4xx is a clear refusal. A 5xx, a lost or
  // late reply and a success that cannot be read all leave it open, and so count as ambiguous.
  const auto amb = AppErrorKind::AmbiguousProviderResponse;
  const auto refused = AppErrorKind::Validation;
  // Used for replies with status 200: the gateway may well have issued the bill although its
  // answer cannot be read.
  const std::string unreadable = "Gateway returned an unreadable generate response: Failed to read JSON: ";
  // Each row holds a name, the change to the gateway, the error kind (none for success) and the
  // text. A closing `true` marks a text given only in part, where the rest is the wording of the
  // parser or the transport. `{url}` stands for the gateway's base address. The array row is read
  // by position, number first. An error body that is not UTF-8 adds nothing to the message. The 3
  // s delay outlasts the limit of 1 s.
  const std::vector<OutcomeCase> cases = {
      {"accepted", answers({.body = kIssued}), std::nullopt, ""},
      {"accepted as an array", answers({.body = R"(["EWB-771","2026-12-20 23:59:00"])"}), std::nullopt, ""},
      {"no valid_until", answers({.body = R"({"eway_bill_number":"EWB-771"})"}), amb,
       unreadable + "missing field `valid_until`"},
      {"a number where text belongs", answers({.body = R"({"eway_bill_number":771,"valid_until":"x"})"}), amb,
       unreadable + "invalid type: integer `771`, expected a string"},
      {"not an object", answers({.body = R"("EWB-771")"}), amb,
       unreadable + "invalid type: string \"EWB-771\", expected struct EwbGenerateResponse"},
      {"member twice", answers({.body = R"({"eway_bill_number":"A","valid_until":"B","valid_until":"C"})"}), amb,
       unreadable + "duplicate field `valid_until`"},
      {"malformed", answers({.body = R"({"eway_bill_number":)"}), amb, unreadable + "[json.exception.parse_error",
       true},
      {"401", answers({.status = 401, .body = "token expired"}), refused,
       "e-Way Bill generation rejected (HTTP 401): token expired"},
      {"409", answers({.status = 409, .body = R"({"error":"duplicate"})"}), refused,
       R"(e-Way Bill generation rejected (HTTP 409): {"error":"duplicate"})"},
      {"400 with a body that is not UTF-8", answers({.status = 400, .body = "\xFF\xFE"}), refused,
       "e-Way Bill generation rejected (HTTP 400): "},
      {"503", answers({.status = 503, .body = "down"}), amb,
       "Generate request failed: HTTP status 503 from {url}/prefix/ewaybill/generate"},
      {"cut mid-body", answers({.body = std::string(5000, ' ') + kIssued, .cut_mid_body = true}), amb,
       "Generate request failed: ", true},
      {"past the deadline", answers({.body = kIssued, .delay = 3s}), amb,
       "Generate request failed: no complete reply from {url}/prefix/ewaybill/generate within 1 s"},
      {"authentication refused", auth_answers({.status = 401, .body = "who?"}), refused,
       "Gateway authentication rejected (HTTP 401): who?"},
      {"authentication failing", auth_answers({.status = 500}), amb,
       "Authentication request failed: HTTP status 500 from {url}/prefix/ewaybill/authenticate"},
      {"authentication unreadable", auth_answers({.body = R"({"access_token":"t","expires_in_seconds":"1h"})"}),
       amb,
       "Gateway returned an unreadable authentication response: Failed to read JSON: invalid type: string \"1h\", "
       "expected i64"},
      {"authentication not an object", auth_answers({.body = "[]"}), amb,
       "Gateway returned an unreadable authentication response: Failed to read JSON: invalid length 0, expected "
       "struct EwbAuthResponse with 2 elements"},
  };
  check_generate_outcomes(
      cases, kAuthPath, kGeneratePath,
      [](gateway::Connection connection) {
        // The provider lives only for this one call and takes over the connection it is handed, so
        // no token passes from one case to the next.
        return EwayBillGatewayProvider(std::move(connection), kTestClientId, "SANDBOX").generate(document(), transport());
      },
      [](const GeneratedEwayBill& got) {
        // The object and the array form must both lead to these values, which proves the order in
        // which an array is read.
        EXPECT_EQ(got.eway_bill_number, "EWB-771");
        EXPECT_EQ(got.valid_until, "2026-12-20 23:59:00");
        EXPECT_TRUE(got.is_test);
      });
}

TEST_F(EwayGatewayClient, OtherOperationsClassifyTheirReplies) {
  using Call = std::function<Status(const EwayBillGatewayProvider&)>;
  struct Case {
    std::string name;
    std::string method, path;
    FakeAnswer answer;
    Call call;
    // Holds the text of a successful result as well: the wrappers below return results as
    // validation errors, so "issued ..." or "found ..." in this place is a success.
    std::optional<AppError> error;  // none: success
  };
  // Results are turned into texts so that one table holds every operation.
  auto as_text = [](const Result<GeneratedEwayBill>& r) -> Status {
    // A real error passes through unchanged and is so told apart from the made-up one below.
    if (!r) return std::unexpected(r.error());
    return validation_error("issued " + r->eway_bill_number + " until " + r->valid_until);
  };
  const Call by_irn = [&](const EwayBillGatewayProvider& p) { return as_text(p.generate_by_irn("IRN-9", {})); };
  const Call lookup = [](const EwayBillGatewayProvider& p) -> Status {
    // TRY returns early with an error of the look-up. What remains is either a bill, which becomes
    // a text, or nothing, which becomes plain success; that is why the 204 and 404 rows expect no
    // error.
    auto r = TRY(p.lookup_by_document("SI/1", "2026-12-14"));
    if (r) return validation_error("found " + r->eway_bill_number + (r->is_test ? " (test)" : ""));
    return {};
  };
  const Call cancel = [](const EwayBillGatewayProvider& p) { return p.cancel("EWB-771", "Duplicate"); };
  const Call vehicle = [](const EwayBillGatewayProvider& p) { return p.update_vehicle("EWB-771", "KA02CD5678"); };
  const Call status = [](const EwayBillGatewayProvider& p) -> Status {
    return validation_error("status " + TRY(p.status("EWB-771")));
  };
  const Call health = [](const EwayBillGatewayProvider& p) -> Status {
    // The brackets make an empty body visible: it gives "health []", whereas a body that is not
    // UTF-8 gives "health [OK]".
    return validation_error("health [" + TRY(p.health()) + "]");
  };
  auto amb = [](std::string text) { return AppError::ambiguous_provider_response(std::move(text)); };
  auto refusal = [](std::string text) { return AppError::validation(std::move(text)); };
  const std::string base = gw.base_url();
  const std::string st = "/prefix/ewaybill/status/EWB-771";
  // The error text names the full address including the encoded query, so the slash in "SI/1"
  // appears as %2F.
  const std::string lookup_url = base + kLookupPath + "?document_number=SI%2F1&document_date=2026-12-14";
  // The pattern is the same as for generate: 4xx refuses, while 5xx, a late reply or an unreadable
  // success is ambiguous. Two rows depart from it: a 404 on the look-up means "no such bill", and
  // a 404 on the health check is ambiguous. Cancel and vehicle update do not read the body of a
  // success, so HTML or invalid UTF-8 does no harm there.
  const std::vector<Case> cases = {
      {"by IRN issued", "POST", kByIrnPath, {.body = kIssued}, by_irn,
       refusal("issued EWB-771 until 2026-12-20 23:59:00")},
      {"by IRN 409", "POST", kByIrnPath, {.status = 409, .body = "IRN cancelled"}, by_irn,
       refusal("e-Way Bill generation rejected (HTTP 409): IRN cancelled")},
      {"by IRN unreadable", "POST", kByIrnPath, {.body = "{}"}, by_irn,
       amb("Gateway returned an unreadable generate response: Failed to read JSON: missing field `eway_bill_number`")},
      {"by IRN 502", "POST", kByIrnPath, {.status = 502}, by_irn,
       amb("Generate request failed: HTTP status 502 from " + base + kByIrnPath)},
      {"lookup 204", "GET", kLookupPath, {.status = 204}, lookup, std::nullopt},
      {"lookup 404", "GET", kLookupPath, {.status = 404, .body = "no such"}, lookup, std::nullopt},
      {"lookup found", "GET", kLookupPath, {.body = kIssued}, lookup, refusal("found EWB-771")},
      {"lookup without valid_until", "GET", kLookupPath, {.body = R"({"eway_bill_number":"EWB-771"})"}, lookup,
       amb("Gateway returned an unreadable lookup response: Failed to read JSON: missing field `valid_until`")},
      {"lookup 400", "GET", kLookupPath, {.status = 400, .body = "bad date"}, lookup,
       refusal("e-Way Bill lookup rejected (HTTP 400): bad date")},
      {"lookup 500", "GET", kLookupPath, {.status = 500}, lookup,
       amb("Lookup request failed: HTTP status 500 from " + lookup_url)},
      {"cancel with any body", "POST", kCancelPath, {.body = "<html>"}, cancel, std::nullopt},
      {"cancel 409", "POST", kCancelPath, {.status = 409, .body = "already cancelled"}, cancel,
       refusal("Cancellation rejected (HTTP 409): already cancelled")},
      {"cancel 500", "POST", kCancelPath, {.status = 500}, cancel,
       amb("Cancel request failed: HTTP status 500 from " + base + kCancelPath)},
      {"cancel past the deadline", "POST", kCancelPath, {.delay = 3s}, cancel,
       amb("Cancel request failed: no complete reply from " + base + kCancelPath + " within 1 s")},
      {"vehicle update with any body", "POST", kVehiclePath, {.body = "\xFF"}, vehicle, std::nullopt},
      {"vehicle update 422", "POST", kVehiclePath, {.status = 422, .body = "bad vehicle"}, vehicle,
       refusal("Vehicle update rejected (HTTP 422): bad vehicle")},
      {"vehicle update 503", "POST", kVehiclePath, {.status = 503}, vehicle,
       amb("Vehicle update request failed: HTTP status 503 from " + base + kVehiclePath)},
      {"status", "GET", st, {.body = R"(["CANCELLED"])"}, status, refusal("status CANCELLED")},
      {"status unreadable", "GET", st, {.body = R"({"state":"ACTIVE"})"}, status,
       amb("Status response unreadable: Failed to read JSON: missing field `status`")},
      {"status not an object", "GET", st, {.body = "true"}, status,
       amb("Status response unreadable: Failed to read JSON: invalid type: boolean `true`, expected struct "
           "EwbStatusResponse")},
      {"status 404", "GET", st, {.status = 404, .body = "unknown"}, status,
       refusal("Status lookup rejected (HTTP 404): unknown")},
      {"status 503", "GET", st, {.status = 503}, status,
       amb("Status request failed: HTTP status 503 from " + base + st)},
      {"health empty", "GET", "/prefix/health", {.body = ""}, health, refusal("health []")},
      {"health not UTF-8", "GET", "/prefix/health", {.body = "\xC3\x28"}, health, refusal("health [OK]")},
      {"health 404", "GET", "/prefix/health", {.status = 404, .body = "x"}, health,
       amb("Health check failed: HTTP status 404 from " + base + "/prefix/health")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gw.on(c.method, c.path, c.answer);
    // A new provider for each case authenticates again and carries nothing over. The limit of 1 s
    // makes the row with the 3 s delay run out, and PRODUCTION is why "found EWB-771" has no
    // "(test)" after it.
    const Status got = c.call(provider("PRODUCTION", 1s));
    if (c.error) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().debug(), c.error->debug());
    } else {
      // The streamed part is evaluated only when the expectation fails, so `error()` is not called
      // on a success.
      EXPECT_TRUE(got) << got.error().debug();
    }
  }
}

TEST_F(EwayGatewayClient, TestFlagFollowsTheEnvironment) {
  gw.on("GET", kLookupPath, FakeAnswer{.body = kIssued});
  for (const auto& [environment, is_test] : {std::pair{"SANDBOX", true}, std::pair{"PRODUCTION", false}}) {
    auto got = provider(environment).lookup_by_document("SI/1", "2026-12-14");
    // Two layers have to hold: the call succeeded, and it found a bill.
    ASSERT_TRUE(got && *got) << environment;
    EXPECT_EQ((*got)->eway_bill_number, "EWB-771");
    EXPECT_EQ((*got)->valid_until, "2026-12-20 23:59:00");
    EXPECT_EQ((*got)->is_test, is_test);
  }
}

TEST_F(EwayGatewayClient, UnverifiableCertificateFailsTheAuthentication) {
  // The provider below trusts only this second gateway's CA, so it cannot verify the certificate
  // of the one it connects to.
  FakeHttpsGateway stranger;  // another throwaway CA
  const EwayBillGatewayProvider p(
      gateway::Connection{.base_url = gw.base_url(), .trusted_ca_pem = stranger.ca_pem()}, "cli-9", "SANDBOX");
  auto got = p.generate(document(), transport());
  ASSERT_FALSE(got);
  // A failed verification is reported as ambiguous like other transport errors, and the text names
  // the authentication because that is the first request to go out.
  EXPECT_EQ(got.error(), AppError::ambiguous_provider_response("Authentication request failed: certificate or host "
                                                               "name of " +
                                                               gw.base_url() +
                                                               "/ewaybill/authenticate could not be verified"));
  // The handshake fails before any HTTP is sent, so the gateway has recorded nothing.
  EXPECT_TRUE(gw.requests().empty());
}

// ---- the token ----

TEST_F(EwayGatewayClient, OneAuthenticationPerTokenLifetime) {
  // An ambiguous generate and the look-up that follows share the token.
  gw.on("POST", kGeneratePath, FakeAnswer{.status = 502});
  gw.on("GET", kLookupPath, FakeAnswer{.body = kIssued});
  gw.on("POST", kCancelPath, FakeAnswer{.status = 204});
  // One provider for the whole test, since the token is kept in it.
  const EwayBillGatewayProvider p = provider();
  EXPECT_EQ(p.generate(document(), transport()).error().kind(), AppErrorKind::AmbiguousProviderResponse);
  ASSERT_TRUE(p.lookup_by_document("SI/2026-27/1", "2026-12-14"));
  // One second short of the 3600 the token was given, so the cancel below must still use it.
  clock.advance(3599s);
  ASSERT_TRUE(p.cancel("EWB-771", "Duplicate"));
  EXPECT_EQ(count_path(gw.requests(), kAuthPath), 1u);

  clock.advance(1s);  // the expiry instant itself no longer counts
  // A different token makes it visible that the next call uses the newly fetched one and not the
  // old.
  gw.on("POST", kAuthPath, token_answer("tok-2", 3600));
  ASSERT_TRUE(p.cancel("EWB-771", "Duplicate"));
  const auto requests = gw.requests();
  EXPECT_EQ(count_path(requests, kAuthPath), 2u);
  EXPECT_EQ(requests.back().get_header_value("Authorization"), "Bearer tok-2");
}

TEST_F(EwayGatewayClient, TokenWithoutLifetimeServesOnlyTheOperationThatFetchedIt) {
  gw.on("GET", "/prefix/ewaybill/status/*", FakeAnswer{.body = R"({"status":"ACTIVE"})"});
  // Zero and a negative lifetime both mean that the token has expired on arrival.
  for (int64_t lifetime : {0, -30}) {
    SCOPED_TRACE(lifetime);
    gw.on("POST", kAuthPath, token_answer("short", lifetime));
    // The gateway's record runs on through both rounds, so only requests after this mark belong to
    // the current one.
    const size_t before = gw.requests().size();
    const EwayBillGatewayProvider p = provider();
    EXPECT_EQ(p.status("A"), "ACTIVE");
    EXPECT_EQ(p.status("B"), "ACTIVE");
    const auto all = gw.requests();
    const std::vector<RecordedRequest> r(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    // Authentication, status A, authentication, status B: the token serves the call that fetched
    // it, and the next call has to fetch another.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(count_path(r, kAuthPath), 2u);
    EXPECT_EQ(r[1].get_header_value("Authorization"), "Bearer short");
  }
}

TEST_F(EwayGatewayClient, FailedAuthenticationKeepsNothingAndIsTriedAgainNextTime) {
  gw.on("POST", kAuthPath, FakeAnswer{.status = 403, .body = "no"});
  gw.on("GET", "/prefix/ewaybill/status/*", FakeAnswer{.body = R"({"status":"ACTIVE"})"});
  // The same provider makes both calls; with a new one the test could not show that the failure
  // was not remembered.
  const EwayBillGatewayProvider p = provider();
  EXPECT_EQ(p.status("A").error(), AppError::validation("Gateway authentication rejected (HTTP 403): no"));
  gw.on("POST", kAuthPath, token_answer("tok-1", 3600));
  EXPECT_EQ(p.status("A"), "ACTIVE");
  // One refused and one successful authentication: the refusal was not kept, and the status
  // request itself went out only after the second.
  EXPECT_EQ(count_path(gw.requests(), kAuthPath), 2u);
}

}  // namespace
}  // namespace korva::testing
