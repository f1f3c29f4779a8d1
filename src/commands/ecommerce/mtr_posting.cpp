#include "commands/ecommerce/mtr_posting.h"
#include "commands/ecommerce/register.h"

#include <array>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "auth/access.h"
#include "auth/company_gate.h"
#include "auth/team_client.h"
#include "commands/ecommerce/ecommerce.h"
#include "commands/imports/import_road.h"
#include "commands/masters/ledger.h"
#include "commands/ecommerce/mtr_import.h"
#include "core/date.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/queries_common.h"
#include "dispatch/command_binding.h"
#include "engine/voucher_records.h"

namespace korva {

namespace {

// A re-attempt takes the place of a FAILED or UNMAPPED_ITEMS row and moves it
// to its own session; a POSTED row is left alone (0 rows changed).
constexpr std::string_view kRecordOutcome =
    "INSERT INTO mtr_voucher_groups (id, company_id, import_session_id, source, group_key, voucher_kind,"
    " voucher_number, voucher_date, party_ledger_id, party_ledger_name, is_b2b, gst_nature, source_taxable_paise,"
    " source_cgst_paise, source_sgst_paise, source_igst_paise, source_invoice_amount_paise, status,"
    " posted_voucher_id, error_message, created_at)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21)"
    " ON CONFLICT(company_id, source, group_key) DO UPDATE SET import_session_id = excluded.import_session_id,"
    " voucher_kind = excluded.voucher_kind, voucher_number = excluded.voucher_number,"
    " voucher_date = excluded.voucher_date, party_ledger_id = excluded.party_ledger_id,"
    " party_ledger_name = excluded.party_ledger_name, is_b2b = excluded.is_b2b, gst_nature = excluded.gst_nature,"
    " source_taxable_paise = excluded.source_taxable_paise, source_cgst_paise = excluded.source_cgst_paise,"
    " source_sgst_paise = excluded.source_sgst_paise, source_igst_paise = excluded.source_igst_paise,"
    " source_invoice_amount_paise = excluded.source_invoice_amount_paise, status = excluded.status,"
    " posted_voucher_id = excluded.posted_voucher_id, error_message = excluded.error_message,"
    " created_at = excluded.created_at"
    " WHERE mtr_voucher_groups.status <> 'POSTED'";
constexpr std::string_view kMarkRecordsPosted =
    "UPDATE ecommerce_normalized_records SET status = 'POSTED', posted_voucher_id = ?1"
    " WHERE company_id = ?2 AND source = ?3 AND group_key = ?4";
constexpr std::string_view kSundryDebtors =
    "SELECT id FROM account_groups WHERE company_id = ?1 AND name = 'Sundry Debtors' ORDER BY rowid LIMIT 1";
// Creation order, so the first ledger of a name or GSTIN wins.
constexpr std::string_view kActiveLedgers =
    "SELECT id, name, gstin FROM ledgers WHERE company_id = ?1 AND status = 'ACTIVE' ORDER BY rowid";
constexpr std::string_view kHistory =
    "SELECT s.id AS session_id, s.file_label, s.imported_at, s.record_count, s.skipped_cancel_count,"
    " s.skipped_unknown_type_count,"
    " (SELECT COUNT(*) FROM mtr_voucher_groups g WHERE g.import_session_id = s.id AND g.status = 'POSTED')"
    " AS posted_count,"
    " (SELECT COUNT(*) FROM mtr_voucher_groups g WHERE g.import_session_id = s.id AND g.status = 'FAILED')"
    " AS failed_count,"
    " (SELECT COUNT(*) FROM mtr_voucher_groups g WHERE g.import_session_id = s.id AND g.status = 'UNMAPPED_ITEMS')"
    " AS unmapped_count"
    " FROM ecommerce_import_sessions s WHERE s.company_id = ?1 AND s.source = ?2"
    " ORDER BY s.imported_at DESC, s.id";
// The sale a refund returns, as the books hold it: a posted sales invoice
// whose reference (as MTR posting and the voucher import keep the
// marketplace's number) or own number is the refund's invoice.
constexpr std::string_view kSaleInBooks =
    "SELECT 1 FROM vouchers WHERE company_id = ?1 AND voucher_type = 'SALES' AND status = 'POSTED'"
    " AND (reference_number = ?2 OR voucher_number = ?2)";
constexpr std::string_view kErrors =
    "SELECT group_key, voucher_number, status, posted_voucher_id, error_message AS error FROM mtr_voucher_groups"
    " WHERE import_session_id = ?1 AND status IN ('FAILED','UNMAPPED_ITEMS') ORDER BY voucher_number, group_key";

const std::string kPooledLedgerName = std::string(kMtrSource) + " Consumer";

// A refund's group becomes a credit note, a sale's a sales invoice.
bool is_refund(const MtrGroup& group) {
  return codec::enum_from_name<VoucherType>(group.voucher_kind) == VoucherType::CreditNote;
}

struct ActiveLedger {
  std::string id;
  std::string name;
  std::optional<std::string> gstin;
};

// The ACTIVE ledgers of the company by normalized name and by GSTIN (exact
// text), each keeping the first in creation order; read once per commit and
// joined by every ledger the commit creates.
struct LedgerIndex {
  std::unordered_map<std::string, std::string> by_name;
  std::unordered_map<std::string, std::string> by_gstin;

