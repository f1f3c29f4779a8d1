/*
 * Supplies three fixed Amazon sample orders and binds the connector commands to the shared
 * marketplace code. The provider object pairs the marketplace code with the sample source, and the
 * registration hands that object over as a template argument.
 */
#include "commands/ecommerce/amazon.h"
#include "commands/ecommerce/register.h"

namespace korva {

namespace {

// The last five parameters share one type, so swapped amounts would compile unnoticed; keep the
// order quantity, taxable, CGST, SGST, IGST. For order 1, taxable 100000 carries 9000 + 9000; for
// order 2, 50000 carries 9000 as IGST.
MarketplaceOrder sample(std::string id, std::string sku, std::string date, std::string asin, std::string channel,
                        std::string status, std::optional<std::string> invoice, int64_t qty, int64_t taxable,
                        int64_t cgst, int64_t sgst, int64_t igst) {
  return {std::move(id), std::move(sku), std::move(date), std::move(asin), std::move(channel), std::move(status),
          std::move(invoice), Quantity(qty), Money(taxable), Money(cgst), Money(sgst), Money(igst)};
}

// 18 % tax on every line: halves of it within the state, all of it as IGST
// across states.
const FixtureMarketplaceApi kAmazonOrders("AMAZON_API",
    {sample("FIXTURE-AMZ-ORDER-1", "FIXTURE-SKU-A", "2026-06-01", "B0FIXTURE01", "AFN", "Shipped",
            "INV-AMZ-FIXTURE-1", 1000, 100000, 9000, 9000, 0),
     sample("FIXTURE-AMZ-ORDER-2", "FIXTURE-SKU-B", "2026-06-02", "B0FIXTURE02", "MFN", "Pending", std::nullopt, 2000,
            50000, 0, 0, 9000),
     sample("FIXTURE-AMZ-ORDER-3", "FIXTURE-SKU-A", "2026-06-03", "B0FIXTURE01", "AFN", "Shipped",
            "INV-AMZ-FIXTURE-3", 1000, 100000, 9000, 9000, 0)});

// Must stay at namespace scope: a template argument needs an object with static storage, which a
// local variable lacks.
const MarketplaceProvider kAmazon{"AMAZON", &kAmazonOrders};

}  // namespace

// Returns the same object the provider points to, so the reference stays valid while the program
// runs.
const MarketplaceApi& amazon_fixture_api() { return kAmazonOrders; }

void register_amazon(Registry& registry) {
  // Only the command names are chosen here; the behaviour behind them comes from the shared
  // template.
  register_marketplace_provider<kAmazon>(registry, {.get_config = "get_amazon_connector_config",
                                                    .set_base_url = "set_amazon_connector_base_url",
                                                    .connect = "connect_amazon",
                                                    .complete_connect = "complete_amazon_connect",
                                                    .list_accounts = "list_amazon_accounts",
                                                    .disconnect = "disconnect_amazon",
                                                    .sync_orders = "sync_amazon_orders"});
}

}  // namespace korva
