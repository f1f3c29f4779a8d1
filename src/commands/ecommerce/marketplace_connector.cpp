/*
 * Keeps a marketplace's connector settings, seller accounts and sync jobs in SQLite. Connecting
 * takes two calls: the first inserts a DISCONNECTED account holding a state token, the second
 * checks that token, clears it and sets CONNECTED, which a sync demands. A sync inserts a RUNNING
 * job, passes each page's cursor to the next fetch and writes the orders through a record writer.
 * It ends by updating the job and the account, which turns to ERROR when a fetch fails.
 */
#include "commands/ecommerce/marketplace_connector.h"

#include <openssl/crypto.h>

#include <array>

#include "commands/ecommerce/normalized_records.h"
#include "core/ascii.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/queries_common.h"

namespace korva {

namespace {

constexpr std::string_view kAccountNotFound = "Marketplace account not found";
constexpr std::string_view kNotConnected = "Marketplace account is not connected";

constexpr std::string_view kConfigOf =
    "SELECT company_id, provider, connector_base_url, updated_at FROM marketplace_connector_config"
    " WHERE company_id = ?1 AND provider = ?2";
constexpr std::string_view kUpsertConfig =
    "INSERT INTO marketplace_connector_config (id, company_id, provider, connector_base_url, updated_at)"
    " VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(company_id, provider)"
    " DO UPDATE SET connector_base_url = excluded.connector_base_url, updated_at = excluded.updated_at";
constexpr std::string_view kInsertAccount =
    "INSERT INTO marketplace_accounts (id, company_id, provider, connection_status, oauth_state, created_at,"
    " updated_at) VALUES (?1, ?2, ?3, 'DISCONNECTED', ?4, ?5, ?5)";
constexpr std::string_view kStateOfAccount =
    "SELECT oauth_state FROM marketplace_accounts WHERE id = ?1 AND company_id = ?2 AND provider = ?3";
// Clearing oauth_state is what makes the token work once. The row is matched by id alone, so
// company and provider must have been checked through kStateOfAccount first.
constexpr std::string_view kCompleteAccount =
    "UPDATE marketplace_accounts SET connection_status = 'CONNECTED', oauth_state = NULL, seller_identifier = ?1,"
    " marketplace = ?2, updated_at = ?3 WHERE id = ?4";
constexpr std::string_view kAccountById = "SELECT * FROM marketplace_accounts WHERE id = ?1";
// Clearing the token also ends a pending connection: its completion then finds NULL and is
// refused.
constexpr std::string_view kDisconnectAccount =
    "UPDATE marketplace_accounts SET connection_status = 'DISCONNECTED', oauth_state = NULL, updated_at = ?1"
    " WHERE id = ?2 AND company_id = ?3 AND provider = ?4";
// Newest first; rowid breaks a tie of creation times the same way.
constexpr std::string_view kAccountsOfProvider =
    "SELECT * FROM marketplace_accounts WHERE company_id = ?1 AND provider = ?2 ORDER BY created_at DESC, rowid DESC";

constexpr std::string_view kAccountToSync =
    "SELECT provider, connection_status FROM marketplace_accounts WHERE id = ?1 AND company_id = ?2";
constexpr std::string_view kInsertJob =
    "INSERT INTO marketplace_sync_jobs (id, company_id, marketplace_account_id, status, started_at)"
    " VALUES (?1, ?2, ?3, 'RUNNING', ?4)";
constexpr std::string_view kJobSucceeded =
    "UPDATE marketplace_sync_jobs SET status = 'SUCCESS', cursor_after = ?1, records_fetched = ?2, finished_at = ?3"
    " WHERE id = ?4";
constexpr std::string_view kAccountSynced =
    "UPDATE marketplace_accounts SET last_sync_at = ?1, last_success_at = ?1, sync_error_summary = NULL,"
    " updated_at = ?1 WHERE id = ?2";
constexpr std::string_view kJobFailed =
    "UPDATE marketplace_sync_jobs SET status = 'FAILED', error = ?1, finished_at = ?2 WHERE id = ?3";
// last_success_at is left alone, so it still tells of the last good sync while last_sync_at moves
// on. The ERROR status makes the next sync refuse the account.
constexpr std::string_view kAccountFailed =
    "UPDATE marketplace_accounts SET last_sync_at = ?1, sync_error_summary = ?2, connection_status = 'ERROR',"
    " updated_at = ?1 WHERE id = ?3";

Status check_provider(std::string_view provider) {
  if (!codec::enum_from_name<MarketplaceCode>(provider))
    return validation_error("Unknown marketplace provider: " + std::string(provider));
  return {};
}

// The gateway's authorize address for the state token; none without a URL.
std::optional<std::string> authorize_url(const std::optional<std::string>& base_url, std::string_view provider,
                                         std::string_view state) {
  if (!base_url || trim_unicode_space(*base_url).empty()) return std::nullopt;
  std::string_view base = *base_url;
  while (base.ends_with('/')) base.remove_suffix(1);
  // Trailing slashes are gone by now, so a base saved with or without them gives the same address:
  // "AMAZON" adds "/amazon/authorize?state=" and the token. The token is a UUID, which needs no
  // URL escaping.
  return std::string(base) + "/" + ascii_lower(provider) + "/authorize?state=" + std::string(state);
}

// CRYPTO_memcmp reads the same number of bytes from both buffers, so the sizes must be compared
// first; otherwise a shorter token would be read past its end.
bool same_token(std::string_view stored, std::string_view given) {
  return stored.size() == given.size() && CRYPTO_memcmp(stored.data(), given.data(), stored.size()) == 0;
}

// Filled by position: the values must follow the field order of NewNormalizedRecord, and two tax
// amounts, being of one type, could be swapped without a compile error.
NewNormalizedRecord record_of(const MarketplaceOrder& o, const std::string& account_id) {
  // Every synced order is a sale, a cancelled one too: its status says the rest.
  return {{"SALE", o.external_order_id, o.order_date, o.external_sku, o.quantity_scaled, o.taxable_value_paise,
           o.cgst_paise, o.sgst_paise, o.igst_paise, o.invoice_reference},
          o.external_order_id,
          o.asin,
          o.fulfilment_channel,
          o.raw_status,
          normalized_order_status(o.raw_status),
          account_id};
}

}  // namespace

Result<MarketplaceOrderPage> FixtureMarketplaceApi::fetch_orders(const std::optional<std::string>& cursor) const {
  if (!cursor) return MarketplaceOrderPage{{orders_[0], orders_[1]}, "page-2"};
  if (*cursor == "page-2") return MarketplaceOrderPage{{orders_[2]}, std::nullopt};
  // An empty string ends here too: only an absent cursor means the first page.
  return validation_error("Unknown fixture cursor: " + *cursor);
}

std::optional<std::string> normalized_order_status(const std::optional<std::string>& raw_status) {
  if (!raw_status) return std::nullopt;
  const std::string upper = to_unicode_upper(*raw_status);
  struct Rule {
    std::array<std::string_view, 3> needles;
    std::string_view status;
  };
  // In this order: a status naming both a cancel and a shipment is a cancel.
  static constexpr Rule kRules[] = {
      {{"CANCEL"}, "CANCELLED"},
      {{"RETURN"}, "RETURNED"},
      {{"DELIVER"}, "DELIVERED"},
      {{"SHIP", "DISPATCH"}, "SHIPPED"},
      {{"PEND", "APPROV", "CONFIRM"}, "PENDING"},
  };
  // Rule order decides, not the position in the text: "Shipped, then returned" holds both SHIP and
  // RETURN and gives "RETURNED". Rules with fewer than three needles are padded with empty views,
  // which find() matches at position 0 of any text; without the empty test the first rule would
  // turn every status into "CANCELLED".
  for (const Rule& rule : kRules)
    for (std::string_view needle : rule.needles)
      if (!needle.empty() && upper.find(needle) != std::string::npos) return std::string(rule.status);
  // An empty status text also ends here, unlike an absent one, which stays none.
  return "UNKNOWN";
}

Result<MarketplaceConnectorConfig> load_connector_config(const db::Connection& conn, std::string_view company_id,
                                                         std::string_view provider) {
  TRY_OK(check_provider(provider));
  // Only a missing row takes the defaults; a failed read is the Db error.
  auto row = TRY(conn.query_opt<MarketplaceConnectorConfig>(kConfigOf, {company_id, provider}));
  if (row) return *row;
  return MarketplaceConnectorConfig{std::string(company_id), std::string(provider), std::nullopt, ""};
}

Result<MarketplaceConnectorConfig> save_connector_base_url(const db::Connection& conn, std::string_view company_id,
                                                           std::string_view provider, const std::string& base_url) {
  TRY_OK(check_provider(provider));
  if (!base_url.starts_with("https://")) return validation_error("connector_base_url must use HTTPS");
  TRY(conn.execute(kUpsertConfig, {new_uuid_v4(), company_id, provider, base_url, now_rfc3339()}));
  return load_connector_config(conn, company_id, provider);
}

Result<MarketplaceConnectStart> begin_marketplace_connect(const db::Connection& conn, std::string_view company_id,
                                                          std::string_view provider) {
  // Loading the settings also checks the provider, so an unknown one leaves no account row. A
  // missing address does not stop the connect: the account is still created and authorize_url is
  // none.
  const MarketplaceConnectorConfig config = TRY(load_connector_config(conn, company_id, provider));
  MarketplaceConnectStart start{new_uuid_v4(), new_uuid_v4(), std::nullopt};
  // The state token is made first, the account id second.
  std::swap(start.account_id, start.state);
  TRY(conn.execute(kInsertAccount, {start.account_id, company_id, provider, start.state, now_rfc3339()}));
  start.authorize_url = authorize_url(config.connector_base_url, provider, start.state);
  return start;
}

Result<MarketplaceAccount> complete_marketplace_connect(const db::Connection& conn, std::string_view company_id,
                                                        std::string_view provider, const std::string& account_id,
                                                        const std::string& state_token, const std::string& seller_id,
                                                        const std::string& marketplace) {
  // The column can be NULL, so a found row may still carry no token. Only a missing row becomes
  // "not found"; another database error is passed on unchanged.
  const auto stored = conn.query_one(kStateOfAccount, {account_id, company_id, provider},
                                     [](const db::Row& r) { return r.opt_text(0); });
  if (!stored) {
    if (stored.error().is_no_rows()) return not_found_error(std::string(kAccountNotFound));
    return std::unexpected(stored.error());
  }
  // The NULL test must come before the second dereference. Once a connection is completed its
  // token is NULL, so sending the same token again is refused here.
  if (!*stored || !same_token(**stored, state_token))
    return validation_error("Invalid or already-used connection state");
  TRY(conn.execute(kCompleteAccount, {seller_id, marketplace, now_rfc3339(), account_id}));
  return conn.query_one<MarketplaceAccount>(kAccountById, {account_id});
}

Status disconnect_marketplace_account(const db::Connection& conn, std::string_view company_id,
                                      std::string_view provider, const std::string& account_id) {
  // The count of changed rows tells whether the account exists under this company and provider.
  // Repeating the call on a disconnected account still matches its row and succeeds.
  if (TRY(conn.execute(kDisconnectAccount, {now_rfc3339(), account_id, company_id, provider})) == 0)
    return not_found_error(std::string(kAccountNotFound));
  return {};
}

Result<db::Rows<MarketplaceAccount>> query_marketplace_accounts(const db::Connection& conn,
                                                                std::string_view company_id, std::string_view provider) {
  TRY_OK(check_provider(provider));
  const std::array<db::Value, 2> params{db::Value(company_id), db::Value(provider)};
  return conn.query_rows<MarketplaceAccount>(kAccountsOfProvider, params);
}

Result<MarketplaceSyncResult> run_marketplace_sync(const db::Connection& conn, std::string_view company_id,
                                                   const std::string& account_id, std::string_view provider,
                                                   const MarketplaceApi& api, unsigned page_limit) {
  // A failed check is the Db error, never a pass nor "not connected". An
  // account of the other marketplace is not this marketplace's to sync.
  struct AccountState {
    std::string provider;
    std::string status;
  };
  const auto account = TRY(conn.query_opt(kAccountToSync, {account_id, company_id}, [](const db::Row& r) -> Result<AccountState> {
    return AccountState{TRY(r.text(0)), TRY(r.text(1))};
  }));
  // An unknown id, or one of another company, gives no row and falls to the next test, which
  // answers "not connected". That test also refuses a stored status text outside the known names.
  if (account && account->provider != provider) return not_found_error(std::string(kAccountNotFound));
  if (!account || codec::enum_from_name<MarketplaceConnectionStatus>(account->status) !=
                      MarketplaceConnectionStatus::Connected)
    return validation_error(std::string(kNotConnected));

  MarketplaceSyncResult result{new_uuid_v4(), 0, 0, 0, std::nullopt};
  const std::string started_at = now_rfc3339();
  // Written before the first fetch and outside the page transactions, so a failed fetch has a job
  // row to mark.
  TRY(conn.execute(kInsertJob, {result.job_id, company_id, account_id, started_at}));

  const std::string session_id = new_uuid_v4();
  // The source comes from the order provider, for example "FLIPKART_API", and differs from the
  // account's provider code "FLIPKART".
  const std::string source(api.provider_code());
  bool session_written = false;
  const unsigned pages = page_limit == 0 ? 1 : page_limit;
  // Starts as none, so each sync reads from the first page. With the built-in sample and a limit
  // of 10, the loop fetches 2 orders, then 1, and stops with fetched at 3; a limit of 1 stops at 2
  // with the cursor "page-2".
  std::optional<std::string> cursor;
  for (unsigned page_no = 0; page_no < pages; ++page_no) {
    auto page = api.fetch_orders(cursor);
    if (!page) {
      // Copied first, because the return below moves the error away after both rows have stored
      // its text.
      const std::string text = page.error().message();
      TRY(conn.execute(kJobFailed, {text, now_rfc3339(), result.job_id}));
      TRY(conn.execute(kAccountFailed, {now_rfc3339(), text, account_id}));
      return std::unexpected(std::move(page).error());
    }
    result.fetched += static_cast<int64_t>(page->orders.size());
    // The page's session (the first time) and records stand or fall together.
    if (!page->orders.empty()) TRY_OK(db::in_transaction(conn, [&]() -> Status {
      if (!session_written) {
        TRY_OK(insert_import_session(conn, session_id, company_id, source, "sync-job-" + result.job_id,
                                     result.job_id, 0, started_at));
      }
      NormalizedRecordWriter writer = TRY(NormalizedRecordWriter::open(conn, company_id, session_id, source,
                                                                       now_rfc3339()));
      for (const MarketplaceOrder& order : page->orders) {
        // The writer's answer separates new records from duplicates, so after a successful sync
        // fetched equals inserted plus duplicates_skipped.
        if (TRY(writer.insert(record_of(order, account_id)))) ++result.inserted;
        else ++result.duplicates_skipped;
      }
      return {};
    }));
    // Set after the transaction, so it is true only once the session row is committed. Empty pages
    // leave it unset, and a sync without any orders writes no session.
    if (!page->orders.empty()) session_written = true;
    cursor = std::move(page->next_cursor);
    if (!cursor) break;
  }

  const std::string finished_at = now_rfc3339();
  // The cursor is none after the last page and holds the next page's cursor when the limit ended
  // the loop. It must be bound here before it is moved into the result.
  TRY(conn.execute(kJobSucceeded, {cursor, result.fetched, finished_at, result.job_id}));
  TRY(conn.execute(kAccountSynced, {finished_at, account_id}));
  result.next_cursor = std::move(cursor);
  return result;
}

}  // namespace korva
