// Books for the compliance tests: a company with a GSTIN and a financial
// year, a registered customer, two goods items, and vouchers planted as rows
// (a normally booked invoice of 1,000.00 + 18% passes every document check).
// Settings are saved through their command, as the screen saves them; a
// scripted live gateway stands behind the provider choice when asked.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/compliance/einvoice_document.h"
#include "commands/compliance/einvoice_provider.h"
#include "engine/engine_fixture.h"

namespace korva::testing {

// A live gateway whose answers the test scripts; it counts its calls.
struct Script {
  std::atomic<int> generates{0}, lookups{0}, cancels{0}, statuses{0};
  bool ambiguous_generate = false;
  bool lookup_finds = false;
  std::string status_answer = "ACTIVE";
};

class ScriptedGateway final : public EinvoiceProvider {
 public:
  ScriptedGateway(Script& s, std::string environment) : s_(s), environment_(std::move(environment)) {}
  std::string provider_code() const override { return "GATEWAY_HTTP"; }
  std::string environment() const override { return environment_; }
  std::vector<std::string> validate(const EinvoiceDocument& doc) const override {
    return validate_einvoice_document(doc);
  }
  Result<EinvoiceGenerateResult> generate(const EinvoiceDocument& doc) const override {
    ++s_.generates;
    TRY_OK(refuse_invalid_einvoice(doc));
    if (s_.ambiguous_generate)
      return std::unexpected(AppError::ambiguous_provider_response("Gateway returned HTTP 502"));
    return issued("IRN-GENERATED");
  }
  Result<std::optional<EinvoiceGenerateResult>> lookup_by_document(std::string_view, std::string_view,
                                                                   std::string_view,
                                                                   std::string_view) const override {
    ++s_.lookups;
    if (!s_.lookup_finds) return std::nullopt;
    return issued("IRN-FOUND");
  }
  Status cancel(std::string_view, std::string_view) const override {
    ++s_.cancels;
    return {};
  }
  Result<std::string> status(std::string_view) const override {
    ++s_.statuses;
    return s_.status_answer;
  }
  Result<std::string> health() const override { return std::string("OK"); }

 private:
  static EinvoiceGenerateResult issued(std::string irn) {
    return EinvoiceGenerateResult{std::move(irn), "ACK-1", "2024-05-10 10:00:00", std::nullopt, true};
  }
  Script& s_;
  std::string environment_;
};


class ComplianceTest : public EngineTest {
 protected:
  static constexpr const char* kCompanyGstin = "29ABCDE1234F1Z5";
  static constexpr const char* kPartyGstin = "27AAACR5055K1Z5";

  struct Entry {
    std::string ledger;  // a seeded ledger's name, or a party's id
    int64_t debit = 0;
    int64_t credit = 0;
  };

  void TearDown() override { set_einvoice_gateway_factory(nullptr); }

  void SetUp() override {
    EngineTest::SetUp();
    app.exec("UPDATE companies SET gstin = ?2 WHERE id = ?1", {company_id, kCompanyGstin});
    customer = add_ledger("Kaveri Stores");
    exec("UPDATE ledgers SET gstin = ?2, state = 'Maharashtra' WHERE id = ?1", {customer, kPartyGstin});
    tea = create_item("Assam Tea", {{"hsn_sac", "0902"}, {"gst_rate_basis_points", 500}})["id"];
    coffee = create_item("Filter Coffee", {{"hsn_sac", "0901"}, {"gst_rate_basis_points", 1800}})["id"];
  }

  // A voucher row of the given type and status dated `date`, with its
  // entries and, for goods, two inventory lines of 600.00 and 400.00.
  std::string voucher(const std::string& type, const std::vector<Entry>& entries, bool with_lines = true,
                      const std::string& status = "POSTED", const std::string& date = "2024-05-10") {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date,"
         " status, place_of_supply, created_at, updated_at) VALUES (?1, ?2, ?8, ?3, ?4, ?5, ?6, 'Maharashtra',"
         " ?7, ?7)",
         {id, company_id, type, "N/" + id.substr(0, 8), date, status, now_rfc3339(), year_id});
    for (size_t i = 0; i < entries.size(); ++i) {
      auto named = text("SELECT id FROM ledgers WHERE name = ?1", {entries[i].ledger});
      add_entry(id, named.value_or(entries[i].ledger), entries[i].debit, entries[i].credit, std::nullopt,
                static_cast<int>(i));
    }
    if (with_lines) {
      line(id, tea, 2000, 30000, 60000, 0);
      line(id, coffee, 1000, 40000, 40000, 1);
    }
    return id;
  }

  void line(const std::string& voucher_id, const std::string& item, int64_t quantity, int64_t rate, int64_t amount,
            int64_t order) {
    exec("INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, amount_paise,"
         " line_order) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
         {new_uuid_v4(), voucher_id, item, quantity, rate, amount, order});
  }

  // 1,000.00 + 18% intrastate, every document check passing.
  std::string sale(const std::string& status = "POSTED", const std::string& date = "2024-05-10") {
    return voucher("SALES",
                   {{customer, 118000, 0}, {"Sales", 0, 100000}, {"Output CGST", 0, 9000}, {"Output SGST", 0, 9000}},
                   true, status, date);
  }

  // The settings as the screen sends them, `changes` over the defaults.
  void settings(const json& changes) {
    json input = {{"company_id", company_id},      {"einvoice_status", "REVIEW_REQUIRED"},
                  {"einvoice_exempt", false},      {"einvoice_mode", "MANUAL"},
                  {"ewaybill_mode", "MANUAL"}};
    input.update(changes);
    app.ok("update_compliance_settings", {{"input", input}});
  }

  // A record row planted directly, as an older generation would have left it.
  std::string einvoice_row(const std::string& voucher_id, const std::string& status = "GENERATED",
                           const std::string& environment = "MOCK") {
    const std::string id = new_uuid_v4();
    exec("INSERT INTO e_invoice_records (id, company_id, source_voucher_id, provider, irn, ack_no, ack_date, status,"
         " is_test, created_at, environment) VALUES (?1, ?2, ?3, 'MOCK_OFFLINE', ?4, 'ACK', '2024-05-10', ?5, 1, ?6,"
         " ?7)",
         {id, company_id, voucher_id, "IRN-" + id, status, now_rfc3339(), environment});
    return id;
  }

  // A live environment at a base URL, the company's GSTIN authorized, and
  // the scripted gateway behind the provider choice.
  void go_live(const std::string& environment = "SANDBOX", const std::string& authorization = "SANDBOX_READY") {
    ok("set_integration_config",
       {{"input", {{"purpose", "EINVOICE"}, {"environment", environment}, {"gateway_base_url", "https://gw.test/"}}}});
    ok("set_gstin_authorization", {{"purpose", "EINVOICE"}, {"gstin", kCompanyGstin}, {"status", authorization}});
    set_einvoice_gateway_factory([this](const GatewayEndpoint& e) -> Result<std::unique_ptr<EinvoiceProvider>> {
      return std::make_unique<ScriptedGateway>(script, e.environment);
    });
  }
  void back_to_mock() {
    ok("set_integration_config", {{"input", {{"purpose", "EINVOICE"}, {"environment", "MOCK"}}}});
  }


  std::string customer, tea, coffee;
  Script script;
};

}  // namespace korva::testing
