/*
 * Turns one CSV text into accounting vouchers for a company and year. Rows sharing a type and
 * number are gathered into one group, and each group then becomes either a posting input or a
 * single row error. Validation and commit run the same function, so both find the same problems;
 * commit also asks for permissions, posts, and records history. Inputs and groups stay in the same
 * order, because a posting refusal is traced back to its group by position. Malformed text, an
 * unknown type or a missing number ends the run before the company database is opened.
 */
#include "commands/imports/voucher_import.h"
#include "commands/imports/register.h"

#include <algorithm>
#include <array>
#include <expected>
#include <map>
#include <utility>
#include <variant>
#include <vector>

#include "auth/company_gate.h"
#include "auth/team_client.h"
#include "codec/field_codec.h"
#include "commands/vouchers/document_gate.h"
#include "commands/imports/import_road.h"
#include "commands/vouchers/simple_voucher.h"
#include "core/date.h"
#include "core/decimal.h"
#include "core/text.h"
#include "db/company_connections.h"
#include "db/queries_compliance.h"
#include "db/queries_masters.h"
#include "dispatch/command_binding.h"
#include "exchange/csv_import_fields.h"
#include "exchange/csv_text.h"
#include "reports/itc_import.h"

namespace korva {
namespace {

// The four data rows make two vouchers, which shows how rows combine: INV-1001 has one row per
// item line, and RCT-1 has one row per ledger entry. Invoice kinds fill the item columns, the
// other kinds fill ledger, debit and credit.
constexpr std::string_view kTemplate =
    "voucher_type,voucher_number,date,party,reference,place_of_supply,item,qty,rate,discount,ledger,debit,credit,"
    "narration\n"
    "SALES,INV-1001,2026-06-01,Acme Traders,INV-1001,Maharashtra,Widget,10,250.00,0,,,,First line\n"
    "SALES,INV-1001,2026-06-01,Acme Traders,INV-1001,Maharashtra,Gadget,5,500.00,0,,,,Second line same invoice\n"
    "RECEIPT,RCT-1,2026-06-02,,RCT-1,,,,,,HDFC Bank,10000.00,,Payment received\n"
    "RECEIPT,RCT-1,2026-06-02,,RCT-1,,,,,,Acme Traders,,10000.00,\n";

// The columns read; any other header is ignored. The `reference` column of
// the template is never read.
constexpr std::array<std::string_view, 13> kColumns = {
    "voucher_type", "voucher_number", "date",     "party", "place_of_supply", "item",     "qty",
    "rate",         "discount",       "ledger",   "debit", "credit",          "narration"};

// The types a file may hold, in the order the refusal lists them (and the
// order their grants are asked in).
constexpr std::array<VoucherType, 8> kImportTypes = {
    VoucherType::Sales,   VoucherType::Purchase, VoucherType::CreditNote, VoucherType::DebitNote,
    VoucherType::Receipt, VoucherType::Payment,  VoucherType::Contra,     VoucherType::Journal};

constexpr std::string_view kDuplicate = "Duplicate: a voucher with this type and reference already exists";
// The query has no year condition, so the same type and reference in another year of the company
// also counts. A cancelled voucher does not count, so its number can be imported again.
constexpr std::string_view kDuplicateSql =
    "SELECT 1 FROM vouchers WHERE company_id = ?1 AND voucher_type = ?2 AND reference_number = ?3"
    " AND status != 'CANCELLED'";
constexpr std::string_view kLedgerState = "SELECT state FROM ledgers WHERE id = ?1";

// Decides which columns a voucher is read from: item lines for these four types, ledger entries
// for the rest. The default case of the switch in invoice() relies on this list holding no type
// beyond these four.
bool is_invoice_kind(VoucherType t) {
  return t == VoucherType::Sales || t == VoucherType::Purchase || t == VoucherType::CreditNote ||
         t == VoucherType::DebitNote;
}

// One voucher of the file: its rows in file order.
struct VoucherImportGroup {
  VoucherType type;
  // The type's name in upper case, kept beside the enum because the duplicate query and the simple
  // voucher input take text.
  std::string voucher_type;
  std::string voucher_number;
  // The row number that every error of this voucher is reported under, including a problem found
  // in one of its later rows.
  int64_t first_row = 0;
  std::vector<ImportRow> rows;
};

// The engine's own text of a failed look-up.
std::string db_text(const AppError& e) { return e.source().empty() ? e.message() : e.source(); }

// The file's rows grouped into vouchers, in the order of their first rows.
Result<std::vector<VoucherImportGroup>> group_rows(std::vector<ImportRow> rows) {
  std::vector<VoucherImportGroup> groups;
  // Maps type and number to a position in `groups`. The map sorts by key, so the separate vector
  // is what keeps the vouchers in file order.
  std::map<std::pair<std::string, std::string>, size_t, std::less<>> index;
  for (ImportRow& row : rows) {
    // A column the file lacks reads the same as an empty cell, so a file with no voucher_type
    // column is refused at its first row.
    const auto cell = [&](std::string_view key) {
      const auto found = row.values.find(std::string(key));
      return found == row.values.end() ? std::string() : found->second;
    };
    // Only the type is folded to upper case: "sales" and "SALES" with one number are one voucher,
    // while numbers "inv-1" and "INV-1" stay two.
    std::string type = to_unicode_upper(cell("voucher_type"));
    std::string number = cell("voucher_number");
    // Without both values the row belongs to no voucher, so this refuses the whole file instead of
    // adding a row error, in a validation run too.
    if (type.empty() || number.empty())
      return validation_error("Row " + std::to_string(row.row) + " is missing voucher_type or voucher_number");
    const auto parsed = codec::enum_from_name<VoucherType>(type);
    // A name can be a valid VoucherType and still not be importable, so parsing alone is not
    // enough and the list is searched as well.
    if (!parsed || std::find(kImportTypes.begin(), kImportTypes.end(), *parsed) == kImportTypes.end()) {
      std::string list;
      for (VoucherType t : kImportTypes) list += (list.empty() ? "" : ", ") + std::string(codec::enum_name(t));
      return validation_error("Row " + std::to_string(row.row) + ": unknown voucher_type '" + type +
                              "' — must be one of " + list);
    }
    auto key = std::make_pair(type, number);
    // The position offered is the size before the push, which is where a new group lands. Rows
    // need not be adjacent: SALES/A, RECEIPT/B, SALES/A gives groups 0 and 1, and the third row
    // joins group 0. The key holds copies, so type and number can still be moved into the group
    // below.
    auto [at, added] = index.try_emplace(std::move(key), groups.size());
    if (added)
      groups.push_back({*parsed, std::move(type), std::move(number), row.row, {}});
    // The row is moved only here, after its number has been copied into a new group; the lambda
    // above reads the same row and must not be used past this point.
    groups[at->second].rows.push_back(std::move(row));
  }
  return groups;
}

using GroupCheck = std::expected<ImportInput, ImportRowError>;

// One voucher's checks, first failure only, and its posting input.
class GroupReader {
 public:
  GroupReader(const db::Connection& conn, std::string_view company_id, std::string_view financial_year_id,
              const VoucherImportGroup& group)
      : conn_(conn), company_id_(company_id), year_id_(financial_year_id), group_(group) {}

