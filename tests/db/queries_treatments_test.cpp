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

// One probe: the master and company connections to use, whether to ask for
// a key that exists, and migrated files without rows for keyless queries.
struct Ctx {
  const Connection& m;
  const Connection& c;
  bool known;
  const Connection& bare_m;
  const Connection& bare_c;
  std::string id(const char* key) const { return known ? key : "unknown"; }
  const Connection& m_rows() const { return known ? m : bare_m; }
  const Connection& c_rows() const { return known ? c : bare_c; }
};

struct Case {
  const char* query;
  std::function<std::string(const Ctx&)> run;
  std::string found, missing, broken;
};

class NamedQueries : public ::testing::Test {
 protected:
  void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.query);
      EXPECT_EQ(c.run(Ctx{f_.master, f_.company, true, bare_.master, bare_.company}), c.found) << "row present";
      EXPECT_EQ(c.run(Ctx{f_.master, f_.company, false, bare_.master, bare_.company}), c.missing) << "row missing";
      EXPECT_EQ(c.run(Ctx{f_.empty, f_.empty, true, f_.empty, f_.empty}), c.broken) << "statement fails";
    }
  }
  QueryFiles f_;
  struct Bare {
    korva::testing::TempDir dir;
    Connection master = testing::migrated(dir / "m.db", master_migrations());
    Connection company = testing::migrated(dir / "c.db", company_migrations());
  } bare_;
};

#define RUN(expr) [](const Ctx& x) { return describe(expr); }

const std::string kNoRows = "Db(no rows)";
const std::string kDb = "Db";

TEST_F(NamedQueries, PropagateMissingRowAsDb) {
  check({
      {"query_company", RUN(query_company(x.m, x.id("c1"), first_column)), "\"c1\"", kNoRows, kDb},
      {"query_financial_year", RUN(query_financial_year(x.m, x.id("fy1"), first_column)), "\"fy1\"", kNoRows,
       kDb},
      {"query_fy_dates_or_db_error", RUN(query_fy_dates_or_db_error(x.m, x.id("fy1"), "c1")), "row", kNoRows, kDb},
      {"query_ledger_name", RUN(query_ledger_name(x.c, x.id("l1"))), "\"Ravi Stores\"", kNoRows, kDb},
      // a draft voucher has no posted number
      {"query_voucher_number_info", RUN(query_voucher_number_info(x.c, x.known ? "v1" : "v9", "c1")), "row", kNoRows,
       kDb},
      {"query_voucher_header", RUN(query_voucher_header(x.c, x.id("v1"), first_column)), "\"v1\"", kNoRows,
       kDb},
      {"query_bill_reference_amount", RUN(query_bill_reference_amount(x.c, x.id("b1"))), "row", kNoRows, kDb},
      {"query_print_item", RUN(query_print_item(x.c, x.id("it1"))), "row", kNoRows, kDb},
      {"query_note_line_item", RUN(query_note_line_item(x.c, x.id("it1"))), "row", kNoRows, kDb},
      {"query_company_tax_identity", RUN(query_company_tax_identity(x.m, x.id("c1"))), "row", kNoRows, kDb},
      {"query_bank_ledger_details", RUN(query_bank_ledger_details(x.c, x.id("l1"))), "row", kNoRows, kDb},
      {"query_party_contact", RUN(query_party_contact(x.c, x.id("l1"))), "row", kNoRows, kDb},
      {"query_tax_filing_work", RUN(query_tax_filing_work(x.c, "WHERE id=?1", x.id("w1"), first_column)),
       "\"w1\"", kNoRows, kDb},
      {"query_tax_section", RUN(query_tax_section(x.c, x.id("ts1"), first_column)), "\"ts1\"", kNoRows, kDb},
      {"query_income_tax_adjustment",
       RUN(query_income_tax_adjustment(x.c, "WHERE id=?1", x.id("ia1"), first_column)), "\"ia1\"", kNoRows, kDb},
      {"query_tax_challan",
       RUN(query_tax_challan(x.c, "WHERE c.id=?1 AND c.company_id=?2", x.id("tc1"), "c1", first_column)),
       "\"tc1\"", kNoRows, kDb},
      {"query_einvoice_record", RUN(query_einvoice_record(x.c, x.id("ei1"), first_column)), "\"ei1\"",
       kNoRows, kDb},
      {"query_eway_bill_record", RUN(query_eway_bill_record(x.c, x.id("ew1"), first_column)), "\"ew1\"", kNoRows, kDb},
      {"query_notification_job", RUN(query_notification_job(x.c, x.id("nj1"), first_column)), "\"nj1\"", kNoRows, kDb},
      {"query_marketplace_account", RUN(query_marketplace_account(x.c, x.id("ma1"), first_column)), "\"ma1\"",
       kNoRows, kDb},
      {"query_item_mapping", RUN(query_item_mapping(x.c, x.id("im1"), first_column)), "\"im1\"", kNoRows,
       kDb},
  });
}

