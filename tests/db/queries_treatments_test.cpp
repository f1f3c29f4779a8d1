// Every named query, run three ways: on a file that has its row, with a key
// (or a file) that has none, and on a file where the statement cannot run at
// all (no tables). One table per missing-row treatment; each line says what
// the query must answer in the three cases.
//
// Queries whose callers once took *any* error as "nothing there" (the lock
// date, the tax-deduction count, the company's state and the other defaults)
// were wrong to do so: a broken or busy database let a guarded change
// through. Now only a missing row (and a NULL where a query says so) takes
// the default; every other error is Db.
#include <gtest/gtest.h>

#include <functional>

#include "db/queries_company.h"
#include "db/queries_compliance.h"
#include "db/queries_fixture.h"
#include "db/queries_masters.h"

namespace korva::db {
namespace {

using testing::describe;
using testing::first_column;
using testing::QueryFiles;

using testing::Ctx;
using testing::kDb;
using testing::kNoRows;
using testing::NamedQueries;

TEST_F(NamedQueries, PropagateMissingRowAsDb) {
  check({
      {"query_financial_year", RUN(query_financial_year(x.m, x.id("fy1"), first_column)), "\"fy1\"", kNoRows,
       kDb},
      {"query_print_item", RUN(query_print_item(x.c, x.id("it1"))), "row", kNoRows, kDb},
      {"query_note_line_item", RUN(query_note_line_item(x.c, x.id("it1"))), "row", kNoRows, kDb},
      {"query_company_tax_identity", RUN(query_company_tax_identity(x.m, x.id("c1"))), "row", kNoRows, kDb},
      {"query_bank_ledger_details", RUN(query_bank_ledger_details(x.c, x.id("l1"))), "row", kNoRows, kDb},
      {"query_eway_bill_record", RUN(query_eway_bill_record(x.c, x.id("ew1"), first_column)), "\"ew1\"", kNoRows, kDb},
  });
}

TEST_F(NamedQueries, OptionalMissingRowIsNone) {
  check({
      {"query_login_user by phone", RUN(query_login_user(x.m, x.known ? "+919800000000" : "nobody")), "row",
       "none", kDb},
      // a deactivated company is not the active company
      {"query_active_company", RUN(query_active_company(x.m, x.known ? "c1" : "c2", first_column)), "\"c1\"",
       "none", kDb},
      {"query_freight_charge", RUN(query_freight_charge(x.c, x.id("v1"))), "row", "none", kDb},
      {"query_tax_profile", RUN(query_tax_profile(x.c, x.id("c1"), first_column)), "\"c1\"", "none", kDb},
  });
}

TEST_F(NamedQueries, DefaultOnlyForAMissingRowOrNull) {
  check({
      {"query_active_company_setting", RUN(query_active_company_setting(x.m_rows())), "\"c1\"", "none", kDb},
      {"query_accounting_lock_date", RUN(query_accounting_lock_date(x.c_rows())), "\"2024-03-31\"", "none", kDb},
      {"query_ledger_credit_days", RUN(query_ledger_credit_days(x.c, x.id("l1"))), "30", "none", kDb},
      {"query_ledger_credit_days, NULL", RUN(query_ledger_credit_days(x.c, x.known ? "ro" : "unknown")), "none", "none",
       kDb},
      {"query_company_state", RUN(query_company_state(x.m, x.id("c1"))), "\"Karnataka\"", "\"\"", kDb},
      {"query_company_state, NULL", RUN(query_company_state(x.m, x.known ? "c3" : "unknown")), "\"\"", "\"\"", kDb},
      {"query_new_ref_bill_id", RUN(query_new_ref_bill_id(x.c, x.id("v1"))), "\"b1\"", "none", kDb},
      {"query_round_off_ledger_id", RUN(query_round_off_ledger_id(x.c_rows())), "\"ro\"", "none", kDb},
      {"query_generated_einvoice_record",
       RUN(query_generated_einvoice_record(x.c, "c1", x.id("v1"), first_column)), "\"ei1\"", "none", kDb},
      {"query_generated_eway_bill_record",
       RUN(query_generated_eway_bill_record(x.c, "c1", x.id("v1"), first_column)), "\"ew1\"", "none", kDb},
  });
}

TEST_F(NamedQueries, MessageOnAnyError) {
  const std::string fy = "NotFound: Financial year not found";
  check({
      {"query_fy_dates", RUN(query_fy_dates(x.m, "fy1", x.known ? "c1" : "c2")), "row", fy, fy},
      {"query_fy_dates, unknown year", RUN(query_fy_dates(x.m, x.id("fy1"), "c1")), "row", fy, fy},
      {"query_fy_is_closed", RUN(query_fy_is_closed(x.m, x.id("fy2"), "c1")), "1", fy, fy},
      {"query_item_tax_info", RUN(query_item_tax_info(x.c, x.id("it1"))), "row",
       "NotFound: Item unknown not found", "NotFound: Item it1 not found"},
      {"query_party_address", RUN(query_party_address(x.c, x.id("l1"))), "row",
       "NotFound: Ledger unknown not found", "NotFound: Ledger l1 not found"},
      {"query_company_print_header", RUN(query_company_print_header(x.m, x.id("c1"))), "row",
       "NotFound: Company not found", "NotFound: Company not found"},
      {"query_gstr1_work", RUN(query_gstr1_work(x.c, x.id("w1"))), "row",
       "NotFound: GSTR-1 working not found", "NotFound: GSTR-1 working not found"},
  });
}

TEST_F(NamedQueries, NeverMissAndOnlyFailOnErrors) {
  check({
      {"delete_active_company_setting", RUN(delete_active_company_setting(x.m_rows())), "1", "0", kDb},
  });
}

// The master file's queries run on the master connection; handed a company
// connection by mistake they fail ("no such table"), and the year queries
// then answer as for an unknown year.
TEST_F(NamedQueries, MasterQueriesOnACompanyConnectionFail) {
  EXPECT_EQ(describe(query_fy_dates(f_.company, "fy1", "c1")), "NotFound: Financial year not found");
  EXPECT_EQ(describe(query_fy_is_closed(f_.company, "fy1", "c1")), "NotFound: Financial year not found");
  EXPECT_EQ(describe(query_company_state(f_.company, "c1")), "Db");
  EXPECT_EQ(describe(query_company_print_header(f_.company, "c1")), "NotFound: Company not found");
}

}  // namespace
}  // namespace korva::db
