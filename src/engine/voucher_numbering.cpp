#include "engine/voucher_numbering.h"

#include <array>
#include <cstdio>
#include <optional>
#include <utility>

namespace korva {

namespace {

// Creates the sequence with 1 or adds one, and returns the new value, in one
// step: no reader can slip between the read and the write.
constexpr std::string_view kTakeNumber =
    "INSERT INTO voucher_sequences (company_id, financial_year_id, voucher_type, last_number)\n"
    "VALUES (?1, ?2, ?3, 1)\n"
    "ON CONFLICT(company_id, financial_year_id, voucher_type)\n"
    "DO UPDATE SET last_number = last_number + 1\n"
    "RETURNING last_number";

constexpr std::string_view kLastNumber =
    "SELECT last_number FROM voucher_sequences WHERE company_id = ?1 AND financial_year_id = ?2 AND voucher_type = ?3";

// Through the vouchers' unique (company, year, type, number) index.
constexpr std::string_view kNumberUsed =
    "SELECT EXISTS (SELECT 1 FROM vouchers WHERE company_id = ?1 AND financial_year_id = ?2 AND voucher_type = ?3"
    " AND voucher_number = ?4)";

constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kPrefixes{{
    {"SALES", "SAL"},
    {"PURCHASE", "PUR"},
    {"RECEIPT", "RCT"},
    {"PAYMENT", "PMT"},
    {"CONTRA", "CTR"},
    {"JOURNAL", "JRN"},
    {"OPENING", "OPN"},
    {"CREDIT_NOTE", "CRN"},
    {"DEBIT_NOTE", "DBN"},
    {"RECEIPT_NOTE", "RN"},
    {"DELIVERY_NOTE", "DN"},
    {"STOCK_JOURNAL", "STJ"},
    {"MANUFACTURING_ENTRY", "MFG"},
}};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The start year from the first four characters: "2024", or "+024"/"-024".
std::optional<int> start_year(std::string_view date) {
  if (date.size() < 4) return std::nullopt;
  const std::string_view head = date.substr(0, 4);
  const bool signed_form = head[0] == '+' || head[0] == '-';
  int year = 0;
  for (size_t i = signed_form ? 1 : 0; i < 4; ++i) {
    if (!is_digit(head[i])) return std::nullopt;
    year = year * 10 + (head[i] - '0');
  }
  return head[0] == '-' ? -year : year;
}

// At least two digits, zero-padded; a negative remainder (a year before 0)
// keeps its sign, as the remainder of a negative dividend does.
std::string two_digits(int value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", value);
  return buf;
}

}  // namespace

std::string_view voucher_number_prefix(std::string_view voucher_type) {
  for (const auto& [type, prefix] : kPrefixes)
    if (type == voucher_type) return prefix;
  return "VCH";
}

Result<std::string> format_voucher_number(std::string_view prefix, std::string_view year_start, int64_t counter) {
  const auto year = start_year(year_start);
  if (!year) return validation_error("Invalid financial year start date");
  char number[32];
  std::snprintf(number, sizeof number, "%05lld", static_cast<long long>(counter));
  return std::string(prefix) + "/" + two_digits(*year % 100) + "-" + two_digits((*year + 1) % 100) + "/" + number;
}

Result<std::string> next_document_number(const db::Connection& conn, std::string_view company_id,
                                         std::string_view financial_year_id, std::string_view sequence_key,
                                         std::string_view prefix, std::string_view year_start) {
  const int64_t n = TRY(conn.query_i64(kTakeNumber, {company_id, financial_year_id, sequence_key}));
  // The year is read after the increment: a bad start date inside a caller's
  // transaction is rolled back with the number.
  return format_voucher_number(prefix, year_start, n);
}

// A number a caller typed ahead of the sequence is skipped, not handed out
// again: the sequence moves past it, so the next automatic voucher is never
// refused for a number nobody asked the sequence for.
Result<std::string> next_voucher_number(const db::Connection& conn, std::string_view company_id,
                                        std::string_view financial_year_id, std::string_view voucher_type,
                                        std::string_view year_start) {
  for (;;) {
    std::string number = TRY(next_document_number(conn, company_id, financial_year_id, voucher_type,
                                                  voucher_number_prefix(voucher_type), year_start));
    if (!TRY(conn.query_bool(kNumberUsed, {company_id, financial_year_id, voucher_type, number}))) return number;
  }
}

Result<std::string> peek_voucher_number(const db::Connection& conn, std::string_view company_id,
                                        std::string_view financial_year_id, std::string_view voucher_type,
                                        std::string_view year_start) {
  const auto last = TRY(conn.query_opt(kLastNumber, {company_id, financial_year_id, voucher_type},
                                       [](const db::Row& r) { return r.i64(0); }));
  for (int64_t n = last.value_or(0) + 1;; ++n) {
    std::string number = TRY(format_voucher_number(voucher_number_prefix(voucher_type), year_start, n));
    if (!TRY(conn.query_bool(kNumberUsed, {company_id, financial_year_id, voucher_type, number}))) return number;
  }
}

}  // namespace korva
