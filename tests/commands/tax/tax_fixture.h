// Books for the TDS/TCS tests: the engine's company and year 2024-25 with
// both switches on, a supplier and a customer, and sections and deductions
// made through the dispatcher as the page makes them.
#pragma once

#include <string>

#include "engine/engine_fixture.h"

namespace korva::testing {

class TaxBooks : public EngineTest {
 protected:
  using json = nlohmann::json;

  void SetUp() override {
    EngineTest::SetUp();
    set_switches(true, true);
    supplier = add_ledger("Mehta Supplies", "Sundry Creditors", "SUPPLIER");
    customer = add_ledger("Ravi Stores");
  }

  void set_switches(bool tds, bool tcs) {
    app.exec("UPDATE companies SET tds_enabled = ?1, tcs_enabled = ?2 WHERE id = ?3", {tds, tcs, company_id});
  }

  json section_input(const std::string& type, const std::string& code, int64_t rate,
                     const std::string& from = "2024-04-01") {
    return {{"tax_type", type}, {"section_code", code}, {"display_name", "Section " + code},
            {"rate_basis_points", rate}, {"effective_from", from}};
  }
  std::string add_section(const std::string& type, const std::string& code, int64_t rate,
                          const std::string& from = "2024-04-01") {
    return ok("create_tax_section", {{"input", section_input(type, code, rate, from)}})["id"];
  }

  json deduction(const std::string& source_number, const std::string& section, int64_t base,
                 const std::string& flow = "TDS_DEDUCTED_ON_PAYMENT", const std::string& party = "") {
    return {{"source_voucher_id", source_number}, {"party_ledger_id", party.empty() ? supplier : party},
            {"flow", flow}, {"section_id", section}, {"base_amount_paise", base},
            {"voucher_date", "2024-06-15"}, {"financial_year_id", year_id}};
  }
  json post_deduction(const json& input) { return ok("create_tax_deduction", {{"input", input}}); }
  std::string refuse_deduction(const json& input) { return err("create_tax_deduction", {{"input", input}}); }

  // A posted voucher of the type with that number, planted as a row in the year.
  std::string source(const std::string& type, const std::string& number, const std::string& date = "2024-05-01",
                     const std::string& status = "POSTED") {
    const std::string id = add_voucher(type, number, date, status);
    exec("UPDATE vouchers SET financial_year_id = ?1 WHERE id = ?2", {year_id, id});
    return id;
  }

  std::string supplier, customer;
};

}  // namespace korva::testing
