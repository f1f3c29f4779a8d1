// A small master file and company file with one row for every named query
// to find, and an empty file on which every statement fails to prepare
// ("no such table"): the three probes of each query's missing-row treatment.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "db/migrate.h"
#include "db/migration.h"
#include "db/sqlite.h"
#include "support/migrated_company.h"
#include "support/temp_dir.h"

namespace korva::db::testing {

// Company c1 is filled in, c2 is inactive and c3 has no state, for queries that filter on or
// return those columns. The years of c1 are inserted as fy1, fy3, fy2, so a listing that relies on
// insertion order instead of start_date comes out wrong. Of them fy1 is current and open, fy2 is
// closed, and fy3 is open but not current. Parent rows come before the rows that name them.
inline constexpr const char* kMasterRows = R"sql(
INSERT INTO companies (id, name, legal_name, gstin, pan, address, state, phone, email, created_at, updated_at)
  VALUES ('c1', 'Asha Traders', 'Asha Traders Pvt Ltd', '29ABCDE1234F1Z5', 'ABCDE1234F', '1 MG Road', 'Karnataka',
          '080-1234', 'accounts@asha.example', 't', 't');
INSERT INTO companies (id, name, is_active, created_at, updated_at) VALUES ('c2', 'Closed Co', 0, 't', 't');
INSERT INTO companies (id, name, created_at, updated_at) VALUES ('c3', 'No State Co', 't', 't');
INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, is_closed, created_at) VALUES
  ('fy1', 'c1', '2024-04-01', '2025-03-31', 1, 0, 't'),
  ('fy3', 'c1', '2026-04-01', '2027-03-31', 0, 0, 't'),
  ('fy2', 'c1', '2025-04-01', '2026-03-31', 0, 1, 't');
INSERT INTO app_settings (key, value) VALUES ('active_company_id', 'c1');
INSERT INTO users (id, username, display_name, role, password_hash, created_at, updated_at, email, phone)
  VALUES ('u1', 'asha', 'Asha', 'OWNER', '$argon2id$x', 't', 't', 'asha@example.com', '+919800000000');
INSERT INTO support_tickets (id, user_id, category, subject, description, created_at, updated_at)
  VALUES ('t1', 'u1', 'BUG', 'Totals', 'They differ', 't', 't');
)sql";

// The ids c1, fy1 and u1 repeat those of the master rows, so keep the two scripts in step. Amounts
// are chosen to give distinct results: bill b1 of 11800 less the 5000 set against it leaves 6800,
// and order line sl1 has 5000 - 2000 = 3000 still to invoice. Vouchers and bank lines come in two
// statuses each, so a missing status filter shows. The fingerprint of w1 contains the updated_at
// of v1, so change both together. The script creates export_manifest itself and fails if the
// migrated schema already has that table.
inline constexpr const char* kCompanyRows = R"sql(
INSERT INTO units_of_measure (id, company_id, code, name, created_at) VALUES ('nos', 'c1', 'NOS', 'Numbers', 't');
INSERT INTO items (id, company_id, name, hsn_sac, gst_rate_basis_points, unit_id, track_inventory, opening_qty_milli,
                   opening_value_paise, created_at, updated_at, barcode)
  VALUES ('it1', 'c1', 'Widget', '8471', 1800, 'nos', 1, 5000, 25000, 't', 't', '890100');
INSERT INTO account_groups (id, company_id, name, nature, created_at) VALUES ('g1', 'c1', 'Sundry Debtors', 'ASSET', 't');
INSERT INTO ledgers (id, company_id, name, group_id, gst_registered, gstin, address, city, state, pincode, phone, email,
                     credit_days, bank_name, bank_account_number, created_at, updated_at)
  VALUES ('l1', 'c1', 'Ravi Stores', 'g1', 1, '29AAAAA0000A1Z5', '12 Market St', 'Mysuru', 'Karnataka', '570001',
          '98450', 'ravi@example.com', 30, 'Canara Bank', '0012', 't', 't'),
         ('ro', 'c1', 'Round Off', 'g1', 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 't', 't');
UPDATE ledgers SET is_system = 1 WHERE id = 'ro';
INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date, status, created_at,
                      updated_at)
  VALUES ('v1', 'c1', 'fy1', 'SALES', 'S/1', '2024-05-01', 'POSTED', 't', '2024-05-01T10:00:00+00:00'),
         ('v9', 'c1', 'fy1', 'SALES', 'S/9', '2024-05-02', 'DRAFT', 't', '2024-05-02T10:00:00+00:00');
INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, bill_date, due_date,
                              source_voucher_id, against_bill_id, amount_paise, created_at)
  VALUES ('b1', 'c1', 'l1', 'NEW_REF', 'S/1', '2024-05-01', '2024-05-31', 'v1', NULL, 11800, 't'),
         ('b2', 'c1', 'l1', 'AGAINST_REF', 'S/1', '2024-05-10', NULL, NULL, 'b1', 5000, 't');
INSERT INTO voucher_charges (id, voucher_id, charge_type, ledger_id, amount_paise, taxable, gst_rate_basis_points)
  VALUES ('ch1', 'v1', 'FREIGHT', 'l1', 500, 1, 1800);
INSERT INTO accounting_settings (id, lock_date, updated_at) VALUES (1, '2024-03-31', 't');
INSERT INTO tax_sections (id, company_id, tax_type, section_code, display_name, rate_basis_points, effective_from,
                          created_at)
  VALUES ('ts1', 'c1', 'TDS', '194C', 'Contractors', 100, '2024-04-01', 't');
INSERT INTO tax_deductions (id, company_id, source_voucher_id, deduction_voucher_id, party_ledger_id, tax_type,
                            section_id, base_amount_paise, rate_basis_points, tax_amount_paise, created_at)
  VALUES ('td1', 'c1', 'v1', 'v1', 'l1', 'TDS', 'ts1', 10000, 100, 100, 't');
INSERT INTO itc_reconciliation_records (id, company_id, supplier_gstin, invoice_number, invoice_date,
                                        taxable_value_paise, source_period, imported_at)
  VALUES ('itc1', 'c1', '29AAAAA0000A1Z5', 'P/1', '2024-05-01', 1000, '052024', 't');
INSERT INTO team_sessions (id, company_id, user_id, device_id, device_name, app_version, token_hash, created_at,
                           last_seen_at)
  VALUES ('s1', 'c1', 'u1', 'dev1', 'Front desk', '1.0', 'hash1', 't', 't');
INSERT INTO team_idempotency_requests (company_id, idempotency_key, request_type, voucher_id, session_id, completed_at)
  VALUES ('c1', 'key1', 'SALES', 'v1', 's1', 't');
INSERT INTO sales_orders (id, company_id, financial_year_id, order_number, order_date, customer_ledger_id, created_at,
                          updated_at)
  VALUES ('so1', 'c1', 'fy1', 'SO/1', '2024-05-01', 'l1', 't', 't'),
         ('so2', 'c1', 'fy1', 'SO/2', '2024-05-01', 'l1', 't', 't');
INSERT INTO sales_order_lines (id, sales_order_id, item_id, quantity_scaled, invoiced_quantity_scaled, rate_paise,
                               taxable_paise, line_order)
  VALUES ('sl1', 'so1', 'it1', 5000, 2000, 100, 500, 1), ('sl2', 'so1', 'it1', 1000, 0, 100, 100, 2);
INSERT INTO quotations (id, company_id, financial_year_id, quotation_number, quotation_date, customer_ledger_id,
                        created_at, updated_at)
  VALUES ('q1', 'c1', 'fy1', 'Q/1', '2024-05-01', 'l1', 't', 't');
INSERT INTO purchase_orders (id, company_id, financial_year_id, order_number, order_date, supplier_ledger_id,
                             created_at, updated_at)
  VALUES ('po1', 'c1', 'fy1', 'PO/1', '2024-05-01', 'l1', 't', 't');
INSERT INTO delivery_notes (id, company_id, financial_year_id, voucher_id, delivery_note_number, delivery_date,
                            customer_ledger_id, created_at, updated_at)
  VALUES ('dn1', 'c1', 'fy1', 'v1', 'DN/1', '2024-05-01', 'l1', 't', 't');
INSERT INTO receipt_notes (id, company_id, financial_year_id, voucher_id, receipt_note_number, receipt_date,
                           supplier_ledger_id, created_at, updated_at)
  VALUES ('rn1', 'c1', 'fy1', 'v1', 'RN/1', '2024-05-01', 'l1', 't', 't');
