/*
 * Stores a parsed MTR file in the database and, from the stored rows alone, works out what posting
 * them would give. The import hashes the raw text, refuses a known hash, parses, then writes the
 * session row followed by its records. The preview reloads those records, regroups them into
 * vouchers and looks up each group's item mappings and posted state. Posting calls the same
 * loading, posted test and display name, so a change to these shows in both the preview and the
 * commit.
 */
#include "commands/ecommerce/mtr_import.h"
#include "commands/ecommerce/register.h"

#include <array>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "commands/ecommerce/ecommerce.h"
#include "core/fnv1a.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

constexpr std::string_view kDuplicateFile =
    "This MTR file has already been imported (identical content, possibly a different file name)";

// The source is part of the test, so the same text imported under another source does not count as
// a duplicate here.
constexpr std::string_view kSessionOfContent =
    "SELECT 1 FROM ecommerce_import_sessions WHERE company_id = ?1 AND source = ?2 AND content_hash = ?3";
constexpr std::string_view kInsertSession =
    "INSERT INTO ecommerce_import_sessions (id, company_id, source, file_label, content_hash, record_count,"
    " imported_at, skipped_cancel_count, skipped_unknown_type_count, total_row_count)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";
// The status is a literal between ?14 and ?15, so 28 columns take 27 values and later numbers run
// one behind their column: created_at is the 16th column but ?15.
constexpr std::string_view kInsertRecord =
    "INSERT INTO ecommerce_normalized_records (id, company_id, import_session_id, source, record_type,"
    " order_reference, order_date, external_sku, quantity_scaled, taxable_value_paise, cgst_paise, sgst_paise,"
    " igst_paise, invoice_reference, status, created_at, buyer_name, buyer_gstin, ship_to_state, bill_to_state,"
    " bill_to_city, hsn, item_description, credit_note_no, credit_note_date, invoice_amount_paise, source_kind,"
    " group_key) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, 'UNMAPPED', ?15, ?16, ?17,"
    " ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27)";
// Text order of date and order, then the order of the import (rowid).
constexpr std::string_view kSessionRecords =
    "SELECT record_type, order_reference, order_date, external_sku, quantity_scaled, taxable_value_paise,"
    " cgst_paise, sgst_paise, igst_paise, invoice_reference, buyer_name, buyer_gstin, ship_to_state, bill_to_state,"
    " bill_to_city, hsn, item_description, credit_note_no, credit_note_date, invoice_amount_paise, source_kind"
    " FROM ecommerce_normalized_records WHERE import_session_id = ?1 ORDER BY order_date, order_reference, rowid";
// Only POSTED counts: a group whose row says FAILED or UNMAPPED_ITEMS stays open to another
// attempt.
constexpr std::string_view kGroupPosted =
    "SELECT 1 FROM mtr_voucher_groups WHERE company_id = ?1 AND source = ?2 AND group_key = ?3 AND status = 'POSTED'";

// Stops at the first failing row and leaves the earlier ones in place, so undoing them falls to
// the caller's transaction. An empty list succeeds without writing.
Status insert_records(const db::Connection& conn, std::string_view company_id, const std::string& session_id,
                      const std::string& now, const std::vector<MtrRecord>& records) {
  // One statement for the whole file: preparing it per row would cost more
  // than the row.
  db::Statement insert = TRY(conn.prepare(kInsertRecord));
  for (const MtrRecord& r : records) {
    // A missing invoice number is stored as NULL, while the other empty texts are bound as they
    // are; text_or_empty turns the NULL back into "" on reload.
    const std::optional<std::string> invoice =
        r.invoice_number.empty() ? std::nullopt : std::optional<std::string>(r.invoice_number);
    // The order must follow the numbers in kInsertRecord. external_sku receives the mapping key
    // rather than the raw SKU. The group key is stored because posting marks a group's records by
    // it, so it must equal the key the regrouped records give later.
    const std::array<db::Value, 27> values{
        new_uuid_v4(), company_id,   session_id,       kMtrSource,       r.transaction_type, r.order_id,
        r.invoice_date, mtr_mapping_key(r), r.quantity, r.taxable,       r.cgst,             r.sgst,
        r.igst,        invoice,      now,              r.buyer_name,     r.buyer_gstin,      r.ship_to_state,
        r.bill_to_state, r.bill_to_city, r.hsn,        r.item_description, r.credit_note_no, r.credit_note_date,
        r.invoice_amount, r.source_kind, mtr_group_key(r)};
    TRY_OK(insert.bind(values));
    TRY(insert.step());
    // SQLite refuses new bindings on a stepped statement until it is reset, so without this the
    // second record would fail.
    TRY_OK(insert.reset());
  }
  return {};
}

