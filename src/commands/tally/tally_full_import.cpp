#include "commands/tally/tally_full_import.h"
#include "commands/tally/register.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "auth/access.h"
#include "auth/company_gate.h"
#include "auth/team_client.h"
#include "commands/companies/company.h"
#include "commands/vouchers/simple_voucher.h"
#include "commands/tally/tally_import_progress.h"
#include "core/date.h"
#include "core/tax_ids.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/books_beginning.h"
#include "db/company_connections.h"
#include "db/company_db.h"
#include "dispatch/channel.h"
#include "dispatch/command_binding.h"
#include "reports/data_integrity.h"
#include "reports/gstr_workings.h"
#include "reports/ledger_balances.h"

namespace korva {

namespace {

constexpr const char* kSkip = "SKIP";
constexpr const char* kUnnamedCompany = "Imported Tally Company";
constexpr const char* kCompanyNotFound = "The selected company could not be found.";

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool blank(std::string_view text) { return trim_unicode_space(text).empty(); }

// The whole text read as a whole number with an optional sign.
std::optional<int64_t> whole_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

std::string four_digit_year(int64_t year) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04lld", static_cast<long long>(year));
  return buffer;
}

// One of the import's financial years: April 1 to March 31.
struct ImportYear {
  int64_t start_year = 0;
  std::string start;
  std::string end;
};

ImportYear april_year(int64_t year) {
  return {year, four_digit_year(year) + "-04-01", four_digit_year(year + 1) + "-03-31"};
}

// The years the vouchers need, in order: from the year of the earliest to
// that of the latest, none left out between them. Refused before anything
// is written when they would be too many to be books.
Result<std::vector<ImportYear>> import_years(const std::vector<TallyVoucher>& vouchers) {
  const int64_t first = fy_start_year_from_vouchers(vouchers);
  const int64_t last = std::max(first, fy_last_year_from_vouchers(vouchers).value_or(first));
  if (last - first >= kTallyImportMaxYears)
    return validation_error(tally_years_too_many_text(first, last));
  std::vector<ImportYear> years;
  for (int64_t y = first; y <= last; ++y) years.push_back(april_year(y));
  return years;
}

// The company name a file carries, when present and not blank.
std::optional<std::string> named_company(const TallyData& data) {
  if (data.company_name && !blank(*data.company_name)) return data.company_name;
  return std::nullopt;
}

std::string new_company_name(std::string_view argument, const TallyData& first, const TallyData* second) {
  if (!blank(argument)) return std::string(trim_unicode_space(argument));
  if (auto name = named_company(first)) return *name;
  if (second)
    if (auto name = named_company(*second)) return *name;
  return kUnnamedCompany;
}

// The file's own state, so that place of supply works from the first invoice.
std::optional<std::string> company_state(const TallyData& first, const TallyData* second) {
  for (const TallyData* data : {&first, second})
    if (data && data->company_state && !blank(*data->company_state))
      return std::string(trim_unicode_space(*data->company_state));
  return std::nullopt;
}

// The file's own GSTIN, when it is one; one that is not is named in the
// warnings and left out, so that the company is still made.
std::optional<std::string> company_gstin(const TallyData& first, const TallyData* second,
                                         std::vector<std::string>& warnings) {
  for (const TallyData* data : {&first, second}) {
    if (!data || !data->company_gstin || blank(*data->company_gstin)) continue;
    const std::string gstin(trim_unicode_space(*data->company_gstin));
    if (is_valid_gstin(gstin)) return gstin;
    warnings.push_back("Company GSTIN '" + gstin + "' in the source is not a valid GSTIN \u2014 not stored");
    return std::nullopt;
  }
  return std::nullopt;
}

// A new company's file while its import runs: removed, with SQLite's side
// files, unless the company was registered.
class UnregisteredCompanyFile {
 public:
  explicit UnregisteredCompanyFile(std::filesystem::path path) : path_(std::move(path)) {}
  UnregisteredCompanyFile(const UnregisteredCompanyFile&) = delete;
  UnregisteredCompanyFile& operator=(const UnregisteredCompanyFile&) = delete;
  ~UnregisteredCompanyFile() {
    if (!registered_) remove_company_files(path_);
  }
  void registered() { registered_ = true; }

