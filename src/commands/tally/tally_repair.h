// Repairs from a Tally file of the same company: the HSN/SAC codes of items,
// the GSTIN, state and GST-registered flag of ledgers, and the company's
// state. Each fills only what the company lacks, matching the file's masters
// by name (ASCII case ignored), and reports a stored value that differs from
// the file's as a conflict, leaving it as it is. A preview only reads; its
// apply works the same plan out again inside its write transaction, so the
// plan cannot go stale between the two. No screen calls them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/record.h"

namespace korva {

// ---- HSN/SAC codes of items ----

struct HsnRepairConflict {
  std::string item_name;  // as the file writes it
};
KORVA_RECORD(HsnRepairConflict, FIELD(item_name))

// source_stock_item_count = source_items_with_hsn + source_items_missing_hsn;
// source_items_with_hsn = exact_matches + unmatched_source_items;
// exact_matches = hsn_fill_candidates + already_populated + conflicts.
struct HsnRepairPreview {
  int64_t source_stock_item_count = 0;
  int64_t source_items_with_hsn = 0;
  int64_t db_item_count = 0;
  int64_t exact_matches = 0;
  int64_t hsn_fill_candidates = 0;
  int64_t already_populated = 0;
  std::vector<HsnRepairConflict> conflicts;
  int64_t unmatched_source_items = 0;
  int64_t source_items_missing_hsn = 0;
};
KORVA_RECORD(HsnRepairPreview, FIELD(source_stock_item_count), FIELD(source_items_with_hsn), FIELD(db_item_count),
             FIELD(exact_matches), FIELD(hsn_fill_candidates), FIELD(already_populated), FIELD(conflicts),
             FIELD(unmatched_source_items), FIELD(source_items_missing_hsn))

struct HsnRepairResult {
  int64_t hsn_filled = 0;  // updates executed
  int64_t conflicts_skipped = 0;
  int64_t unmatched_skipped = 0;
};
KORVA_RECORD(HsnRepairResult, FIELD(hsn_filled), FIELD(conflicts_skipped), FIELD(unmatched_skipped))

// ---- GST details of ledgers ----

enum class LedgerRepairField { Gstin, State };
KORVA_ENUM_NAMES(LedgerRepairField, {LedgerRepairField::Gstin, "GSTIN"}, {LedgerRepairField::State, "STATE"})

struct LedgerRepairConflict {
  std::string ledger_name;  // as the file writes it
  LedgerRepairField field = LedgerRepairField::Gstin;
};
KORVA_RECORD(LedgerRepairConflict, FIELD(ledger_name), FIELD(field))

struct GstMetadataRepairPreview {
  int64_t ledgers_scanned = 0;
  int64_t exact_matches = 0;
  int64_t gstin_fill_candidates = 0;
  int64_t state_fill_candidates = 0;
  int64_t gst_registered_fill_candidates = 0;
  int64_t already_populated = 0;
  std::vector<LedgerRepairConflict> conflicts;  // one per field; GSTIN before state within a ledger
  int64_t unmatched_source_ledgers = 0;
};
KORVA_RECORD(GstMetadataRepairPreview, FIELD(ledgers_scanned), FIELD(exact_matches), FIELD(gstin_fill_candidates),
             FIELD(state_fill_candidates), FIELD(gst_registered_fill_candidates), FIELD(already_populated),
             FIELD(conflicts), FIELD(unmatched_source_ledgers))

struct GstMetadataRepairResult {
  int64_t gstin_filled = 0;  // updates executed, as the three below
  int64_t state_filled = 0;
  int64_t gst_registered_filled = 0;
  int64_t conflicts_skipped = 0;
  int64_t unmatched_skipped = 0;
};
KORVA_RECORD(GstMetadataRepairResult, FIELD(gstin_filled), FIELD(state_filled), FIELD(gst_registered_filled),
             FIELD(conflicts_skipped), FIELD(unmatched_skipped))

// ---- the company's state ----

struct CompanyMetadataRepairPreview {
  bool authoritative_source_found = false;  // the file names a state
  std::optional<std::string> source_company_name;
  std::optional<std::string> source_state;  // trimmed
  std::optional<std::string> db_state;      // trimmed
  bool state_fill_candidate = false;
  bool state_conflict = false;
  // The file carries none of these for its company.
  bool gstin_source_available = false;
  bool address_source_available = false;
  bool legal_name_source_available = false;
  bool pan_source_available = false;
};
KORVA_RECORD(CompanyMetadataRepairPreview, FIELD(authoritative_source_found), FIELD_OPTIONAL(source_company_name),
             FIELD_OPTIONAL(source_state), FIELD_OPTIONAL(db_state), FIELD(state_fill_candidate),
             FIELD(state_conflict), FIELD(gstin_source_available), FIELD(address_source_available),
             FIELD(legal_name_source_available), FIELD(pan_source_available))

struct CompanyMetadataRepairResult {
  bool state_filled = false;
  bool state_conflict_skipped = false;
};
KORVA_RECORD(CompanyMetadataRepairResult, FIELD(state_filled), FIELD(state_conflict_skipped))

}  // namespace korva
