// The Team Mode load test's pieces, shared by the host test and the
// benchmark: books seeded through the commands of a real korva (an owner
// logged in, a company with a customer, a bank and an item, one user per
// workstation), its server started on 127.0.0.1, the load tool's processes
// and what the books must look like afterwards.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "host/korva_process.h"

namespace korva::testing {

struct TeamLoadBooks {
  static constexpr const char* kOwnerEmail = "owner@example.in";
  static constexpr const char* kPassword = "Load-pass-123";

  std::string company_id, year_id, customer, bank, item;
  uint16_t team_port = 0;
  std::vector<std::string> usernames;  // one per workstation

  // A sales invoice of 100.00 + 18% within the state, posted.
  nlohmann::json sales_input() const {
    return {{"financial_year_id", year_id},
            {"voucher_date", "2025-05-10"},
            {"customer_ledger_id", customer},
            {"place_of_supply", "Maharashtra"},
            {"status", "POSTED"},
            {"lines", nlohmann::json::array({{{"item_id", item}, {"quantity_scaled", 1000}, {"rate_paise", 10000}}})}};
  }
  // A receipt of 50.00 from the customer into the bank.
  nlohmann::json receipt_input() const {
    return {{"voucher_type", "RECEIPT"},
            {"financial_year_id", year_id},
            {"voucher_date", "2025-05-10"},
            {"entries", nlohmann::json::array({{{"ledger_id", bank}, {"debit_paise", 5000}, {"credit_paise", 0}},
                                               {{"ledger_id", customer}, {"debit_paise", 0}, {"credit_paise", 5000}}})}};
  }

  // The load tool's job for workstation `n` (0-based): `posts` posts
  // alternating a sales invoice and a receipt, under keys "<device>-<i>".
  nlohmann::json job(size_t n, int posts) const {
    const std::string device = "device-" + std::to_string(n + 1);
    return {{"port", team_port},
            {"company_id", company_id},
            {"username", usernames.at(n)},
            {"password", kPassword},
            {"device_id", device},
            {"posts", posts},
            {"key_prefix", device + "-"},
            {"paths", {"/sales", "/receipt"}},
            {"inputs", {{"/sales", sales_input()}, {"/receipt", receipt_input()}}}};
  }