  // The checks run from the voucher's shared values to its lines and stop at the first failure, so
  // a voucher with several mistakes shows one of them per run.
  GroupCheck read() {
    // Every row is tested for width before any cell is read, since one row too wide fails the
    // voucher even when its first row is sound.
    for (const ImportRow& row : group_.rows)
      if (row.overflow) return fail("", group_.voucher_number, std::string(kRowWiderThanHeader));
    // A group is created together with its first row, so front() always exists. Date, narration,
    // party and place of supply are taken from this row alone; the template repeats most of them
    // on later rows, but those copies are not read.
    const ImportRow& first = group_.rows.front();
    const std::string written = cell(first, "date");
    if (written.empty()) return fail("date", "", "Required");
    // A date is taken as an Indian user writes it (15-06-2025) or year first;
    // stored dates are compared as text, so only the canonical form is kept.
    const auto read = parse_statement_date(written);
    if (!read || !Date::parse(*read)) return fail("date", written, "Invalid date (expected YYYY-MM-DD or DD-MM-YYYY)");
    const std::string& date = *read;
    std::optional<std::string> narration;
    if (auto n = cell(first, "narration"); !n.empty()) narration = std::move(n);
    if (is_invoice_kind(group_.type)) return invoice(first, date, narration);
    return simple(date, narration);
  }

