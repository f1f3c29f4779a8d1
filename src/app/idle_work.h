// What the command thread does while no command waits: work that makes a
// later command quick, done in short steps that a command never waits for
// more than one of.
//
// Two things. The whole-file check of the active company's file, begun in
// the background when its verdict is not known (BackgroundFileCheck). And the
// kept costing states of the active company, kept again
// item by item where a restore, an import, the integrity scan or a back-dated
// change on many items dropped them (MissingStockCosts), so that the first
// valuation after (the dashboard's, the balance sheet's) reads states instead
// of replaying the whole book. A valuation that comes first still replays
// what is missing itself, as before.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "app/background_file_check.h"
#include "db/app_state.h"
#include "reports/kept_stock_costs.h"

namespace korva {

class IdleWork {
 public:
  static constexpr std::chrono::milliseconds kStep{20};

  explicit IdleWork(AppState& state) : state_(state) {}

  // One step of about `budget` (at least one item); false once nothing is
  // left. `after_command`: a command ran since the last step and may have
  // dropped states, or changed the active company or the day.
  bool step(bool after_command, std::chrono::milliseconds budget = kStep);

 private:
  AppState& state_;
  BackgroundFileCheck file_check_;
  std::optional<std::string> company_;
  std::optional<MissingStockCosts> costs_;
};

// "YYYY-MM" of the month before the one `day` ("YYYY-MM-DD") falls in: the
// month a valuation as of that day resumes from. None for another text.
std::optional<std::string> month_before(std::string_view day);

}  // namespace korva