  void add(const std::string& id, std::string_view name, const std::optional<std::string>& gstin) {
    by_name.emplace(normalize_ledger_name(name), id);
    if (gstin) by_gstin.emplace(*gstin, id);
  }
};

// Why a group did not post, and whether it got as far as its party.
struct GroupFailure {
  std::string reason;
  std::optional<std::string> party_ledger_id;
};

class GroupPoster {
 public:
  GroupPoster(const db::Connection& conn, const DocumentScope& scope, const std::string& year_id,
              const std::string& session_id, const Status& credit_notes)
      : conn_(conn), scope_(scope), year_id_(year_id), session_id_(session_id), credit_notes_(credit_notes) {}

  Result<MtrCommitResult> run() {
    const std::vector<MtrGroup> groups = TRY(build_mtr_voucher_groups(TRY(load_mtr_session_records(conn_, session_id_))));
    MtrCommitResult result{session_id_, static_cast<int64_t>(groups.size()), 0, 0, 0, 0, {}, {}};
    std::vector<MtrGroupOutcome> outcomes(groups.size());
    // The groups that reached their voucher, waiting for their batch.
    std::vector<ReadyGroup> ready;
    for (size_t i = 0; i < groups.size(); ++i) {
      ReadyGroup reached{i, {}, {}};
      auto settled = settle_group(groups[i], reached);
      if (!settled) {
        // The groups before it keep their work.
        TRY_OK(post_ready(groups, ready, outcomes));
        return std::unexpected(std::move(settled).error());
      }
      if (*settled) {
        outcomes[i] = std::move(**settled);
        continue;
      }
      ready.push_back(std::move(reached));
      if (ready.size() == kImportBatchSize) TRY_OK(post_ready(groups, ready, outcomes));
    }
    TRY_OK(post_ready(groups, ready, outcomes));
    for (size_t i = 0; i < groups.size(); ++i)
      if (outcomes[i].status == MtrGroupStatus::Posted && is_refund(groups[i]))
        if (auto warning = refund_without_sale(groups[i])) result.warnings.push_back(std::move(*warning));
    for (const MtrGroupOutcome& outcome : outcomes) {
      if (outcome.status == MtrGroupStatus::Posted) ++result.posted_count;
      else if (outcome.status == MtrGroupStatus::AlreadyPosted) ++result.already_posted_count;
      else if (outcome.status == MtrGroupStatus::UnmappedItems) ++result.unmapped_items_count;
      else ++result.failed_count;
    }
    result.outcomes = std::move(outcomes);
    return result;
  }

 private:
  // A group that reached its voucher: its party and its lines' items.
  struct ReadyGroup {
    size_t index = 0;
    std::string party;
    std::vector<std::string> items;
  };

  // The warning of a posted refund whose sale is not in the books. The
  // credit note is posted already, so a failed look-up warns as well rather
  // than losing the commit's result.
  std::optional<std::string> refund_without_sale(const MtrGroup& group) const {
    const std::string posted = "Refund " + group.voucher_number + " was posted as a credit note, but ";
    if (group.sale_number.empty()) return posted + "the report names no invoice for it";
    if (conn_.exists(kSaleInBooks, {scope_.company_id, group.sale_number}).value_or(false)) return std::nullopt;
    return posted + "its invoice " + group.sale_number + " is not in the books";
  }