INSERT INTO cost_centres (id, company_id, name, created_at) VALUES ('cc1', 'c1', 'Head Office', 't');
INSERT INTO bom_headers (id, company_id, finished_item_id, created_at, updated_at)
  VALUES ('bom1', 'c1', 'it1', 't', 't');
INSERT INTO print_template_settings (company_id, bank_name, show_bank_details, updated_at)
  VALUES ('c1', 'Canara Bank', 1, 't');
INSERT INTO tax_filing_work (id, company_id, tax_type, return_form, financial_year, period, form_version, status,
                             source_from, source_to, source_voucher_count, source_fingerprint, summary_json,
                             prepared_at, updated_at)
  VALUES ('w1', 'c1', 'GST', 'GSTR1', '2024-25', '052024', '1', 'PREPARED', '2024-05-01', '2024-05-31', 1,
          'v1:1:2024-05-01T10:00:00+00:00', '{}', 't', 't');
INSERT INTO company_tax_profile (company_id, legal_name, updated_at) VALUES ('c1', 'Asha Traders Pvt Ltd', 't');
INSERT INTO income_tax_adjustment (id, company_id, financial_year, assessment_year, category, amount_paise, reason,
                                   source, is_manual, review_status, created_at, updated_at)
  VALUES ('ia1', 'c1', '2024-25', '2025-26', 'DISALLOWANCE', 1000, 'r', 'MANUAL', 1, 'PENDING', 't', 't');
INSERT INTO tax_challan_working (id, company_id, tax_type, challan_reference, payment_date, amount_paise, tax_paise,
                                 financial_year, quarter, created_at, updated_at)
  VALUES ('tc1', 'c1', 'TDS', 'CH1', '2024-06-07', 1000, 1000, '2024-25', 'Q1', 't', 't');
INSERT INTO e_invoice_records (id, company_id, source_voucher_id, provider, irn, ack_no, ack_date, created_at)
  VALUES ('ei1', 'c1', 'v1', 'MOCK', 'IRN1', 'A1', '2024-05-01', 't');
INSERT INTO eway_bill_records (id, company_id, source_voucher_id, provider, eway_bill_number, generated_at, created_at)
  VALUES ('ew1', 'c1', 'v1', 'MOCK', 'EWB1', 't', 't');
INSERT INTO gst_integration_config (id, company_id, purpose, updated_at) VALUES ('gc1', 'c1', 'EINVOICE', 't');
INSERT INTO gst_gstin_authorization (id, company_id, purpose, gstin, updated_at)
  VALUES ('ga1', 'c1', 'EINVOICE', '29ABCDE1234F1Z5', 't');
INSERT INTO notification_jobs (id, company_id, event_type, reference_id, channel, scheduled_at, payload_json,
                               idempotency_key, created_at, updated_at)
  VALUES ('nj1', 'c1', 'INVOICE_POSTED', 'v1', 'EMAIL', 't', '{}', 'idem1', 't', 't');
INSERT INTO company_notification_settings (company_id, created_at, updated_at) VALUES ('c1', 't', 't');
INSERT INTO integration_provider_config (id, company_id, provider_type, provider_id, environment, updated_at)
  VALUES ('pc1', 'c1', 'WHATSAPP', 'MOCK', 'MOCK', 't');
INSERT INTO marketplace_connector_config (id, company_id, provider, connector_base_url, updated_at)
  VALUES ('mc1', 'c1', 'AMAZON', 'https://connector.example', 't');
INSERT INTO marketplace_accounts (id, company_id, provider, created_at, updated_at)
  VALUES ('ma1', 'c1', 'AMAZON', 't', 't');
INSERT INTO item_external_mappings (id, company_id, item_id, source, external_sku, created_at)
  VALUES ('im1', 'c1', 'it1', 'AMAZON', 'SKU-1', 't');
INSERT INTO bank_statement_lines (id, company_id, bank_ledger_id, txn_date, description, fingerprint, import_batch_id,
                                  status, created_at)
  VALUES ('bl1', 'c1', 'l1', '2024-05-01', 'd', 'f1', 'ib1', 'UNMATCHED', 't'),
         ('bl2', 'c1', 'l1', '2024-05-02', 'd', 'f2', 'ib1', 'CONFIRMED', 't');
CREATE TABLE export_manifest (id INTEGER PRIMARY KEY, format_version INTEGER, app_version TEXT, schema_version INTEGER,
  company_id TEXT, company_name TEXT, company_profile_json TEXT, financial_years_json TEXT, exported_at TEXT);
