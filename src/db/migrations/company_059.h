// Company migration 59: the texts the paged lists search, indexed by their
// runs of three characters (trigrams).
//
// A list's search finds its text anywhere in a voucher's number or
// reference, or in a ledger's or an item's name and codes. No ordinary index
// serves a text found in the middle of a value, so a search that matched
// rarely read the list from the cursor until it had a page: half a million
// rows when the first match lay half way down. A trigram index answers "which
// rows contain this text" (for three characters or more) by reading only the
// rows that hold each of its trigrams.
//
// Each indexed table has a plain table of the texts indexed (the "docs") and
// the index over them:
// - voucher_search_docs: each voucher's number and reference, keyed by a row
//   number whose high bits are the voucher's date (YYYYMMDD), so the index
//   hands out its matches newest date first, as the voucher lists read, and a
//   page stops after its first matches instead of gathering every one.
// - ledger_search_docs: each ledger's name, GSTIN and phone.
// - item_search_docs: each item's name, code and barcode.
// The docs have their own whole-number key (which a file copy keeps), the
// record's id beside it (to find the doc when the record changes), and
// exactly the texts the index holds, so a changed record's old terms can be
// taken out of the index.
//
// Triggers keep them in step inside the statement that writes, whoever
// writes. A record's doc is always taken out before one is put in, so a doc
// left behind by a writer that bypassed the triggers never blocks a write.
// A deleted record's doc goes, but its terms stay in the index (below).
// The index only proposes rows: every search still tests its text on the
// record itself (the same LIKE as before), so an index out of step can miss
// rows but never show a wrong one. All of this is derived data: never
// exported, compared with the records by the full data scan and rebuilt by it
// when they differ (data_integrity.cpp).
//
// Included by company.cpp, which holds the one ordered list, and by
// data_integrity.cpp, which checks and rebuilds the docs with the same text.
#pragma once

#include <string_view>

