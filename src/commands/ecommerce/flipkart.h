// Flipkart seller accounts: the connector commands of the marketplace code
// "FLIPKART" and its built-in order provider, a fixed sample of three order
// items on two pages that never contacts Flipkart.
#pragma once

#include "commands/ecommerce/marketplace_connector.h"

namespace korva {

// Source "FLIPKART_API"; pages as the Amazon sample's.
const MarketplaceApi& flipkart_fixture_api();

}  // namespace korva