 private:
  // The field and value given here identify the faulty cell, because the row number is the
  // voucher's first: a bad qty on row 7 of a voucher starting at row 5 is reported under row 5.
  std::unexpected<ImportRowError> fail(std::string field, std::string value, std::string reason) const {
    return std::unexpected(
        ImportRowError{group_.first_row, std::move(field), std::move(value), std::move(reason)});
  }
  // A missing column gives empty text, so leaving out the discount column means 0 throughout,
  // while leaving out the date column fails every voucher with "Required".
  static std::string cell(const ImportRow& row, std::string_view key) {
    const auto found = row.values.find(std::string(key));
    return found == row.values.end() ? std::string() : found->second;
  }
  std::expected<std::string, ImportRowError> required(const ImportRow& row, std::string_view key) const {
    std::string text = cell(row, key);
    if (text.empty()) return fail(std::string(key), "", "Required");
    return text;
  }
  // A money cell in paise; an empty optional cell is 0.
  std::expected<Money, ImportRowError> amount(const ImportRow& row, std::string_view key, bool needed) const {
    // With `needed` set, an empty cell has already returned "Required" from here, so the zero on
    // the next line is reached only for discount, debit and credit. A cell of 250.00 becomes 25000
    // paise.
    const std::string text = needed ? TRY(required(row, key)) : cell(row, key);
    if (text.empty()) return Money(0);
    auto parsed = parse_grouped_amount_paise(text);
    if (!parsed) return fail(std::string(key), text, parsed.error());
    return Money(*parsed);
  }
  std::expected<Quantity, ImportRowError> quantity(const ImportRow& row, std::string_view key) const {
    const std::string text = TRY(required(row, key));
    auto parsed = parse_grouped_quantity_milli(text);
    if (!parsed) return fail(std::string(key), text, parsed.error());
    return Quantity(*parsed);
  }
  // Resolves a ledger name within this company to its id. A failed query reports the database's
  // text, and a name not found reports `missing`, which lets party and entry ledgers word it
  // differently.
  std::expected<std::string, ImportRowError> ledger(std::string_view field, const std::string& name,
                                                    std::string_view missing) const {
    auto found = db::query_ledger_system_flag_by_name(conn_, company_id_, name);
    if (!found) return fail(std::string(field), name, db_text(found.error()));
    if (!*found) return fail(std::string(field), name, std::string(missing));
    return (*found)->id;
  }

  // An item line already resolved and parsed, held in a neutral form because the sales, purchase
  // and note inputs each take their lines in a different layout.
  struct Line {
    std::string item_id;
    Quantity qty;
    Money rate, discount;
  };

  GroupCheck invoice(const ImportRow& first, const std::string& date, const std::optional<std::string>& narration) {
    const std::string party_name = TRY(required(first, "party"));
    const std::string party =
        TRY(ledger("party", party_name, "Unknown party ledger — bulk import never auto-creates masters"));
    std::string place = cell(first, "place_of_supply");
    // An empty place falls back to the party ledger's state, which is why the party has to be
    // resolved first.
    if (place.empty()) {
      constexpr std::string_view kNoState = "Required (and the party ledger has no state on file to default from)";
      auto state = conn_.query_opt(kLedgerState, {party}, [](const db::Row& r) { return r.opt_text(0); });
      if (!state) return fail("place_of_supply", "", db_text(state.error()));
      // Three cases end here: no such ledger row, a NULL state, and an empty one. The result is
      // nested three deep (query, row, column), hence the triple dereference once all of them are
      // ruled out.
      if (!*state || !**state || (**state)->empty()) return fail("place_of_supply", "", std::string(kNoState));
      place = ***state;
    }
    std::vector<Line> lines;
    for (const ImportRow& row : group_.rows) {
      const std::string item_name = TRY(required(row, "item"));
      auto item = db::query_item_id_by_name(conn_, company_id_, item_name);
      if (!item) return fail("item", item_name, db_text(item.error()));
      if (!*item) return fail("item", item_name, "Unknown item — bulk import never auto-creates masters");
      const Quantity qty = TRY(quantity(row, "qty"));
      const Money rate = TRY(amount(row, "rate", true));
      const Money discount = TRY(amount(row, "discount", false));
      lines.push_back({**item, qty, rate, discount});
    }

    switch (group_.type) {
      case VoucherType::Sales: {
        NewSalesInvoiceInput in;
        in.financial_year_id = year_id_;
        in.voucher_date = date;
        in.customer_ledger_id = party;
        in.place_of_supply = place;
        // The file's number is passed as the reference, the same value the duplicate check
        // compares, and the voucher's date serves as the reference date.
        in.reference_number = group_.voucher_number;
        in.reference_date = date;
        in.narration = narration;
        in.status = "POSTED";
        for (const Line& l : lines) in.lines.push_back({l.item_id, l.qty, l.rate, false, l.discount, false});
        return in;
      }
      case VoucherType::Purchase: {
        NewPurchaseInvoiceInput in;
        in.financial_year_id = year_id_;
        in.voucher_date = date;
        in.supplier_ledger_id = party;
        in.place_of_supply = place;
        in.supplier_invoice_number = group_.voucher_number;
        in.supplier_invoice_date = date;
        in.narration = narration;
        in.status = "POSTED";
        for (const Line& l : lines) in.lines.push_back({l.item_id, l.qty, l.rate, false, l.discount, false});
        return in;
      }
      // Only credit and debit notes get here, as read() sends no other types to this method. A
      // type newly added to is_invoice_kind without its own case would be built as a debit note.
      default: {
        // A note's line carries its discount too, so the note posts at the
        // value the file gives.
        std::vector<credit_debit_note::NoteLineInput> note_lines;
        // The values are matched by position, and rate and discount are neighbours of the same
        // type, so swapping them would still compile.
        for (const Line& l : lines) note_lines.push_back({l.item_id, l.qty, l.rate, l.discount, false});
        if (group_.type == VoucherType::CreditNote)
          return NewCreditNoteInput{std::string(year_id_), date,      party,    place, group_.voucher_number,
                                    date,     narration, "POSTED", std::move(note_lines)};
        return NewDebitNoteInput{std::string(year_id_), date,      party,    place, group_.voucher_number,
                                 date,     narration, "POSTED", std::move(note_lines)};
      }
    }
  }