TEST_F(NamedQueries, OptionalMissingRowIsNone) {
  check({
      {"query_tax_profile_legal_name", RUN(query_tax_profile_legal_name(x.c_rows())), "\"Asha Traders Pvt Ltd\"",
       "none", kDb},
      // the earliest later year, not the first one stored
      {"query_next_financial_year_id",
       RUN(query_next_financial_year_id(x.m, "c1", x.known ? "2024-04-01" : "2026-04-01")), "\"fy2\"", "none", kDb},
      {"query_login_user by phone", RUN(query_login_user(x.m, x.known ? "+919800000000" : "nobody")), "row",
       "none", kDb},
      // a deactivated company is not the active company
      {"query_active_company", RUN(query_active_company(x.m, x.known ? "c1" : "c2", first_column)), "\"c1\"",
       "none", kDb},
      {"query_idempotent_voucher_id", RUN(query_idempotent_voucher_id(x.c, "c1", x.id("key1"))), "\"v1\"", "none", kDb},
      {"query_freight_charge", RUN(query_freight_charge(x.c, x.id("v1"))), "row", "none", kDb},
      {"query_item_id_by_name", RUN(query_item_id_by_name(x.c, "c1", x.known ? "WIDGET" : "Gadget")), "\"it1\"", "none",
       kDb},
      {"query_ledger_system_flag_by_name",
       RUN(query_ledger_system_flag_by_name(x.c, "c1", x.known ? "round off" : "Petty")), "row", "none", kDb},
      {"query_print_settings", RUN(query_print_settings(x.c, x.id("c1"))), "row", "none", kDb},
      {"query_team_token", RUN(query_team_token(x.c, x.id("s1"), "c1")), "row", "none", kDb},
      {"query_team_replay", RUN(query_team_replay(x.c, "c1", x.id("key1"))), "row", "none", kDb},
      {"query_invoice_bill", RUN(query_invoice_bill(x.c, x.id("v1"))), "row", "none", kDb},
      {"query_note_bill", RUN(query_note_bill(x.c, x.id("v1"))), "row", "none", kDb},
      {"query_tax_profile", RUN(query_tax_profile(x.c, x.id("c1"), first_column)), "\"c1\"", "none", kDb},
      {"query_notification_settings", RUN(query_notification_settings(x.c, x.id("c1"), first_column)),
       "\"c1\"", "none", kDb},
      {"query_provider_config", RUN(query_provider_config(x.c, "c1", x.id("WHATSAPP"), first_column)),
       "\"c1\"", "none", kDb},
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
      // a voucher that is both source and deduction voucher counts once
      {"count_voucher_tax_deductions", RUN(count_voucher_tax_deductions(x.c, x.id("v1"))), "1", "0", kDb},
      {"count_open_bank_lines", RUN(count_open_bank_lines(x.c_rows())), "1", "0", kDb},
      {"count_unreviewed_itc_records", RUN(count_unreviewed_itc_records(x.c_rows())), "1", "0", kDb},
      {"query_item_hsn_by_name", RUN(query_item_hsn_by_name(x.c, "c1", x.known ? "widget" : "Gadget")), "row",
       "none", kDb},
      {"query_ledger_gst_by_name",
       RUN(query_ledger_gst_by_name(x.c, "c1", x.known ? "RAVI STORES" : "Petty")), "row", "none", kDb},
      {"query_connector_config", RUN(query_connector_config(x.c, "c1", x.id("AMAZON"))), "row", "none", kDb},
      {"query_round_off_ledger_id", RUN(query_round_off_ledger_id(x.c_rows())), "\"ro\"", "none", kDb},
      {"query_generated_einvoice_record",
       RUN(query_generated_einvoice_record(x.c, "c1", x.id("v1"), first_column)), "\"ei1\"", "none", kDb},
      {"query_generated_eway_bill_record",
       RUN(query_generated_eway_bill_record(x.c, "c1", x.id("v1"), first_column)), "\"ew1\"", "none", kDb},
      {"query_gst_integration_config",
       RUN(query_gst_integration_config(x.c, "c1", x.id("EINVOICE"), first_column)), "\"c1\"", "none", kDb},
      {"query_gstin_authorization",
       RUN(query_gstin_authorization(x.c, "c1", "EINVOICE", x.id("29ABCDE1234F1Z5"), first_column)), "\"c1\"",
       "none", kDb},
      {"query_bom_header_for_item", RUN(query_bom_header_for_item(x.c, x.id("it1"), first_column)),
       "\"bom1\"", "none", kDb},
  });
}

