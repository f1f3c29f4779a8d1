// Voucher and document numbers: "SAL/24-25/00007".
//
// A number is the type's prefix, "/", the start year and the following year
// of the financial year as two digits each joined by "-", "/", and a counter
// of at least five digits (larger counters are written in full, never cut).
// There is one counter per company, financial year and sequence key in
// voucher_sequences; a sequence has no row until its first number is taken,
// and rows are never deleted, so a number is never handed out twice.
//
// Taking a number is one statement that creates or increments the counter and
// returns it, so two connections can never receive the same number. Inside a
// caller's transaction that statement holds the write lock until the caller
// commits or rolls back; a rollback gives the number back. Peeking writes
// nothing and reserves nothing.
//
// A voucher may also be saved with a number of its own. When the sequence
// reaches a number that such a voucher of the same type and year already
// holds, it moves on to the next free one; where nothing was typed the
// numbers stay gapless.
#pragma once

#include <string>
#include <string_view>

#include "core/app_error.h"
#include "db/sqlite.h"

namespace korva {

// The type's prefix; "VCH" for any text outside the thirteen voucher types.
std::string_view voucher_number_prefix(std::string_view voucher_type);

// The number text for a prefix, a financial year's start date and a counter.
// The start year is the date's first four characters: four digits, or a sign
// and three digits; else Validation "Invalid financial year start date".
Result<std::string> format_voucher_number(std::string_view prefix, std::string_view year_start, int64_t counter);

// Takes the next free number of (company, year, voucher type) with the
// type's prefix, passing over numbers vouchers already hold.
Result<std::string> next_voucher_number(const db::Connection& conn, std::string_view company_id,
                                        std::string_view financial_year_id, std::string_view voucher_type,
                                        std::string_view year_start);

// The number next_voucher_number would hand out now; writes nothing.
Result<std::string> peek_voucher_number(const db::Connection& conn, std::string_view company_id,
                                        std::string_view financial_year_id, std::string_view voucher_type,
                                        std::string_view year_start);

// Takes the next number of a document sequence (purchase orders, quotations,
// sales orders), whose keys never occur as voucher types, with the caller's
// prefix.
Result<std::string> next_document_number(const db::Connection& conn, std::string_view company_id,
                                         std::string_view financial_year_id, std::string_view sequence_key,
                                         std::string_view prefix, std::string_view year_start);

}  // namespace korva