  // Builds one entry per row, with the side left empty set to 0. The template's RCT-1 gives HDFC
  // Bank a debit of 1000000 paise and Acme Traders a credit of 1000000.
  GroupCheck simple(const std::string& date, const std::optional<std::string>& narration) {
    NewSimpleVoucherInput in;
    in.voucher_type = group_.voucher_type;
    in.financial_year_id = year_id_;
    in.voucher_date = date;
    in.reference_number = group_.voucher_number;
    in.reference_date = date;
    in.narration = narration;
    in.status = "POSTED";
    for (const ImportRow& row : group_.rows) {
      const std::string name = TRY(required(row, "ledger"));
      const std::string id = TRY(ledger("ledger", name, "Unknown ledger — bulk import never auto-creates masters"));
      const Money debit = TRY(amount(row, "debit", false));
      const Money credit = TRY(amount(row, "credit", false));
      in.entries.push_back({id, debit, credit, std::nullopt, std::nullopt});
    }
    return in;
  }

  // The reader owns none of these four members; the connection, both texts and the group must
  // outlive it. It is used as a temporary within one call, which keeps that true.
  const db::Connection& conn_;
  std::string_view company_id_;
  std::string_view year_id_;
  const VoucherImportGroup& group_;
};

// One voucher's posting input, or the first problem found in it.
GroupCheck parse_voucher_import_group(const db::Connection& conn, std::string_view company_id,
                                      std::string_view financial_year_id, const VoucherImportGroup& group) {
  return GroupReader(conn, company_id, financial_year_id, group).read();
}

// Every voucher in one transaction, through the engine's batch: all are kept
// with the history row, or the first refusal undoes them all and the history
// row is written alone.
Result<DataImportResult> post_voucher_import_groups(const db::Connection& conn, const DocumentScope& scope,
                                     const std::vector<VoucherImportGroup>& groups,
                                     const std::vector<ImportInput>& inputs, const ImportBatchEntry& batch) {
  return finish_import_run(conn, scope.company_id, batch, true, [&]() -> Result<DataImportResult> {
    DataImportResult result;
    // The refusal's index counts inputs but is used on `groups`. That holds only because the
    // caller gets here with no failed group, so both have the same length and order.
    if (auto refused = post_import_inputs(conn, scope, inputs)) {
      // The success count stays 0 although earlier vouchers went through, since they are undone as
      // well. If the third of five is refused, the index is 2 and the result is 0 succeeded, 1
      // failed, naming groups[2].
      result.failed_count = 1;
      const VoucherImportGroup& group = groups[refused->index];
      result.errors.push_back({group.first_row, "", group.voucher_number, refused->error.message()});
    } else {
      result.success_count = static_cast<int64_t>(inputs.size());
    }
    return result;
  });
}

Result<DataImportResult> run_voucher_import(AppState& state, const std::string& company_id,
                                            const std::string& financial_year_id, const std::string& csv_content,
                                            bool validate_only, const std::optional<std::string>& file_name) {
  // The company, its state and the year, read before the text is looked at.
  const DocumentScope scope = TRY(with_master(state, [&](const db::Connection& master) -> Result<DocumentScope> {
    TRY_OK(ensure_company_active(master, company_id));
    const auto company_state = db::query_company_state(master, company_id);
    const db::FyDates year = TRY(db::query_fy_dates(master, financial_year_id, company_id));
    return DocumentScope{company_id, company_state.value_or(std::string()), year.start_date, year.end_date,
                         year.is_closed != 0};
  }));

  CsvTable table = TRY(split_csv_text(csv_content));
  if (table.rows.empty()) return validation_error("No data rows found");
  // Headers are trimmed and lowered so that " Voucher_Type " matches the name in kColumns.
  for (std::string& name : table.header) name = to_unicode_lower(trim_unicode_space(name));
  // Each column maps to itself, as a voucher file must use the template's own names.
  std::map<std::string, std::string> columns;
  for (std::string_view c : kColumns) columns.emplace(c, c);
  const std::vector<VoucherImportGroup> groups = TRY(group_rows(import_row_records(table, columns)));
  // Lets go of the split cells before the database work, since the groups now carry the rows.
  table = {};

  const db::Connection conn = TRY(open_company_db(state, company_id));
  if (!validate_only) {
    TRY_OK(ensure_not_team_client(state));
    // Only types present in the file are asked for: a file of receipts needs the posting right for
    // receipts and no other. One missing right refuses the file before any voucher is checked.
    for (VoucherType t : kImportTypes) {
      if (std::none_of(groups.begin(), groups.end(), [&](const VoucherImportGroup& g) { return g.type == t; }))
        continue;
      const Grant post = TRY(voucher_type_grant(codec::enum_name(t), Action::Post));
      TRY_OK(require_company_permission(state, company_id, post));
    }
  }

  DataImportResult result;
  std::vector<ImportInput> inputs;
  inputs.reserve(groups.size());
  for (const VoucherImportGroup& group : groups) {
    // A failed duplicate query counts as no duplicate.
    auto duplicate = conn.exists(kDuplicateSql, {company_id, group.voucher_type, group.voucher_number});
    if (duplicate && *duplicate) {
      result.errors.push_back({group.first_row, "voucher_number", group.voucher_number, std::string(kDuplicate)});
      continue;
    }
    auto input = parse_voucher_import_group(conn, company_id, financial_year_id, group);
    if (!input) {
      result.errors.push_back(std::move(input.error()));
      continue;
    }
    inputs.push_back(std::move(*input));
  }
  // Counts vouchers, not rows, because each group adds at most one error.
  result.failed_count = static_cast<int64_t>(result.errors.size());
  // One bad voucher stops the whole file, so with 1 failure among 10 the answer is 0 succeeded and
  // 1 failed, not 9 and 1.
  if (result.failed_count == 0) result.success_count = static_cast<int64_t>(groups.size());
  if (validate_only) return result;

  const ImportBatchEntry batch{"VOUCHERS", file_name, static_cast<int64_t>(groups.size())};
  // Nothing is posted, yet a commit that failed its checks still leaves a history row. If writing
  // that row fails, the caller gets that error in place of the row errors.
  if (result.failed_count > 0) {
    TRY_OK(insert_import_batch(conn, company_id, batch, result));
    return result;
  }
  return post_voucher_import_groups(conn, scope, groups, inputs, batch);
}

}  // namespace

Result<std::string> get_voucher_import_template() { return std::string(kTemplate); }

// No file name is passed, because a validation run returns before the history entry is built.
Result<DataImportResult> validate_voucher_import(AppState& state, const std::string& company_id,
                                                 const std::string& financial_year_id, const std::string& csv_content) {
  return run_voucher_import(state, company_id, financial_year_id, csv_content, true, std::nullopt);
}

// Takes the full text again and repeats every check, so it does not depend on an earlier
// validation, and books changed in between are seen as they now are.
Result<DataImportResult> commit_voucher_import(AppState& state, const std::string& company_id,
                                               const std::string& financial_year_id, const std::string& csv_content,
                                               const std::optional<std::string>& file_name) {
  return run_voucher_import(state, company_id, financial_year_id, csv_content, false, file_name);
}

void register_voucher_import(Registry& registry) {
  bind_stateless_command(registry, "get_voucher_import_template", &get_voucher_import_template);
  bind_command(registry, "validate_voucher_import", &validate_voucher_import);
  bind_command(registry, "commit_voucher_import", &commit_voucher_import);
}

}  // namespace korva
