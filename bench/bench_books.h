// The set-up rows several benchmarks write alike: a party ledger, the TDS
// section on contractors, a company in Maharashtra with one customer and
// stock items made through the command, and a year's goods with one
// inventory line for each sales invoice and credit note.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/app_error.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/sqlite.h"
#include "support/big_bills.h"

// A party ledger in the named account group; the GSTIN, state and PAN are
// left empty unless given.
struct BenchParty {
  std::string name;
  std::string group;
  std::string party_type;
  std::optional<std::string> gstin = std::nullopt, state = std::nullopt, pan = std::nullopt;
};

inline korva::Result<std::string> insert_party_ledger(const korva::db::Connection& conn, const std::string& company,
                                                      const BenchParty& party) {
  const std::string id = korva::new_uuid_v4();
  TRY(conn.execute("INSERT INTO ledgers (id, company_id, name, group_id, party_type, gstin, state, pan, created_at,"
                   " updated_at) VALUES (?1, ?2, ?3, (SELECT id FROM account_groups WHERE name = ?4), ?5, ?6, ?7,"
                   " ?8, ?9, ?9)",
                   {id, company, party.name, party.group, party.party_type, party.gstin, party.state, party.pan,
                    korva::now_rfc3339()}));
  return id;
}

// Section 194C (contractors) at 1%, in force from the start of 2025-26.
inline korva::Result<std::string> insert_contractor_section(const korva::db::Connection& conn,
                                                            const std::string& company) {
  const std::string id = korva::new_uuid_v4();
  TRY(conn.execute("INSERT INTO tax_sections (id, company_id, tax_type, section_code, display_name,"
                   " rate_basis_points, effective_from, status, created_at)"
                   " VALUES (?1, ?2, 'TDS', '194C', 'Contractors', 100, '2025-04-01', 'ACTIVE', ?3)",
                   {id, company, korva::now_rfc3339()}));
  return id;
}

// A company in Maharashtra (with `gstin` when given) for 2025-26, its year,
// its unit of pieces and one customer ledger. A derived set-up goes on only
// when `customer` is set; otherwise `failure` says the books were not
// written.
struct SalesBenchCompany : BenchCompany {
  std::string year, customer, pcs;

  explicit SalesBenchCompany(const BenchParty& customer_ledger, std::optional<std::string> gstin = std::nullopt)
      : BenchCompany("Bench Traders", 2025) {
    if (company.empty()) return;
    {
      auto m = app.app->master.lock();
      (void)m->execute("UPDATE companies SET state = 'Maharashtra', gstin = COALESCE(?2, gstin) WHERE id = ?1",
                       {company, gstin});
    }
    auto y = year_id();
    if (!y) return;
    auto raw = company_file();
    if (!raw) return;
    auto unit = raw->query_text("SELECT id FROM units_of_measure WHERE code = 'PCS'");
    if (!unit) return;
    auto party = insert_party_ledger(*raw, company, customer_ledger);
    if (!party) return;
    year = *y;
    pcs = *unit;
    customer = *party;
  }

