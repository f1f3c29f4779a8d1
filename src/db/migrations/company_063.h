// Company migration 63: the searched texts the trigram indexes cannot find
// for a search of two characters, kept apart by a partial index on each
// search docs table.
//
// A search of two characters is read from the trigram indexes as the
// trigrams that hold it: the two characters followed or preceded by any
// printable ASCII character, as the index folds case. A text holds such a
// trigram wherever the two characters occur in it, unless the text is
// shorter than three characters (it has no trigram at all) or has a
// character outside printable ASCII (the one beside the match may be it).
// Those texts are few in a book of Indian English names and numbers, and
// each partial index below lists their docs, so a short search reads them
// beside the index's proposals.
//
// The conditions are the indexes' own WHERE terms, and a statement that
// reads an index must repeat its term exactly (kShortSearchVoucherDocs and
// the others below): the paged lists build their statements from them.
//
// Included by company.cpp, which holds the one ordered list, and by the
// paged lists of the vouchers, ledgers and items (voucher_page.cpp,
// ledger_pages.cpp, item_pages.cpp). KORVA_UNINDEXED_TEXT stays defined for the later migrations'
// docs (company_065.h, company_068.h).
#pragma once

#include <string_view>

namespace korva::db::migrations {

// A searched text a two-character search cannot find through the index.
#define KORVA_UNINDEXED_TEXT(COLUMN) "(length(" COLUMN ") BETWEEN 1 AND 2 OR " COLUMN " GLOB '*[^ -~]*')"

#define KORVA_UNINDEXED_VOUCHER_DOC \
  KORVA_UNINDEXED_TEXT("voucher_number") " OR " KORVA_UNINDEXED_TEXT("reference_number")
#define KORVA_UNINDEXED_LEDGER_DOC \
  KORVA_UNINDEXED_TEXT("name") " OR " KORVA_UNINDEXED_TEXT("gstin") " OR " KORVA_UNINDEXED_TEXT("phone")
#define KORVA_UNINDEXED_ITEM_DOC \
  KORVA_UNINDEXED_TEXT("name") " OR " KORVA_UNINDEXED_TEXT("item_code") " OR " KORVA_UNINDEXED_TEXT("barcode")

inline constexpr std::string_view kUnindexedVoucherDoc = "(" KORVA_UNINDEXED_VOUCHER_DOC ")";
inline constexpr std::string_view kUnindexedLedgerDoc = "(" KORVA_UNINDEXED_LEDGER_DOC ")";
inline constexpr std::string_view kUnindexedItemDoc = "(" KORVA_UNINDEXED_ITEM_DOC ")";

inline constexpr std::string_view kC063ShortSearchTexts =
    "CREATE INDEX IF NOT EXISTS idx_voucher_search_docs_unindexed ON voucher_search_docs(search_row, voucher_id)"
    " WHERE " KORVA_UNINDEXED_VOUCHER_DOC ";"
    "CREATE INDEX IF NOT EXISTS idx_ledger_search_docs_unindexed ON ledger_search_docs(ledger_id)"
    " WHERE " KORVA_UNINDEXED_LEDGER_DOC ";"
    "CREATE INDEX IF NOT EXISTS idx_item_search_docs_unindexed ON item_search_docs(item_id)"
    " WHERE " KORVA_UNINDEXED_ITEM_DOC ";";

#undef KORVA_UNINDEXED_VOUCHER_DOC
#undef KORVA_UNINDEXED_LEDGER_DOC
#undef KORVA_UNINDEXED_ITEM_DOC

}  // namespace korva::db::migrations