  // The group's outcome when it ends before its voucher (its row written);
  // none when it is ready to post, with `ready` filled.
  Result<std::optional<MtrGroupOutcome>> settle_group(const MtrGroup& group, ReadyGroup& ready) {
    if (TRY(mtr_group_already_posted(conn_, scope_.company_id, group.group_key)))
      return outcome(group, MtrGroupStatus::AlreadyPosted, std::nullopt, std::nullopt);

    std::vector<std::string> items;
    items.reserve(group.lines.size());
    for (const MtrGroupLine& line : group.lines) {
      auto item = find_mapped_item_for_sku(conn_, scope_.company_id, line.mapping_key);
      if (!item || !*item) {
        // Later lines are not looked up: the reason names one key.
        const std::string reason =
            item ? "SKU '" + line.mapping_key + "' has no active item mapping" : item.error().message();
        return settle_before_voucher(group, MtrGroupStatus::UnmappedItems, reason);
      }
      items.push_back(**item);
    }

    if (is_refund(group) && !credit_notes_)
      return settle_before_voucher(group, MtrGroupStatus::Failed, credit_notes_.error().message());
    if (!Date::parse(group.voucher_date))
      return settle_before_voucher(group, MtrGroupStatus::Failed,
                                   "Voucher date '" + group.voucher_date + "' is not a valid date (YYYY-MM-DD)");
    if (group.voucher_date < scope_.year_start || group.voucher_date > scope_.year_end)
      return settle_before_voucher(group, MtrGroupStatus::Failed,
                                   "Voucher date '" + group.voucher_date + "' is outside the selected financial year (" +
                                       scope_.year_start + " to " + scope_.year_end + ")");

    auto party = party_ledger(group);
    if (!party) return settle_before_voucher(group, MtrGroupStatus::Failed, party.error().message());
    ready.party = std::move(*party);
    ready.items = std::move(items);
    return std::optional<MtrGroupOutcome>();
  }

  // The ready groups through the engine's batch, their vouchers, rows and
  // records in one transaction. Should anything of it fail, it is rolled
  // back whole and each group goes again in a transaction of its own
  // (post_voucher), which gives every group the outcome posting it alone
  // gives.
  Status post_ready(const std::vector<MtrGroup>& groups, std::vector<ReadyGroup>& ready,
                    std::vector<MtrGroupOutcome>& outcomes) {
    if (ready.empty()) return {};
    if (!post_ready_batch(groups, ready, outcomes).value_or(false))
      for (const ReadyGroup& r : ready) outcomes[r.index] = TRY(post_voucher(groups[r.index], r.party, r.items));
    ready.clear();
    return {};
  }

  // True when the whole batch was posted and committed.
  Result<bool> post_ready_batch(const std::vector<MtrGroup>& groups, const std::vector<ReadyGroup>& ready,
                                std::vector<MtrGroupOutcome>& outcomes) {
    db::Transaction txn = TRY(db::Transaction::begin(conn_));
    std::vector<BulkVoucher> batch;
    batch.reserve(ready.size());
    for (const ReadyGroup& r : ready) {
      auto prepared = prepare_import_input(conn_, scope_, input_of(groups[r.index], r.party, r.items));
      if (!prepared) return false;
      batch.push_back(std::move(*prepared));
    }
    const auto written = create_vouchers(conn_, document_posting_scope(scope_), batch);
    if (!written) return false;
    for (size_t k = 0; k < ready.size(); ++k) {
      const MtrGroup& group = groups[ready[k].index];
      const std::string& id = (*written)[k].id;
      if (TRY(record(group, ready[k].party, MtrGroupStatus::Posted, id, std::nullopt)) == 0) return false;
      TRY(conn_.execute(kMarkRecordsPosted, {id, scope_.company_id, kMtrSource, group.group_key}));
    }
    TRY_OK(txn.commit());
    for (size_t k = 0; k < ready.size(); ++k)
      outcomes[ready[k].index] =
          outcome(groups[ready[k].index], MtrGroupStatus::Posted, (*written)[k].id, std::nullopt);
    return true;
  }

