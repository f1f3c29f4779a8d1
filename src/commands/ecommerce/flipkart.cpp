/*
 * Ties a fixed sample of three order items to the connector commands of one marketplace. The
 * sample is a static provider object, and a second static object pairs it with the account code
 * under which accounts are stored and looked up. Registration passes that pair as a template
 * argument, so the sync command reaches the sample through its pointer.
 */
#include "commands/ecommerce/flipkart.h"
#include "commands/ecommerce/register.h"

namespace korva {

namespace {

// The five integers are quantity, taxable value, CGST, SGST and IGST; swapping two would still
// compile. In the first row 18 % of 80000 is 14400, given as 7200 and 7200.
MarketplaceOrder sample(std::string id, std::string sku, std::string date, std::string channel, std::string status,
                        std::optional<std::string> invoice, int64_t qty, int64_t taxable, int64_t cgst, int64_t sgst,
                        int64_t igst) {
  // Flipkart has no catalogue id of its own.
  return {std::move(id), std::move(sku), std::move(date), std::nullopt, std::move(channel), std::move(status),
          std::move(invoice), Quantity(qty), Money(taxable), Money(cgst), Money(sgst), Money(igst)};
}

// 18 % tax on every line: halves of it within the state, all of it as IGST
// across states.
const FixtureMarketplaceApi kFlipkartOrders("FLIPKART_API",
    {sample("FIXTURE-FK-ORDER-1-ITEM-1", "FIXTURE-FK-SKU-A", "2026-06-01", "FBF", "APPROVED", "INV-FK-FIXTURE-1",
            1000, 80000, 7200, 7200, 0),
     sample("FIXTURE-FK-ORDER-2-ITEM-1", "FIXTURE-FK-SKU-B", "2026-06-02", "SELF", "CANCELLED", std::nullopt, 1000,
            30000, 0, 0, 5400),
     sample("FIXTURE-FK-ORDER-3-ITEM-1", "FIXTURE-FK-SKU-A", "2026-06-03", "FBF", "SHIPPED", "INV-FK-FIXTURE-3", 2000,
            160000, 14400, 14400, 0)});

// Passed by reference as a template argument, which needs an object of static storage duration.
const MarketplaceProvider kFlipkart{"FLIPKART", &kFlipkartOrders};

}  // namespace

const MarketplaceApi& flipkart_fixture_api() { return kFlipkartOrders; }

void register_flipkart(Registry& registry) {
  register_marketplace_provider<kFlipkart>(registry, {.get_config = "get_flipkart_connector_config",
                                                      .set_base_url = "set_flipkart_connector_base_url",
                                                      .connect = "connect_flipkart",
                                                      .complete_connect = "complete_flipkart_connect",
                                                      .list_accounts = "list_flipkart_accounts",
                                                      .disconnect = "disconnect_flipkart",
                                                      .sync_orders = "sync_flipkart_orders"});
}

}  // namespace korva