 private:
  std::filesystem::path path_;
  bool registered_ = false;
};

// The year rows of an import into an existing company: for each of the
// import's years the one with its bounds, or a new one beside the company's
// years, never current. A closed year, or a range that overlaps a year with
// other bounds, is refused before any row is written: vouchers must not
// land in closed books or in two years at once.
Result<std::vector<TallyImportYear>> import_year_rows(AppState& state, const std::string& company_id,
                                                      const std::vector<ImportYear>& years) {
  return in_master_transaction(state, [&](const db::Connection& master) -> Result<std::vector<TallyImportYear>> {
    const auto rows = TRY(master.query_all(
        "SELECT id, start_date, end_date, is_closed FROM financial_years WHERE company_id = ?1 ORDER BY start_date",
        {company_id}, [](const db::Row& r) -> Result<TallyImportYear> {
          return TallyImportYear{TRY(r.text(0)), TRY(r.text(1)), TRY(r.text(2)), TRY(r.boolean(3))};
        }));
    std::vector<TallyImportYear> out;
    for (const ImportYear& year : years) {
      const auto same = std::ranges::find_if(
          rows, [&](const TallyImportYear& row) { return row.start == year.start && row.end == year.end; });
      if (same != rows.end()) {
        if (same->closed)
          return validation_error("The financial year " + year.start + " to " + year.end +
                                  " is closed. Reopen it before importing.");
        out.push_back(*same);
        continue;
      }
      for (const TallyImportYear& row : rows)
        if (row.start <= year.end && year.start <= row.end)
          return validation_error("The Tally vouchers fall in " + year.start + " to " + year.end +
                                  ", which overlaps this company's financial year " + row.start + " to " + row.end +
                                  ". Import them as a new company instead.");
      out.push_back({"", year.start, year.end, false});
    }
    for (TallyImportYear& year : out) {
      if (!year.id.empty()) continue;
      year.id = new_uuid_v4();
      TRY(master.execute(
          "INSERT INTO financial_years (id, company_id, start_date, end_date, is_current, is_closed, created_at) "
          "VALUES (?1, ?2, ?3, ?4, 0, 0, ?5)",
          {year.id, company_id, year.start, year.end, now_rfc3339()}));
    }
    return out;
  });
}

// Who may add a Tally company's books to this one, asked before anything is
// written: the company registered and active, the caller a member of it, not
// a Team Mode client, allowed to create parties and items, and to post every
// type of voucher the transactions file would post. Gives the company's name.
Result<std::string> check_into_current_company(AppState& state, const std::string& company_id,
                                               const TallyData& transactions) {
  const std::string name = TRY(with_master(state, [&](const db::Connection& master) -> Result<std::string> {
    auto stored = master.query_opt("SELECT name FROM companies WHERE id = ?1 AND is_active = 1", {company_id},
                                   [](const db::Row& r) { return r.text(0); });
    if (!stored || !*stored) return validation_error(kCompanyNotFound);
    TRY_OK(require_company_access(master, company_id));
    return **stored;
  }));
  TRY_OK(ensure_not_team_client(state));
  static constexpr std::array kPostingOrder{VoucherType::Sales,      VoucherType::Purchase, VoucherType::CreditNote,
                                            VoucherType::DebitNote,  VoucherType::Receipt,  VoucherType::Payment,
                                            VoucherType::Contra,     VoucherType::Journal};
  std::vector<Grant> grants{Grant{Module::Parties, Action::Create}, Grant{Module::Items, Action::Create}};
  for (VoucherType type : kPostingOrder) {
    const bool posted = std::ranges::any_of(
        transactions.vouchers, [&](const TallyVoucher& v) { return !v.is_cancelled && v.voucher_type == type; });
    if (posted) grants.push_back(TRY(voucher_type_grant(codec::enum_name(type), Action::Post)));
  }
  TRY_OK(with_master(state, [&](const db::Connection& master) -> Status {
    for (const Grant& grant : grants) TRY_OK(require_company_permission(master, company_id, grant));
    return {};
  }));
  return name;
}

Status check_identity(const TallyData& masters, const TallyData& transactions, const std::string& stored_name) {
  const std::optional<std::string>& file_name = masters.company_name ? masters.company_name : transactions.company_name;
  if (!file_name || blank(*file_name)) return {};
  if (company_identity_key(*file_name) == company_identity_key(stored_name)) return {};
  return validation_error("The selected Tally files appear to belong to a different company ('" +
                          std::string(trim_unicode_space(*file_name)) + "') than the one currently open ('" +
                          stored_name + "'). If this is intentional, use \"Create New Company from Tally\" instead.");
}

Status check_same_company(const TallyData& masters, const TallyData& transactions) {
  if (auto refusal = check_master_transactions_company(masters.company_name, transactions.company_name))
    return validation_error(std::move(*refusal));
  return {};
}

// The last steps of every import: the planner's statistics brought up to
// date, the checks, the status and the closing progress record.
FullTallyImportResult finish_import(const db::Connection& conn, std::string company_id, std::string company_name,
                                    const std::vector<ImportYear>& years, TallyImportSummary summary,
                                    const TallyImportProgressTracker& tracker) {
  db::refresh_planner_statistics(conn);
  FullImportReconciliation checks = reconcile_full_import(conn, company_id);
  FullTallyImportResult result;
  result.status = import_status_text(summary, checks.sqlite_integrity_ok, checks.voucher_posting_net_paise);
  tracker.report("RECONCILIATION", 1, 1, summary);
  result.company_id = std::move(company_id);
  result.company_name = std::move(company_name);
  result.fy_start_date = years.front().start;
  result.fy_end_date = years.back().end;
  result.import = std::move(summary);
  result.sqlite_integrity_ok = checks.sqlite_integrity_ok;
  result.trial_balance_balanced = checks.trial_balance_balanced;
  result.voucher_posting_net_paise = checks.voucher_posting_net_paise;
  result.source_opening_balance_diff_paise = checks.source_opening_balance_diff_paise;
  result.integrity_issues = std::move(checks.integrity_issues);
  return result;
}



// Pass 1 brings the masters file's masters, pass 2 the transactions file's
// own masters (existing ones skipped) and its vouchers.
Result<TallyImportSummary> run_two_passes(const db::Connection& conn, const std::string& company_id,
                                          const TallyData& masters, const TallyData& transactions,
                                          const TallyImportProgressTracker& tracker, const TallyVoucherTarget& target) {
  const TallyImportSummary first = TRY(execute_tally_import(conn, company_id, masters, kSkip, tracker.sink()));
  const TallyImportSummary second =
      TRY(execute_tally_import(conn, company_id, transactions, kSkip, tracker.sink(), target));
  return merge_tally_import_summaries(first, second);
}

// The new-company imports: `masters` names the company first and brings its
// masters; the vouchers are those of `transactions`, run as a second pass,
// or of `masters` itself when there is no second file.
//
// The company's file is made and filled first, on a connection of the
// import's own, and the company is registered only once the import has
// finished: until then no list shows it, a failure removes the file, and a
// file an interrupted process leaves behind is set aside at the next start
// (master_db.h). The connection is closed before the company is registered,
// so nothing of the file stays open after the import.
Result<FullTallyImportResult> import_as_new_company(AppState& state, const std::string& new_company_name_arg,
                                                    const TallyData& masters, const TallyData* transactions,
                                                    Channel progress) {
  const TallyData& with_vouchers = transactions ? *transactions : masters;
  const TallyImportProgressTracker tracker(tally_import_counts(masters, with_vouchers), progress);
  tracker.report("PARSING", 1, 1, {});
  const std::vector<ImportYear> years = TRY(import_years(with_vouchers.vouchers));
  std::vector<std::string> company_warnings;
  const std::optional<std::string> state_of_company = company_state(masters, transactions);
  NewCompanyPlan plan = TRY(plan_new_company(state, {.name = new_company_name(new_company_name_arg, masters, transactions),
                                                     .gstin = company_gstin(masters, transactions, company_warnings),
                                                     .state = state_of_company,
                                                     .fy_start_month = 4,
                                                     .fy_start_year = years.front().start_year}));
  // The later years, the last of them current: the books go on from there.
  for (size_t i = 1; i < years.size(); ++i) plan.later_years.push_back({new_uuid_v4(), years[i].start, years[i].end});
  TRY_OK(require_company_creator());
  std::error_code ec;
  if (std::filesystem::exists(plan.file, ec)) return db_error("a file already exists at " + plan.file.string());
  UnregisteredCompanyFile file(plan.file);
  FullTallyImportResult result = TRY([&]() -> Result<FullTallyImportResult> {
    const auto conn = TRY(create_company_db_file(state.paths, plan.company_id));
    // The books begin with the first year, as they will once the company is
    // registered: the openings' bills are dated and fall due from there.
    TRY_OK(db::keep_books_beginning(conn, plan.year_start));
    TallyVoucherTarget target;
    target.company_state = state_of_company;
    target.years.push_back(TallyImportYear{plan.year_id, plan.year_start, plan.year_end});
    for (const NewCompanyPlan::Year& y : plan.later_years) target.years.push_back(TallyImportYear{y.id, y.start, y.end});
    TallyImportSummary summary =
        transactions ? TRY(run_two_passes(conn, plan.company_id, masters, *transactions, tracker, target))
                     : TRY(execute_tally_import(conn, plan.company_id, masters, kSkip, tracker.sink(), target));
    for (std::string& warning : company_warnings) summary.warnings.push_back(std::move(warning));
    return finish_import(conn, plan.company_id, plan.input.name, years, std::move(summary), tracker);
  }());
  TRY(register_new_company(state, plan));
  file.registered();
  return result;
}

Result<FullTallyImportResult> import_full_tally_company_as_new_company(AppState& state, std::string& xml,
                                                                       const std::string& new_company_name_arg,
                                                                       Channel progress) {
  const TallyData data = TRY(parse_tally_xml(std::move(xml)));
  return import_as_new_company(state, new_company_name_arg, data, nullptr, progress);
}

Result<FullTallyImportResult> import_full_tally_company_from_master_and_transactions(
    AppState& state, std::string& master_xml, std::string& transactions_xml, const std::string& new_company_name_arg,
    Channel progress) {
  const TallyData masters = TRY(parse_tally_xml(std::move(master_xml)));
  const TallyData transactions = TRY(parse_tally_xml(std::move(transactions_xml)));
  TRY_OK(check_same_company(masters, transactions));
  return import_as_new_company(state, new_company_name_arg, masters, &transactions, progress);
}

Result<FullTallyImportResult> import_full_tally_company_into_current_company(AppState& state,
                                                                             const std::string& company_id,
                                                                             std::string& master_xml,
                                                                             std::string& transactions_xml,
                                                                             Channel progress) {
  const TallyData masters = TRY(parse_tally_xml(std::move(master_xml)));
  const TallyData transactions = TRY(parse_tally_xml(std::move(transactions_xml)));
  TRY_OK(check_same_company(masters, transactions));
  std::string company_name = TRY(check_into_current_company(state, company_id, transactions));
  TRY_OK(check_identity(masters, transactions, company_name));
  const TallyImportProgressTracker tracker(tally_import_counts(masters, transactions), progress);
  tracker.report("PARSING", 1, 1, {});
  const std::vector<ImportYear> years = TRY(import_years(transactions.vouchers));
  TallyVoucherTarget target{TRY(import_year_rows(state, company_id, years)), std::nullopt};
  const auto company_state_of = [&](const db::Connection& master) -> Result<std::optional<std::string>> {
    return load_company_state(master, company_id);
  };
  target.company_state = TRY(with_master(state, company_state_of));
  const auto conn = TRY(open_company_db(state, company_id));
  TallyImportSummary summary = TRY(run_two_passes(conn, company_id, masters, transactions, tracker, target));
  return finish_import(conn, company_id, std::move(company_name), years, std::move(summary), tracker);
}

}  // namespace

