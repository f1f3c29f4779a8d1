// Company migration 69: the search indexes of vouchers, ledgers, items,
// bank statement lines and ITC records can be held for the length of one
// write transaction, and filled once at its end.
//
// A trigram index keeps what a transaction adds in memory and writes it out
// as a new segment at every savepoint, and every statement with triggers
// opens one. A batch that writes thousands of vouchers or masters in one
// transaction (an import, the batch posting) so wrote one tiny segment per
// record and merged them as it went: a quarter of a voucher import's time
// and two fifths of a bank statement's. While a
// row stands in search_index_holds, the triggers still write every record's
// doc, but put its row number in search_index_pending instead of adding it to
// the index; the writer that put the hold there adds the pending docs in one
// statement and removes the hold before it commits (db/search_index_hold.h).
// A doc taken out while pending leaves the pending list; one never indexed is
// never deleted from the index.
//
// Outside such a transaction both tables are empty, so every other writer
// keeps the indexes in step as before. Rows left in them are counted as
// differences by the data scan, whose rebuild empties them.
//
// Included by company.cpp, which holds the one ordered list, and by
// search_index_hold.cpp and data_integrity.cpp, which fill and check with the
// same texts. KORVA_SEARCH_HELD, KORVA_HELD_DOC_REMOVE, KORVA_HELD_DOC_UNPEND,
// KORVA_HELD_DOC_INDEX and KORVA_HELD_FILL stay defined for the later
// migrations' docs (company_071.h).
#pragma once

#include <string_view>

