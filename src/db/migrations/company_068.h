// Company migration 68: the texts a bank ledger's statement lines and a
// period's ITC records are searched by, indexed by their trigrams as the
// voucher lists' texts are; and the ledgers' GSTINs indexed.
//
// A statement line is searched by its description and reference, an ITC
// record by its invoice number and its supplier's GSTIN. Without an index a
// search read the list from the cursor, testing every line of the ledger or
// every record of the period: a second at a million lines when nothing
// matched. Each list has a docs table (the searched texts and the row's
// date) and a trigram index over it, kept by triggers whoever writes, in the
// shape of company migration 59. A doc's row number carries its row's date
// (YYYYMMDD in the bits above the low 32), the first key of both lists'
// orders: the index hands out matches by date, newest first for the lines
// and oldest first for the records, so a page stops after its first matches
// and the rest of its last date. A row whose date is not a stored date
// (whose row number could not follow the order) is kept apart with the texts
// the index cannot show a two-character search (company migration 63): a
// partial index lists those docs, and a search reads them beside the index.
//
// The index only proposes rows: every search still tests its text on the
// row itself with the same LIKE as before. Like the other search docs these
// are derived data, never exported, compared with the rows by the full data
// scan and rebuilt by it when they differ.
//
// A search of one character has no trigram. Where it is a letter, a digit
// or a mark common in names and numbers, most lists' rows hold it and a page
// is met soon along the list; any other character (a `#`, `@` or `*`, or one
// outside ASCII) is rare, and a walk for it read the whole list. So each of
// the voucher, ledger and item docs tables gets a partial index of the docs
// whose texts hold such a character ("marked"), as do the statement lines'
// and ITC records' docs below, and a one-character search for one reads
// those docs instead of the list. A posting's voucher doc
// is tested against the index's condition (two GLOBs over its number and
// reference) and written to the index only when it holds such a character.
//
// The reasons listed beside an ITC record say whether any ledger carries
// its supplier's GSTIN; a page asks for its own records' GSTINs only, which
// the index on the ledgers' GSTINs answers without reading every ledger.
//
// The whole e-Way Bill list is in the order of the records' creation (its
// page, of their generation, has its own index): without an index of that
// order every call sorted all the records in memory, holding about the
// reply's size until the last row was written.
//
// Included by company.cpp, which holds the one ordered list, by the paged
// lists (voucher_page.cpp and the masters', bank lines' and ITC records'
// pages), which read the docs through the same conditions, and by
// data_integrity.cpp, which checks and rebuilds the docs with the same text.
#pragma once

#include <string_view>

#include "db/migrations/company_063.h"
#include "db/migrations/company_065.h"

