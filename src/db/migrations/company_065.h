// Company migration 65: the texts the compliance lists search, indexed by
// their trigrams as the voucher and master lists' texts are.
//
// The e-Invoice and e-Way Bill lists and the compliance and notification
// jobs search their records' own numbers (IRN, acknowledgement, bill,
// document and vehicle numbers, a notification's reference) and the number
// of the voucher each record belongs to. Without an index a search read the
// list from the cursor, testing every record and, for the voucher's number,
// every voucher of the company: most of a second at a million records.
//
// Each list has a docs table (the record's texts and its voucher's number)
// and a trigram index over it, kept by triggers whoever writes, in the shape
// of company migration 59. A doc's row number carries the second its record
// was written (the list's order: newest first) in the bits above the low 24,
// so the index hands out its matches newest first and a page stops after its
// first matches. The lists write their times as RFC 3339 UTC texts (ending
// "+00:00", or "Z"), whose order is their seconds'. A record whose time is
// not such a text (so its row number cannot follow the list's order) is kept
// apart with the texts the index cannot show a two-character search (company
// migration 63): a partial index lists those docs, and a search reads them
// beside the index.
//
// The index only proposes rows: every search still tests its text on the
// record itself and its voucher, with the same LIKE as before. A voucher's
// number is copied into the docs of its records, so a changed number is
// copied again (the trigger on vouchers below). Like the other search docs,
// these are derived data, never exported, compared with the records by the
// full data scan and rebuilt by it when they differ.
//
// Included by company.cpp, which holds the one ordered list, by the written
// lists' pages (list_page_written.cpp and the compliance and notification
// pages), which read the docs through the same conditions, and by
// data_integrity.cpp, which checks and rebuilds the docs with the same text.
#pragma once

#include <cstdint>
#include <string_view>

#include "db/migrations/company_063.h"

