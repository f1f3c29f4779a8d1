// Marketplace connectors: per company and marketplace the address of the
// company's own connector gateway, seller accounts connected in two steps (a
// pending account with a one-time state token, then its completion), and
// the order sync that stores a connected account's orders as normalized
// records.
//
// - Nothing here opens a network connection: the authorize URL is only built
//   for the user to open, and the built-in order providers are fixed
//   in-process samples.
// - The Amazon and Flipkart commands are one implementation, parameterised
//   by the provider (register_marketplace_provider below).
// - An account is found by its id, its company and the command's provider,
//   so one marketplace's commands never act on the other's accounts; the
//   state token is compared in constant time and works once.
// - A sync takes no transaction around itself: each page's session and
//   records are written in one, and the job and account rows record the
//   outcome, a provider failure included (the pages before it stay).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/app_error.h"
#include "core/money.h"
#include "db/sqlite.h"
#include "dispatch/command_binding.h"

namespace korva {

// The account provider code of a marketplace.
enum class MarketplaceCode { Amazon, Flipkart };
KORVA_ENUM_NAMES(MarketplaceCode, {MarketplaceCode::Amazon, "AMAZON"}, {MarketplaceCode::Flipkart, "FLIPKART"})

// An account is DISCONNECTED until its connection completes, and marked
// ERROR by a failed sync. The table does not hold the column to this set,
// so the account record keeps the stored text.
enum class MarketplaceConnectionStatus { Disconnected, Connected, Error };
KORVA_ENUM_NAMES(MarketplaceConnectionStatus, {MarketplaceConnectionStatus::Disconnected, "DISCONNECTED"},
                 {MarketplaceConnectionStatus::Connected, "CONNECTED"},
                 {MarketplaceConnectionStatus::Error, "ERROR"})

struct MarketplaceConnectorConfig {
  std::string company_id;
  std::string provider;
  std::optional<std::string> connector_base_url;
  std::string updated_at;  // "" while nothing was saved
};
KORVA_RECORD(MarketplaceConnectorConfig, FIELD(company_id), FIELD(provider), FIELD_OPTIONAL(connector_base_url),
             FIELD(updated_at))

struct MarketplaceConnectStart {
  std::string account_id;
  std::string state;
  std::optional<std::string> authorize_url;
};
KORVA_RECORD(MarketplaceConnectStart, FIELD(account_id), FIELD(state), FIELD_OPTIONAL(authorize_url))

// Every column of marketplace_accounts but the state token, which never
// leaves the database.
struct MarketplaceAccount {
  std::string id;
  std::string company_id;
  std::string provider;
  std::optional<std::string> seller_identifier;
  std::optional<std::string> marketplace;
  std::string connection_status;
  std::optional<std::string> last_sync_at;
  std::optional<std::string> last_success_at;
  std::optional<std::string> sync_error_summary;
  std::string created_at;
  std::string updated_at;
};
KORVA_RECORD(MarketplaceAccount, FIELD(id), FIELD(company_id), FIELD(provider), FIELD_OPTIONAL(seller_identifier),
             FIELD_OPTIONAL(marketplace), FIELD(connection_status), FIELD_OPTIONAL(last_sync_at),
             FIELD_OPTIONAL(last_success_at), FIELD_OPTIONAL(sync_error_summary), FIELD(created_at),
             FIELD(updated_at))

struct MarketplaceSyncResult {
  std::string job_id;
  int64_t fetched = 0;
  int64_t inserted = 0;
  int64_t duplicates_skipped = 0;
  std::optional<std::string> next_cursor;
};
KORVA_RECORD(MarketplaceSyncResult, FIELD(job_id), FIELD(fetched), FIELD(inserted), FIELD(duplicates_skipped),
             FIELD_OPTIONAL(next_cursor))

// One order line as a provider delivers it.
struct MarketplaceOrder {
  std::string external_order_id;
  std::string external_sku;
  std::string order_date;
  std::optional<std::string> asin;
  std::optional<std::string> fulfilment_channel;
  std::optional<std::string> raw_status;
  std::optional<std::string> invoice_reference;
  Quantity quantity_scaled;
  Money taxable_value_paise;
  Money cgst_paise;
  Money sgst_paise;
  Money igst_paise;
};

struct MarketplaceOrderPage {
  std::vector<MarketplaceOrder> orders;
  std::optional<std::string> next_cursor;  // none on the last page
};

// An order provider. It keeps no state of its own: the cursor is none for
// the first page, then the previous page's next cursor, passed back as given.
class MarketplaceApi {
 public:
  virtual ~MarketplaceApi() = default;
  // The source written into the sync's session and records.
  virtual std::string_view provider_code() const = 0;
  virtual Result<MarketplaceOrderPage> fetch_orders(const std::optional<std::string>& cursor) const = 0;
};

// A built-in sample provider: the same three orders on every sync, orders 1
// and 2 on the first page (next cursor "page-2"), order 3 on the last; any
// other cursor fails with "Unknown fixture cursor: <cursor>".
class FixtureMarketplaceApi final : public MarketplaceApi {
 public:
  FixtureMarketplaceApi(std::string_view code, std::array<MarketplaceOrder, 3> orders)
      : code_(code), orders_(std::move(orders)) {}
  std::string_view provider_code() const override { return code_; }
  Result<MarketplaceOrderPage> fetch_orders(const std::optional<std::string>& cursor) const override;

