// Books for the tax centre's tests: the TDS/TCS books with a section of each
// type, deductions planted as rows on journals of a chosen date, challans
// made through the dispatcher as the compliance centre makes them, and the
// switch that makes this workstation a Team Mode client.
#pragma once

#include <string>

#include "commands/tax/tax_fixture.h"
#include "commands/team_client/team_config.h"

namespace korva::testing {

// Sets up what the tax centre's tests share on top of the general tax books. SetUp runs the base
// first and then keeps one section id per tax type, which the planted deductions refer to.
// Deductions are written straight into the table, while challans and allocations pass through the
// commands and their rules. Helpers for the successful path return the command's JSON or its id,
// and the refusing one returns the error text.
class TaxCentreBooks : public TaxBooks {
 protected:
  void SetUp() override {
    TaxBooks::SetUp();
    tds_section = add_section("TDS", "194C", 100);
    tcs_section = add_section("TCS", "206C", 100);
  }

  // A deduction of `tax` paise whose journal is dated `date`.
  std::string plant_deduction(int64_t tax, const std::string& date = "2025-05-10", const std::string& type = "TDS",
                              const std::string& party = "", const std::string& company = "") {
    // The counter rises before use, so the first pair is SRC/1 and TDS/1, and later calls never
    // reuse a number.
    const std::string n = std::to_string(++planted_);
    const std::string source = add_voucher("PURCHASE", "SRC/" + n, date);
    const std::string journal = add_voucher("JOURNAL", "TDS/" + n, date);
    const std::string id = new_uuid_v4();
    // The base is a hundred times the tax because the rate is fixed at 100 basis points, or 1%: a
    // tax of 600 gives a base of 60000. Only this row takes `company`; the two vouchers are added
    // without it.
    exec("INSERT INTO tax_deductions (id, company_id, source_voucher_id, deduction_voucher_id, party_ledger_id,"
         " tax_type, section_id, base_amount_paise, rate_basis_points, tax_amount_paise, created_at)"
         " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 100, ?9, ?10)",
         {id, company.empty() ? company_id : company, source, journal, party.empty() ? supplier : party, type,
          type == "TCS" ? tcs_section : tds_section, tax * 100, tax, now_rfc3339()});
    return id;
  }

  json challan_input(const std::string& reference, int64_t amount, json extra = json::object()) {
    // Tax equals the amount and the other components are zero, so the total matches. An extra that
    // changes one component must balance it elsewhere, as 120 and -20 do for 100.
    json in = {{"tax_type", "TDS"},          {"challan_reference", reference}, {"payment_date", "2025-07-05"},
               {"amount_paise", amount},     {"tax_paise", amount},            {"interest_paise", 0},
               {"fee_paise", 0},             {"other_paise", 0},               {"financial_year", "2025-26"},
               {"quarter", "Q1"}};
    in.update(extra);
    return in;
  }
  json create_challan(const std::string& reference, int64_t amount, json extra = json::object()) {
    return ok("create_tax_challan", {{"input", challan_input(reference, amount, std::move(extra))}});
  }
  std::string challan(const std::string& reference, int64_t amount, json extra = json::object()) {
    return create_challan(reference, amount, std::move(extra))["id"];
  }

  json allocate_args(const std::string& challan, const std::string& deduction, json amount) {
    return {{"challanId", challan}, {"deductionId", deduction}, {"amountPaise", std::move(amount)}};
  }
  json allocate(const std::string& challan, const std::string& deduction, int64_t amount) {
    return ok("allocate_tax_challan", allocate_args(challan, deduction, amount));
  }
  std::string refuse_allocation(const std::string& challan, const std::string& deduction, int64_t amount) {
    return err("allocate_tax_challan", allocate_args(challan, deduction, amount));
  }

  void become_team_client() {
    auto m = app.state().master.lock();
    // A failed ASSERT returns from this helper only, and the calling test carries on. Rows a test
    // needs must be created before this switch.
    ASSERT_TRUE(write_app_setting(*m, "team.mode", "TEAM"));
  }

  int64_t audit_count(const std::string& action) {
    return count("SELECT COUNT(*) FROM audit_log WHERE action = ?1", {action});
  }

  std::string tds_section, tcs_section;

 private:
  int planted_ = 0;
};

}  // namespace korva::testing