Result<std::string> text_or_empty(const db::Row& row, int col) { return TRY(row.opt_text(col)).value_or(""); }

// Columns are read by position, 0 to 20, in the order of kSessionRecords; a column added in the
// middle of that list shifts every index after it. A NULL invoice amount reads as 0 and a NULL
// source kind as "B2C".
Result<MtrRecord> mtr_record_from_row(const db::Row& row) {
  MtrRecord r;
  r.transaction_type = TRY(text_or_empty(row, 0));
  r.order_id = TRY(text_or_empty(row, 1));
  r.invoice_date = TRY(text_or_empty(row, 2));
  r.sku = TRY(text_or_empty(row, 3));
  r.quantity = Quantity(TRY(row.i64(4)));
  r.taxable = Money(TRY(row.i64(5)));
  r.cgst = Money(TRY(row.i64(6)));
  r.sgst = Money(TRY(row.i64(7)));
  r.igst = Money(TRY(row.i64(8)));
  r.invoice_number = TRY(text_or_empty(row, 9));
  r.buyer_name = TRY(text_or_empty(row, 10));
  r.buyer_gstin = TRY(text_or_empty(row, 11));
  r.ship_to_state = TRY(text_or_empty(row, 12));
  r.bill_to_state = TRY(text_or_empty(row, 13));
  r.bill_to_city = TRY(text_or_empty(row, 14));
  r.hsn = TRY(text_or_empty(row, 15));
  r.item_description = TRY(text_or_empty(row, 16));
  r.credit_note_no = TRY(text_or_empty(row, 17));
  r.credit_note_date = TRY(text_or_empty(row, 18));
  r.invoice_amount = Money(TRY(row.opt_i64(19)).value_or(0));
  r.source_kind = TRY(row.opt_text(20)).value_or("B2C");
  return r;
}

}  // namespace

Result<MtrFileImportResult> import_mtr_records(const db::Connection& conn, std::string_view company_id,
                                               const std::string& file_label, const std::string& content) {
  const std::string hash = fnv1a64_hex(content);
  // A failed test is the Db error: the file is not taken as new on a guess.
  if (TRY(conn.exists(kSessionOfContent, {company_id, kMtrSource, hash}))) return validation_error(std::string(kDuplicateFile));
  const ParsedMtrFile parsed = TRY(parse_mtr_csv(content));

  // Filled by position, and the last four fields are all int64_t, so a swapped pair would still
  // compile. The empty test guards front(), which is undefined on an empty vector.
  MtrFileImportResult result{new_uuid_v4(),
                             parsed.records.empty() ? "B2C" : parsed.records.front().source_kind,
                             static_cast<int64_t>(parsed.records.size()),
                             parsed.total_rows,
                             parsed.skipped_cancel,
                             parsed.skipped_unknown_type};
  const std::string now = now_rfc3339();
  // The three last values go cancel, unknown type, total, unlike the result struct, where the
  // total comes first. The record count is written ahead of the records and holds because
  // insert_records stores each one or fails.
  TRY(conn.execute(kInsertSession, {result.session_id, company_id, kMtrSource, file_label, hash, result.record_count,
                                    now, parsed.skipped_cancel, parsed.skipped_unknown_type, parsed.total_rows}));
  TRY_OK(insert_records(conn, company_id, result.session_id, now, parsed.records));
  return result;
}

