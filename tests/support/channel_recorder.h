// What commands sent on host channels while a TestApp lives: every TestApp
// installs a recorder as the channel sender (as the bridge installs the
// event stream's), emptied when the app starts.
//
//   TestApp app;
//   app.ok("import_full_tally_company_as_new_company", {..., {"progress", 7}});
//   auto frames = channel_messages(7);   // each message parsed, in order
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace korva::testing {

std::vector<nlohmann::json> channel_messages(int64_t channel);

// The raw texts, as sent (field order kept).
std::vector<std::string> channel_texts(int64_t channel);

}  // namespace korva::testing