 private:
  std::string_view code_;
  std::array<MarketplaceOrder, 3> orders_;
};

// A marketplace as its commands see it: the account provider code
// ("AMAZON", "FLIPKART") and the order provider of its sync.
struct MarketplaceProvider {
  std::string_view code;
  const MarketplaceApi* orders;
};

inline constexpr unsigned kSyncPageLimit = 10;

// ---- shared operations, on the caller's connection ----
// Each refuses a provider other than "AMAZON" and "FLIPKART" with
// "Unknown marketplace provider: <provider>".

Result<MarketplaceConnectorConfig> load_connector_config(const db::Connection& conn, std::string_view company_id,
                                                         std::string_view provider);
// "connector_base_url must use HTTPS" unless the text begins "https://";
// the text is stored as typed. A second save keeps the row's id.
Result<MarketplaceConnectorConfig> save_connector_base_url(const db::Connection& conn, std::string_view company_id,
                                                           std::string_view provider, const std::string& base_url);
Result<MarketplaceConnectStart> begin_marketplace_connect(const db::Connection& conn, std::string_view company_id,
                                                          std::string_view provider);
// "Marketplace account not found", then "Invalid or already-used connection
// state".
Result<MarketplaceAccount> complete_marketplace_connect(const db::Connection& conn, std::string_view company_id,
                                                        std::string_view provider, const std::string& account_id,
                                                        const std::string& state_token, const std::string& seller_id,
                                                        const std::string& marketplace);
Status disconnect_marketplace_account(const db::Connection& conn, std::string_view company_id,
                                      std::string_view provider, const std::string& account_id);
// Newest first.
Result<db::Rows<MarketplaceAccount>> query_marketplace_accounts(const db::Connection& conn,
                                                                std::string_view company_id, std::string_view provider);

// Fetches up to `page_limit` pages (0 counts as 1) for a CONNECTED account
// of the company: "Marketplace account not found" for an account of the
// other marketplace, else "Marketplace account is not connected", with
// nothing written. Must run outside a transaction: it commits page by
// page and records a provider failure before returning it.
Result<MarketplaceSyncResult> run_marketplace_sync(const db::Connection& conn, std::string_view company_id,
                                                   const std::string& account_id, std::string_view provider,
                                                   const MarketplaceApi& api, unsigned page_limit);

// The normalized status of a marketplace's order status text: the first of
// CANCEL, RETURN, DELIVER, SHIP/DISPATCH, PEND/APPROV/CONFIRM found in it
// (upper-cased), else "UNKNOWN"; none for none.
std::optional<std::string> normalized_order_status(const std::optional<std::string>& raw_status);

// ---- the commands of one marketplace ----

struct MarketplaceCommandNames {
  std::string_view get_config;
  std::string_view set_base_url;
  std::string_view connect;
  std::string_view complete_connect;
  std::string_view list_accounts;
  std::string_view disconnect;
  std::string_view sync_orders;
};

namespace marketplace_detail {

template <const MarketplaceProvider& P>
Result<MarketplaceConnectorConfig> get_config(const db::Connection& conn, std::string_view company_id) {
  return load_connector_config(conn, company_id, P.code);
}
template <const MarketplaceProvider& P>
Result<MarketplaceConnectorConfig> set_base_url(const db::Connection& conn, std::string_view company_id,
                                                const std::string& base_url) {
  return save_connector_base_url(conn, company_id, P.code, base_url);
}
template <const MarketplaceProvider& P>
Result<MarketplaceConnectStart> connect(const db::Connection& conn, std::string_view company_id) {
  return begin_marketplace_connect(conn, company_id, P.code);
}
template <const MarketplaceProvider& P>
Result<MarketplaceAccount> complete(const db::Connection& conn, std::string_view company_id,
                                    const std::string& account_id, const std::string& state_token,
                                    const std::string& seller_id, const std::string& marketplace) {
  return complete_marketplace_connect(conn, company_id, P.code, account_id, state_token, seller_id, marketplace);
}
template <const MarketplaceProvider& P>
Result<db::Rows<MarketplaceAccount>> list(const db::Connection& conn, std::string_view company_id) {
  return query_marketplace_accounts(conn, company_id, P.code);
}
template <const MarketplaceProvider& P>
Status disconnect(const db::Connection& conn, std::string_view company_id, const std::string& account_id) {
  return disconnect_marketplace_account(conn, company_id, P.code, account_id);
}
template <const MarketplaceProvider& P>
Result<MarketplaceSyncResult> sync(const db::Connection& conn, std::string_view company_id,
                                   const std::string& account_id) {
  return run_marketplace_sync(conn, company_id, account_id, P.code, *P.orders, kSyncPageLimit);
}

}  // namespace marketplace_detail

// Binds the seven commands of one marketplace. The writes that make or
// change one row run in the command's transaction; the sync commits page by
// page itself. No module permission applies: the company gate alone.
template <const MarketplaceProvider& P>
void register_marketplace_provider(Registry& registry, const MarketplaceCommandNames& names) {
  using namespace marketplace_detail;
  bind_company_command(registry, names.get_config, &get_config<P>, {});
  // The gateway's address is where the owner's authorisation link leads: a
  // company setting, not something any member may point elsewhere.
  bind_company_command(registry, names.set_base_url, &set_base_url<P>,
                       {.grant = Grant{Module::CompanySettings, Action::Edit}, .writes = true});
  bind_company_command(registry, names.connect, &connect<P>, {.writes = true});
  bind_company_command(registry, names.complete_connect, &complete<P>, {.writes = true});
  bind_company_list(registry, names.list_accounts, &list<P>, {});
  bind_company_command(registry, names.disconnect, &disconnect<P>, {.writes = true});
  bind_company_command(registry, names.sync_orders, &sync<P>, {});
}

}  // namespace korva