namespace korva::db::migrations {

// The first row number of a date's docs.
#define KORVA_DATED_ROW(DAY) "(CAST(replace(" DAY ", '-', '') AS INTEGER) * 4294967296)"

// A date whose row numbers would not follow the lists' order.
#define KORVA_UNORDERED_DAY "day NOT GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]'"

#define KORVA_UNINDEXED_BANK_LINE_DOC \
  KORVA_UNORDERED_DAY " OR " KORVA_UNINDEXED_TEXT("description") " OR " KORVA_UNINDEXED_TEXT("reference")
#define KORVA_UNINDEXED_ITC_RECORD_DOC \
  KORVA_UNORDERED_DAY " OR " KORVA_UNINDEXED_TEXT("invoice_number") " OR " KORVA_UNINDEXED_TEXT("supplier_gstin")

// A text holding a character other than a letter, a digit or one of
// " .,/&()+-" (list_page.cpp tests a search's one character the same way).
#define KORVA_MARKED_TEXT(COLUMN) COLUMN " GLOB '*[^0-9A-Za-z .,/&()+-]*'"
#define KORVA_MARKED_VOUCHER_DOC KORVA_MARKED_TEXT("voucher_number") " OR " KORVA_MARKED_TEXT("reference_number")
#define KORVA_MARKED_LEDGER_DOC \
  KORVA_MARKED_TEXT("name") " OR " KORVA_MARKED_TEXT("gstin") " OR " KORVA_MARKED_TEXT("phone")
#define KORVA_MARKED_ITEM_DOC \
  KORVA_MARKED_TEXT("name") " OR " KORVA_MARKED_TEXT("item_code") " OR " KORVA_MARKED_TEXT("barcode")

#define KORVA_MARKED_BANK_LINE_DOC KORVA_MARKED_TEXT("description") " OR " KORVA_MARKED_TEXT("reference")
#define KORVA_MARKED_ITC_RECORD_DOC KORVA_MARKED_TEXT("invoice_number") " OR " KORVA_MARKED_TEXT("supplier_gstin")

inline constexpr std::string_view kMarkedVoucherDoc = "(" KORVA_MARKED_VOUCHER_DOC ")";
inline constexpr std::string_view kMarkedBankLineDoc = "(" KORVA_MARKED_BANK_LINE_DOC ")";
inline constexpr std::string_view kMarkedItcRecordDoc = "(" KORVA_MARKED_ITC_RECORD_DOC ")";
inline constexpr std::string_view kMarkedLedgerDoc = "(" KORVA_MARKED_LEDGER_DOC ")";
inline constexpr std::string_view kMarkedItemDoc = "(" KORVA_MARKED_ITEM_DOC ")";

inline constexpr std::string_view kUnindexedBankLineDoc = "(" KORVA_UNINDEXED_BANK_LINE_DOC ")";
inline constexpr std::string_view kUnindexedItcRecordDoc = "(" KORVA_UNINDEXED_ITC_RECORD_DOC ")";

// A row's doc, in the first row number free on its date. VALUES are the
// searched texts of NEW.
#define KORVA_DATED_DOC_ADD(DOCS, INDEX, DAY, COLUMNS, VALUES)                                               \
  KORVA_WRITTEN_DOC_REMOVE(DOCS, INDEX, COLUMNS, "NEW.id")                                                     \
  "INSERT INTO " DOCS " (search_row, record_id, day, " COLUMNS ")"                                           \
  " SELECT COALESCE(MAX(search_row) + 1, " KORVA_DATED_ROW("NEW." DAY) "), NEW.id, NEW." DAY ", " VALUES      \
  " FROM " DOCS " WHERE search_row BETWEEN " KORVA_DATED_ROW("NEW." DAY) " AND " KORVA_DATED_ROW("NEW." DAY)  \
  " + 4294967295;"                                                                                           \
  "INSERT INTO " INDEX " (rowid, " COLUMNS ") SELECT search_row, " COLUMNS " FROM " DOCS                     \
  " WHERE record_id = NEW.id;"

// The docs of the rows already written (the migration's first fill and the
// data scan's rebuild, on empty docs), each date's in the order of the rows'
// ids (numbered by the date's row, which two texts can share: "2025-05-09"
// and one with a space after it), and the index from them. OWN are the row's searched texts.
#define KORVA_DATED_FILL(TABLE, DOCS, INDEX, DAY, COLUMNS, OWN)                                              \
  "INSERT INTO " DOCS " (search_row, record_id, day, " COLUMNS ")"                                           \
  " SELECT " KORVA_DATED_ROW("t." DAY) " + ROW_NUMBER() OVER (PARTITION BY " KORVA_DATED_ROW("t." DAY) " ORDER BY t.id) - 1,"    \
  " t.id, t." DAY ", " OWN " FROM " TABLE " t;"                                                              \
  "INSERT INTO " INDEX " (" INDEX ") VALUES ('rebuild');"

// A written row gets its doc, a changed one (its date or texts) a new one, a
// deleted one loses its doc (its terms stay in the index, as the other
// search docs' do, and only cost a look-up).
#define KORVA_DATED_TRIGGERS(NAME, TABLE, DOCS, INDEX, DAY, COLUMNS, VALUES)                                 \
  "CREATE TRIGGER search_" NAME "_insert AFTER INSERT ON " TABLE " BEGIN "                                   \
  KORVA_DATED_DOC_ADD(DOCS, INDEX, DAY, COLUMNS, VALUES) " END;"                                             \
  "CREATE TRIGGER search_" NAME "_update AFTER UPDATE OF id, " DAY ", " COLUMNS " ON " TABLE " BEGIN "       \
  KORVA_WRITTEN_DOC_REMOVE(DOCS, INDEX, COLUMNS, "OLD.id")                                                     \
  KORVA_DATED_DOC_ADD(DOCS, INDEX, DAY, COLUMNS, VALUES) " END;"                                             \
  "CREATE TRIGGER search_" NAME "_delete AFTER DELETE ON " TABLE " BEGIN DELETE FROM " DOCS                 \
  " WHERE record_id = OLD.id; END;"

// The docs that differ from their rows, either way (a row number counts by
// its date).
#define KORVA_DATED_DIFFERING(TABLE, DOCS, DAY, COLUMNS, OWN)                                                \
  "(SELECT COUNT(*) FROM (SELECT t.id, " KORVA_DATED_ROW("t." DAY) ", t." DAY ", " OWN " FROM " TABLE " t"    \
  " EXCEPT SELECT record_id, search_row >> 32 << 32, day, " COLUMNS " FROM " DOCS "))"                       \
  " + (SELECT COUNT(*) FROM (SELECT record_id, search_row >> 32 << 32, day, " COLUMNS " FROM " DOCS         \
  " EXCEPT SELECT t.id, " KORVA_DATED_ROW("t." DAY) ", t." DAY ", " OWN " FROM " TABLE " t))"

#define KORVA_BANK_LINE_LIST "bank_statement_lines", "bank_line_search_docs", "bank_line_search", "txn_date"
#define KORVA_ITC_RECORD_LIST \
  "itc_reconciliation_records", "itc_record_search_docs", "itc_record_search", "invoice_date"
#define KORVA_BANK_LINE_COLUMNS "description, reference"
#define KORVA_ITC_RECORD_COLUMNS "invoice_number, supplier_gstin"

// Expands a list's names into the arguments of M.
#define KORVA_FOR_DATED(M, ...) M(__VA_ARGS__)

#define KORVA_DATED_SEARCH_FILL                                                                              \
  KORVA_FOR_DATED(KORVA_DATED_FILL, KORVA_BANK_LINE_LIST, KORVA_BANK_LINE_COLUMNS,                            \
                  "t.description, t.reference")                                                              \
  KORVA_FOR_DATED(KORVA_DATED_FILL, KORVA_ITC_RECORD_LIST, KORVA_ITC_RECORD_COLUMNS,                          \
                  "t.invoice_number, t.supplier_gstin")

inline constexpr std::string_view kDatedSearchFill = KORVA_DATED_SEARCH_FILL;
inline constexpr std::string_view kDatedSearchDocsClear =
    "DELETE FROM bank_line_search_docs; DELETE FROM itc_record_search_docs;";
inline constexpr std::string_view kDatedSearchDocsDiffering =
    "SELECT " KORVA_DATED_DIFFERING("bank_statement_lines", "bank_line_search_docs", "txn_date",
                                    KORVA_BANK_LINE_COLUMNS, "t.description, t.reference")
    " + " KORVA_DATED_DIFFERING("itc_reconciliation_records", "itc_record_search_docs", "invoice_date",
                                KORVA_ITC_RECORD_COLUMNS, "t.invoice_number, t.supplier_gstin");

inline constexpr std::string_view kC068DatedSearchIndexes =
    KORVA_RECORD_SEARCH_DOCS("bank_line_search_docs", "bank_line_search", KORVA_BANK_LINE_COLUMNS,
                             "day TEXT, description TEXT, reference TEXT", KORVA_UNINDEXED_BANK_LINE_DOC)
    KORVA_RECORD_SEARCH_DOCS("itc_record_search_docs", "itc_record_search", KORVA_ITC_RECORD_COLUMNS,
                             "day TEXT, invoice_number TEXT, supplier_gstin TEXT", KORVA_UNINDEXED_ITC_RECORD_DOC)
    "CREATE INDEX IF NOT EXISTS idx_ledgers_gstin ON ledgers(gstin) WHERE gstin IS NOT NULL;"
    "CREATE INDEX IF NOT EXISTS idx_eway_bill_records_created ON eway_bill_records(created_at, id);"
    "CREATE INDEX IF NOT EXISTS idx_voucher_search_docs_marked ON voucher_search_docs(search_row, voucher_id)"
    " WHERE " KORVA_MARKED_VOUCHER_DOC ";"
    "CREATE INDEX IF NOT EXISTS idx_ledger_search_docs_marked ON ledger_search_docs(ledger_id)"
    " WHERE " KORVA_MARKED_LEDGER_DOC ";"
    "CREATE INDEX IF NOT EXISTS idx_item_search_docs_marked ON item_search_docs(item_id)"
    " WHERE " KORVA_MARKED_ITEM_DOC ";"
    "CREATE INDEX IF NOT EXISTS idx_bank_line_search_docs_marked ON bank_line_search_docs(record_id)"
    " WHERE " KORVA_MARKED_BANK_LINE_DOC ";"
    "CREATE INDEX IF NOT EXISTS idx_itc_record_search_docs_marked ON itc_record_search_docs(record_id)"
    " WHERE " KORVA_MARKED_ITC_RECORD_DOC ";"
    KORVA_DATED_SEARCH_FILL
    KORVA_FOR_DATED(KORVA_DATED_TRIGGERS, "bank_line", KORVA_BANK_LINE_LIST, KORVA_BANK_LINE_COLUMNS,
                    "NEW.description, NEW.reference")
    KORVA_FOR_DATED(KORVA_DATED_TRIGGERS, "itc_record", KORVA_ITC_RECORD_LIST, KORVA_ITC_RECORD_COLUMNS,
                    "NEW.invoice_number, NEW.supplier_gstin");

#undef KORVA_DATED_ROW
#undef KORVA_MARKED_TEXT
#undef KORVA_MARKED_VOUCHER_DOC
#undef KORVA_MARKED_LEDGER_DOC
#undef KORVA_MARKED_ITEM_DOC
#undef KORVA_MARKED_BANK_LINE_DOC
#undef KORVA_MARKED_ITC_RECORD_DOC
#undef KORVA_UNORDERED_DAY
#undef KORVA_UNINDEXED_BANK_LINE_DOC
#undef KORVA_UNINDEXED_ITC_RECORD_DOC
#undef KORVA_DATED_DOC_ADD
#undef KORVA_DATED_FILL
#undef KORVA_DATED_TRIGGERS
#undef KORVA_DATED_DIFFERING
#undef KORVA_BANK_LINE_LIST
#undef KORVA_ITC_RECORD_LIST
#undef KORVA_BANK_LINE_COLUMNS
#undef KORVA_ITC_RECORD_COLUMNS
#undef KORVA_FOR_DATED
#undef KORVA_DATED_SEARCH_FILL

}  // namespace korva::db::migrations