INSERT INTO export_manifest VALUES (1, 1, '0.1.0', 44, 'c1', 'Asha Traders', '{}', '[]', 't');
)sql";

// Opens and migrates a fresh file the way the program does.
inline Connection migrated(const std::filesystem::path& path, std::span<const Migration> list) {
  // The checks here are EXPECT because ASSERT needs a function returning void. The message after
  // << is evaluated only when the check fails, so error() is not called on a successful result.
  auto conn = Connection::open_configured(path, kOpenReadWriteCreate);
  EXPECT_TRUE(conn) << conn.error().debug();
  auto st = run_migrations(*conn, list);
  EXPECT_TRUE(st) << st.error().debug();
  // Dereferencing the result gives an lvalue, so without the move this would ask for a copy of the
  // connection.
  return std::move(*conn);
}

// The same for a company file, copied from the process's migrated one.
inline Connection migrated_company(const std::filesystem::path& path) {
  // The copy must come before the open, which uses kOpenReadWrite because the file is already
  // there. No migrations are run here: the schema is whatever the copied file holds.
  korva::testing::copy_migrated_company_file(path);
  auto conn = Connection::open_configured(path, kOpenReadWrite);
  EXPECT_TRUE(conn) << conn.error().debug();
  return std::move(*conn);
}

// Member order is part of the design. Members are built from top to bottom, so the directory
// exists before the connections open files in it, and they are destroyed in reverse, so the
// connections are closed before the directory goes.
struct QueryFiles {
  korva::testing::TempDir dir;
  Connection master = migrated(dir / "master.db", master_migrations());
  Connection company = migrated_company(dir / "company.db");
  // Left without migrations on purpose. It is still a valid database, so opening it works and the
  // failure appears when a query names a table.
  Connection empty = *Connection::open_configured(dir / "empty.db", kOpenReadWriteCreate);

  QueryFiles() {
    // Runs after all three connections are open. A failed script is reported here but does not
    // stop the test, so when many cases fail at once, look for this message first.
    auto m = master.exec_script(kMasterRows);
    EXPECT_TRUE(m) << m.error().debug();
    auto c = company.exec_script(kCompanyRows);
    EXPECT_TRUE(c) << c.error().debug();
  }
};

// ---- one line describing what a query returned, for case tables ----

template <class T>
struct is_optional : std::false_type {};
// Matches any std::optional, which lets show_value unwrap the content instead of printing it as a
// record.
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// Turns a value into the text that a case table compares. Strings are quoted so that the text
// "none" differs from an empty optional, which prints as a bare none. An optional holding 42
// recurses and prints 42. A type with no branch of its own, a record or a double for example,
// prints as row, so such a case proves only that something was returned; use field_of to compare a
// field.
template <class T>
std::string show_value(const T& v) {
  // These tests must be if constexpr, since std::to_string would not compile for a string or a
  // record. The bool branch has to stay ahead of the integral one: bool is an integral type too,
  // and true would otherwise print as 1.
  if constexpr (std::is_same_v<T, std::string>)
    return "\"" + v + "\"";
  else if constexpr (std::is_same_v<T, bool>)
    return v ? "true" : "false";
  else if constexpr (std::is_integral_v<T>)
    return std::to_string(v);
  else if constexpr (is_optional<T>::value)
    return v ? show_value(*v) : "none";
  else
    return "row";
}

// Gives success and failure one textual form, so a case can state either as a string. A query that
// treats a missing row as an empty optional yields none, one that treats it as an error yields one
// of the texts below. For NotFound and Validation the message is included, so rewording it in the
// program changes the expected text of the cases.
template <class T>
std::string describe(const Result<T>& r) {
  if (r) return show_value(*r);
  const AppError& e = r.error();
  switch (e.kind()) {
    case AppErrorKind::Db:
      // Both are Db errors, but a statement that ran and found nothing must stay distinguishable
      // from one that could not run at all.
      return e.is_no_rows() ? "Db(no rows)" : "Db";
    case AppErrorKind::NotFound:
      return "NotFound: " + e.text();
    case AppErrorKind::Validation:
      return "Validation: " + e.text();
    default:
      return e.debug();
  }
}

// A stand-in for a feature's record mapper: the first column as text.
inline Result<std::string> first_column(const Row& r) { return r.text(0); }

