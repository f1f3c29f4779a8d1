#include "commands/tally/tally_repair.h"
#include "commands/tally/register.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "auth/access.h"
#include "auth/company_gate.h"
#include "commands/masters/ledger.h"
#include "commands/tally/tally_import.h"
#include "core/ascii.h"
#include "core/tax_ids.h"
#include "core/text.h"
#include "db/app_state.h"
#include "db/queries_compliance.h"
#include "dispatch/command_binding.h"
#include "exchange/tally_xml_reader.h"

namespace korva {

namespace {

// Every command here reads the file first, so a broken file says so whoever
// asks and before anything of the company is touched (the rows' argument
// check); then come the gate and the grant; then the scan. The company's
// state lives on the master file of an active company, so those two keep
// their own gate.


// A stored text trimmed of Unicode white space; NULL and blank give "".
std::string_view trimmed(const std::optional<std::string>& text) {
  return text ? trim_unicode_space(*text) : std::string_view();
}

std::optional<std::string> non_blank(const std::optional<std::string>& text) {
  const std::string_view t = trimmed(text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// ---- HSN/SAC codes of items ----

struct HsnFill {
  std::string item_id;
  std::string code;                   // the file's, trimmed, in its letter case
  std::optional<std::string> stored;  // the blank the scan read (NULL or white space)
};

struct HsnScan {
  HsnRepairPreview preview;
  std::vector<HsnFill> fills;  // file order
};

Result<HsnScan> scan_hsn_repair(const db::Connection& conn, std::string_view company_id,
                                const std::vector<TallyStockItem>& items) {
  HsnScan scan;
  HsnRepairPreview& p = scan.preview;
  p.source_stock_item_count = static_cast<int64_t>(items.size());
  p.db_item_count = TRY(conn.query_i64("SELECT COUNT(*) FROM items WHERE company_id = ?1", {company_id}));
  for (const TallyStockItem& source : items) {
    const std::string_view code = trimmed(source.hsn_sac);
    if (code.empty()) {
      ++p.source_items_missing_hsn;
      continue;
    }
    ++p.source_items_with_hsn;
    const auto item = TRY(db::query_item_hsn_by_name(conn, company_id, source.name));
    if (!item) {
      ++p.unmatched_source_items;
      continue;
    }
    ++p.exact_matches;
    const std::string_view stored = trimmed(item->hsn_sac);
    if (stored.empty()) {
      ++p.hsn_fill_candidates;
      scan.fills.push_back({item->id, std::string(code), item->hsn_sac});
    } else if (equals_ignoring_ascii_case(stored, code)) {
      ++p.already_populated;
    } else {
      p.conflicts.push_back({source.name});
    }
  }
  return scan;
}

Result<HsnRepairPreview> preview_hsn_repair(const db::Connection& conn, std::string_view company_id,
                                            std::string xml) {
  const TallyData data = TRY(parse_tally_xml(std::move(xml)));
  return TRY(scan_hsn_repair(conn, company_id, data.items)).preview;
}

Result<HsnRepairResult> apply_hsn_repair(const db::Connection& conn, std::string_view company_id, std::string xml) {
  const TallyData data = TRY(parse_tally_xml(std::move(xml)));
  return db::in_transaction(conn, [&]() -> Result<HsnRepairResult> {
    const HsnScan scan = TRY(scan_hsn_repair(conn, company_id, data.items));
    HsnRepairResult result{.conflicts_skipped = static_cast<int64_t>(scan.preview.conflicts.size()),
                           .unmatched_skipped = scan.preview.unmatched_source_items};
    for (const HsnFill& fill : scan.fills) {
      // Only while the code is still the blank the scan read: a fill never
      // overwrites a code, not even one an earlier fill of this file wrote
      // (the same stock item twice keeps the first). SQL's TRIM knows only
      // the space, so the guard compares with the value read.
      TRY(conn.execute("UPDATE items SET hsn_sac = ?1 WHERE id = ?2 AND company_id = ?3 AND hsn_sac IS ?4",
                       {fill.code, fill.item_id, company_id, fill.stored}));
      ++result.hsn_filled;
    }
    return result;
  });
}

// ---- GST details of ledgers ----

struct LedgerMetadataFill {
  std::string ledger_id;
  std::optional<std::string> gstin;
  std::optional<std::string> state;
  bool set_gst_registered = false;
};

struct GstScan {
  GstMetadataRepairPreview preview;
  std::vector<LedgerMetadataFill> fills;  // file order
};

// The GSTINs the plan gives so far (upper-cased), each to its ledger.
using PlannedGstins = std::map<std::string, std::string>;

// A GSTIN may go to an empty ledger only when it has the GSTIN's form and no
// other ledger has it: neither an active ledger of the company (as the ledger
// form refuses it) nor one that an earlier fill of this plan gives it to.
Result<bool> gstin_may_fill(const db::Connection& conn, std::string_view company_id, const std::string& gstin,
                            const std::string& ledger_id, const PlannedGstins& planned) {
  if (!is_valid_gstin(gstin)) return false;
  if (auto it = planned.find(ascii_upper(gstin)); it != planned.end() && it->second != ledger_id) return false;
  return !TRY(ledger_gstin_taken(conn, company_id, gstin, ledger_id));
}

Result<GstScan> scan_ledger_gst_metadata(const db::Connection& conn, std::string_view company_id,
                                         const std::vector<TallyLedger>& ledgers) {
  GstScan scan;
  GstMetadataRepairPreview& p = scan.preview;
  p.ledgers_scanned = static_cast<int64_t>(ledgers.size());
  PlannedGstins planned;
  for (const TallyLedger& source : ledgers) {
    // The reader gives these trimmed, and absent rather than empty.
    if (!source.gstin && !source.state) continue;
    const auto row = TRY(db::query_ledger_gst_by_name(conn, company_id, source.name));
    if (!row) {
      ++p.unmatched_source_ledgers;
      continue;
    }
    ++p.exact_matches;
    LedgerMetadataFill fill{.ledger_id = row->id};
    bool conflict = false;
    const auto add_conflict = [&](LedgerRepairField field) {
      p.conflicts.push_back({source.name, field});
      conflict = true;
    };

    const std::string_view stored_gstin = trimmed(row->gstin);
    if (source.gstin) {
      if (!stored_gstin.empty()) {
        if (!equals_ignoring_ascii_case(stored_gstin, *source.gstin)) add_conflict(LedgerRepairField::Gstin);
      } else if (TRY(gstin_may_fill(conn, company_id, *source.gstin, row->id, planned))) {
        fill.gstin = *source.gstin;
        planned.emplace(ascii_upper(*source.gstin), row->id);
      } else {
        add_conflict(LedgerRepairField::Gstin);
      }
    }
    const std::string_view stored_state = trimmed(row->state);
    if (source.state) {
      if (stored_state.empty()) fill.state = *source.state;
      else if (!equals_ignoring_ascii_case(stored_state, *source.state)) add_conflict(LedgerRepairField::State);
    }
    // Registered only with a GSTIN of valid form kept or received: the
    // ledger form refuses a registered ledger without one.
    fill.set_gst_registered = !row->gst_registered && source.gstin &&
                              (fill.gstin || (!stored_gstin.empty() && is_valid_gstin(stored_gstin)));

    if (fill.gstin || fill.state || fill.set_gst_registered) {
      if (fill.gstin) ++p.gstin_fill_candidates;
      if (fill.state) ++p.state_fill_candidates;
      if (fill.set_gst_registered) ++p.gst_registered_fill_candidates;
      scan.fills.push_back(std::move(fill));
    } else if (!conflict) {
      ++p.already_populated;
    }
  }
  return scan;
}

Result<GstMetadataRepairPreview> preview_gst_metadata_repair(const db::Connection& conn, std::string_view company_id,
                                                             std::string xml) {
  const TallyData data = TRY(parse_tally_xml(std::move(xml)));
  return TRY(scan_ledger_gst_metadata(conn, company_id, data.ledgers)).preview;
}

Result<GstMetadataRepairResult> apply_gst_metadata_repair(const db::Connection& conn, std::string_view company_id,
                                                          std::string xml) {
  const TallyData data = TRY(parse_tally_xml(std::move(xml)));
  return db::in_transaction(conn, [&]() -> Result<GstMetadataRepairResult> {
    const GstScan scan = TRY(scan_ledger_gst_metadata(conn, company_id, data.ledgers));
    GstMetadataRepairResult result{.conflicts_skipped = static_cast<int64_t>(scan.preview.conflicts.size()),
                                   .unmatched_skipped = scan.preview.unmatched_source_ledgers};
    for (const LedgerMetadataFill& fill : scan.fills) {
      if (fill.gstin) {
        TRY(conn.execute("UPDATE ledgers SET gstin = ?1 WHERE id = ?2 AND company_id = ?3",
                         {*fill.gstin, fill.ledger_id, company_id}));
        ++result.gstin_filled;
      }
      if (fill.state) {
        TRY(conn.execute("UPDATE ledgers SET state = ?1 WHERE id = ?2 AND company_id = ?3",
                         {*fill.state, fill.ledger_id, company_id}));
        ++result.state_filled;
      }
      if (fill.set_gst_registered) {
        TRY(conn.execute("UPDATE ledgers SET gst_registered = 1 WHERE id = ?1 AND company_id = ?2",
                         {fill.ledger_id, company_id}));
        ++result.gst_registered_filled;
      }
    }
    return result;
  });
}

// ---- the company's state ----

// The company's row lives in the master file: these run on the master
// connection, its mutex held from the gate to the end, and never open the
// company's own file. The caller has checked that the company is registered
// and active, so its row is there.
Result<CompanyMetadataRepairPreview> scan_company_state(const db::Connection& master, std::string_view company_id,
                                                        const TallyData& data) {
  CompanyMetadataRepairPreview p;
  p.db_state = non_blank(TRY(master.query_opt_text("SELECT state FROM companies WHERE id = ?1", {company_id})));
  p.source_state = non_blank(data.company_state);
  p.source_company_name = data.company_name;
  p.authoritative_source_found = p.source_state.has_value();
  p.state_fill_candidate = p.source_state && !p.db_state;
  p.state_conflict = p.source_state && p.db_state && !equals_ignoring_ascii_case(*p.source_state, *p.db_state);
  return p;
}

Result<CompanyMetadataRepairPreview> preview_company_metadata_repair(AppState& state, const std::string& company_id,
                                                                     std::string& xml) {
  const TallyData data = TRY(parse_tally_xml(std::move(xml)));
  return with_master(state, [&](const db::Connection& master) -> Result<CompanyMetadataRepairPreview> {
    TRY_OK(ensure_company_active(master, company_id));
    TRY_OK(require_company_access(master, company_id));
    return scan_company_state(master, company_id, data);
  });
}

Result<CompanyMetadataRepairResult> apply_company_metadata_repair(AppState& state, const std::string& company_id,
                                                                  std::string& xml) {
  const TallyData data = TRY(parse_tally_xml(std::move(xml)));
  return in_master_transaction(state, [&](const db::Connection& master) -> Result<CompanyMetadataRepairResult> {
    TRY_OK(ensure_company_active(master, company_id));
    TRY_OK(require_company_permission(master, company_id, Grant{Module::CompanySettings, Action::Edit}));
    const CompanyMetadataRepairPreview p = TRY(scan_company_state(master, company_id, data));
    if (p.state_fill_candidate)
      TRY(master.execute("UPDATE companies SET state = ?1 WHERE id = ?2", {*p.source_state, company_id}));
    return CompanyMetadataRepairResult{.state_filled = p.state_fill_candidate,
                                       .state_conflict_skipped = p.state_conflict};
  });
}

}  // namespace

void register_tally_repair(Registry& registry) {
  // An apply scans and writes in its own transaction.
  bind_company_command(registry, "preview_hsn_repair", &preview_hsn_repair, {.check_args = &check_tally_file});
  bind_company_command(registry, "apply_hsn_repair", &apply_hsn_repair,
                       {.grant = Grant{Module::Items, Action::Edit}, .check_args = &check_tally_file});
  bind_company_command(registry, "preview_gst_metadata_repair", &preview_gst_metadata_repair,
                       {.check_args = &check_tally_file});
  bind_company_command(registry, "apply_gst_metadata_repair", &apply_gst_metadata_repair,
                       {.grant = Grant{Module::Parties, Action::Edit}, .check_args = &check_tally_file});
  bind_command(registry, "preview_company_metadata_repair", &preview_company_metadata_repair);
  bind_command(registry, "apply_company_metadata_repair", &apply_company_metadata_repair);
}

}  // namespace korva
