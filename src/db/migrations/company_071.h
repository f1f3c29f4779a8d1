// Company migration 71: the references of the kept party bills indexed by
// their trigrams, for the receivables and payables searched by a text.
//
// A searched page lists the rows whose party or reference holds the text.
// The parties are few and read by name, but a reference match was found by
// testing the text on every open bill of the side, and on every bill that
// changed after the as-of date: 69 ms at 200 thousand bills for a search that
// matched one party. The docs table holds each kept bill's reference (open
// or settled, so a bill settled after a past as-of date is found as well),
// and the trigram index over it proposes the bills a text of three characters
// or more can match; shorter texts are read as before. The page still tests
// the text on each proposed bill, so the index only narrows what is read.
//
// The docs follow kept_open_bills through its triggers, whoever writes. A
// bill's kept row is computed again by a DELETE and an INSERT at each of its
// settlements, so the delete keeps the doc while the bill is still one the
// kept table holds (its row a sales or purchase voucher's new reference, as
// company migration 58 picks them: the INSERT that follows puts it back),
// and the insert writes the doc only when its reference differs. A settlement
// so writes nothing to the index; a bill written, given a new reference or
// removed does, and joins the hold of company migration 69 like the other
// search docs. A removed doc's terms stay in the index, as the others' do.
//
// Derived data, never exported: compared with the kept bills by the full
// data scan and rebuilt by it when they differ.
//
// Included by company.cpp, which holds the one ordered list, by
// search_index_hold.cpp and data_integrity.cpp, which fill and check the docs
// with the same texts, and by bill_ageing.cpp, which reads them.
// KORVA_BILL_REFERENCE_DOCS, KORVA_BILL_REFERENCE_CALL and KORVA_BILL_KEPT
// stay defined for the triggers of company migration 77.
#pragma once

#include <string_view>

#include "db/migrations/company_069.h"

namespace korva::db::migrations {

#define KORVA_BILL_REFERENCE_DOCS "bill_reference_search_docs", "bill_reference_search", "record_id", "bill_reference"
#define KORVA_BILL_REFERENCE_CALL(M, ...) M(__VA_ARGS__)

// Whether the bill whose id is ID is one kept_open_bills holds.
#define KORVA_BILL_KEPT(ID)                                                                                   \
  "EXISTS (SELECT 1 FROM bill_allocations b JOIN vouchers v ON v.id = b.source_voucher_id WHERE b.id = " ID \
  " AND b.reference_type = 'NEW_REF' AND v.voucher_type IN ('SALES', 'PURCHASE'))"

// The doc of kept bill NEW in place of any other of its id.
#define KORVA_BILL_REFERENCE_DOC_ADD                                                                     \
  KORVA_BILL_REFERENCE_CALL(KORVA_HELD_DOC_REMOVE, KORVA_BILL_REFERENCE_DOCS, "NEW.bill_id")             \
  "INSERT INTO bill_reference_search_docs (record_id, bill_reference) VALUES (NEW.bill_id, NEW.bill_reference);" \
  KORVA_BILL_REFERENCE_CALL(KORVA_HELD_DOC_INDEX, KORVA_BILL_REFERENCE_DOCS, "NEW.bill_id")

#define KORVA_BILL_REFERENCE_FILL                                                                            \
  "INSERT INTO bill_reference_search_docs (record_id, bill_reference) SELECT bill_id, bill_reference"        \
  " FROM kept_open_bills;"                                                                                   \
  "INSERT INTO bill_reference_search (bill_reference_search) VALUES ('rebuild');"

inline constexpr std::string_view kBillReferenceSearchFill = KORVA_BILL_REFERENCE_FILL;
inline constexpr std::string_view kBillReferenceSearchDocsClear = "DELETE FROM bill_reference_search_docs;";
// The docs that differ from the kept bills, either way.
inline constexpr std::string_view kBillReferenceSearchDocsDiffering =
    "SELECT (SELECT COUNT(*) FROM (SELECT bill_id, bill_reference FROM kept_open_bills"
    " EXCEPT SELECT record_id, bill_reference FROM bill_reference_search_docs))"
    " + (SELECT COUNT(*) FROM (SELECT record_id, bill_reference FROM bill_reference_search_docs"
    " EXCEPT SELECT bill_id, bill_reference FROM kept_open_bills))";

inline constexpr HeldSearchFill kBillReferenceHeldFill =
    KORVA_BILL_REFERENCE_CALL(KORVA_HELD_FILL, KORVA_BILL_REFERENCE_DOCS);

inline constexpr std::string_view kC071BillReferenceSearch =
    "CREATE TABLE IF NOT EXISTS bill_reference_search_docs (search_row INTEGER PRIMARY KEY,"
    " record_id TEXT NOT NULL UNIQUE, bill_reference TEXT NOT NULL);"
    "CREATE VIRTUAL TABLE IF NOT EXISTS bill_reference_search USING fts5(bill_reference,"
    " content = 'bill_reference_search_docs', content_rowid = 'search_row', tokenize = 'trigram');"
    KORVA_BILL_REFERENCE_FILL
    "CREATE TRIGGER search_bill_reference_insert AFTER INSERT ON kept_open_bills"
    " WHEN NOT EXISTS (SELECT 1 FROM bill_reference_search_docs WHERE record_id = NEW.bill_id"
    " AND bill_reference = NEW.bill_reference) BEGIN " KORVA_BILL_REFERENCE_DOC_ADD " END;"
    "CREATE TRIGGER search_bill_reference_update AFTER UPDATE OF bill_id, bill_reference ON kept_open_bills"
    " WHEN OLD.bill_id IS NOT NEW.bill_id OR OLD.bill_reference IS NOT NEW.bill_reference BEGIN "
    KORVA_BILL_REFERENCE_CALL(KORVA_HELD_DOC_REMOVE, KORVA_BILL_REFERENCE_DOCS, "OLD.bill_id")
    KORVA_BILL_REFERENCE_DOC_ADD " END;"
    "CREATE TRIGGER search_bill_reference_delete AFTER DELETE ON kept_open_bills"
    " WHEN NOT " KORVA_BILL_KEPT("OLD.bill_id") " BEGIN "
    KORVA_HELD_DOC_UNPEND("bill_reference_search_docs", "bill_reference_search", "record_id", "OLD.bill_id")
    "DELETE FROM bill_reference_search_docs WHERE record_id = OLD.bill_id; END;";

#undef KORVA_BILL_REFERENCE_DOC_ADD
#undef KORVA_BILL_REFERENCE_FILL

}  // namespace korva::db::migrations
