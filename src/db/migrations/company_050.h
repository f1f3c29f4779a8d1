// Company migration 50: the keys of vouchers brought in from another program.
//
// A voucher imported from a Tally file is recognised on a later import of the
// same file by the key the file gave it (its GUID), also when the file gave
// it no number and this system numbered it. The row goes with its voucher:
// deleting the voucher deletes the key, and the voucher_id index keeps that
// cascade from reading the whole table.
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

inline constexpr std::string_view kC050ImportedVoucherKeys = R"sql(
CREATE TABLE IF NOT EXISTS imported_voucher_keys (
  company_id TEXT NOT NULL,
  source TEXT NOT NULL,
  external_id TEXT NOT NULL,
  voucher_id TEXT NOT NULL REFERENCES vouchers(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  PRIMARY KEY (company_id, source, external_id)
);
CREATE INDEX IF NOT EXISTS idx_imported_voucher_keys_voucher_id ON imported_voucher_keys(voucher_id);
)sql";

}  // namespace korva::db::migrations