namespace korva::db::migrations {

#define KORVA_SEARCH_HELD "EXISTS (SELECT 1 FROM search_index_holds)"

// Takes the doc of the record with id ID out of the index (unless it is
// still pending), the pending list and the docs.
#define KORVA_HELD_DOC_REMOVE(DOCS, INDEX, KEY, COLUMNS, ID)                                                    \
  "INSERT INTO " INDEX " (" INDEX ", rowid, " COLUMNS ") SELECT 'delete', d.search_row, " COLUMNS " FROM " DOCS \
  " d WHERE d." KEY " = " ID " AND NOT EXISTS (SELECT 1 FROM search_index_pending p WHERE p.search_index = '"   \
  INDEX "' AND p.search_row = d.search_row);"                                                                    \
  KORVA_HELD_DOC_UNPEND(DOCS, INDEX, KEY, ID) "DELETE FROM " DOCS " WHERE " KEY " = " ID ";"

#define KORVA_HELD_DOC_UNPEND(DOCS, INDEX, KEY, ID)                                                   \
  "DELETE FROM search_index_pending WHERE search_index = '" INDEX "' AND search_row IN (SELECT search_row" \
  " FROM " DOCS " WHERE " KEY " = " ID ");"

// Indexes the doc of the record with id ID, written just before, or lists it
// as pending while the indexes are held.
#define KORVA_HELD_DOC_INDEX(DOCS, INDEX, KEY, COLUMNS, ID)                                                   \
  "INSERT INTO " INDEX " (rowid, " COLUMNS ") SELECT search_row, " COLUMNS " FROM " DOCS " WHERE " KEY " = " \
  ID " AND NOT " KORVA_SEARCH_HELD ";"                                                                        \
  "INSERT OR IGNORE INTO search_index_pending (search_index, search_row) SELECT '" INDEX "', search_row FROM " \
  DOCS " WHERE " KEY " = " ID " AND " KORVA_SEARCH_HELD ";"

// A voucher's doc, in the first row free on its date (as migration 59 wrote it).
#define KORVA_HELD_DAY_ROW(DATE) "(CAST(replace(" DATE ", '-', '') AS INTEGER) * 4294967296)"
#define KORVA_HELD_VOUCHER_COLUMNS "voucher_number, reference_number"
#define KORVA_HELD_VOUCHER_DOC_REMOVE(ID) \
  KORVA_HELD_DOC_REMOVE("voucher_search_docs", "voucher_search", "voucher_id", KORVA_HELD_VOUCHER_COLUMNS, ID)
#define KORVA_HELD_VOUCHER_DOC_ADD(ROW)                                                                       \
  KORVA_HELD_VOUCHER_DOC_REMOVE(ROW ".id")                                                                    \
  "INSERT INTO voucher_search_docs (search_row, voucher_id, voucher_number, reference_number)"                \
  " SELECT COALESCE(MAX(search_row) + 1, " KORVA_HELD_DAY_ROW(ROW ".voucher_date") "), " ROW ".id, "         \
  ROW ".voucher_number, " ROW ".reference_number FROM voucher_search_docs WHERE search_row BETWEEN "         \
  KORVA_HELD_DAY_ROW(ROW ".voucher_date") " AND " KORVA_HELD_DAY_ROW(ROW ".voucher_date") " + 4294967295;"    \
  KORVA_HELD_DOC_INDEX("voucher_search_docs", "voucher_search", "voucher_id", KORVA_HELD_VOUCHER_COLUMNS, \
                       ROW ".id")

// A master's doc (a ledger's or an item's), at the end of the docs.
#define KORVA_HELD_MASTER_DOC_ADD(DOCS, INDEX, KEY, COLUMNS, ROW, VALUES) \
  KORVA_HELD_DOC_REMOVE(DOCS, INDEX, KEY, COLUMNS, ROW ".id")             \
  "INSERT INTO " DOCS " (" KEY ", " COLUMNS ") VALUES (" ROW ".id, " VALUES ");" \
  KORVA_HELD_DOC_INDEX(DOCS, INDEX, KEY, COLUMNS, ROW ".id")

#define KORVA_HELD_LEDGER "ledger_search_docs", "ledger_search", "ledger_id", "name, gstin, phone"
#define KORVA_HELD_ITEM "item_search_docs", "item_search", "item_id", "name, item_code, barcode"
#define KORVA_HELD_CALL(M, ...) M(__VA_ARGS__)

// A bank line's or ITC record's doc, in the first row number free on its
// date (as migration 68 wrote it); VALUES are the searched texts of NEW.
#define KORVA_HELD_DATED_DOC_ADD(DOCS, INDEX, DAY, COLUMNS, VALUES)                                              \
  KORVA_HELD_DOC_REMOVE(DOCS, INDEX, "record_id", COLUMNS, "NEW.id")                                             \
  "INSERT INTO " DOCS " (search_row, record_id, day, " COLUMNS ")"                                              \
  " SELECT COALESCE(MAX(search_row) + 1, " KORVA_HELD_DAY_ROW("NEW." DAY) "), NEW.id, NEW." DAY ", " VALUES    \
  " FROM " DOCS " WHERE search_row BETWEEN " KORVA_HELD_DAY_ROW("NEW." DAY) " AND "                             \
  KORVA_HELD_DAY_ROW("NEW." DAY) " + 4294967295;" KORVA_HELD_DOC_INDEX(DOCS, INDEX, "record_id", COLUMNS, "NEW.id")

#define KORVA_HELD_DATED_TRIGGERS(NAME, TABLE, DOCS, INDEX, DAY, COLUMNS, VALUES)                              \
  "DROP TRIGGER IF EXISTS search_" NAME "_insert; DROP TRIGGER IF EXISTS search_" NAME "_update;"              \
  "DROP TRIGGER IF EXISTS search_" NAME "_delete;"                                                             \
  "CREATE TRIGGER search_" NAME "_insert AFTER INSERT ON " TABLE " BEGIN "                                     \
  KORVA_HELD_DATED_DOC_ADD(DOCS, INDEX, DAY, COLUMNS, VALUES) " END;"                                          \
  "CREATE TRIGGER search_" NAME "_update AFTER UPDATE OF id, " DAY ", " COLUMNS " ON " TABLE " BEGIN "         \
  KORVA_HELD_DOC_REMOVE(DOCS, INDEX, "record_id", COLUMNS, "OLD.id")                                           \
  KORVA_HELD_DATED_DOC_ADD(DOCS, INDEX, DAY, COLUMNS, VALUES) " END;"                                          \
  "CREATE TRIGGER search_" NAME "_delete AFTER DELETE ON " TABLE " BEGIN "                                     \
  KORVA_HELD_DOC_UNPEND(DOCS, INDEX, "record_id", "OLD.id") "DELETE FROM " DOCS " WHERE record_id = OLD.id; END;"

#define KORVA_HELD_BANK_LINE \
  "bank_statement_lines", "bank_line_search_docs", "bank_line_search", "txn_date", "description, reference"
#define KORVA_HELD_ITC_RECORD                                                                        \
  "itc_reconciliation_records", "itc_record_search_docs", "itc_record_search", "invoice_date", \
      "invoice_number, supplier_gstin"

// The pending docs of one index added to it a chunk at a time, each chunk
// the pending rows after ?1 up to ?2. One statement over every pending doc
// kept a copy of each page the index rewrote for the statement's own
// rollback until its end: 95 MB for a bank statement of 61 thousand lines.
// BOUND gives the last row of the chunk after ?1 (none: the rest is one).
#define KORVA_HELD_FILL(DOCS, INDEX, KEY, COLUMNS)                                                               \
  {"SELECT search_row FROM search_index_pending WHERE search_index = '" INDEX "' AND search_row > ?1"           \
   " ORDER BY search_row LIMIT 1 OFFSET 999",                                                                   \
   "INSERT INTO " INDEX " (rowid, " COLUMNS ") SELECT d.search_row, " COLUMNS " FROM search_index_pending p"     \
   " JOIN " DOCS " d ON d.search_row = p.search_row WHERE p.search_index = '" INDEX "'"                         \
   " AND p.search_row > ?1 AND p.search_row <= ?2"}

struct HeldSearchFill {
  std::string_view bound, fill;
};

inline constexpr HeldSearchFill kHeldSearchFills[] = {
    KORVA_HELD_FILL("voucher_search_docs", "voucher_search", "voucher_id", KORVA_HELD_VOUCHER_COLUMNS),
    KORVA_HELD_CALL(KORVA_HELD_FILL, KORVA_HELD_LEDGER),
    KORVA_HELD_CALL(KORVA_HELD_FILL, KORVA_HELD_ITEM),
    KORVA_HELD_FILL("bank_line_search_docs", "bank_line_search", "record_id", "description, reference"),
    KORVA_HELD_FILL("itc_record_search_docs", "itc_record_search", "record_id", "invoice_number, supplier_gstin"),
};

// Rows left in the hold's tables outside a transaction that holds them.
inline constexpr std::string_view kHeldSearchLeft =
    "SELECT (SELECT COUNT(*) FROM search_index_holds) + (SELECT COUNT(*) FROM search_index_pending)";
inline constexpr std::string_view kHeldSearchClear = "DELETE FROM search_index_pending; DELETE FROM search_index_holds;";

inline constexpr std::string_view kC069HeldSearchIndexes =
    "CREATE TABLE IF NOT EXISTS search_index_holds (held INTEGER PRIMARY KEY CHECK (held = 1));"
    "CREATE TABLE IF NOT EXISTS search_index_pending (search_index TEXT NOT NULL, search_row INTEGER NOT NULL,"
    " PRIMARY KEY (search_index, search_row)) WITHOUT ROWID;"
    "DROP TRIGGER IF EXISTS search_voucher_insert; DROP TRIGGER IF EXISTS search_voucher_update;"
    "DROP TRIGGER IF EXISTS search_voucher_delete; DROP TRIGGER IF EXISTS search_ledger_insert;"
    "DROP TRIGGER IF EXISTS search_ledger_update; DROP TRIGGER IF EXISTS search_ledger_delete;"
    "DROP TRIGGER IF EXISTS search_item_insert; DROP TRIGGER IF EXISTS search_item_update;"
    "DROP TRIGGER IF EXISTS search_item_delete;"
    "CREATE TRIGGER search_voucher_insert AFTER INSERT ON vouchers BEGIN " KORVA_HELD_VOUCHER_DOC_ADD("NEW") " END;"
    "CREATE TRIGGER search_voucher_update AFTER UPDATE OF id, voucher_date, voucher_number, reference_number"
    " ON vouchers WHEN OLD.id IS NOT NEW.id OR OLD.voucher_date IS NOT NEW.voucher_date"
    " OR OLD.voucher_number IS NOT NEW.voucher_number OR OLD.reference_number IS NOT NEW.reference_number BEGIN "
    KORVA_HELD_VOUCHER_DOC_REMOVE("OLD.id") KORVA_HELD_VOUCHER_DOC_ADD("NEW") " END;"
    "CREATE TRIGGER search_voucher_delete AFTER DELETE ON vouchers BEGIN "
    KORVA_HELD_DOC_UNPEND("voucher_search_docs", "voucher_search", "voucher_id", "OLD.id")
    "DELETE FROM voucher_search_docs WHERE voucher_id = OLD.id; END;"
    "CREATE TRIGGER search_ledger_insert AFTER INSERT ON ledgers BEGIN "
    KORVA_HELD_CALL(KORVA_HELD_MASTER_DOC_ADD, KORVA_HELD_LEDGER, "NEW", "NEW.name, NEW.gstin, NEW.phone") " END;"
    "CREATE TRIGGER search_ledger_update AFTER UPDATE OF id, name, gstin, phone ON ledgers"
    " WHEN OLD.id IS NOT NEW.id OR OLD.name IS NOT NEW.name OR OLD.gstin IS NOT NEW.gstin"
    " OR OLD.phone IS NOT NEW.phone BEGIN " KORVA_HELD_CALL(KORVA_HELD_DOC_REMOVE, KORVA_HELD_LEDGER, "OLD.id")
    KORVA_HELD_CALL(KORVA_HELD_MASTER_DOC_ADD, KORVA_HELD_LEDGER, "NEW", "NEW.name, NEW.gstin, NEW.phone") " END;"
    "CREATE TRIGGER search_ledger_delete AFTER DELETE ON ledgers BEGIN "
    KORVA_HELD_DOC_UNPEND("ledger_search_docs", "ledger_search", "ledger_id", "OLD.id")
    "DELETE FROM ledger_search_docs WHERE ledger_id = OLD.id; END;"
    "CREATE TRIGGER search_item_insert AFTER INSERT ON items BEGIN "
    KORVA_HELD_CALL(KORVA_HELD_MASTER_DOC_ADD, KORVA_HELD_ITEM, "NEW", "NEW.name, NEW.item_code, NEW.barcode")
    " END;"
    "CREATE TRIGGER search_item_update AFTER UPDATE OF id, name, item_code, barcode ON items"
    " WHEN OLD.id IS NOT NEW.id OR OLD.name IS NOT NEW.name OR OLD.item_code IS NOT NEW.item_code"
    " OR OLD.barcode IS NOT NEW.barcode BEGIN " KORVA_HELD_CALL(KORVA_HELD_DOC_REMOVE, KORVA_HELD_ITEM, "OLD.id")
    KORVA_HELD_CALL(KORVA_HELD_MASTER_DOC_ADD, KORVA_HELD_ITEM, "NEW", "NEW.name, NEW.item_code, NEW.barcode")
    " END;"
    "CREATE TRIGGER search_item_delete AFTER DELETE ON items BEGIN "
    KORVA_HELD_DOC_UNPEND("item_search_docs", "item_search", "item_id", "OLD.id")
    "DELETE FROM item_search_docs WHERE item_id = OLD.id; END;"
    KORVA_HELD_CALL(KORVA_HELD_DATED_TRIGGERS, "bank_line", KORVA_HELD_BANK_LINE, "NEW.description, NEW.reference")
    KORVA_HELD_CALL(KORVA_HELD_DATED_TRIGGERS, "itc_record", KORVA_HELD_ITC_RECORD,
                    "NEW.invoice_number, NEW.supplier_gstin");

#undef KORVA_HELD_DAY_ROW
#undef KORVA_HELD_VOUCHER_COLUMNS
#undef KORVA_HELD_VOUCHER_DOC_REMOVE
#undef KORVA_HELD_VOUCHER_DOC_ADD
#undef KORVA_HELD_MASTER_DOC_ADD
#undef KORVA_HELD_LEDGER
#undef KORVA_HELD_ITEM
#undef KORVA_HELD_CALL
#undef KORVA_HELD_DATED_DOC_ADD
#undef KORVA_HELD_DATED_TRIGGERS
#undef KORVA_HELD_BANK_LINE
#undef KORVA_HELD_ITC_RECORD

}  // namespace korva::db::migrations