namespace korva::db::migrations {

// The row numbers of the second a time text names begin here; a second has
// 2^24 of them.
#define KORVA_WRITTEN_ROW(WRITTEN) "(COALESCE(CAST(strftime('%s', " WRITTEN ") AS INTEGER), 0) * 16777216)"
#define KORVA_ROWS_PER_SECOND "16777216"

// A time the row numbers order as the list does: a stored time text. Worked
// out as the doc is written (kept in `ordered`): the date functions may not
// be used in an index's condition on a text such as 'now'.
#define KORVA_TIME_TEXT "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]"
#define KORVA_ORDERED_TIME(WRITTEN)                                                                          \
  "(strftime('%s', " WRITTEN ") IS NOT NULL AND (" WRITTEN " GLOB '" KORVA_TIME_TEXT "*+00:00' OR " WRITTEN \
  " GLOB '" KORVA_TIME_TEXT "*Z'))"
#define KORVA_UNORDERED_TIME "NOT ordered"

#define KORVA_UNINDEXED_EINVOICE_DOC                                                                         \
  KORVA_UNORDERED_TIME " OR " KORVA_UNINDEXED_TEXT("voucher_number") " OR " KORVA_UNINDEXED_TEXT("irn") " OR " \
  KORVA_UNINDEXED_TEXT("ack_no")
#define KORVA_UNINDEXED_EWAY_BILL_DOC                                                                        \
  KORVA_UNORDERED_TIME " OR " KORVA_UNINDEXED_TEXT("voucher_number") " OR "                                  \
  KORVA_UNINDEXED_TEXT("eway_bill_number") " OR " KORVA_UNINDEXED_TEXT("document_number") " OR "              \
  KORVA_UNINDEXED_TEXT("vehicle_number")
#define KORVA_UNINDEXED_COMPLIANCE_JOB_DOC KORVA_UNORDERED_TIME " OR " KORVA_UNINDEXED_TEXT("voucher_number")
#define KORVA_UNINDEXED_NOTIFICATION_JOB_DOC \
  KORVA_UNORDERED_TIME " OR " KORVA_UNINDEXED_TEXT("voucher_number") " OR " KORVA_UNINDEXED_TEXT("reference_id")

inline constexpr std::string_view kUnindexedEinvoiceDoc = "(" KORVA_UNINDEXED_EINVOICE_DOC ")";
inline constexpr std::string_view kUnindexedEwayBillDoc = "(" KORVA_UNINDEXED_EWAY_BILL_DOC ")";
inline constexpr std::string_view kUnindexedComplianceJobDoc = "(" KORVA_UNINDEXED_COMPLIANCE_JOB_DOC ")";
inline constexpr std::string_view kUnindexedNotificationJobDoc = "(" KORVA_UNINDEXED_NOTIFICATION_JOB_DOC ")";
inline constexpr int64_t kWrittenRowsPerSecond = 16777216;
// A time text (in a column or value named `written`) whose row numbers
// would not follow the list's order.
inline constexpr std::string_view kUnorderedWritten = "NOT " KORVA_ORDERED_TIME("written");

// A docs table keyed by its record's id, its index and the partial index of
// the docs the index cannot order or show; COLUMNS are the searched texts.
// Stays defined, with KORVA_WRITTEN_DOC_REMOVE, for company_068.h.
#define KORVA_RECORD_SEARCH_DOCS(DOCS, INDEX, COLUMNS, DEFINITIONS, UNINDEXED)                               \
  "CREATE TABLE IF NOT EXISTS " DOCS " (search_row INTEGER PRIMARY KEY, record_id TEXT NOT NULL UNIQUE,"     \
  " " DEFINITIONS ");"                                                                                        \
  "CREATE VIRTUAL TABLE IF NOT EXISTS " INDEX " USING fts5(" COLUMNS ", content = '" DOCS "',"                \
  " content_rowid = 'search_row', tokenize = 'trigram');"                                                     \
  "CREATE INDEX IF NOT EXISTS idx_" DOCS "_unindexed ON " DOCS "(record_id) WHERE " UNINDEXED ";"

// The written lists' docs, the voucher's number first among the texts.
#define KORVA_WRITTEN_DOCS(DOCS, INDEX, COLUMNS, DEFINITIONS, UNINDEXED) \
  KORVA_RECORD_SEARCH_DOCS(DOCS, INDEX, COLUMNS, "written TEXT, ordered INTEGER, " DEFINITIONS, UNINDEXED)

#define KORVA_WRITTEN_DOC_REMOVE(DOCS, INDEX, COLUMNS, ID)                                                  \
  "INSERT INTO " INDEX " (" INDEX ", rowid, " COLUMNS ") SELECT 'delete', search_row, " COLUMNS " FROM " DOCS \
  " WHERE record_id = " ID ";"                                                                              \
  "DELETE FROM " DOCS " WHERE record_id = " ID ";"

// A record's doc, in the first row free on its second. VALUES are the
// searched texts of NEW after its voucher's number.
#define KORVA_WRITTEN_DOC_ADD(TABLE, DOCS, INDEX, WRITTEN, VOUCHER, COLUMNS, VALUES)                           \
  KORVA_WRITTEN_DOC_REMOVE(DOCS, INDEX, COLUMNS, "NEW.id")                                                     \
  "INSERT INTO " DOCS " (search_row, record_id, written, ordered, " COLUMNS ")"                                \
  " SELECT COALESCE(MAX(search_row) + 1, " KORVA_WRITTEN_ROW("NEW." WRITTEN) "), NEW.id, NEW." WRITTEN ", "    \
  KORVA_ORDERED_TIME("NEW." WRITTEN) ","                                                                       \
  " (SELECT sv.voucher_number FROM vouchers sv WHERE sv.id = NEW." VOUCHER ")" VALUES " FROM " DOCS            \
  " WHERE search_row BETWEEN " KORVA_WRITTEN_ROW("NEW." WRITTEN) " AND " KORVA_WRITTEN_ROW("NEW." WRITTEN)     \
  " + " KORVA_ROWS_PER_SECOND " - 1;"                                                                          \
  "INSERT INTO " INDEX " (rowid, " COLUMNS ") SELECT search_row, " COLUMNS " FROM " DOCS                       \
  " WHERE record_id = NEW.id;"

// The docs of the records already written (the migration's first fill, on
// empty docs), each second's in the order of the records' ids, and the
// index from them. OWN are the record's searched texts after its voucher's.
#define KORVA_WRITTEN_FILL(TABLE, DOCS, INDEX, WRITTEN, VOUCHER, COLUMNS, OWN)                                \
  "INSERT INTO " DOCS " (search_row, record_id, written, ordered, " COLUMNS ")"                               \
  " SELECT " KORVA_WRITTEN_ROW("t." WRITTEN) " + ROW_NUMBER() OVER (PARTITION BY " KORVA_WRITTEN_ROW(         \
      "t." WRITTEN) " ORDER BY t.id) - 1, t.id, t." WRITTEN ", " KORVA_ORDERED_TIME("t." WRITTEN) ","         \
  " (SELECT sv.voucher_number FROM vouchers sv WHERE sv.id = t." VOUCHER ")" OWN " FROM " TABLE " t;"         \
  "INSERT INTO " INDEX " (" INDEX ") VALUES ('rebuild');"

// The triggers that keep a list's docs: a written record gets its doc, a
// changed one (its time, voucher or texts) a new one, a deleted one loses
// its doc (its terms stay in the index, as the other search docs' do, and
// only cost a look-up). FIELDS are the record's searched columns (", irn,
// ack_no"), VALUES the same of NEW.
#define KORVA_WRITTEN_TRIGGERS(NAME, TABLE, DOCS, INDEX, WRITTEN, VOUCHER, COLUMNS, FIELDS, VALUES)             \
  "CREATE TRIGGER search_" NAME "_insert AFTER INSERT ON " TABLE " BEGIN "                                     \
  KORVA_WRITTEN_DOC_ADD(TABLE, DOCS, INDEX, WRITTEN, VOUCHER, COLUMNS, VALUES) " END;"                         \
  "CREATE TRIGGER search_" NAME "_update AFTER UPDATE OF id, " WRITTEN ", " VOUCHER FIELDS " ON " TABLE         \
  " BEGIN " KORVA_WRITTEN_DOC_REMOVE(DOCS, INDEX, COLUMNS, "OLD.id")                                           \
  KORVA_WRITTEN_DOC_ADD(TABLE, DOCS, INDEX, WRITTEN, VOUCHER, COLUMNS, VALUES) " END;"                         \
  "CREATE TRIGGER search_" NAME "_delete AFTER DELETE ON " TABLE " BEGIN DELETE FROM " DOCS                   \
  " WHERE record_id = OLD.id; END;"

// A voucher's new number, copied into the docs of its records in a list.
#define KORVA_WRITTEN_RENUMBER(TABLE, DOCS, INDEX, VOUCHER, COLUMNS)                                           \
  "INSERT INTO " INDEX " (" INDEX ", rowid, " COLUMNS ") SELECT 'delete', search_row, " COLUMNS " FROM " DOCS   \
  " WHERE record_id IN (SELECT id FROM " TABLE " WHERE " VOUCHER " = NEW.id);"                                 \
  "UPDATE " DOCS " SET voucher_number = NEW.voucher_number"                                                    \
  " WHERE record_id IN (SELECT id FROM " TABLE " WHERE " VOUCHER " = NEW.id);"                                 \
  "INSERT INTO " INDEX " (rowid, " COLUMNS ") SELECT search_row, " COLUMNS " FROM " DOCS                       \
  " WHERE record_id IN (SELECT id FROM " TABLE " WHERE " VOUCHER " = NEW.id);"

// Expands a list's names into the arguments of M.
#define KORVA_FOR_LIST(M, ...) M(__VA_ARGS__)

#define KORVA_EINVOICE_LIST \
  "e_invoice_records", "einvoice_search_docs", "einvoice_search", "created_at", "source_voucher_id"
#define KORVA_EWAY_BILL_LIST \
  "eway_bill_records", "eway_bill_search_docs", "eway_bill_search", "generated_at", "source_voucher_id"
#define KORVA_COMPLIANCE_JOB_LIST \
  "compliance_jobs", "compliance_job_search_docs", "compliance_job_search", "created_at", "source_voucher_id"
#define KORVA_NOTIFICATION_JOB_LIST \
  "notification_jobs", "notification_job_search_docs", "notification_job_search", "created_at", "voucher_id"

// The docs that differ from their records, either way (a row number counts
// by its second, where the time is one the row numbers order).
#define KORVA_WRITTEN_RECORD_TEXTS(TABLE, WRITTEN, VOUCHER, OWN)                                                \
  "SELECT t.id, CASE WHEN " KORVA_ORDERED_TIME("t." WRITTEN) " THEN CAST(strftime('%s', t." WRITTEN             \
  ") AS INTEGER) END, t." WRITTEN ", (SELECT sv.voucher_number FROM vouchers sv WHERE sv.id = t." VOUCHER ")"   \
  OWN " FROM " TABLE " t"
#define KORVA_WRITTEN_DOC_TEXTS(DOCS, COLUMNS) \
  "SELECT record_id, CASE WHEN ordered THEN search_row >> 24 END, written, " COLUMNS " FROM " DOCS
#define KORVA_WRITTEN_DIFFERING(TABLE, DOCS, INDEX, WRITTEN, VOUCHER, COLUMNS, OWN)                            \
  "(SELECT COUNT(*) FROM (" KORVA_WRITTEN_RECORD_TEXTS(TABLE, WRITTEN, VOUCHER, OWN) " EXCEPT "                \
  KORVA_WRITTEN_DOC_TEXTS(DOCS, COLUMNS) ")) + (SELECT COUNT(*) FROM (" KORVA_WRITTEN_DOC_TEXTS(DOCS, COLUMNS) \
  " EXCEPT " KORVA_WRITTEN_RECORD_TEXTS(TABLE, WRITTEN, VOUCHER, OWN) "))"

#define KORVA_EINVOICE_COLUMNS "voucher_number, irn, ack_no"
#define KORVA_EWAY_BILL_COLUMNS "voucher_number, eway_bill_number, document_number, vehicle_number"
#define KORVA_COMPLIANCE_JOB_COLUMNS "voucher_number"
#define KORVA_NOTIFICATION_JOB_COLUMNS "voucher_number, reference_id"

#define KORVA_EINVOICE_OWN ", t.irn, t.ack_no"
#define KORVA_EWAY_BILL_OWN ", t.eway_bill_number, t.document_number, t.vehicle_number"
#define KORVA_NOTIFICATION_JOB_OWN ", t.reference_id"

// The docs from the records and the indexes from the docs: the migration's
// first fill and the data scan's rebuild (run on empty docs).
#define KORVA_WRITTEN_SEARCH_FILL                                                                                  \
  KORVA_FOR_LIST(KORVA_WRITTEN_FILL, KORVA_EINVOICE_LIST, KORVA_EINVOICE_COLUMNS, KORVA_EINVOICE_OWN)               \
  KORVA_FOR_LIST(KORVA_WRITTEN_FILL, KORVA_EWAY_BILL_LIST, KORVA_EWAY_BILL_COLUMNS, KORVA_EWAY_BILL_OWN)            \
  KORVA_FOR_LIST(KORVA_WRITTEN_FILL, KORVA_COMPLIANCE_JOB_LIST, KORVA_COMPLIANCE_JOB_COLUMNS, "")                   \
  KORVA_FOR_LIST(KORVA_WRITTEN_FILL, KORVA_NOTIFICATION_JOB_LIST, KORVA_NOTIFICATION_JOB_COLUMNS,                   \
                 KORVA_NOTIFICATION_JOB_OWN)

inline constexpr std::string_view kWrittenSearchFill = KORVA_WRITTEN_SEARCH_FILL;
inline constexpr std::string_view kWrittenSearchDocsClear =
    "DELETE FROM einvoice_search_docs; DELETE FROM eway_bill_search_docs; DELETE FROM compliance_job_search_docs;"
    " DELETE FROM notification_job_search_docs;";
inline constexpr std::string_view kWrittenSearchDocsDiffering =
    "SELECT " KORVA_FOR_LIST(KORVA_WRITTEN_DIFFERING, KORVA_EINVOICE_LIST, KORVA_EINVOICE_COLUMNS, KORVA_EINVOICE_OWN)
    " + " KORVA_FOR_LIST(KORVA_WRITTEN_DIFFERING, KORVA_EWAY_BILL_LIST, KORVA_EWAY_BILL_COLUMNS, KORVA_EWAY_BILL_OWN)
    " + " KORVA_FOR_LIST(KORVA_WRITTEN_DIFFERING, KORVA_COMPLIANCE_JOB_LIST, KORVA_COMPLIANCE_JOB_COLUMNS, "")
    " + " KORVA_FOR_LIST(KORVA_WRITTEN_DIFFERING, KORVA_NOTIFICATION_JOB_LIST, KORVA_NOTIFICATION_JOB_COLUMNS,
                         KORVA_NOTIFICATION_JOB_OWN);

inline constexpr std::string_view kC065ComplianceSearchIndexes =
    KORVA_WRITTEN_DOCS("einvoice_search_docs", "einvoice_search", KORVA_EINVOICE_COLUMNS,
                       "voucher_number TEXT, irn TEXT, ack_no TEXT", KORVA_UNINDEXED_EINVOICE_DOC)
    KORVA_WRITTEN_DOCS("eway_bill_search_docs", "eway_bill_search", KORVA_EWAY_BILL_COLUMNS,
                       "voucher_number TEXT, eway_bill_number TEXT, document_number TEXT, vehicle_number TEXT",
                       KORVA_UNINDEXED_EWAY_BILL_DOC)
    KORVA_WRITTEN_DOCS("compliance_job_search_docs", "compliance_job_search", KORVA_COMPLIANCE_JOB_COLUMNS,
                       "voucher_number TEXT", KORVA_UNINDEXED_COMPLIANCE_JOB_DOC)
    KORVA_WRITTEN_DOCS("notification_job_search_docs", "notification_job_search", KORVA_NOTIFICATION_JOB_COLUMNS,
                       "voucher_number TEXT, reference_id TEXT", KORVA_UNINDEXED_NOTIFICATION_JOB_DOC)
    // A renumbered voucher finds its notifications by this.
    "CREATE INDEX IF NOT EXISTS idx_notification_jobs_voucher ON notification_jobs(voucher_id)"
    " WHERE voucher_id IS NOT NULL;"
    KORVA_WRITTEN_SEARCH_FILL
    KORVA_FOR_LIST(KORVA_WRITTEN_TRIGGERS, "einvoice", KORVA_EINVOICE_LIST, KORVA_EINVOICE_COLUMNS, ", irn, ack_no",
                           ", NEW.irn, NEW.ack_no")
    KORVA_FOR_LIST(KORVA_WRITTEN_TRIGGERS, "eway_bill", KORVA_EWAY_BILL_LIST, KORVA_EWAY_BILL_COLUMNS,
                           ", eway_bill_number, document_number, vehicle_number",
                           ", NEW.eway_bill_number, NEW.document_number, NEW.vehicle_number")
    KORVA_FOR_LIST(KORVA_WRITTEN_TRIGGERS, "compliance_job", KORVA_COMPLIANCE_JOB_LIST, KORVA_COMPLIANCE_JOB_COLUMNS, "", "")
    KORVA_FOR_LIST(KORVA_WRITTEN_TRIGGERS, "notification_job", KORVA_NOTIFICATION_JOB_LIST, KORVA_NOTIFICATION_JOB_COLUMNS,
                           ", reference_id", ", NEW.reference_id")
    "CREATE TRIGGER search_written_voucher_renumber AFTER UPDATE OF voucher_number ON vouchers"
    " WHEN OLD.voucher_number IS NOT NEW.voucher_number BEGIN "
    KORVA_WRITTEN_RENUMBER("e_invoice_records", "einvoice_search_docs", "einvoice_search", "source_voucher_id",
                           KORVA_EINVOICE_COLUMNS)
    KORVA_WRITTEN_RENUMBER("eway_bill_records", "eway_bill_search_docs", "eway_bill_search", "source_voucher_id",
                           KORVA_EWAY_BILL_COLUMNS)
    KORVA_WRITTEN_RENUMBER("compliance_jobs", "compliance_job_search_docs", "compliance_job_search",
                           "company_id = NEW.company_id AND source_voucher_id", KORVA_COMPLIANCE_JOB_COLUMNS)
    KORVA_WRITTEN_RENUMBER("notification_jobs", "notification_job_search_docs", "notification_job_search",
                           "voucher_id", KORVA_NOTIFICATION_JOB_COLUMNS)
    " END;";

#undef KORVA_WRITTEN_ROW
#undef KORVA_ROWS_PER_SECOND
#undef KORVA_TIME_TEXT
#undef KORVA_ORDERED_TIME
#undef KORVA_UNORDERED_TIME
#undef KORVA_UNINDEXED_EINVOICE_DOC
#undef KORVA_UNINDEXED_EWAY_BILL_DOC
#undef KORVA_UNINDEXED_COMPLIANCE_JOB_DOC
#undef KORVA_UNINDEXED_NOTIFICATION_JOB_DOC
#undef KORVA_WRITTEN_DOCS
#undef KORVA_WRITTEN_DOC_ADD
#undef KORVA_WRITTEN_FILL
#undef KORVA_WRITTEN_DIFFERING
#undef KORVA_WRITTEN_RECORD_TEXTS
#undef KORVA_WRITTEN_DOC_TEXTS
#undef KORVA_WRITTEN_SEARCH_FILL
#undef KORVA_EINVOICE_OWN
#undef KORVA_EWAY_BILL_OWN
#undef KORVA_NOTIFICATION_JOB_OWN
#undef KORVA_WRITTEN_TRIGGERS
#undef KORVA_WRITTEN_RENUMBER
#undef KORVA_FOR_LIST
#undef KORVA_EINVOICE_LIST
#undef KORVA_EWAY_BILL_LIST
#undef KORVA_COMPLIANCE_JOB_LIST
#undef KORVA_NOTIFICATION_JOB_LIST
#undef KORVA_EINVOICE_COLUMNS
#undef KORVA_EWAY_BILL_COLUMNS
#undef KORVA_COMPLIANCE_JOB_COLUMNS
#undef KORVA_NOTIFICATION_JOB_COLUMNS

}  // namespace korva::db::migrations