namespace korva::db::migrations {

// A voucher's row number: its date as YYYYMMDD in the bits above the low 32.
#define KORVA_VOUCHER_DAY_ROW(DATE) "(CAST(replace(" DATE ", '-', '') AS INTEGER) * 4294967296)"

// Takes the doc of the record with id ID out of the index and the docs.
#define KORVA_SEARCH_DOC_REMOVE(DOCS, INDEX, KEY, COLUMNS, ID)                                               \
  "INSERT INTO " INDEX " (" INDEX ", rowid, " COLUMNS ") SELECT 'delete', search_row, " COLUMNS " FROM " DOCS \
  " WHERE " KEY " = " ID ";"                                                                                 \
  "DELETE FROM " DOCS " WHERE " KEY " = " ID ";"

// Drops a deleted record's doc only. Its terms stay in the index, which
// can then propose the doc's row number (or a later doc given the same
// number) for a text it no longer holds; the records are always tested again,
// so that only costs a look-up, and the scan's rebuild clears them. A delete
// is where a foreign key most often refuses a write (a ledger or voucher
// still named elsewhere), and a write to the index inside a statement that
// then fails left the connection reading an old snapshot.
#define KORVA_DOC_DROP(DOCS, KEY) "DELETE FROM " DOCS " WHERE " KEY " = OLD.id;"

// Indexes the doc of the record with id ID, written just before.
#define KORVA_SEARCH_DOC_INDEX(DOCS, INDEX, KEY, COLUMNS, ID)                                                      \
  "INSERT INTO " INDEX " (rowid, " COLUMNS ") SELECT search_row, " COLUMNS " FROM " DOCS " WHERE " KEY " = " ID ";"

// A voucher's doc, in the first row free on its date.
#define KORVA_VOUCHER_DOC_ADD(ROW)                                                                                 \
  KORVA_SEARCH_DOC_REMOVE("voucher_search_docs", "voucher_search", "voucher_id",                                  \
                          "voucher_number, reference_number", ROW ".id")                                           \
  "INSERT INTO voucher_search_docs (search_row, voucher_id, voucher_number, reference_number)"                     \
  " SELECT COALESCE(MAX(search_row) + 1, " KORVA_VOUCHER_DAY_ROW(ROW ".voucher_date") "), " ROW ".id, "           \
  ROW ".voucher_number, " ROW ".reference_number FROM voucher_search_docs WHERE search_row BETWEEN "              \
  KORVA_VOUCHER_DAY_ROW(ROW ".voucher_date") " AND " KORVA_VOUCHER_DAY_ROW(ROW ".voucher_date") " + 4294967295;" \
  KORVA_SEARCH_DOC_INDEX("voucher_search_docs", "voucher_search", "voucher_id", "voucher_number, reference_number", \
                         ROW ".id")

// A master's doc (a ledger's or an item's), at the end of the docs.
#define KORVA_MASTER_DOC_ADD(DOCS, INDEX, KEY, COLUMNS, ROW, VALUES)                       \
  KORVA_SEARCH_DOC_REMOVE(DOCS, INDEX, KEY, COLUMNS, ROW ".id")                            \
  "INSERT INTO " DOCS " (" KEY ", " COLUMNS ") VALUES (" ROW ".id, " VALUES ");"           \
  KORVA_SEARCH_DOC_INDEX(DOCS, INDEX, KEY, COLUMNS, ROW ".id")

#define KORVA_LEDGER_DOC_ADD(ROW)                                                                       \
  KORVA_MASTER_DOC_ADD("ledger_search_docs", "ledger_search", "ledger_id", "name, gstin, phone", ROW, \
                       ROW ".name, " ROW ".gstin, " ROW ".phone")
#define KORVA_LEDGER_DOC_REMOVE(ID) \
  KORVA_SEARCH_DOC_REMOVE("ledger_search_docs", "ledger_search", "ledger_id", "name, gstin, phone", ID)
#define KORVA_ITEM_DOC_ADD(ROW)                                                                              \
  KORVA_MASTER_DOC_ADD("item_search_docs", "item_search", "item_id", "name, item_code, barcode", ROW,     \
                       ROW ".name, " ROW ".item_code, " ROW ".barcode")
#define KORVA_ITEM_DOC_REMOVE(ID) \
  KORVA_SEARCH_DOC_REMOVE("item_search_docs", "item_search", "item_id", "name, item_code, barcode", ID)
#define KORVA_VOUCHER_DOC_REMOVE(ID)                                                                           \
  KORVA_SEARCH_DOC_REMOVE("voucher_search_docs", "voucher_search", "voucher_id", "voucher_number, reference_number", \
                          ID)

// The docs from the records, and each index from its docs: the migration's
// first fill and the scan's rebuild (run on empty docs).
#define KORVA_SEARCH_FILL                                                                                         \
  "INSERT INTO voucher_search_docs (search_row, voucher_id, voucher_number, reference_number)"                   \
  " SELECT " KORVA_VOUCHER_DAY_ROW("voucher_date") " + ROW_NUMBER() OVER (PARTITION BY voucher_date ORDER BY id)," \
  " id, voucher_number, reference_number FROM vouchers;"                                                        \
  "INSERT INTO ledger_search_docs (ledger_id, name, gstin, phone) SELECT id, name, gstin, phone FROM ledgers;"  \
  "INSERT INTO item_search_docs (item_id, name, item_code, barcode) SELECT id, name, item_code, barcode FROM items;" \
  "INSERT INTO voucher_search (voucher_search) VALUES ('rebuild');"                                              \
  "INSERT INTO ledger_search (ledger_search) VALUES ('rebuild');"                                                \
  "INSERT INTO item_search (item_search) VALUES ('rebuild');"

// Docs that differ from their records, either way (a voucher's row number
// counts by its date).
#define KORVA_SEARCH_DOCS_DIFFERING                                                                                \
  "SELECT (SELECT COUNT(*) FROM (SELECT id, " KORVA_VOUCHER_DAY_ROW("voucher_date") ", voucher_number,"          \
  " reference_number FROM vouchers EXCEPT SELECT voucher_id, search_row >> 32 << 32, voucher_number,"              \
  " reference_number FROM voucher_search_docs))"                                                                   \
  " + (SELECT COUNT(*) FROM (SELECT voucher_id, search_row >> 32 << 32, voucher_number, reference_number"         \
  " FROM voucher_search_docs EXCEPT SELECT id, " KORVA_VOUCHER_DAY_ROW("voucher_date") ", voucher_number,"       \
  " reference_number FROM vouchers))"                                                                              \
  " + (SELECT COUNT(*) FROM (SELECT id, name, gstin, phone FROM ledgers"                                          \
  " EXCEPT SELECT ledger_id, name, gstin, phone FROM ledger_search_docs))"                                         \
  " + (SELECT COUNT(*) FROM (SELECT ledger_id, name, gstin, phone FROM ledger_search_docs"                        \
  " EXCEPT SELECT id, name, gstin, phone FROM ledgers))"                                                           \
  " + (SELECT COUNT(*) FROM (SELECT id, name, item_code, barcode FROM items"                                      \
  " EXCEPT SELECT item_id, name, item_code, barcode FROM item_search_docs))"                                       \
  " + (SELECT COUNT(*) FROM (SELECT item_id, name, item_code, barcode FROM item_search_docs"                      \
  " EXCEPT SELECT id, name, item_code, barcode FROM items))"

inline constexpr std::string_view kSearchFill = KORVA_SEARCH_FILL;
inline constexpr std::string_view kSearchDocsDiffering = KORVA_SEARCH_DOCS_DIFFERING;
inline constexpr std::string_view kSearchDocsClear =
    "DELETE FROM voucher_search_docs; DELETE FROM ledger_search_docs; DELETE FROM item_search_docs;";

inline constexpr std::string_view kC059SearchIndexes =
    R"sql(
CREATE TABLE IF NOT EXISTS voucher_search_docs (
  search_row INTEGER PRIMARY KEY,
  voucher_id TEXT NOT NULL UNIQUE,
  voucher_number TEXT,
  reference_number TEXT
);
CREATE VIRTUAL TABLE IF NOT EXISTS voucher_search USING fts5(voucher_number, reference_number,
  content = 'voucher_search_docs', content_rowid = 'search_row', tokenize = 'trigram');
CREATE TABLE IF NOT EXISTS ledger_search_docs (
  search_row INTEGER PRIMARY KEY,
  ledger_id TEXT NOT NULL UNIQUE,
  name TEXT,
  gstin TEXT,
  phone TEXT
);
CREATE VIRTUAL TABLE IF NOT EXISTS ledger_search USING fts5(name, gstin, phone,
  content = 'ledger_search_docs', content_rowid = 'search_row', tokenize = 'trigram');
CREATE TABLE IF NOT EXISTS item_search_docs (
  search_row INTEGER PRIMARY KEY,
  item_id TEXT NOT NULL UNIQUE,
  name TEXT,
  item_code TEXT,
  barcode TEXT
);
CREATE VIRTUAL TABLE IF NOT EXISTS item_search USING fts5(name, item_code, barcode,
  content = 'item_search_docs', content_rowid = 'search_row', tokenize = 'trigram');
)sql" KORVA_SEARCH_FILL
    "CREATE TRIGGER search_voucher_insert AFTER INSERT ON vouchers BEGIN " KORVA_VOUCHER_DOC_ADD("NEW") " END;"
    "CREATE TRIGGER search_voucher_update AFTER UPDATE OF id, voucher_date, voucher_number, reference_number"
    " ON vouchers WHEN OLD.id IS NOT NEW.id OR OLD.voucher_date IS NOT NEW.voucher_date"
    " OR OLD.voucher_number IS NOT NEW.voucher_number OR OLD.reference_number IS NOT NEW.reference_number BEGIN "
    KORVA_VOUCHER_DOC_REMOVE("OLD.id") KORVA_VOUCHER_DOC_ADD("NEW") " END;"
    "CREATE TRIGGER search_voucher_delete AFTER DELETE ON vouchers BEGIN " KORVA_DOC_DROP("voucher_search_docs",
    "voucher_id") " END;"
    "CREATE TRIGGER search_ledger_insert AFTER INSERT ON ledgers BEGIN " KORVA_LEDGER_DOC_ADD("NEW") " END;"
    "CREATE TRIGGER search_ledger_update AFTER UPDATE OF id, name, gstin, phone ON ledgers"
    " WHEN OLD.id IS NOT NEW.id OR OLD.name IS NOT NEW.name OR OLD.gstin IS NOT NEW.gstin"
    " OR OLD.phone IS NOT NEW.phone BEGIN " KORVA_LEDGER_DOC_REMOVE("OLD.id") KORVA_LEDGER_DOC_ADD("NEW") " END;"
    "CREATE TRIGGER search_ledger_delete AFTER DELETE ON ledgers BEGIN " KORVA_DOC_DROP("ledger_search_docs",
    "ledger_id") " END;"
    "CREATE TRIGGER search_item_insert AFTER INSERT ON items BEGIN " KORVA_ITEM_DOC_ADD("NEW") " END;"
    "CREATE TRIGGER search_item_update AFTER UPDATE OF id, name, item_code, barcode ON items"
    " WHEN OLD.id IS NOT NEW.id OR OLD.name IS NOT NEW.name OR OLD.item_code IS NOT NEW.item_code"
    " OR OLD.barcode IS NOT NEW.barcode BEGIN " KORVA_ITEM_DOC_REMOVE("OLD.id") KORVA_ITEM_DOC_ADD("NEW") " END;"
    "CREATE TRIGGER search_item_delete AFTER DELETE ON items BEGIN " KORVA_DOC_DROP("item_search_docs", "item_id")
    " END;";

#undef KORVA_VOUCHER_DAY_ROW
#undef KORVA_SEARCH_DOC_REMOVE
#undef KORVA_SEARCH_DOC_INDEX
#undef KORVA_DOC_DROP
#undef KORVA_VOUCHER_DOC_ADD
#undef KORVA_MASTER_DOC_ADD
#undef KORVA_LEDGER_DOC_ADD
#undef KORVA_LEDGER_DOC_REMOVE
#undef KORVA_ITEM_DOC_ADD
#undef KORVA_ITEM_DOC_REMOVE
#undef KORVA_VOUCHER_DOC_REMOVE
#undef KORVA_SEARCH_FILL
#undef KORVA_SEARCH_DOCS_DIFFERING

}  // namespace korva::db::migrations