int64_t fy_start_year_from_vouchers(const std::vector<TallyVoucher>& vouchers) {
  std::string reference;
  if (vouchers.empty()) {
    reference = local_today();
  } else {
    reference = vouchers.front().voucher_date;
    for (const TallyVoucher& v : vouchers)
      if (v.voucher_date < reference) reference = v.voucher_date;
  }
  const std::string_view text = reference;
  int64_t year = 2026;
  if (text.size() >= 4)
    if (auto read = whole_number(text.substr(0, 4))) year = *read;
  if (text.size() > 6)
    if (auto month = whole_number(text.substr(5, 2)); month && *month < 4) --year;
  return year;
}

std::optional<int64_t> fy_last_year_from_vouchers(const std::vector<TallyVoucher>& vouchers) {
  std::optional<Date> latest;
  for (const TallyVoucher& v : vouchers)
    if (const auto d = Date::parse(v.voucher_date); d && (!latest || *d > *latest)) latest = d;
  if (!latest) return std::nullopt;
  return latest->month() < 4 ? latest->year() - 1 : latest->year();
}

std::string tally_years_too_many_text(int64_t first_year, int64_t last_year) {
  return "The Tally vouchers are dated from FY " + four_digit_year(first_year) + "-" +
         four_digit_year(first_year + 1).substr(2) + " to FY " + four_digit_year(last_year) + "-" +
         four_digit_year(last_year + 1).substr(2) + ": more than " + std::to_string(kTallyImportMaxYears) +
         " financial years. Check the vouchers' dates; nothing was imported.";
}

