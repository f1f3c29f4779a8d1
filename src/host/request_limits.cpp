/*
 * Chooses the request body limit for a command by looking its name up in one fixed table; the same
 * table is handed out as a read-only view, so both answers come from one list.
 */
#include "host/request_limits.h"

#include <algorithm>
#include <array>

namespace korva {

namespace {

// The size is written by hand: a name beyond 29 fails to compile, while removing one without
// lowering the count leaves an empty entry that an empty command name would match.
constexpr std::array<std::string_view, 29> kFileContentCommands = {
    // images and files the user saves
    "upload_company_image",
    "save_file_as",
    // backups and company files
    "preview_backup_file",
    "restore_backup_file",
    "upload_full_backup_snapshot",
    "preview_company_import",
    "commit_company_import",
    // Tally XML
    "preview_tally_import",
    "commit_tally_import",
    "preview_full_tally_import",
    "import_full_tally_company_as_new_company",
    "import_full_tally_company_from_master_and_transactions",
    "import_full_tally_company_into_current_company",
    "preview_company_metadata_repair",
    "apply_company_metadata_repair",
    "preview_gst_metadata_repair",
    "apply_gst_metadata_repair",
    "preview_hsn_repair",
    "apply_hsn_repair",
    // CSV and statement imports
    "preview_data_import",
    "validate_data_import",
    "commit_data_import",
    "validate_voucher_import",
    "commit_voucher_import",
    "import_bank_statement",
    "import_itc_records",
    "import_marketplace_file",
    "import_mtr_file",
    // support tickets with their attachments
    "create_support_ticket",
};

}  // namespace

// The span points into static storage, so callers may keep it.
std::span<const std::string_view> file_content_commands() { return kFileContentCommands; }

// Names match whole and case-sensitively: "save_file_as" gets kFileBodyLimit, "save_file" or an
// unknown name kCallBodyLimit.
size_t body_limit(std::string_view command) {
  return std::ranges::find(kFileContentCommands, command) != kFileContentCommands.end() ? kFileBodyLimit
                                                                                         : kCallBodyLimit;
}

}  // namespace korva