Result<std::vector<MtrRecord>> load_mtr_session_records(const db::Connection& conn, std::string_view session_id) {
  return conn.query_all(kSessionRecords, {session_id}, &mtr_record_from_row);
}

Result<bool> mtr_group_already_posted(const db::Connection& conn, std::string_view company_id,
                                      std::string_view group_key) {
  return conn.exists(kGroupPosted, {company_id, kMtrSource, group_key});
}

// The GSTIN flag decides before the source kind: a group of kind "B2B" with is_b2b false becomes
// "Amazon B2B-no-GSTIN Marketplace Consumer". Posting's party_ledger builds the same B2B name for
// a new ledger, so change both together; its consumer groups share one ledger under another name.
std::string mtr_party_display_name(const MtrGroup& group) {
  if (group.is_b2b) return group.buyer_name.empty() ? "B2B Buyer (" + group.buyer_gstin + ")" : group.buyer_name;
  return std::string(group.source_kind == "B2B" ? "Amazon B2B-no-GSTIN" : "Amazon") + " Marketplace Consumer";
}

Result<MtrImportPreview> preview_mtr_session(const db::Connection& conn, std::string_view company_id,
                                             const std::string& session_id) {
  const std::vector<MtrGroup> groups = TRY(build_mtr_voucher_groups(TRY(load_mtr_session_records(conn, session_id))));
  // Nothing is written while the preview runs, so each key's answer holds
  // for all its lines.
  std::unordered_map<std::string, bool> mapped_keys;
  // Remembers unmapped keys as well as mapped ones, so a repeated key costs one look-up. A failed
  // look-up is not remembered and ends the preview.
  auto is_mapped = [&](const std::string& key) -> Result<bool> {
    if (auto known = mapped_keys.find(key); known != mapped_keys.end()) return known->second;
    const bool mapped = TRY(find_mapped_item_for_sku(conn, company_id, key)).has_value();
    mapped_keys.emplace(key, mapped);
    return mapped;
  };

  MtrImportPreview preview{session_id, static_cast<int64_t>(groups.size()), 0, 0, 0, 0, {}};
  preview.groups.reserve(groups.size());
  for (const MtrGroup& g : groups) {
    // Also filled by position: the {}, "" and false stand for the unmapped SKUs, mapping status
    // and posted flag, which are set below.
    MtrVoucherGroup out{g.group_key,          g.voucher_kind, g.voucher_number, g.voucher_date,
                        g.is_b2b,             mtr_party_display_name(g), g.state, g.gst_nature,
                        static_cast<int64_t>(g.lines.size()), {}, "", false, g.taxable, g.cgst, g.sgst, g.igst,
                        g.invoice_amount};
    bool any_mapped = false;
    std::unordered_set<std::string> listed;
    for (const MtrGroupLine& line : g.lines) {
      // Lines with keys A (mapped), B and B (unmapped) give any_mapped true, one listed B and a
      // line count of 3, hence PARTIAL.
      if (TRY(is_mapped(line.mapping_key))) any_mapped = true;
      else if (listed.insert(line.mapping_key).second) out.unmapped_skus.push_back(line.mapping_key);
    }
    // Exactly one of the three counts rises per group, so together they equal group_count. PARTIAL
    // is no half posting: one unmapped line keeps the whole group from its voucher.
    if (out.unmapped_skus.empty()) {
      out.mapping_status = "MAPPED";
      ++preview.fully_mapped_count;
    } else if (any_mapped) {
      out.mapping_status = "PARTIAL";
      ++preview.partially_mapped_count;
    } else {
      out.mapping_status = "UNMAPPED";
      ++preview.unmapped_count;
    }
    out.already_posted = TRY(mtr_group_already_posted(conn, company_id, g.group_key));
    if (out.already_posted) ++preview.already_posted_count;
    preview.groups.push_back(std::move(out));
  }
  return preview;
}

void register_mtr_import(Registry& registry) {
  bind_company_command(registry, "import_mtr_file", &import_mtr_records, {.writes = true});
  bind_company_command(registry, "preview_mtr_import", &preview_mtr_session, {});
}

}  // namespace korva
