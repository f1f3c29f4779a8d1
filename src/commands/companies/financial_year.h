// Financial years: listing, creating and choosing a company's current year.
//
// The years live in the master database. Dates are stored and compared as
// "YYYY-MM-DD" text, so every date a command takes must be a real date in
// that form (text order is then date order). A company has at most one
// current year: making a year current clears the mark on every other year of
// the company in the same transaction. Each command needs membership of the
// company; years of a company the user may not open are not shown.
//
// Year closing, the year-end summary and reopening are separate.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "db/sqlite.h"

namespace korva {

struct FinancialYear {
  std::string id;
  std::string company_id;
  std::string start_date;
  std::string end_date;
  bool is_current = false;
  bool is_closed = false;
  std::string created_at;
};
KORVA_RECORD(FinancialYear, FIELD(id), FIELD(company_id), FIELD(start_date), FIELD(end_date), FIELD(is_current),
             FIELD(is_closed), FIELD(created_at))

struct NewFinancialYearInput {
  std::string company_id;
  std::string start_date;
  std::string end_date;
  bool set_current = false;
};
KORVA_RECORD(NewFinancialYearInput, FIELD(company_id), FIELD(start_date), FIELD(end_date), FIELD_DEFAULT(set_current))

// Master connection, after the gate (the user is a member). Latest start first.
Result<std::vector<FinancialYear>> query_financial_years(const db::Connection& master, std::string_view company_id);
// Checks the dates, then runs in a write transaction of its own. A year
// sharing a day with another of the company (an exact repeat included) is
// refused naming it: "These dates overlap FY 2024-25 (01-04-2024 to
// 31-03-2025): a day can belong to one financial year only".
Result<FinancialYear> create_financial_year(const db::Connection& master, const NewFinancialYearInput& input);
// Inside the caller's write transaction, after the gate. A closed year may be
// made current.
Status set_current_financial_year(const db::Connection& master, std::string_view company_id, const std::string& id);

}  // namespace korva