std::optional<std::string> check_master_transactions_company(const std::optional<std::string>& masters_company,
                                                             const std::optional<std::string>& transactions_company) {
  if (!masters_company || !transactions_company) return std::nullopt;
  const std::string masters = ascii_lower(trim_unicode_space(*masters_company));
  if (masters.empty()) return std::nullopt;
  if (masters == ascii_lower(trim_unicode_space(*transactions_company))) return std::nullopt;
  return "The Master file (company '" + *masters_company + "') and Transactions file (company '" +
         *transactions_company +
         "') do not appear to belong to the same company. Refusing to combine them into one import.";
}

std::string company_identity_key(std::string_view name) {
  std::string_view key = trim_unicode_space(name);
  if (const size_t cut = key.rfind(" - ("); cut != std::string_view::npos && key.ends_with(')'))
    key = trim_unicode_space(key.substr(0, cut));
  return ascii_lower(key);
}

FullImportReconciliation reconcile_full_import(const db::Connection& conn, std::string_view company_id) {
  FullImportReconciliation r;
  if (auto check = run_sqlite_integrity_check(conn)) r.sqlite_integrity_ok = check->ok;
  // Negative stock is history a migrated book may keep: left out.
  auto issues = scan_data_integrity(conn, /*allow_negative_stock=*/true);
  if (auto balance = trial_balance_rows(conn, std::nullopt)) r.trial_balance_balanced = balance->is_balanced;
  if (auto net = conn.query_i64("SELECT COALESCE(SUM(debit_paise),0) - COALESCE(SUM(credit_paise),0) FROM "
                                "voucher_entries WHERE voucher_id IN (SELECT id FROM vouchers WHERE company_id = ?1)",
                                {company_id}))
    r.voucher_posting_net_paise = Money(*net);
  // The opening stock is a debit of the openings too: the "Opening Stock"
  // ledger carries the items' opening value, so the ledgers' openings are the
  // whole of them.
  if (auto diff = conn.query_i64("SELECT COALESCE(SUM(CASE WHEN opening_balance_type='DEBIT' THEN "
                                 "opening_balance_paise ELSE -opening_balance_paise END),0) FROM ledgers WHERE "
                                 "company_id = ?1",
                                 {company_id}))
    r.source_opening_balance_diff_paise = Money(*diff);
  if (issues)
    for (const IntegrityIssue& issue : *issues)
      r.integrity_issues.push_back(issue.severity + ": " + issue.issue + " (" + issue.reference + ")");
  return r;
}

std::string import_status_text(const TallyImportSummary& summary, bool sqlite_integrity_ok,
                               Money voucher_posting_net_paise) {
  if (!sqlite_integrity_ok || voucher_posting_net_paise.paise() != 0 || summary.vouchers_failed_explicit > 0)
    return "PARTIAL";
  if (!summary.warnings.empty() || summary.vouchers_cancelled_preserved > 0 ||
      summary.vouchers_unsupported_preserved > 0 || summary.vouchers_already_imported > 0)
    return "SUCCESS_WITH_WARNINGS";
  return "SUCCESS";
}

void register_tally_full_import(Registry& registry) {
  bind_command(registry, "import_full_tally_company_as_new_company", &import_full_tally_company_as_new_company);
  bind_command(registry, "import_full_tally_company_from_master_and_transactions",
               &import_full_tally_company_from_master_and_transactions);
  bind_command(registry, "import_full_tally_company_into_current_company",
               &import_full_tally_company_into_current_company);
}

}  // namespace korva
