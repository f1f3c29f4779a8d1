// Amazon seller accounts: the connector commands of the marketplace code
// "AMAZON" and its built-in order provider, a fixed sample of three orders on
// two pages that never contacts Amazon.
#pragma once

#include "commands/ecommerce/marketplace_connector.h"

namespace korva {

// Source "AMAZON_API". No cursor: orders 1 and 2, next "page-2"; "page-2":
// order 3, the last page; any other cursor: "Unknown fixture cursor: <c>".
const MarketplaceApi& amazon_fixture_api();

}  // namespace korva
