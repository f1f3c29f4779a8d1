// The MTR import: a file's rows stored as one import session with one
// normalized record per Shipment or Refund row, and the preview of the
// vouchers a session would post, with each group's mapping state.
//
// - A file whose exact bytes (byte-order mark and line ends included) were
//   imported before into the company is refused, whatever its name.
// - The session and all its records are written in the command's one
//   transaction: a failure anywhere leaves nothing, so the same file can be
//   imported again (a half-written session would block it for ever).
// - A file without any Shipment or Refund row is still stored, with
//   record_count 0, and so blocks its own second import.
// - The preview writes nothing and checks nothing about the session: an
//   unknown session gives no groups. It regroups the records in the order
//   order_date, order_reference (as text), then as imported, so a group's
//   first record (its number, date, kind and party) is its earliest there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "exchange/mtr_parser.h"
#include "core/app_error.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

struct MtrFileImportResult {
  std::string session_id;
  std::string detected_kind;  // the first record's kind; "B2C" when none was stored
  int64_t record_count = 0;
  int64_t total_rows = 0;
  int64_t skipped_cancel = 0;
  int64_t skipped_unknown_type = 0;
};
KORVA_RECORD(MtrFileImportResult, FIELD(session_id), FIELD(detected_kind), FIELD(record_count), FIELD(total_rows),
             FIELD(skipped_cancel), FIELD(skipped_unknown_type))

struct MtrVoucherGroup {
  std::string group_key;
  std::string voucher_kind;
  std::string voucher_number;
  std::string voucher_date;
  bool is_b2b = false;
  std::string party_name;
  std::string state;
  std::string gst_nature;
  int64_t line_count = 0;
  std::vector<std::string> unmapped_skus;  // distinct, in line order
  std::string mapping_status;              // "MAPPED", "PARTIAL" or "UNMAPPED"
  bool already_posted = false;
  Money source_taxable_paise;
  Money source_cgst_paise;
  Money source_sgst_paise;
  Money source_igst_paise;
  Money source_invoice_amount_paise;
};
KORVA_RECORD(MtrVoucherGroup, FIELD(group_key), FIELD(voucher_kind), FIELD(voucher_number), FIELD(voucher_date),
             FIELD(is_b2b), FIELD(party_name), FIELD(state), FIELD(gst_nature), FIELD(line_count),
             FIELD(unmapped_skus), FIELD(mapping_status), FIELD(already_posted), FIELD(source_taxable_paise),
             FIELD(source_cgst_paise), FIELD(source_sgst_paise), FIELD(source_igst_paise),
             FIELD(source_invoice_amount_paise))

struct MtrImportPreview {
  std::string session_id;
  int64_t group_count = 0;
  int64_t fully_mapped_count = 0;
  int64_t partially_mapped_count = 0;
  int64_t unmapped_count = 0;
  int64_t already_posted_count = 0;  // also counted by their mapping status
  std::vector<MtrVoucherGroup> groups;
};
KORVA_RECORD(MtrImportPreview, FIELD(session_id), FIELD(group_count), FIELD(fully_mapped_count),
             FIELD(partially_mapped_count), FIELD(unmapped_count), FIELD(already_posted_count), FIELD(groups))

// ---- shared operations, on the caller's connection ----

// Refusals in order: "This MTR file has already been imported (identical
// content, possibly a different file name)", the parser's texts. Begins no
// transaction of its own.
Result<MtrFileImportResult> import_mtr_records(const db::Connection& conn, std::string_view company_id,
                                               const std::string& file_label, const std::string& content);
Result<MtrImportPreview> preview_mtr_session(const db::Connection& conn, std::string_view company_id,
                                             const std::string& session_id);

// The session's records in preview order (see above); the stored SKU is
// the mapping key, so a reloaded record's key is what was stored.
Result<std::vector<MtrRecord>> load_mtr_session_records(const db::Connection& conn, std::string_view session_id);
// Whether the group was posted by any session (register status POSTED).
Result<bool> mtr_group_already_posted(const db::Connection& conn, std::string_view company_id,
                                      std::string_view group_key);
// The buyer's name, "B2B Buyer (<GSTIN>)", "Amazon B2B-no-GSTIN Marketplace
// Consumer" or "Amazon Marketplace Consumer".
std::string mtr_party_display_name(const MtrGroup& group);

}  // namespace korva
