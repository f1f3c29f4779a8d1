// Company migration 51: the last result of the full data scan.
//
// The scan reads every entry and replays every item, so on a large book it
// takes seconds; the dashboard shows the last result with its time instead of
// scanning on every load. One row per scan kind (today only "DATA"), replaced
// by each full scan: the findings as their JSON list and the UTC time the scan
// ran. Derived data: never exported, and a later scan replaces it.
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

inline constexpr std::string_view kC051IntegrityScanResults = R"sql(
CREATE TABLE IF NOT EXISTS integrity_scan_results (
  scan_kind TEXT PRIMARY KEY,
  scanned_at TEXT NOT NULL,
  issues_json TEXT NOT NULL
);
)sql";

}  // namespace korva::db::migrations
