// The progress of a full-company Tally import, as the import screen draws it.
//
// One overall scale covers the whole import: a step for reading the files,
// one per master and voucher in the executor's stage order (groups, units,
// ledgers, items, godowns, vouchers), a step for the closing checks. Each
// stage begins at its offset on that scale, so a stage's own count becomes a
// position and a percentage. The executor's stage callbacks and the import's
// own "PARSING" and "RECONCILIATION" reports become records sent on the
// command's channel.
//
// The two-file imports size the scale from the masters file's masters and
// the transactions file's vouchers, while both executor passes report: the
// second pass's master stages move the position back before the vouchers
// carry it forward, and a stage larger than its sizing is held at the end of
// the scale.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "codec/record.h"
#include "commands/tally/tally_import.h"
#include "dispatch/channel.h"

namespace korva {

// One message on the progress channel.
struct TallyImportProgressRecord {
  std::string stage;
  std::string stage_label;
  int64_t stage_processed = 0;
  int64_t stage_total = 0;
  int64_t overall_processed = 0;
  int64_t overall_total = 0;
  double percent = 0;  // not rounded
  int64_t remaining = 0;
  int64_t recovered = 0;  // masters created so far
  int64_t warnings = 0;
  int64_t errors = 0;  // vouchers not posted so far, whatever the reason
  std::optional<int64_t> vouchers_imported;  // only during "VOUCHERS"
  std::optional<int64_t> vouchers_failed;    // only during "VOUCHERS"
};
KORVA_RECORD(TallyImportProgressRecord, FIELD(stage), FIELD(stage_label), FIELD(stage_processed),
             FIELD(stage_total), FIELD(overall_processed), FIELD(overall_total), FIELD(percent), FIELD(remaining),
             FIELD(recovered), FIELD(warnings), FIELD(errors), FIELD_OPTIONAL(vouchers_imported),
             FIELD_OPTIONAL(vouchers_failed))

// The list lengths the scale is sized from.
struct TallyImportCounts {
  int64_t groups = 0;
  int64_t units = 0;
  int64_t ledgers = 0;
  int64_t items = 0;
  int64_t godowns = 0;
  int64_t vouchers = 0;
};

// The masters of `masters` and the vouchers of `vouchers` (the same file for
// the one-file import).
TallyImportCounts tally_import_counts(const TallyData& masters, const TallyData& vouchers);

class TallyImportProgressTracker {
 public:
  TallyImportProgressTracker(const TallyImportCounts& counts, Channel channel);

  int64_t overall_total() const { return overall_total_; }
  // Where the stage begins on the scale: 0 for a stage not on it ("PARSING").
  int64_t offset(std::string_view stage) const;

  // The record of one report; never fails.
  TallyImportProgressRecord record(std::string_view stage, int64_t stage_processed, int64_t stage_total,
                                   const TallyImportSummary& summary) const;
  // Makes the record and sends it; a record that cannot be sent is dropped.
  void report(std::string_view stage, int64_t stage_processed, int64_t stage_total,
              const TallyImportSummary& summary) const;
  // The executor's progress callback, reporting through this tracker (which
  // must outlive it).
  TallyImportProgress sink() const;

 private:
  std::map<std::string, int64_t, std::less<>> offsets_;
  int64_t overall_total_ = 0;
  Channel channel_;
};

}  // namespace korva