  std::filesystem::path company_file(const KorvaProcess& korva) const {
    return korva.data_dir / "companies" / (company_id + ".db");
  }
};

namespace team_load_detail {

// The command's parsed answer; a text describing the refusal otherwise.
inline std::optional<nlohmann::json> call(const KorvaProcess& korva, const std::string& command,
                                          const nlohmann::json& args, std::string& problem) {
  const auto [status, body] = korva.call(command, args.dump());
  if (status != 200) {
    problem = command + ": " + std::to_string(status) + " " + body;
    return std::nullopt;
  }
  return nlohmann::json::parse(body, nullptr, false);
}

}  // namespace team_load_detail

// Seeds the books on a started korva and starts its Team Mode server; a
// text describing the first refusal otherwise.
inline std::optional<std::string> seed_team_load_books(const KorvaProcess& korva, size_t workstations,
                                                       TeamLoadBooks& books) {
  using nlohmann::json;
  std::string problem;
  auto call = [&](const std::string& command, const json& args) {
    return team_load_detail::call(korva, command, args, problem);
  };
  if (!call("bootstrap_owner", {{"fullName", "Asha Rao"},
                                {"email", TeamLoadBooks::kOwnerEmail},
                                {"phone", "9876543210"},
                                {"password", TeamLoadBooks::kPassword}}) ||
      !call("login", {{"identifier", TeamLoadBooks::kOwnerEmail}, {"password", TeamLoadBooks::kPassword}}))
    return problem;
  auto company = call("create_company", {{"input", {{"name", "Acme Traders"}, {"state", "Maharashtra"}, {"fy_start_year", 2025}}}});
  if (!company) return problem;
  books.company_id = (*company)["id"];
  const json in_company = {{"companyId", books.company_id}};

  auto years = call("list_financial_years", in_company);
  auto groups = call("list_account_groups", in_company);
  auto units = call("list_units_of_measure", in_company);
  if (!years || !groups || !units || years->empty()) return problem.empty() ? "no financial year" : problem;
  books.year_id = (*years)[0]["id"];
  auto id_named = [](const json& rows, const char* member, const char* value) -> std::string {
    for (const json& row : rows)
      if (row.value(member, "") == value) return row["id"];
    return "";
  };
  auto ledger = [&](const char* name, const char* group, const char* party_type) -> std::string {
    json args = in_company;
    args["input"] = {{"name", name}, {"group_id", id_named(*groups, "name", group)}, {"party_type", party_type}};
    auto made = call("create_ledger", args);
    return made ? (*made)["id"].get<std::string>() : "";
  };
  books.customer = ledger("Ravi Stores", "Sundry Debtors", "CUSTOMER");
  books.bank = ledger("HDFC Current", "Bank Accounts", "NONE");
  json item = in_company;
  item["input"] = {{"name", "Widget"}, {"unit_id", id_named(*units, "code", "NOS")},
                   {"gst_rate_basis_points", 1800},
                   {"track_inventory", false}};
  auto made_item = call("create_item", item);
  if (books.customer.empty() || books.bank.empty() || !made_item) return problem;
  books.item = (*made_item)["id"];

  for (size_t n = 1; n <= workstations; ++n) {
    const std::string email = "clerk" + std::to_string(n) + "@example.in";
    char phone[16];
    std::snprintf(phone, sizeof phone, "91234%05zu", n);
    auto user = call("create_user", {{"fullName", "Clerk " + std::to_string(n)},
                                     {"email", email},
                                     {"phone", phone},
                                     {"role", "ACCOUNTANT"},
                                     {"password", TeamLoadBooks::kPassword}});
    if (!user ||
        !call("grant_company_access", {{"companyId", books.company_id}, {"userId", (*user)["id"]}, {"roleId", "ACCOUNTANT"}}))
      return problem;
    books.usernames.push_back(email);
  }

  auto endpoint = call("start_team_server", {{"companyId", books.company_id}, {"port", 0}});
  if (!endpoint) return problem;
  const std::string text = *endpoint;
  if (!text.starts_with("http://127.0.0.1:")) return "the server is not on loopback: " + text;
  books.team_port = static_cast<uint16_t>(std::stoi(text.substr(text.rfind(':') + 1)));
  return std::nullopt;
}

// One load tool process; its lines once it has ended.
class TeamLoadTool {
 public:
  TeamLoadTool(const nlohmann::json& job, const std::filesystem::path& out) : out_(out) {
    std::string job_text = job.dump();
    std::string program = KORVA_TEAM_LOAD;
    char* argv[] = {program.data(), job_text.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~TeamLoadTool() { (void)wait(); }
  TeamLoadTool(const TeamLoadTool&) = delete;
  TeamLoadTool& operator=(const TeamLoadTool&) = delete;

  // The exit code (-1 when it never started or was killed).
  int wait() {
    if (pid_ > 0) {
      int status = 0;
      waitpid(pid_, &status, 0);
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      pid_ = -1;
    }
    return exit_code_;
  }

  std::vector<nlohmann::json> lines() {
    (void)wait();
    std::vector<nlohmann::json> out;
    std::istringstream in(read_text(out_));
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line, nullptr, false));
    return out;
  }

 private:
  std::filesystem::path out_;
  pid_t pid_ = -1;
  int exit_code_ = -1;
};

// What is wrong with the numbering of the company's vouchers: for each
// financial year and voucher type the numbers' serials run 1, 2, … n.
inline std::vector<std::string> team_load_numbering_faults(const db::Connection& company) {
  std::map<std::string, std::vector<int64_t>> serials;
  std::vector<std::string> faults;
  auto rows = company.query_all(
      "SELECT financial_year_id || ' ' || voucher_type, voucher_number FROM vouchers", {},
      [](const db::Row& r) -> Result<std::pair<std::string, std::string>> {
        return std::pair{TRY(r.text(0)), TRY(r.text(1))};
      });
  if (!rows) return {"cannot read the vouchers"};
  for (const auto& [series, number] : *rows) {
    const std::string serial = number.substr(number.rfind('/') + 1);
    serials[series].push_back(std::stoll(serial));
  }
  for (auto& [series, list] : serials) {
    std::ranges::sort(list);
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] != static_cast<int64_t>(i + 1)) {
        faults.push_back(series + ": serial " + std::to_string(list[i]) + " where " + std::to_string(i + 1) +
                         " was due");
        break;
      }
  }
  return faults;
}

}  // namespace korva::testing
