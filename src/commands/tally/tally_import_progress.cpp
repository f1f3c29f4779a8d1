/*
 * Turns the stage callbacks of a Tally import into progress messages on one overall scale. The
 * list counts size that scale once, in the constructor, which stores where each stage begins and
 * the total. After that the tracker's numbers don't change: a report adds the stage's own count to
 * its offset, takes the running totals from the summary, and is encoded as JSON and sent on the
 * channel. The executor reaches this through the callback from sink().
 */
#include "commands/tally/tally_import_progress.h"

#include <algorithm>
#include <array>
#include <utility>

namespace korva {

namespace {

std::string_view stage_label(std::string_view stage) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> labels{{
      {"PARSING", "Parsing XML"},
      {"GROUPS", "Importing Groups"},
      {"UNITS", "Importing Units"},
      {"LEDGERS", "Importing Ledgers"},
      {"ITEMS", "Importing Items"},
      {"GODOWNS", "Importing Godowns"},
      {"VOUCHERS", "Importing Vouchers"},
      {"RECONCILIATION", "Finalizing / Reconciliation"},
  }};
  // A stage missing from the table still gets a usable label, the generic one below.
  for (const auto& [key, label] : labels)
    if (key == stage) return label;
  return "Importing";
}

int64_t length(const auto& list) { return static_cast<int64_t>(list.size()); }

}  // namespace

TallyImportCounts tally_import_counts(const TallyData& masters, const TallyData& vouchers) {
  return {length(masters.groups), length(masters.units),   length(masters.ledgers),
          length(masters.items),  length(masters.godowns), length(vouchers.vouchers)};
}

TallyImportProgressTracker::TallyImportProgressTracker(const TallyImportCounts& c, Channel channel)
    : channel_(channel) {
  // The executor's stage order, which is not the order of the file's lists.
  int64_t at = 1;  // 0 to 1 is the reading of the files
  // Each stage begins where the one before it ends, so this order must match the executor's or the
  // position would jump about. With 2 groups, 1 unit and 5 ledgers, GROUPS begins at 1, UNITS at
  // 3, LEDGERS at 4 and ITEMS at 9.
  for (const auto& [stage, count] : {std::pair{"GROUPS", c.groups}, std::pair{"UNITS", c.units},
                                     std::pair{"LEDGERS", c.ledgers}, std::pair{"ITEMS", c.items},
                                     std::pair{"GODOWNS", c.godowns}, std::pair{"VOUCHERS", c.vouchers}}) {
    offsets_.emplace(stage, at);
    at += count;
  }
  offsets_.emplace("RECONCILIATION", at);
  // The extra step belongs to RECONCILIATION: reporting 1 processed there reaches exactly 100
  // percent, while finished vouchers stop one step short.
  overall_total_ = at + 1;
}

int64_t TallyImportProgressTracker::offset(std::string_view stage) const {
  auto it = offsets_.find(stage);
  return it == offsets_.end() ? 0 : it->second;
}

TallyImportProgressRecord TallyImportProgressTracker::record(std::string_view stage, int64_t stage_processed,
                                                             int64_t stage_total,
                                                             const TallyImportSummary& summary) const {
  TallyImportProgressRecord r;
  r.stage = stage;
  r.stage_label = stage_label(stage);
  r.stage_processed = stage_processed;
  r.stage_total = stage_total;
  r.overall_total = overall_total_;
  // With LEDGERS at 4 and a total of 24, 4 ledgers done give position 8, a third of the way.
  r.overall_processed = std::min(offset(stage) + stage_processed, overall_total_);
  r.percent = overall_total_ <= 0
                  ? 100.0
                  : std::clamp(static_cast<double>(r.overall_processed) / static_cast<double>(overall_total_) * 100.0,
                               0.0, 100.0);
  r.remaining = std::max<int64_t>(overall_total_ - r.overall_processed, 0);
  r.recovered = summary.groups_created + summary.units_created + summary.ledgers_created + summary.items_created +
                summary.godowns_created;
  r.warnings = length(summary.warnings);
  r.errors = summary.vouchers_skipped;
  if (stage == "VOUCHERS") {
    r.vouchers_imported = summary.vouchers_created;
    r.vouchers_failed = summary.vouchers_skipped;
  }
  return r;
}

void TallyImportProgressTracker::report(std::string_view stage, int64_t stage_processed, int64_t stage_total,
                                        const TallyImportSummary& summary) const {
  // The try covers building and encoding the record as well as sending it, since an exception here
  // would otherwise unwind through the executor's callback.
  try {
    send_on_channel(channel_, codec::encode_json(record(stage, stage_processed, stage_total, summary)));
  } catch (...) {
    // Progress never fails the import.
  }
}

TallyImportProgress TallyImportProgressTracker::sink() const {
  // Captures the tracker by pointer, so a copy of the callback still reports through this same
  // object.
  return [this](std::string_view stage, int64_t processed, int64_t total, const TallyImportSummary& summary) {
    report(stage, processed, total, summary);
  };
}

}  // namespace korva
