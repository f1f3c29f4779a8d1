// The returns and statements the tax workings know, compiled in: each with
// the version label of the working the system prepares for it, the date
// that version applies from and how far the form is supported. No filing
// provider is configured for any of them: workings are prepared here and
// filed elsewhere.
//
// list_tax_return_registry reads no state, session or database, so it
// answers before login and when the master database could not be opened.
#pragma once

#include <vector>

#include "commands/tax/tax_records.h"
#include "core/app_error.h"

namespace korva {

// The thirteen entries, always in the same order.
Result<std::vector<TaxReturnRegistryEntry>> list_tax_return_registry();

}  // namespace korva