  // The party of the group: a B2B buyer by GSTIN, then by name, else a new
  // ledger; every other group the one pooled consumer ledger. A ledger made
  // here is committed at once and outlives a group that fails later.
  Result<std::string> party_ledger(const MtrGroup& group) {
    const std::string debtors = TRY(sundry_debtors());
    LedgerIndex& index = TRY(ledger_index());
    NewLedgerInput input;
    input.group_id = debtors;
    input.party_type = "CUSTOMER";
    if (group.is_b2b) {
      if (auto found = index.by_gstin.find(group.buyer_gstin); found != index.by_gstin.end()) return found->second;
      input.name = group.buyer_name.empty() ? "B2B Buyer (" + group.buyer_gstin + ")" : group.buyer_name;
      input.gst_registered = true;
      input.gstin = group.buyer_gstin;
      input.state = group.state;
      input.city = group.bill_to_city;
    } else {
      input.name = kPooledLedgerName;
    }
    if (auto found = index.by_name.find(normalize_ledger_name(input.name)); found != index.by_name.end())
      return found->second;
    TRY_OK(codec::check_line_fields(input));  // a buyer's name comes from the file
    const Ledger created = TRY(db::in_transaction(conn_, [&] { return create_ledger_record(conn_, scope_.company_id, input); }));
    index.add(created.id, input.name, input.gstin);
    return created.id;
  }

  // Read once per commit; only a missing row takes the group's own text.
  Result<std::string> sundry_debtors() {
    if (!debtors_) {
      auto id = db::none_if_no_rows(conn_.query_text(kSundryDebtors, {scope_.company_id}));
      if (!id) return std::unexpected(std::move(id).error());
      if (!*id) return validation_error("'Sundry Debtors' account group not found for this company");
      debtors_ = **id;
    }
    return *debtors_;
  }

  Result<std::reference_wrapper<LedgerIndex>> ledger_index() {
    if (!ledgers_) {
      const auto rows = TRY(conn_.query_all(kActiveLedgers, {scope_.company_id}, [](const db::Row& r) -> Result<ActiveLedger> {
        return ActiveLedger{TRY(r.text(0)), TRY(r.text(1)), TRY(r.opt_text(2))};
      }));
      LedgerIndex index;
      for (const ActiveLedger& l : rows) index.add(l.id, l.name, l.gstin);
      ledgers_ = std::move(index);
    }
    return std::ref(*ledgers_);
  }

  // The voucher, its row and its records in one transaction: a voucher never
  // stands without the POSTED row that keeps its group from a second posting.
  Result<MtrGroupOutcome> post_voucher(const MtrGroup& group, const std::string& party,
                                       const std::vector<std::string>& items) {
    db::Transaction txn = TRY(db::Transaction::begin(conn_));
    auto voucher_id = create_voucher_of(group, party, items);  // a savepoint, undone alone on failure
    if (!voucher_id) {
      const std::string reason = voucher_id.error().message();
      TRY(record(group, party, MtrGroupStatus::Failed, std::nullopt, reason));
      TRY_OK(txn.commit());
      return outcome(group, MtrGroupStatus::Failed, std::nullopt, reason);
    }
    // No change means a POSTED row appeared since the test: the voucher goes.
    if (TRY(record(group, party, MtrGroupStatus::Posted, *voucher_id, std::nullopt)) == 0)
      return outcome(group, MtrGroupStatus::AlreadyPosted, std::nullopt, std::nullopt);
    TRY(conn_.execute(kMarkRecordsPosted, {*voucher_id, scope_.company_id, kMtrSource, group.group_key}));
    TRY_OK(txn.commit());
    return outcome(group, MtrGroupStatus::Posted, *voucher_id, std::nullopt);
  }

  Result<std::string> create_voucher_of(const MtrGroup& group, const std::string& party,
                                        const std::vector<std::string>& items) {
    return post_import_input(conn_, scope_, input_of(group, party, items));
  }

  // The group as its feature's input: a refund as a posted credit note
  // carrying the original number and date, a sale as a posted sales invoice
  // whose reference is the marketplace number.
  ImportInput input_of(const MtrGroup& group, const std::string& party, const std::vector<std::string>& items) const {
    const std::string narration =
        std::string(is_refund(group) ? "Amazon sales return" : "Amazon sale") + " (" +
        group.source_kind + ", " + group.gst_nature + ") — " + mtr_party_display_name(group) +
        " — Place of Supply: " + group.state;
    if (is_refund(group)) {
      NewCreditNoteInput input{year_id_, group.voucher_date, party, group.state, group.voucher_number,
                               group.voucher_date, narration, "POSTED", {}};
      for (size_t i = 0; i < group.lines.size(); ++i)
        input.lines.push_back({items[i], group.lines[i].quantity, group.lines[i].rate, Money(0), false});
      return input;
    }
    NewSalesInvoiceInput input;
    input.financial_year_id = year_id_;
    input.voucher_date = group.voucher_date;
    input.customer_ledger_id = party;
    input.place_of_supply = group.state;
    input.reference_number = group.voucher_number;
    input.reference_date = group.voucher_date;
    input.narration = narration;
    input.status = "POSTED";
    for (size_t i = 0; i < group.lines.size(); ++i)
      input.lines.push_back({items[i], group.lines[i].quantity, group.lines[i].rate, false, Money(0), false});
    return input;
  }

