// Company migration 53: a voucher written costs the same however many
// vouchers the book holds.
//
// Every voucher written, renumbered or removed looks for the returns that name
// its number (the kept-costs triggers of migration 48). Almost no voucher has
// a reference number, so the planner statistics of an index over every
// voucher's reference number say one value matches nearly every row, and the
// planner walked the whole vouchers table instead, once per voucher written.
// Indexing only the vouchers that have one keeps that lookup a probe: an
// equality never matches a missing number, so every reader of the index can
// still use it.
//
// The engine now writes each entry's and movement's copy of its voucher's
// status and date with the row itself; the copying triggers of migration 47
// act only on a row whose copies differ from its voucher's (any other
// writer's), instead of writing every row a second time.
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

inline constexpr std::string_view kC053FlatVoucherWrites = R"sql(
DROP INDEX IF EXISTS idx_vouchers_reference_number;
CREATE INDEX idx_vouchers_reference_number ON vouchers(reference_number) WHERE reference_number IS NOT NULL;
DROP TRIGGER IF EXISTS voucher_status_entry_insert;
CREATE TRIGGER voucher_status_entry_insert AFTER INSERT ON voucher_entries
  WHEN NOT EXISTS (SELECT 1 FROM vouchers v WHERE v.id = NEW.voucher_id AND v.status IS NEW.voucher_status
                   AND v.voucher_date IS NEW.voucher_date) BEGIN
  UPDATE voucher_entries SET (voucher_status, voucher_date) =
    (SELECT status, voucher_date FROM vouchers WHERE id = NEW.voucher_id) WHERE rowid = NEW.rowid;
END;
DROP TRIGGER IF EXISTS voucher_status_movement_insert;
CREATE TRIGGER voucher_status_movement_insert AFTER INSERT ON inventory_movements
  WHEN NOT EXISTS (SELECT 1 FROM vouchers v WHERE v.id = NEW.voucher_id AND v.status IS NEW.voucher_status) BEGIN
  UPDATE inventory_movements SET voucher_status = (SELECT status FROM vouchers WHERE id = NEW.voucher_id)
    WHERE rowid = NEW.rowid;
END;
)sql";

}  // namespace korva::db::migrations
