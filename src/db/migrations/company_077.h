// Company migration 77: the search triggers a posting runs (a voucher's doc,
// a kept bill's reference) write the same docs and index entries without
// building a temporary table.
//
// SQLite builds a temporary b-tree (its own pager, a page zeroed for it, a
// transaction begun and ended) for an `IN (SELECT ...)` list, and for an
// `INSERT ... SELECT` whose target the trigger has already read: about 40
// thousand instructions each, three of them in every voucher written. The
// rows they served are one row each, so the same statements are written as
// a comparison with a one-row subquery (the docs' key is unique) and as a
// one-row VALUES:
// - a doc's pending row is found by its row number, not in a list;
// - a voucher's doc takes the first row free on its date from a subquery;
// - a doc is listed as pending by a VALUES row whose row number is NULL
//   when the indexes are not held, which the NOT NULL column makes OR IGNORE
//   skip, as the SELECT of migration 69 wrote no row then.
// What the triggers write is unchanged; the ledgers', items', bank lines' and
// ITC records' triggers keep the forms of migration 69.
//
// Included only by company.cpp, which holds the one ordered list. Uses the
// forms that migrations 69 and 71 leave defined.
#pragma once

#include <string_view>

#include "db/migrations/company_071.h"

namespace korva::db::migrations {

#define KORVA_C077_DOC_UNPEND(DOCS, INDEX, KEY, ID)                                                            \
  "DELETE FROM search_index_pending WHERE search_index = '" INDEX "' AND search_row = (SELECT search_row FROM " \
  DOCS " WHERE " KEY " = " ID ");"

#define KORVA_C077_DOC_REMOVE(DOCS, INDEX, KEY, COLUMNS, ID)                                                    \
  "INSERT INTO " INDEX " (" INDEX ", rowid, " COLUMNS ") SELECT 'delete', d.search_row, " COLUMNS " FROM " DOCS \
  " d WHERE d." KEY " = " ID " AND NOT EXISTS (SELECT 1 FROM search_index_pending p WHERE p.search_index = '"   \
  INDEX "' AND p.search_row = d.search_row);"                                                                    \
  KORVA_C077_DOC_UNPEND(DOCS, INDEX, KEY, ID) "DELETE FROM " DOCS " WHERE " KEY " = " ID ";"

#define KORVA_C077_DOC_INDEX(DOCS, INDEX, KEY, COLUMNS, ID)                                                   \
  "INSERT INTO " INDEX " (rowid, " COLUMNS ") SELECT search_row, " COLUMNS " FROM " DOCS " WHERE " KEY " = " \
  ID " AND NOT " KORVA_SEARCH_HELD ";"                                                                        \
  "INSERT OR IGNORE INTO search_index_pending (search_index, search_row) VALUES ('" INDEX "', CASE WHEN "     \
  KORVA_SEARCH_HELD " THEN (SELECT search_row FROM " DOCS " WHERE " KEY " = " ID ") END);"

#define KORVA_C077_DAY_ROW(DATE) "(CAST(replace(" DATE ", '-', '') AS INTEGER) * 4294967296)"
#define KORVA_C077_VOUCHER_COLUMNS "voucher_number, reference_number"
#define KORVA_C077_VOUCHER_DOC_REMOVE(ID) \
  KORVA_C077_DOC_REMOVE("voucher_search_docs", "voucher_search", "voucher_id", KORVA_C077_VOUCHER_COLUMNS, ID)
#define KORVA_C077_VOUCHER_DOC_ADD(ROW)                                                                        \
  KORVA_C077_VOUCHER_DOC_REMOVE(ROW ".id")                                                                     \
  "INSERT INTO voucher_search_docs (search_row, voucher_id, voucher_number, reference_number)"                 \
  " VALUES ((SELECT COALESCE(MAX(search_row) + 1, " KORVA_C077_DAY_ROW(ROW ".voucher_date") ")"              \
  " FROM voucher_search_docs WHERE search_row BETWEEN " KORVA_C077_DAY_ROW(ROW ".voucher_date") " AND "      \
  KORVA_C077_DAY_ROW(ROW ".voucher_date") " + 4294967295), " ROW ".id, " ROW ".voucher_number, " ROW          \
  ".reference_number);"                                                                                        \
  KORVA_C077_DOC_INDEX("voucher_search_docs", "voucher_search", "voucher_id", KORVA_C077_VOUCHER_COLUMNS,    \
                       ROW ".id")

#define KORVA_C077_BILL_DOC_ADD                                                                              \
  KORVA_BILL_REFERENCE_CALL(KORVA_C077_DOC_REMOVE, KORVA_BILL_REFERENCE_DOCS, "NEW.bill_id")                \
  "INSERT INTO bill_reference_search_docs (record_id, bill_reference) VALUES (NEW.bill_id, NEW.bill_reference);" \
  KORVA_BILL_REFERENCE_CALL(KORVA_C077_DOC_INDEX, KORVA_BILL_REFERENCE_DOCS, "NEW.bill_id")

inline constexpr std::string_view kC077SearchTriggersWithoutTemporaryTables =
    "DROP TRIGGER IF EXISTS search_voucher_insert; DROP TRIGGER IF EXISTS search_voucher_update;"
    "DROP TRIGGER IF EXISTS search_voucher_delete; DROP TRIGGER IF EXISTS search_bill_reference_insert;"
    "DROP TRIGGER IF EXISTS search_bill_reference_update; DROP TRIGGER IF EXISTS search_bill_reference_delete;"
    "CREATE TRIGGER search_voucher_insert AFTER INSERT ON vouchers BEGIN " KORVA_C077_VOUCHER_DOC_ADD("NEW")
    " END;"
    "CREATE TRIGGER search_voucher_update AFTER UPDATE OF id, voucher_date, voucher_number, reference_number"
    " ON vouchers WHEN OLD.id IS NOT NEW.id OR OLD.voucher_date IS NOT NEW.voucher_date"
    " OR OLD.voucher_number IS NOT NEW.voucher_number OR OLD.reference_number IS NOT NEW.reference_number BEGIN "
    KORVA_C077_VOUCHER_DOC_REMOVE("OLD.id") KORVA_C077_VOUCHER_DOC_ADD("NEW") " END;"
    "CREATE TRIGGER search_voucher_delete AFTER DELETE ON vouchers BEGIN "
    KORVA_C077_DOC_UNPEND("voucher_search_docs", "voucher_search", "voucher_id", "OLD.id")
    "DELETE FROM voucher_search_docs WHERE voucher_id = OLD.id; END;"
    "CREATE TRIGGER search_bill_reference_insert AFTER INSERT ON kept_open_bills"
    " WHEN NOT EXISTS (SELECT 1 FROM bill_reference_search_docs WHERE record_id = NEW.bill_id"
    " AND bill_reference = NEW.bill_reference) BEGIN " KORVA_C077_BILL_DOC_ADD " END;"
    "CREATE TRIGGER search_bill_reference_update AFTER UPDATE OF bill_id, bill_reference ON kept_open_bills"
    " WHEN OLD.bill_id IS NOT NEW.bill_id OR OLD.bill_reference IS NOT NEW.bill_reference BEGIN "
    KORVA_BILL_REFERENCE_CALL(KORVA_C077_DOC_REMOVE, KORVA_BILL_REFERENCE_DOCS, "OLD.bill_id")
    KORVA_C077_BILL_DOC_ADD " END;"
    "CREATE TRIGGER search_bill_reference_delete AFTER DELETE ON kept_open_bills"
    " WHEN NOT " KORVA_BILL_KEPT("OLD.bill_id") " BEGIN "
    KORVA_C077_DOC_UNPEND("bill_reference_search_docs", "bill_reference_search", "record_id", "OLD.bill_id")
    "DELETE FROM bill_reference_search_docs WHERE record_id = OLD.bill_id; END;";

#undef KORVA_C077_DOC_UNPEND
#undef KORVA_C077_DOC_REMOVE
#undef KORVA_C077_DOC_INDEX
#undef KORVA_C077_DAY_ROW
#undef KORVA_C077_VOUCHER_COLUMNS
#undef KORVA_C077_VOUCHER_DOC_REMOVE
#undef KORVA_C077_VOUCHER_DOC_ADD
#undef KORVA_C077_BILL_DOC_ADD

}  // namespace korva::db::migrations
