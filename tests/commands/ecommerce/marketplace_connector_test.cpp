// The marketplace connectors through the dispatcher, one table for both
// marketplaces: the gateway address, the two-step connection with its
// one-time state token, accounts of another company or marketplace refused,
// the list; then the order sync with the built-in sample providers and, on
// the operation itself, with test providers that fail, never end or deliver
// nothing.
#include "commands/ecommerce/marketplace_connector.h"

#include <gtest/gtest.h>

#include "auth/company_gate.h"
#include "support/books_fixture.h"

namespace korva::testing {
namespace {

using json = nlohmann::json;

// The tests compare these three texts whole, so which one comes back shows which check refused a
// call: the account lookup, its token or its connection state.
constexpr const char* kInvalidState = "Invalid or already-used connection state";
constexpr const char* kNotFound = "Marketplace account not found";
constexpr const char* kNotConnected = "Marketplace account is not connected";

// One marketplace's command names and codes.
struct Market {
  std::string name;      // "amazon"
  std::string provider;  // "AMAZON"
  std::string source;    // "AMAZON_API"
  // Puts the marketplace name in place of the first '*': for kAmazon, "get_*_connector_config"
  // becomes "get_amazon_connector_config". The pattern must hold a '*', since without one find
  // gives npos and replace throws.
  std::string cmd(const std::string& pattern) const {
    std::string out = pattern;
    out.replace(out.find('*'), 1, name);
    return out;
  }
};
// gtest finds this by argument lookup and prints the short name in a failure instead of the bytes
// of the struct.
void PrintTo(const Market& market, std::ostream* os) { *os << market.name; }

const Market kAmazon{"amazon", "AMAZON", "AMAZON_API"};
const Market kFlipkart{"flipkart", "FLIPKART", "FLIPKART_API"};

// Runs each TEST_P once per Market. The helpers build their command names from the parameter, so a
// test body is written once and branches on the marketplace only where the sample data differ.
class MarketplaceConnector : public BooksTest, public ::testing::WithParamInterface<Market> {
 protected:
  const Market& m() { return GetParam(); }
  json config() { return ok(m().cmd("get_*_connector_config")); }
  json save(const std::string& url) { return ok(m().cmd("set_*_connector_base_url"), {{"baseUrl", url}}); }
  json start() { return ok(m().cmd("connect_*")); }
  // Returns the raw reply, so a test can look at a refusal as well as a success. Account and token
  // both come from the JSON passed in, which lets a test swap one of them and leave the other as
  // start() gave it.
  Reply complete_reply(const json& started, const std::string& seller = "SELLER-1") {
    return app.call(m().cmd("complete_*_connect"), with_company({{"accountId", started["account_id"]},
                                                                  {"stateToken", started["state"]},
                                                                  {"sellerId", seller},
                                                                  {"marketplace", "IN"}}));
  }
  // For completions that must succeed. A refusal is reported here with its body, but the test goes
  // on, because EXPECT does not stop it.
  json complete(const json& started) {
    const Reply r = complete_reply(started);
    EXPECT_TRUE(r.ok) << r.body;
    return json::parse(r.body);
  }
  // Goes through both steps and makes a new account on each call, with the seller "SELLER-1". Two
  // calls therefore give two connected accounts of the same company.
  std::string connected_account() { return complete(start())["id"]; }
  json list() { return ok(m().cmd("list_*_accounts")); }
  json sync(const std::string& account) { return ok(m().cmd("sync_*_orders"), {{"accountId", account}}); }
  std::string sync_err(const std::string& account) { return err(m().cmd("sync_*_orders"), {{"accountId", account}}); }
  // Reads one text value straight from the company's database, for columns the commands do not
  // return. A failed query is reported with its SQL and gives an empty string.
  std::string query_text(std::string_view sql, db::Params params = {}) {
    auto text = company_db().query_text(sql, params);
    EXPECT_TRUE(text) << sql;
    return text ? *text : "";
  }
  // The second company belongs to the same owner as the first, so where its accounts are refused,
  // the company decides and not a different user.
  std::string other_company() {
    return app.add_company({.name = "Other Traders", .with_file = true, .owner = owner_id});
  }
};

TEST_P(MarketplaceConnector, TheGatewayAddressMustUseHttpsAndIsStoredAsTyped) {
  // With no row saved the command still answers, with a null address and an empty updated_at.
  // Comparing the whole object also fails on an extra or missing key.
  const json before = config();
  EXPECT_EQ(before, (json{{"company_id", company_id}, {"provider", m().provider}, {"connector_base_url", nullptr},
                          {"updated_at", ""}}));
  // Each case bends the prefix in one way: another scheme, upper case, a blank in front, and one
  // slash too few. So the test is case-sensitive, and the address is not trimmed before it.
  for (const char* url : {"http://gw.example", "HTTPS://gw.example", " https://gw", "https:/"}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(err(m().cmd("set_*_connector_base_url"), {{"baseUrl", url}}), "connector_base_url must use HTTPS");
  }
  // A refused address must not leave a config row behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM marketplace_connector_config"), 0);

  // The slash and the blank at the end come back unchanged. Slashes are dealt with later, when the
  // authorize URL is built.
  const json saved = save("https://gw.example/ ");
  EXPECT_EQ(saved["connector_base_url"], "https://gw.example/ ");
  EXPECT_NE(saved["updated_at"], "");
  // The id is kept from the first save so that the second can be shown to update that row:
  // afterwards the same id is still there and the config reads the newer address.
  const std::string id = query_text("SELECT id FROM marketplace_connector_config WHERE provider = ?1", {m().provider});
  EXPECT_EQ(save("https://other.example")["connector_base_url"], "https://other.example");
  EXPECT_EQ(count("SELECT COUNT(*) FROM marketplace_connector_config WHERE id = ?1", {id}), 1);
  EXPECT_EQ(config()["connector_base_url"], "https://other.example");
}

TEST_P(MarketplaceConnector, TheAuthorizeUrlHasOneSlashBeforeTheMarketplace) {
  for (const char* base : {"https://gw", "https://gw/", "https://gw//"}) {
    SCOPED_TRACE(base);
    save(base);
    const json started = start();
    EXPECT_EQ(started["authorize_url"], "https://gw/" + m().name + "/authorize?state=" + started["state"].get<std::string>());
    // The token must be a value of its own. The account id is returned by the list, so a token
    // equal to it would be known to whoever can list accounts.
    EXPECT_NE(started["state"], started["account_id"]);
  }
  // Blanks are no URL only when nothing else is there.
  save("https://   ");
  // The slashes here are followed by blanks, so they are not at the end and stay. Trimming the
  // blanks first would expose them and cut the address down to "https:".
  const json blank = start();
  EXPECT_EQ(blank["authorize_url"], "https://   /" + m().name + "/authorize?state=" + blank["state"].get<std::string>());
}

TEST_P(MarketplaceConnector, AStateTokenCompletesItsOwnPendingAccountOnce) {
  // No gateway saved: no URL, yet the account completes.
  const json first = start();
  EXPECT_EQ(first["authorize_url"], nullptr);
  // The pending row already exists after the first step, marked DISCONNECTED, with its token and
  // no seller. Completing the connection fills in this row.
  EXPECT_EQ(count("SELECT COUNT(*) FROM marketplace_accounts WHERE id = ?1 AND connection_status = 'DISCONNECTED'"
                  " AND oauth_state = ?2 AND seller_identifier IS NULL",
                  {first["account_id"].get<std::string>(), first["state"].get<std::string>()}),
            1);
  const json second = start();
  // Both tokens are live, but this one belongs to the second account. A check that merely asked
  // whether the token exists somewhere would let it through.
  json crossed = first;
  crossed["state"] = second["state"];
  EXPECT_EQ(json::parse(complete_reply(crossed).body), kInvalidState);
  // Drops the first character, so a token that matches just the tail of the stored one must be
  // refused too.
  json shorter = first;
  shorter["state"] = first["state"].get<std::string>().substr(1);
  EXPECT_EQ(json::parse(complete_reply(shorter).body), kInvalidState);

  // This also shows that the two refused attempts above did not spend the first account's token.
  const json account = complete(first);
  EXPECT_EQ(account["connection_status"], "CONNECTED");
  EXPECT_EQ(account["seller_identifier"], "SELLER-1");
  EXPECT_EQ(account["marketplace"], "IN");
  EXPECT_FALSE(account.contains("oauth_state"));
  // The same account and token a second time. The account still exists, so the answer is about the
  // state and not kNotFound.
  EXPECT_EQ(json::parse(complete_reply(first).body), kInvalidState);

  // Disconnecting a pending account spends its token too.
  ok(m().cmd("disconnect_*"), {{"accountId", second["account_id"]}});
  EXPECT_EQ(json::parse(complete_reply(second).body), kInvalidState);
  EXPECT_EQ(count("SELECT COUNT(*) FROM marketplace_accounts WHERE oauth_state IS NOT NULL"), 0);
}

TEST_P(MarketplaceConnector, AccountsOfAnotherCompanyOrMarketplaceAreNotFound) {
  const std::string other = other_company();
  // Both accounts are pending with live tokens: one in the other company, one in this company on
  // the other marketplace. Each differs from an acceptable account in a single respect.
  const json foreign = app.ok(m().cmd("connect_*"), {{"companyId", other}});
  const Market& twin = m().name == "amazon" ? kFlipkart : kAmazon;
  const json twins = ok(twin.cmd("connect_*"));
  for (const json& started : {foreign, twins}) {
    // The token sent is the right one for the account, so kNotFound shows that company and
    // marketplace are checked as part of finding the account, before the token can matter.
    EXPECT_EQ(json::parse(complete_reply(started).body), kNotFound);
    EXPECT_EQ(err(m().cmd("disconnect_*"), {{"accountId", started["account_id"]}}), kNotFound);
  }
  EXPECT_EQ(err(m().cmd("disconnect_*"), {{"accountId", new_uuid_v4()}}), kNotFound);
  // Connected on its own marketplace, the twin's account is still not this one's to sync.
  const std::string twin_account =
      ok(twin.cmd("complete_*_connect"), {{"accountId", twins["account_id"]}, {"stateToken", twins["state"]},
                                          {"sellerId", "S"}, {"marketplace", "IN"}})["id"];
  // Here the account is connected and in the right company, so the marketplace alone refuses it.
  // The message differs from the kNotConnected that a sync gives for an account of another company
  // or an unknown id.
  EXPECT_EQ(sync_err(twin_account), kNotFound);
  // The one connected account is the twin's, completed by its own command; the refused attempts
  // changed no state.
  EXPECT_EQ(count("SELECT COUNT(*) FROM marketplace_accounts WHERE connection_status = 'CONNECTED'"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM marketplace_sync_jobs"), 0);
}

TEST_P(MarketplaceConnector, TheListIsNewestFirstWithoutTheStateToken) {
  EXPECT_EQ(list(), json::array());
  // The three accounts are made in the order connected, pending, dropped, so the list must return
  // them the other way round.
  const std::string connected = connected_account();
  const std::string pending = start()["account_id"];
  const std::string dropped = connected_account();
  ok(m().cmd("disconnect_*"), {{"accountId", dropped}});
  // Set by SQL, after the other accounts exist. The row changes its status but must keep its place
  // as the oldest.
  exec("UPDATE marketplace_accounts SET connection_status = 'ERROR' WHERE id = ?1", {connected});

  const Reply reply = app.call(m().cmd("list_*_accounts"), with_company({}));
  ASSERT_TRUE(reply.ok) << reply.body;
  // ordered_json keeps the keys as the reply wrote them, while plain json sorts them. The exact
  // key list below therefore checks the order and also that oauth_state is absent.
  const auto listed = nlohmann::ordered_json::parse(reply.body);
  ASSERT_EQ(listed.size(), 3u);
  std::vector<std::string> keys;
  for (const auto& [key, value] : listed[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "company_id", "provider", "seller_identifier", "marketplace",
                                            "connection_status", "last_sync_at", "last_success_at",
                                            "sync_error_summary", "created_at", "updated_at"}));
  EXPECT_EQ(listed[0]["id"], dropped);
  EXPECT_EQ(listed[0]["connection_status"], "DISCONNECTED");
  // Disconnecting changes the status but keeps the seller.
  EXPECT_EQ(listed[0]["seller_identifier"], "SELLER-1");
  EXPECT_EQ(listed[1]["id"], pending);
  EXPECT_EQ(listed[2]["id"], connected);
  EXPECT_EQ(listed[2]["connection_status"], "ERROR");
}

TEST_P(MarketplaceConnector, TheFirstSyncStoresTheSampleOrdersAndTheNextFindsThemAll) {
  const std::string account = connected_account();
  const Reply reply = app.call(m().cmd("sync_*_orders"), with_company({{"accountId", account}}));
  ASSERT_TRUE(reply.ok) << reply.body;
  const auto first = nlohmann::ordered_json::parse(reply.body);
  // The job id differs on each run, so it is taken from the reply and put into the expected text.
  // Comparing dumps of ordered_json checks the key order as well as the values.
  const std::string job = first["job_id"];
  EXPECT_EQ(first.dump(), nlohmann::ordered_json({{"job_id", job}, {"fetched", 3}, {"inserted", 3},
                                                   {"duplicates_skipped", 0}, {"next_cursor", nullptr}})
                              .dump());
  // A sync session carries the job id where a file import stores the hash of its text, so two
  // syncs never share a content_hash. Its record_count stays 0 even though three records belong to
  // it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ecommerce_import_sessions WHERE source = ?1 AND file_label = ?2"
                  " AND content_hash = ?3 AND record_count = 0 AND company_id = ?4",
                  {m().source, "sync-job-" + job, job, company_id}),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM marketplace_sync_jobs WHERE id = ?1 AND status = 'SUCCESS'"
                  " AND records_fetched = 3 AND cursor_after IS NULL AND error IS NULL AND finished_at IS NOT NULL",
                  {job}),
            1);
  // On success both times are set to the same value and no error summary is left. A failed sync
  // sets last_sync_at alone.
  EXPECT_EQ(count("SELECT COUNT(*) FROM marketplace_accounts WHERE id = ?1 AND connection_status = 'CONNECTED'"
                  " AND last_sync_at = last_success_at AND sync_error_summary IS NULL",
                  {account}),
            1);
  // The reply does not name the session, so it is found through the job id in content_hash. From
  // there the records are read with the same command that lists a file's records.
  const std::string session =
      query_text("SELECT id FROM ecommerce_import_sessions WHERE content_hash = ?1", {job});
  const json records = ok("list_normalized_records", {{"sessionId", session}});
  ASSERT_EQ(records.size(), 3u);
  for (const json& r : records) {
    EXPECT_EQ(r["record_type"], "SALE");
    EXPECT_EQ(r["status"], "UNMAPPED");
    EXPECT_EQ(r["source"], m().source);
  }
  EXPECT_EQ(records[1]["invoice_reference"], nullptr);
  const bool amazon = m().name == "amazon";
  // The expected statuses go by position in the list, so records[i] is matched with statuses[i] by
  // its id below.
  const std::vector<std::string> statuses = amazon ? std::vector<std::string>{"SHIPPED", "PENDING", "SHIPPED"}
                                                   : std::vector<std::string>{"PENDING", "CANCELLED", "SHIPPED"};
  const std::string asin_test = amazon ? "asin LIKE 'B0FIXTURE0%'" : "asin IS NULL";
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // One count per record covers the columns the list does not return: the normalized status, the
    // account, the external order id, which must equal the order reference, and the ASIN.
    EXPECT_EQ(count("SELECT COUNT(*) FROM ecommerce_normalized_records WHERE id = ?1 AND normalized_order_status = ?2"
                    " AND marketplace_account_id = ?3 AND external_order_id = order_reference AND " + asin_test,
                    {records[i]["id"].get<std::string>(), statuses[i], account}),
              1);
  }
  // Amounts are in paise and quantities in thousandths: 160000 is 1,600.00 and 2000 is a quantity
  // of 2.
  EXPECT_EQ(records[2]["taxable_value_paise"], amazon ? 100000 : 160000);
  EXPECT_EQ(records[2]["quantity_scaled"], amazon ? 1000 : 2000);

  // Again, and from a second account of the same company: all duplicates,
  // each sync with its own job and empty session.
  const json again = sync(account);
  EXPECT_EQ(again["inserted"], 0);
  EXPECT_EQ(again["duplicates_skipped"], 3);
  EXPECT_EQ(again["fetched"], 3);
  // A new account of the same company finds the orders already stored, so the duplicate rule does
  // not depend on the account. The records stay with the account that first brought them, as the
  // count of 3 below shows.
  const json second = sync(connected_account());
  EXPECT_EQ(second["inserted"], 0);
  EXPECT_EQ(second["duplicates_skipped"], 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ecommerce_normalized_records WHERE marketplace_account_id = ?1", {account}), 3);
  // Three syncs have run: the first, the repeat and the one from the second account. Each left one
  // session and one successful job, whether or not it inserted anything.
  EXPECT_EQ(count("SELECT COUNT(*) FROM ecommerce_import_sessions"), 3);
  EXPECT_EQ(count("SELECT COUNT(*) FROM marketplace_sync_jobs WHERE status = 'SUCCESS'"), 3);
}