TEST_F(NamedQueries, MessageOnAnyError) {
  const std::string fy = "NotFound: Financial year not found";
  check({
      // an inactive company has no exportable profile
      {"query_company_profile", RUN(query_company_profile(x.m, x.known ? "c1" : "c2")), "row",
       "NotFound: Company not found", "NotFound: Company not found"},
      {"query_export_manifest", RUN(query_export_manifest(x.c_rows())), "row",
       "Validation: This file has no export manifest — it is not a valid company export package",
       "Validation: This file has no export manifest — it is not a valid company export package"},
      {"query_company_or_not_found", RUN(query_company_or_not_found(x.m, x.id("c1"), first_column)), "\"c1\"",
       "NotFound: Company unknown not found", "NotFound: Company c1 not found"},
      // a year of another company is not found
      {"query_company_financial_year",
       RUN(query_company_financial_year(x.m, "fy1", x.known ? "c1" : "c2", first_column)), "\"fy1\"", fy, fy},
      {"query_fy_dates", RUN(query_fy_dates(x.m, "fy1", x.known ? "c1" : "c2")), "row", fy, fy},
      {"query_fy_dates, unknown year", RUN(query_fy_dates(x.m, x.id("fy1"), "c1")), "row", fy, fy},
      {"query_fy_is_closed", RUN(query_fy_is_closed(x.m, x.id("fy2"), "c1")), "1", fy, fy},
      {"query_item_tax_info", RUN(query_item_tax_info(x.c, x.id("it1"))), "row",
       "NotFound: Item unknown not found", "NotFound: Item it1 not found"},
      {"query_bom_header", RUN(query_bom_header(x.c, x.id("bom1"), first_column)), "\"bom1\"",
       "NotFound: BOM not found", "NotFound: BOM not found"},
      {"query_purchase_order", RUN(query_purchase_order(x.c, x.id("po1"), first_column)), "\"po1\"",
       "NotFound: Purchase order not found", "NotFound: Purchase order not found"},
      {"query_receipt_note", RUN(query_receipt_note(x.c, x.id("rn1"), first_column)), "\"rn1\"",
       "NotFound: Receipt note not found", "NotFound: Receipt note not found"},
      {"query_delivery_note", RUN(query_delivery_note(x.c, x.id("dn1"), first_column)), "\"dn1\"",
       "NotFound: Delivery note not found", "NotFound: Delivery note not found"},
      {"query_quotation", RUN(query_quotation(x.c, x.id("q1"), first_column)), "\"q1\"",
       "NotFound: Quotation not found", "NotFound: Quotation not found"},
      {"query_sales_order", RUN(query_sales_order(x.c, x.id("so1"), first_column)), "\"so1\"",
       "NotFound: Sales order not found", "NotFound: Sales order not found"},
      {"query_party_address", RUN(query_party_address(x.c, x.id("l1"))), "row",
       "NotFound: Ledger unknown not found", "NotFound: Ledger l1 not found"},
      {"query_company_print_header", RUN(query_company_print_header(x.m, x.id("c1"))), "row",
       "NotFound: Company not found", "NotFound: Company not found"},
      {"query_gstr1_work", RUN(query_gstr1_work(x.c, x.id("w1"))), "row",
       "NotFound: GSTR-1 working not found", "NotFound: GSTR-1 working not found"},
      {"query_tax_section_terms", RUN(query_tax_section_terms(x.c, x.id("ts1"))), "row",
       "NotFound: Tax section not found", "NotFound: Tax section not found"},
      {"query_income_tax_adjustment_or_not_found",
       RUN(query_income_tax_adjustment_or_not_found(x.c, "WHERE id=?1", x.id("ia1"), first_column)), "\"ia1\"",
       "NotFound: Adjustment not found", "NotFound: Adjustment not found"},
      {"query_company_notification_job",
       RUN(query_company_notification_job(x.c, "nj1", x.known ? "c1" : "c2", first_column)), "\"nj1\"",
       "NotFound: Notification job not found", "NotFound: Notification job not found"},
      // the message is for a missing ticket only
      {"query_support_ticket", RUN(query_support_ticket(x.m, x.id("t1"), first_column)), "\"t1\"",
       "NotFound: Ticket not found", kDb},
  });
}

TEST_F(NamedQueries, NeverMissAndOnlyFailOnErrors) {
  check({
      {"query_max_schema_version", RUN(query_max_schema_version(x.c)), "45", "45", kDb},
      {"query_table_exists", RUN(query_table_exists(x.c, x.known ? "vouchers" : "export_package")), "true",
       "false", "false"},
      {"count_draft_vouchers_in_fy", RUN(count_draft_vouchers_in_fy(x.c, x.id("fy1"))), "1", "0", kDb},
      {"query_sales_order_qty_totals", RUN(query_sales_order_qty_totals(x.c, x.known ? "so1" : "so2")), "row", "row",
       kDb},
      {"count_live_team_session", RUN(count_live_team_session(x.c, x.id("s1"), "c1", "dev1")), "1", "0", kDb},
      {"sum_bill_settlements", RUN(sum_bill_settlements(x.c, x.id("b1"))), "5000", "0", kDb},
      {"query_voucher_number_range",
       RUN(query_voucher_number_range(x.c, "SALES", x.known ? "2024-04-01" : "2030-04-01", "2030-12-31")), "row",
       "row", kDb},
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

TEST_F(NamedQueries, MaxSchemaVersionOfAnEmptyRecordTableIsZero) {
  ASSERT_TRUE(
      f_.empty.exec_script("CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                           "applied_at TEXT NOT NULL)"));
  EXPECT_EQ(describe(query_max_schema_version(f_.empty)), "0");
}

}  // namespace
}  // namespace korva::db