  // An outcome reached before any voucher, written in its own transaction.
  Result<MtrGroupOutcome> settle_before_voucher(const MtrGroup& group, MtrGroupStatus status,
                                                const std::string& reason) {
    TRY(db::in_transaction(conn_, [&] { return record(group, std::nullopt, status, std::nullopt, reason); }));
    return outcome(group, status, std::nullopt, reason);
  }

  // The group's row; the count of rows written (0 when it is already POSTED).
  Result<int64_t> record(const MtrGroup& group, const std::optional<std::string>& party, MtrGroupStatus status,
                         const std::optional<std::string>& voucher_id, const std::optional<std::string>& error) {
    const std::array<db::Value, 21> values{
        new_uuid_v4(),        scope_.company_id,         session_id_,        kMtrSource,
        group.group_key,      group.voucher_kind,        group.voucher_number, group.voucher_date,
        party,                mtr_party_display_name(group), int64_t{group.is_b2b ? 1 : 0}, group.gst_nature,
        group.taxable,        group.cgst,                group.sgst,         group.igst,
        group.invoice_amount, codec::enum_name(status),  voucher_id,         error,
        now_rfc3339()};
    return conn_.execute(kRecordOutcome, values);
  }

  static MtrGroupOutcome outcome(const MtrGroup& group, MtrGroupStatus status,
                                 std::optional<std::string> voucher_id, std::optional<std::string> error) {
    return {group.group_key, group.voucher_number, status, std::move(voucher_id), std::move(error)};
  }

  const db::Connection& conn_;
  const DocumentScope& scope_;
  const std::string& year_id_;
  const std::string& session_id_;
  const Status& credit_notes_;
  std::optional<std::string> debtors_;
  std::optional<LedgerIndex> ledgers_;
};

// Refuses as a posted sales invoice's creation does (its row), then posts;
// CREDIT_NOTE POST is asked once, for the refund groups alone.
Result<MtrCommitResult> commit_mtr_import(AppState& state, const db::Connection& conn, std::string_view company_id,
                                          const std::string& financial_year_id, const std::string& session_id) {
  const DocumentScope scope = TRY(read_document_scope(state, company_id, financial_year_id));
  const Status credit_notes = require_company_permission(state, company_id, Grant{Module::CreditNote, Action::Post});
  return post_mtr_voucher_groups(conn, scope, financial_year_id, session_id, credit_notes);
}

}  // namespace

Result<MtrCommitResult> post_mtr_voucher_groups(const db::Connection& conn, const DocumentScope& scope,
                                                const std::string& financial_year_id, const std::string& session_id,
                                                const Status& credit_notes) {
  return GroupPoster(conn, scope, financial_year_id, session_id, credit_notes).run();
}

Result<db::Rows<MtrImportHistoryRow>> query_mtr_import_history(const db::Connection& conn,
                                                               std::string_view company_id) {
  const std::array<db::Value, 2> params{company_id, kMtrSource};
  return conn.query_rows<MtrImportHistoryRow>(kHistory, params);
}

Result<db::Rows<MtrGroupOutcome>> query_mtr_import_errors(const db::Connection& conn, std::string_view,
                                                          const std::string& session_id) {
  const std::array<db::Value, 1> params{session_id};
  return conn.query_rows<MtrGroupOutcome>(kErrors, params);
}

void register_mtr_posting(Registry& registry) {
  // Each voucher group is its own transaction.
  bind_company_command(registry, "commit_mtr_import", &commit_mtr_import,
                       {.grant = Grant{Module::Sales, Action::Post}, .refuses_team_client = true});
  bind_company_list(registry, "list_mtr_import_history", &query_mtr_import_history, {});
  bind_company_list(registry, "list_mtr_import_errors", &query_mtr_import_errors, {});
}

}  // namespace korva