TEST_P(MarketplaceConnector, OnlyAConnectedAccountOfTheCompanySyncs) {
  const std::string pending = start()["account_id"];
  const std::string errored = connected_account();
  exec("UPDATE marketplace_accounts SET connection_status = 'ERROR' WHERE id = ?1", {errored});
  const std::string dropped = connected_account();
  ok(m().cmd("disconnect_*"), {{"accountId", dropped}});
  const std::string other = other_company();
  const json foreign = app.ok(m().cmd("connect_*"), {{"companyId", other}});
  // Completed within its own company, this account is truly CONNECTED, so nothing but the company
  // can refuse it.
  const std::string foreign_account =
      app.ok(m().cmd("complete_*_connect"), {{"companyId", other}, {"accountId", foreign["account_id"]},
                                             {"stateToken", foreign["state"]}, {"sellerId", "S"},
                                             {"marketplace", "IN"}})["id"];
  // A pending, failed, dropped, foreign or unknown account all give the same message, so the reply
  // does not tell whether an id exists elsewhere.
  for (const std::string& account : {pending, errored, dropped, foreign_account, new_uuid_v4()}) {
    SCOPED_TRACE(account);
    EXPECT_EQ(sync_err(account), kNotConnected);
  }
  // The refusal comes before the job row and the session are written.
  EXPECT_EQ(count("SELECT COUNT(*) FROM marketplace_sync_jobs"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ecommerce_import_sessions"), 0);
}

// The last argument names each run after its marketplace, as in ".../amazon". gtest needs these
// names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(BothMarketplaces, MarketplaceConnector, ::testing::Values(kAmazon, kFlipkart),
                         [](const auto& info) { return info.param.name; });

// ---- the sync operation with providers made for the test ----

MarketplaceOrder order(int n) {
  // The number makes each order reference different, so orders with different n are not
  // duplicates. n % 9 + 1 keeps the day to one digit: n = 8 gives 09, n = 9 gives 01 and n = 10
  // gives 02.
  return {"T-ORDER-" + std::to_string(n), "T-SKU", "2026-06-0" + std::to_string(n % 9 + 1), std::nullopt,
          std::nullopt, "Shipped", std::nullopt, Quantity(1000), Money(100), Money(9), Money(9), Money(0)};
}

// Counts its calls: a test provider only, the built-in ones keep no state.
class TestProvider final : public MarketplaceApi {
 public:
  enum class Kind { FailsOnPage2, NeverEnds, OnlyEmptyPages };
  explicit TestProvider(Kind kind) : kind_(kind) {}
  std::string_view provider_code() const override { return "AMAZON_API"; }
  Result<MarketplaceOrderPage> fetch_orders(const std::optional<std::string>& cursor) const override {
    ++calls;
    // The cursor carries the number of the call, so the last cursor a sync reports tells how many
    // pages it took: after ten calls it is "c10".
    const std::string next = "c" + std::to_string(calls);
    switch (kind_) {
      // The first page is asked for without a cursor, so the failure comes on the second call,
      // when two orders have already been handed over.
      case Kind::FailsOnPage2:
        if (cursor) return validation_error("The order service is unavailable");
        return MarketplaceOrderPage{{order(1), order(2)}, next};
      case Kind::NeverEnds:
        return MarketplaceOrderPage{{order(calls)}, next};
      // Calls 1 and 2 return an empty page with a cursor, call 3 an empty page without one. A sync
      // that took an empty page for the end would stop after one call.
      case Kind::OnlyEmptyPages:
        return MarketplaceOrderPage{{}, calls < 3 ? std::optional<std::string>(next) : std::nullopt};
    }
    return validation_error("unreachable");
  }
  // Mutable because fetch_orders is const in the interface.
  mutable int calls = 0;

 private:
  Kind kind_;
};

class MarketplaceSync : public BooksTest {
 protected:
  std::string account() {
    const json started = ok("connect_amazon");
    return ok("complete_amazon_connect", {{"accountId", started["account_id"]}, {"stateToken", started["state"]},
                                          {"sellerId", "S"}, {"marketplace", "IN"}})["id"];
  }
  // Calls the operation directly, because the dispatcher's sync command takes no provider. The
  // code "AMAZON" must match the marketplace that account() connects through.
  Result<MarketplaceSyncResult> run(const std::string& account, const MarketplaceApi& api, unsigned limit = 10) {
    auto conn = open_company_db(app.state(), company_id);
    EXPECT_TRUE(conn) << conn.error().debug();
    return run_marketplace_sync(*conn, company_id, account, "AMAZON", api, limit);
  }
};

TEST_F(MarketplaceSync, AProviderFailureKeepsEarlierPagesAndMarksTheJobAndAccount) {
  const std::string id = account();
  TestProvider provider(TestProvider::Kind::FailsOnPage2);
  const auto result = run(id, provider);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "The order service is unavailable");
  // records_fetched stays 0 for a failed job, although the two orders of page 1 were stored, as
  // the record count below shows.
  EXPECT_EQ(count("SELECT COUNT(*) FROM marketplace_sync_jobs WHERE status = 'FAILED' AND records_fetched = 0"
                  " AND error = 'The order service is unavailable' AND finished_at IS NOT NULL"),
            1);
  // last_sync_at records the attempt, while last_success_at stays null because this account has
  // never had a good sync.
  EXPECT_EQ(count("SELECT COUNT(*) FROM marketplace_accounts WHERE id = ?1 AND connection_status = 'ERROR'"
                  " AND sync_error_summary = 'The order service is unavailable' AND last_sync_at IS NOT NULL"
                  " AND last_success_at IS NULL",
                  {id}),
            1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ecommerce_import_sessions"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM ecommerce_normalized_records"), 2);
  // The failure left the account in ERROR, so the next sync is refused like any account that is
  // not connected, and it adds no second job.
  EXPECT_EQ(err("sync_amazon_orders", {{"accountId", id}}), kNotConnected);
  EXPECT_EQ(count("SELECT COUNT(*) FROM marketplace_sync_jobs"), 1);
}