  // A stock item made through the command as the page makes it: in pieces,
  // GST at 18% and an opening stock no benchmark runs out of. `extra` adds
  // or replaces fields of the input. A refusal is kept in `failure`.
  std::optional<std::string> create_stock_item(const std::string& name, const nlohmann::json& extra = {}) {
    nlohmann::json input = {{"name", name},
                            {"unit_id", pcs},
                            {"gst_rate_basis_points", 1800},
                            {"track_inventory", true},
                            {"opening_qty_milli", 1'000'000'000}};
    if (extra.is_object()) input.update(extra);
    const korva::Reply r = call("create_item", {{"input", input}});
    if (!r.ok) {
      failure = r.body;
      return std::nullopt;
    }
    return nlohmann::json::parse(r.body)["id"].get<std::string>();
  }
};

// 200 items (eight HSN codes at four rates, counted in NOS) and one
// inventory line per sales invoice and credit note, priced at the
// document's taxable value. The ids and names of the items follow the
// printf patterns given, the lines' ids are `line_prefix` and the
// voucher's; with `hsn_gaps` one item in fifty has no HSN/SAC code. Runs in
// the caller's transaction.
struct GoodsLines {
  const char* item_id;
  const char* item_name;
  const char* line_prefix;
  bool hsn_gaps;
};

inline korva::Status insert_goods_lines(const korva::db::Connection& conn, const std::string& company,
                                        const GoodsLines& goods) {
  TRY(conn.execute(
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 199)"
      " INSERT INTO items (id, company_id, name, hsn_sac, gst_rate_basis_points, unit_id, created_at, updated_at)"
      " SELECT printf(?2, i), ?1, printf(?3, i),"
      " CASE WHEN ?4 AND i % 50 = 7 THEN NULL ELSE printf('%04d', 8400 + i % 8) END,"
      " CASE i % 4 WHEN 0 THEN 500 WHEN 1 THEN 1200 WHEN 2 THEN 1800 ELSE 2800 END,"
      " (SELECT id FROM units_of_measure WHERE code = 'NOS'), 'x', 'x' FROM n",
      {company, goods.item_id, goods.item_name, goods.hsn_gaps}));
  TRY(conn.execute(
      "INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, amount_paise,"
      " line_order)"
      " SELECT ?1 || v.id, v.id, printf(?2, v.rowid % 200), 1000 + v.rowid % 5000, 0,"
      " (SELECT SUM(e.credit_paise + e.debit_paise) FROM voucher_entries e JOIN ledgers l ON l.id = e.ledger_id"
      "  WHERE e.voucher_id = v.id AND l.name LIKE 'GST Sales%'), 0"
      " FROM vouchers v WHERE v.voucher_type IN ('SALES', 'CREDIT_NOTE')",
      {goods.line_prefix, goods.item_id}));
  return {};
}

// A company holding `invoices` posted sales invoices of 100.00 + 18% and ten
// stock items made through the command. The invoices are written straight
// into the company file with one INSERT ... SELECT per table: a customer
// debit, the Sales credit and the two Output GST credits each, spread over
// the year's dates.
struct SalesBooks : SalesBenchCompany {
  std::vector<std::string> items;

  explicit SalesBooks(int64_t invoices)
      : SalesBenchCompany({.name = "Ravi Stores", .group = "Sundry Debtors", .party_type = "CUSTOMER"}) {
    if (customer.empty()) return;
    auto raw = company_file();
    if (!raw) return;
    for (int i = 0; i < 10; ++i) {
      auto made = create_stock_item("Item " + std::to_string(i));
      if (!made) return;
      items.push_back(*made);
    }
    const std::string counted = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) ";
    const std::string ledger = "(SELECT id FROM ledgers WHERE name = ?3)";
    if (!raw->execute(counted +
                          "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number,"
                          " voucher_date, source, status, created_at, updated_at)"
                          " SELECT printf('s%09d', i), ?2, ?3, 'SALES', printf('OLD/%07d', i),"
                          " date('2025-04-01', printf('+%d days', i % 365)), 'MANUAL', 'POSTED',"
                          " '2025-04-01T00:00:00Z', '2025-04-01T00:00:00Z' FROM n",
                      {invoices, company, year}))
      return;
    struct Leg {
      int order;
      std::string ledger_sql;
      const char* name;
      int64_t debit, credit;
    } legs[] = {{0, "?3", "", 11800, 0},
                {1, ledger, "Sales", 0, 10000},
                {2, ledger, "Output CGST", 0, 900},
                {3, ledger, "Output SGST", 0, 900}};
    for (const Leg& leg : legs) {
      const korva::db::Value third = leg.order == 0 ? korva::db::Value(customer) : korva::db::Value(std::string(leg.name));
      if (!raw->execute(counted +
                            "INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise,"
                            " line_order) SELECT printf('e%09d-" + std::to_string(leg.order) + "', i),"
                            " printf('s%09d', i), " + leg.ledger_sql + ", ?4, ?5, ?2 FROM n",
                        {invoices, leg.order, third, leg.debit, leg.credit}))
        return;
    }
    (void)raw->exec_script("ANALYZE");
    failure.clear();
  }
};

// A company holding the bill-wise books of testing::write_big_bills: `bills`
// invoices over five years for 1,000 parties ("P000001" on), three in four
// settled, with their entries, then ANALYZE.
struct BigBillBooks : BenchCompany {
  explicit BigBillBooks(int64_t bills) : BenchCompany("Bench Traders", 2024) {
    if (company.empty()) return;
    auto raw = company_file();
    if (!raw) return;
    if (auto written = korva::testing::write_big_bills(*raw, company, {.bills = bills, .parties = 1000}); !written) {
      failure = written.error().debug();
      return;
    }
    (void)raw->exec_script("ANALYZE");
    failure.clear();
  }
};