// ---- a named query run three ways, for case tables ----
//
// Each case says what a query answers on a file that has its row, with a key
// (or a file) that has none, and on a file where the statement cannot run.

// One probe: the master and company connections to use, whether to ask for
// a key that exists, and migrated files without rows for keyless queries.
struct Ctx {
  // Holds references, so it must not outlive the fixture's connections; check() builds one for
  // each probe. It is filled by position, and the four connections share a type, so swapping two
  // of them compiles without complaint.
  const Connection& m;
  const Connection& c;
  bool known;
  const Connection& bare_m;
  const Connection& bare_c;
  // For queries that take a key: id("v1") is "v1" when the row should be found and "unknown"
  // otherwise. No seeded row uses the id "unknown", and none may be added with it.
  std::string id(const char* key) const { return known ? key : "unknown"; }
  // For queries without a key there is nothing to vary in the arguments, so the file is swapped
  // instead. The bare file has the same schema, so the statement still prepares and just finds
  // none of the seeded rows.
  const Connection& m_rows() const { return known ? m : bare_m; }
  const Connection& c_rows() const { return known ? c : bare_c; }
};

// The query text is only a label for failure messages and is not executed; run does the work. The
// three strings are the answers expected from the three probes, in the order check() makes them.
struct Case {
  const char* query;
  std::function<std::string(const Ctx&)> run;
  std::string found, missing, broken;
};

// GoogleTest builds a new fixture for each test, so each one starts with five fresh database
// files. Within a test the cases share them: a case that writes is seen by the cases after it.
class NamedQueries : public ::testing::Test {
 protected:
  void check(const std::vector<Case>& cases) {
    // Failures are EXPECT, so one wrong answer does not hide the remaining probes or cases. The
    // trace names the query in each message.
    for (const auto& c : cases) {
      SCOPED_TRACE(c.query);
      // Seeded files and known keys: id() passes the key through, and m_rows() and c_rows() pick
      // the seeded connections.
      EXPECT_EQ(c.run(Ctx{f_.master, f_.company, true, bare_.master, bare_.company}), c.found) << "row present";
      // The seeded files are still passed, so a keyed query searches tables that do have rows and
      // must miss because of its key. Only m_rows() and c_rows() move to the bare files.
      EXPECT_EQ(c.run(Ctx{f_.master, f_.company, false, bare_.master, bare_.company}), c.missing) << "row missing";
      // Known stays true here, so a keyed query fails for lack of its table and not for its key.
      // The empty file fills all four places, so whichever connection a case picks, it has no
      // tables.
      EXPECT_EQ(c.run(Ctx{f_.empty, f_.empty, true, f_.empty, f_.empty}), c.broken) << "statement fails";
    }
  }
  QueryFiles f_;
  struct Bare {
    // A directory of its own, apart from the seeded files. It must stay the first member, for the
    // same reason as in QueryFiles.
    korva::testing::TempDir dir;
    Connection master = migrated(dir / "m.db", master_migrations());
    Connection company = migrated_company(dir / "c.db");
  } bare_;
};

// Wraps an expression over x into the function a Case stores, so it is evaluated anew for each
// probe and not where the table is written. The lambda captures nothing, so the expression cannot
// use local variables of the test. The macro takes one argument: a comma inside parentheses is
// fine, as in f(x.c, x.id("v1")), but one inside braces or template brackets splits it and does
// not compile. Full qualification lets it be used from other namespaces.
#define RUN(expr) [](const ::korva::db::testing::Ctx& x) { return ::korva::db::testing::describe(expr); }

// The one field of a returned record a case shows, errors passed on as they
// are.
template <class T, class F>
auto field_of(Result<T> r, F&& pick) -> Result<std::decay_t<std::invoke_result_t<F&, const T&>>> {
  // The error is handed on unchanged, so describe() prints what it would have printed for the
  // whole record.
  if (!r) return std::unexpected(std::move(r).error());
  // The record lives in the parameter and dies on return. The decayed result type makes this a
  // copy even when pick returns a reference to a member, so nothing dangles.
  return pick(*r);
}

// These must match the texts describe() returns for Db errors character for character. Being
// inline, they can be defined in a header that several test files include.
inline const std::string kNoRows = "Db(no rows)";
inline const std::string kDb = "Db";

}  // namespace korva::db::testing