TEST_F(MarketplaceSync, PageLimits) {
  struct Case {
    const char* name;
    TestProvider::Kind kind;
    unsigned limit;
    int calls;
    int64_t fetched;
    std::optional<std::string> next_cursor;
    int64_t sessions;
  };
  // The columns after the limit are calls, fetched, next cursor and sessions. NeverEnds gives one
  // order per page, so fetched equals calls: ten at a limit of 10, and one at 0, which still
  // fetches a page.
  const Case cases[] = {
      {"a provider that never ends stops at the limit", TestProvider::Kind::NeverEnds, 10, 10, 10, "c10", 1},
      {"a limit of 0 fetches one page", TestProvider::Kind::NeverEnds, 0, 1, 1, "c1", 1},
      {"only empty pages write no session", TestProvider::Kind::OnlyEmptyPages, 10, 3, 0, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases reuse order references: without this, T-ORDER-1 in the second case would be a
    // duplicate from the first and inserted would be 0, not 1. Records go before the sessions they
    // point to. Jobs stay, so the job is checked by its id.
    exec("DELETE FROM ecommerce_normalized_records");
    exec("DELETE FROM ecommerce_import_sessions");
    TestProvider provider(c.kind);
    const auto result = run(account(), provider, c.limit);
    ASSERT_TRUE(result) << result.error().debug();
    EXPECT_EQ(provider.calls, c.calls);
    EXPECT_EQ(result->fetched, c.fetched);
    EXPECT_EQ(result->inserted, c.fetched);
    EXPECT_EQ(result->next_cursor, c.next_cursor);
    // cursor_after is compared with IS because the last case expects null, and "= NULL" is never
    // true in SQL.
    EXPECT_EQ(count("SELECT COUNT(*) FROM marketplace_sync_jobs WHERE id = ?1 AND status = 'SUCCESS'"
                    " AND records_fetched = ?2 AND cursor_after IS ?3",
                    {result->job_id, c.fetched, c.next_cursor}),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ecommerce_import_sessions"), c.sessions);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ecommerce_normalized_records"), c.fetched);
  }
}

TEST(MarketplaceOrderStatus, FirstMatchingWordDecides) {
  // Case does not matter, and where two words fit, the order of the tests decides: "Cancelled
  // after ship" is CANCELLED and "Return of delivered" is RETURNED. No status at all stays empty,
  // while an empty or unknown text becomes UNKNOWN.
  const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
      {std::nullopt, std::nullopt},   {"Shipped", "SHIPPED"},      {"APPROVED", "PENDING"},
      {"Pending", "PENDING"},         {"Confirmed", "PENDING"},    {"dispatched", "SHIPPED"},
      {"Delivered", "DELIVERED"},     {"Returned", "RETURNED"},    {"Cancelled after ship", "CANCELLED"},
      {"Return of delivered", "RETURNED"}, {"On hold", "UNKNOWN"}, {"", "UNKNOWN"},
  };
  for (const auto& [raw, expected] : cases) EXPECT_EQ(normalized_order_status(raw), expected) << raw.value_or("(none)");
}

}  // namespace
}  // namespace korva::testing
