// The Tally import commands. preview_full_tally_import tells the user what a
// Tally file holds before a full-company import: the kind of export, the
// masters and the vouchers by type, the span of the voucher dates, and what
// the import will not carry over. It reads only its argument: no session, no
// company, no database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/record.h"
#include "core/app_error.h"
#include "exchange/tally_xml_reader.h"

namespace korva {

class Registry;

inline constexpr const char* kTallyNothingRecognisedText =
    "No recognizable Tally masters or vouchers were found in this file.";

// Every voucher counts once among the ten voucher counts (eight types,
// unsupported, cancelled).
struct FullTallyImportPreview {
  std::optional<std::string> company_name;
  std::string export_type;
  std::string detected_content;  // "Masters", "Mixed" or "Transactions"
  uint64_t groups = 0;
  uint64_t ledgers = 0;
  uint64_t units = 0;
  uint64_t items = 0;
  uint64_t godowns = 0;
  uint64_t opening_balances = 0;
  uint64_t opening_stock = 0;
  uint64_t sales = 0;
  uint64_t purchase = 0;
  uint64_t credit_notes = 0;
  uint64_t debit_notes = 0;
  uint64_t receipts = 0;
  uint64_t payments = 0;
  uint64_t contra = 0;
  uint64_t journal = 0;
  uint64_t unsupported_vouchers = 0;
  uint64_t cancelled_vouchers = 0;
  std::optional<std::string> earliest_voucher_date;
  std::optional<std::string> latest_voucher_date;
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
};
KORVA_RECORD(FullTallyImportPreview, FIELD_OPTIONAL(company_name), FIELD(export_type), FIELD(detected_content),
             FIELD(groups), FIELD(ledgers), FIELD(units), FIELD(items), FIELD(godowns), FIELD(opening_balances),
             FIELD(opening_stock), FIELD(sales), FIELD(purchase), FIELD(credit_notes), FIELD(debit_notes),
             FIELD(receipts), FIELD(payments), FIELD(contra), FIELD(journal), FIELD(unsupported_vouchers),
             FIELD(cancelled_vouchers), FIELD_OPTIONAL(earliest_voucher_date), FIELD_OPTIONAL(latest_voucher_date),
             FIELD(warnings), FIELD(errors))

// The preview of a parsed file.
FullTallyImportPreview full_tally_import_preview(const TallyData& data);

// Takes the argument's own text (not a copy) and hands it to the reader,
// which consumes it: an import file may be 80 MB.
Result<FullTallyImportPreview> preview_full_tally_import(std::string& xml);

void register_tally_import(Registry& registry);

}  // namespace korva
