/*
 * Posts tax deducted or collected on an earlier voucher as a journal of its own and records how
 * the two are linked. The flow name picks a row of kFlows, which decides the tax type, the voucher
 * types it may refer to and the two ledgers. The master database supplies the year and the
 * company's switches; the section, source voucher and ledgers are then read on the company
 * connection. Once every check has passed, create_voucher receives the draft together with a
 * callback that writes the deduction and audit rows. The summary query only forwards to the
 * report.
 */
#include "commands/tax/tax_deductions.h"
#include "commands/tax/register.h"

#include <array>
#include <limits>
#include <string_view>
#include <vector>

#include "auth/audit_log.h"
#include "auth/company_gate.h"
#include "auth/team_client.h"
#include "commands/team_client/team_config.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/queries_masters.h"
#include "dispatch/command_binding.h"
#include "db/closed_sets.h"
#include "engine/voucher_engine.h"
#include "reports/tax_summary.h"

namespace korva {

namespace {

// "PARTY" stands for the input's party ledger; any other side names a system
// ledger that every company is seeded with.
constexpr std::string_view kParty = "PARTY";

// The tax type is matched against both the company switch and the chosen section; source_types
// limits which vouchers the number may refer to.
struct Flow {
  std::string_view name;
  std::string_view tax_type;
  std::array<std::string_view, 2> source_types;
  std::string_view debit;
  std::string_view credit;
};

// Each row has the party on exactly one side and a system ledger on the other. A tax of 100 under
// TDS_DEDUCTED_ON_PAYMENT debits the party 100 and credits "TDS Payable" 100; under
// TDS_DEDUCTED_ON_RECEIPT it debits "TDS Receivable" and credits the party.
constexpr std::array<Flow, 4> kFlows{{
    {"TDS_DEDUCTED_ON_PAYMENT", "TDS", {"PURCHASE", "PAYMENT"}, kParty, "TDS Payable"},
    {"TDS_DEDUCTED_ON_RECEIPT", "TDS", {"SALES", "RECEIPT"}, "TDS Receivable", kParty},
    {"TCS_COLLECTED_ON_SALE", "TCS", {"SALES", "RECEIPT"}, kParty, "TCS Payable"},
    {"TCS_COLLECTED_ON_PURCHASE", "TCS", {"PURCHASE", "PAYMENT"}, "TCS Receivable", kParty},
}};

// Runs on the master connection; the statements below run on the company's.
constexpr std::string_view kSwitches = "SELECT tds_enabled, tcs_enabled FROM companies WHERE id = ?1";
constexpr std::string_view kSectionTerms =
    "SELECT tax_type, rate_basis_points, effective_from, effective_to, status FROM tax_sections WHERE id = ?1";
// Only posted vouchers count, and ?3 and ?4 are the flow's two source types, so a right number on
// a wrong type of voucher is not found.
constexpr std::string_view kSourceVouchers =
    "SELECT id, voucher_date FROM vouchers WHERE company_id = ?1 AND voucher_number = ?2 AND status = 'POSTED'"
    " AND voucher_type IN (?3, ?4) ORDER BY id";
// Takes the resolved voucher id, not the number typed. The same voucher may carry deductions under
// different sections, but only one for each section and tax type.
constexpr std::string_view kDeductionExists =
    "SELECT 1 FROM tax_deductions WHERE source_voucher_id = ?1 AND section_id = ?2 AND tax_type = ?3";
// Seeding skips a ledger whose name exists in another case, so the look-up
// compares the same way.
constexpr std::string_view kLedgerByName = "SELECT id FROM ledgers WHERE name = ?1 COLLATE NOCASE";
// source_voucher_id is the voucher the tax arose on, deduction_voucher_id the journal posted for
// it.
constexpr std::string_view kInsertDeduction =
    "INSERT INTO tax_deductions (id, company_id, source_voucher_id, deduction_voucher_id, party_ledger_id, tax_type,"
    " section_id, base_amount_paise, rate_basis_points, tax_amount_paise, created_at)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";

struct Switches {
  bool tds = false;
  bool tcs = false;
};

struct SectionTerms {
  std::string tax_type;
  Rate rate_basis_points;
  std::string effective_from;
  // Without a value the section has no end date, and check_section_terms tests the start alone.
  std::optional<std::string> effective_to;
  std::string status;
};
KORVA_RECORD(SectionTerms, FIELD(tax_type), FIELD(rate_basis_points), FIELD(effective_from),
             FIELD_OPTIONAL(effective_to), FIELD(status))

std::string joined_types(const Flow& flow) {
  return std::string(flow.source_types[0]) + " or " + std::string(flow.source_types[1]);
}

// What the master database says: the year the journal goes into and the
// company's two switches. Read under one hold of the master mutex.
struct MasterFacts {
  db::FyDates year;
  Switches switches;
};

// The company must be active before anything else is read. The facts are returned by value, so the
// later work on the company connection needs nothing from the master database.
Result<MasterFacts> read_master(AppState& state, std::string_view company_id, std::string_view year_id) {
  return with_master(state, [&](const db::Connection& master) -> Result<MasterFacts> {
    TRY_OK(ensure_company_active(master, company_id));
    MasterFacts facts{TRY(db::query_fy_dates(master, year_id, company_id)), {}};
    facts.switches = TRY(master.query_one(kSwitches, {company_id}, [](const db::Row& r) -> Result<Switches> {
      return Switches{TRY(r.i64(0)) != 0, TRY(r.i64(1)) != 0};
    }));
    return facts;
  });
}

// The pointer refers to the static table, so it stays valid after the call; an unknown name gives
// null, which the caller must test before use. The loop goes by reference, as the address of a
// copy would dangle.
const Flow* find_flow(std::string_view name) {
  for (const Flow& f : kFlows)
    if (f.name == name) return &f;
  return nullptr;
}

Result<SectionTerms> load_section_terms(const db::Connection& conn, std::string_view section_id) {
  auto terms = conn.query_one<SectionTerms>(kSectionTerms, {section_id});
  if (!terms) return not_found_error("Tax section not found");
  return terms;
}

Status check_section_terms(const SectionTerms& s, const Flow& flow, std::string_view voucher_date) {
  if (s.tax_type != flow.tax_type)
    return validation_error("Selected section is a " + s.tax_type + " section, not " + std::string(flow.tax_type));
  // A status text that names no MasterStatus is not equal to Active either, so it is refused in
  // the same way.
  if (codec::enum_from_name<MasterStatus>(s.status) != MasterStatus::Active) return validation_error("Selected tax section is not active");
  // Dates are compared as text, which follows calendar order for YYYY-MM-DD. Both ends are
  // included: a section from 2025-04-01 to 2026-03-31 accepts each of those days.
  if (voucher_date < std::string_view(s.effective_from) || (s.effective_to && voucher_date > *s.effective_to))
    return validation_error("Selected tax section is not effective on this date");
  return {};
}

// The posted voucher of the flow's types with this number. Numbers are unique
// only per year and type, so several may match: those dated in the
// deduction's year are preferred, and a number that still names more than
// one is refused rather than tied to an arbitrary voucher.
Result<std::string> resolve_source_voucher(const db::Connection& conn, std::string_view company_id,
                                           const std::string& number, const Flow& flow, const db::FyDates& year) {
  struct Candidate {
    std::string id;
    std::string date;
  };
  const std::vector<Candidate> found = TRY(conn.query_all(
      kSourceVouchers, {company_id, number, flow.source_types[0], flow.source_types[1]},
      [](const db::Row& r) -> Result<Candidate> { return Candidate{TRY(r.text(0)), TRY(r.text(1))}; }));
  if (found.empty())
    return validation_error("Source voucher '" + number + "' not found for this company (expected a posted " +
                            joined_types(flow) + " voucher)");
  // A single match is taken whatever its date, so tax may be recorded this year on a voucher of an
  // earlier one.
  if (found.size() == 1) return found.front().id;
  // Holds pointers into found, which must therefore stay unchanged until the return.
  std::vector<const Candidate*> in_year;
  for (const Candidate& c : found)
    if (c.date >= year.start_date && c.date <= year.end_date) in_year.push_back(&c);
  // Purchase 12 of last year and payment 12 of this year resolve to the payment. If both fall in
  // this year, or neither does, the number stays ambiguous and is refused.
  if (in_year.size() == 1) return in_year.front()->id;
  return validation_error("Source voucher '" + number + "' matches more than one posted " + joined_types(flow) +
                          " voucher");
}

// The party side returns the input's ledger id without a look-up; only system ledgers are searched
// by name.
Result<std::string> resolve_flow_ledger(const db::Connection& conn, std::string_view side,
                                        const std::string& party_ledger_id) {
  if (side == kParty) return party_ledger_id;
  // No row is the missing ledger; any other failure stays the database error.
  const std::optional<std::string> id =
      TRY(conn.query_opt(kLedgerByName, {side}, [](const db::Row& r) { return r.text(0); }));
  if (!id)
    return validation_error("System ledger '" + std::string(side) + "' not found — reopen the company to seed it");
  return *id;
}

VoucherDraft deduction_draft(const NewTaxDeductionInput& input, const Flow& flow, std::string debit_ledger,
                             std::string credit_ledger, Money tax) {
  VoucherDraft d;
  d.financial_year_id = input.financial_year_id;
  d.voucher_type = VoucherType::Journal;
  d.voucher_date = input.voucher_date;
  // input.source_voucher_id holds the voucher number as the caller sent it, so the narration shows
  // that number and not the internal id. The same text later becomes the audit message.
  d.narration = std::string(flow.tax_type) + " (" + std::string(flow.name) + ") on voucher " + input.source_voucher_id;
  d.source = VoucherSource::System;
  d.status = VoucherStatus::Posted;
  // Both entries carry the same tax, one as debit and one as credit, so the journal balances by
  // construction.
  d.entries.push_back({std::move(debit_ledger), tax, Money(0), std::nullopt, std::nullopt});
  d.entries.push_back({std::move(credit_ledger), Money(0), tax, std::nullopt, std::nullopt});
  return d;
}

}  // namespace

// Rounds a positive base to the nearest paisa, halves upward: adding 5000 before dividing by 10000
// basis points does it. At 250 basis points, 12345 gives 308.625 and so 309, 20 gives 0.5 and so
// 1, and 19 gives 0. The product is formed in 128 bits, and the range is tested before narrowing,
// so a large base is refused instead of wrapping.
Result<Money> tax_on_base(Money base, Rate rate) {
  const __int128 tax = (static_cast<__int128>(base.paise()) * rate.basis_points() + 5000) / 10000;
  if (tax > std::numeric_limits<int64_t>::max() || tax < std::numeric_limits<int64_t>::min())
    return validation_error("Computed tax amount is too large");
  return Money(static_cast<int64_t>(tax));
}

// Every check and look-up runs before create_voucher, so a refusal among them posts nothing. The
// order also settles which message a caller sees when several things are wrong: company and year,
// flow, switch, base amount, section, tax, source voucher, duplicate, ledgers.
Result<TaxDeductionResult> create_tax_deduction(AppState& state, const db::Connection& conn,
                                                std::string_view company_id, NewTaxDeductionInput input) {
  const MasterFacts facts = TRY(read_master(state, company_id, input.financial_year_id));

  const Flow* flow = find_flow(input.flow);
  if (!flow) return validation_error("Invalid tax deduction flow");
  const std::optional<TaxType> tax_type = codec::enum_from_name<TaxType>(flow->tax_type);
  if (tax_type == TaxType::Tds && !facts.switches.tds) return validation_error("TDS is not enabled for this company");
  if (tax_type == TaxType::Tcs && !facts.switches.tcs) return validation_error("TCS is not enabled for this company");
  if (input.base_amount_paise < Money(1)) return validation_error("Base amount must be positive");
  const SectionTerms section = TRY(load_section_terms(conn, input.section_id));
  TRY_OK(check_section_terms(section, *flow, input.voucher_date));
  const Money tax = TRY(tax_on_base(input.base_amount_paise, section.rate_basis_points));
  // A positive base can still round to no tax, such as 19 paise at 250 basis points; this keeps a
  // journal of zero amounts from being posted.
  if (tax < Money(1)) return validation_error("Computed tax amount must be greater than zero");
  // Despite its name, the input field is used as a voucher number; from here on source_id is the
  // real id, which the duplicate test and the deduction row need.
  const std::string source_id =
      TRY(resolve_source_voucher(conn, company_id, input.source_voucher_id, *flow, facts.year));
  // A failed test refuses: it never counts as "no deduction yet".
  if (TRY(conn.exists(kDeductionExists, {source_id, input.section_id, flow->tax_type})))
    return validation_error("A " + std::string(flow->tax_type) +
                            " deduction under this section has already been posted for this source voucher");
  std::string debit = TRY(resolve_flow_ledger(conn, flow->debit, input.party_ledger_id));
  std::string credit = TRY(resolve_flow_ledger(conn, flow->credit, input.party_ledger_id));

  const VoucherDraft draft = deduction_draft(input, *flow, std::move(debit), std::move(credit), tax);
  // The year's limits and closed flag come from the master database and travel with the scope,
  // since they are not looked up on the company connection here.
  const PostingScope scope{std::string(company_id), facts.year.start_date, facts.year.end_date,
                           facts.year.is_closed != 0, false};
  // Made before posting because the deduction row, its audit row and the returned result must all
  // carry the same id.
  const std::string deduction_id = new_uuid_v4();
  // Runs as a callback because the row needs the id of the journal, which is known only once
  // create_voucher has the voucher. It captures locals by reference, so it must not outlive this
  // call. The base, rate and tax are stored as used, so a later change to the section does not
  // alter a recorded deduction. The narration can be dereferenced because deduction_draft always
  // sets it.
  auto write_deduction = [&](const db::Connection& c, const Voucher& voucher) -> Status {
    TRY(c.execute(kInsertDeduction,
                  {deduction_id, company_id, source_id, voucher.header.id, input.party_ledger_id, flow->tax_type,
                   input.section_id, input.base_amount_paise, section.rate_basis_points, tax, now_rfc3339()}));
    return write_audit_log(c, company_id, "TAX_DEDUCTION", deduction_id, "TAX_DEDUCTION_CREATED", *draft.narration);
  };
  const Voucher voucher = TRY(create_voucher(conn, scope, draft, write_deduction));
  return TaxDeductionResult{deduction_id, voucher.header.id, tax};
}

Result<db::Rows<TaxSummaryRow>> query_tax_summary(const db::Connection& conn, std::string_view,
                                                  const std::string& tax_type, const std::string& from_date,
                                                  const std::string& to_date) {
  return tax_summary_rows(conn, tax_type, from_date, to_date);
}

// create_tax_deduction takes the AppState besides the company connection, because it has to reach
// the master database; the summary works from the company connection alone.
void register_tax_deductions(Registry& registry) {
  bind_company_command(registry, "create_tax_deduction", &create_tax_deduction,
                       {.grant = Grant{Module::TdsTcs, Action::Create}, .writes = true, .refuses_team_client = true});
  bind_company_list(registry, "tax_summary", &query_tax_summary, {.grant = Grant{Module::TdsTcs, Action::View}});
}

}  // namespace korva
