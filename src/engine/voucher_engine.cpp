#include "engine/voucher_engine.h"

#include "auth/audit_log.h"
#include "core/date.h"
#include "core/text.h"
#include "core/timestamp.h"
#include "core/uuid.h"
#include "db/closed_years.h"
#include "db/search_index_hold.h"
#include "engine/negative_stock.h"
#include "engine/voucher_checks.h"
#include "engine/voucher_numbering.h"
#include "engine/voucher_store.h"

namespace korva {

namespace {

constexpr std::string_view kInsertVoucher =
    "INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date,"
    " reference_number, reference_date, narration, source, status, place_of_supply, buyer_order_number,"
    " buyer_order_date, delivery_note_number, dispatch_doc_number, dispatched_through, destination, payment_terms,"
    " delivery_terms, other_reference, created_at, updated_at, created_by, created_from_device, posted_by,"
    " posted_from_device, posted_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16,"
    " ?17, ?18, ?19, ?20, ?21, ?22, ?22, ?23, ?24, ?23, ?24, ?25)";

constexpr std::string_view kRecordedRequest =
    "SELECT voucher_id, request_type, request_digest FROM team_idempotency_requests"
    " WHERE company_id = ?1 AND idempotency_key = ?2";
constexpr std::string_view kLiveSession =
    "SELECT COUNT(*) FROM team_sessions WHERE id = ?1 AND company_id = ?2 AND device_id = ?3 AND revoked_at IS NULL";
constexpr std::string_view kRecordRequest =
    "INSERT INTO team_idempotency_requests (company_id, idempotency_key, request_type, voucher_id, session_id,"
    " completed_at, request_digest) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)";
constexpr std::string_view kTouchSession = "UPDATE team_sessions SET last_seen_at = ?1 WHERE id = ?2";

// ---- decode ----

Result<VoucherStatus> decode_draft(const VoucherDraft& draft) {
  if (draft.entries.empty() && draft.inventory_lines.empty() && draft.movements.empty())
    return validation_error("Voucher must have at least one ledger entry or inventory movement");
  // Only cancelling makes a voucher CANCELLED; it is never created so.
  if (draft.status == VoucherStatus::Cancelled) return validation_error("Invalid voucher status");
  return draft.status;
}

// ---- period ----

Status check_period(const VoucherDraft& draft, const PostingScope& scope) {
  if (scope.year_closed) return validation_error("Cannot post a voucher into a closed financial year");
  // Dates are compared as text, which is only sound for real "YYYY-MM-DD" dates.
  if (!Date::parse(draft.voucher_date)) return validation_error("Invalid voucher date");
  if (draft.voucher_date < scope.year_start || draft.voucher_date > scope.year_end)
    return validation_error("Voucher date is outside the selected financial year");
  return {};
}

// ---- team request ----

// Team Mode only. Returns the recorded voucher when the key was used before.
// The session is checked before the replay: a revoked session or another
// device learns nothing, not even that a key was used.
Result<std::optional<Voucher>> settle_team_request(const db::Connection& conn, std::string_view company_id,
                                                   const VoucherDraft& draft) {
  const TeamWriteContext& ctx = *draft.team_context;
  if (trim_unicode_space(ctx.idempotency_key).empty())
    return validation_error("Idempotency key is required for Team Mode writes");
  const int64_t live = TRY(conn.query_i64(kLiveSession, {ctx.session_id, company_id, ctx.device_id}));
  if (live != 1) return validation_error("AUTH_REQUIRED");
  struct Recorded {
    std::string voucher_id, request_type;
    std::optional<std::string> digest;
  };
  const auto recorded =
      TRY(conn.query_opt(kRecordedRequest, {company_id, ctx.idempotency_key}, [](const db::Row& r) -> Result<Recorded> {
        return Recorded{TRY(r.text(0)), TRY(r.text(1)), TRY(r.opt_text(2))};
      }));
  if (!recorded) return std::optional<Voucher>();
  // A key reused by another kind of request, or for another content, is the
  // client's fault, not a success of the earlier request: answering it with
  // the earlier voucher would tell the client a change was saved that never was.
  if (recorded->request_type != codec::enum_name(draft.voucher_type) || (recorded->digest && recorded->digest != ctx.request_digest))
    return validation_error("Idempotency key was already used for a different request");
  return std::optional<Voucher>(TRY(load_voucher(conn, recorded->voucher_id)));
}

Status record_team_request(const db::Connection& conn, std::string_view company_id, const VoucherDraft& draft,
                           std::string_view voucher_id, std::string_view created_at) {
  const TeamWriteContext& ctx = *draft.team_context;
  TRY(conn.execute(kRecordRequest, {company_id, ctx.idempotency_key, codec::enum_name(draft.voucher_type), voucher_id, ctx.session_id,
                                    created_at, ctx.request_digest}));
  TRY(conn.execute(kTouchSession, {created_at, ctx.session_id}));
  return {};
}

// ---- number ----

Result<std::string> assign_number(const db::Connection& conn, const PostingScope& scope, const VoucherDraft& draft,
                                  const std::optional<std::string>& given) {
  if (given) {
    const std::string_view number = trim_unicode_space(*given);
    if (number.empty()) return validation_error("Invoice number cannot be empty");
    return std::string(number);
  }
  return next_voucher_number(conn, scope.company_id, draft.financial_year_id, codec::enum_name(draft.voucher_type),
                             scope.year_start);
}

// ---- write ----

Status insert_voucher_row(const db::Connection& conn, const PostingScope& scope, const VoucherDraft& draft,
                          const VoucherHeader& h, bool posted) {
  const auto& ctx = draft.team_context;
  const std::optional<std::string> user = ctx ? ctx->user_id : std::nullopt;
  const std::optional<std::string> device = ctx ? std::optional(ctx->device_id) : std::nullopt;
  const std::optional<std::string> posted_at = posted ? std::optional(h.created_at) : std::nullopt;
  const db::Value params[] = {h.id,
                              scope.company_id,
                              h.financial_year_id,
                              codec::enum_name(h.voucher_type),
                              h.voucher_number,
                              h.voucher_date,
                              h.reference_number,
                              h.reference_date,
                              h.narration,
                              codec::enum_name(h.source),
                              codec::enum_name(h.status),
                              h.place_of_supply,
                              h.buyer_order_number,
                              h.buyer_order_date,
                              h.delivery_note_number,
                              h.dispatch_doc_number,
                              h.dispatched_through,
                              h.destination,
                              h.payment_terms,
                              h.delivery_terms,
                              h.other_reference,
                              h.created_at,
                              user,
                              device,
                              posted_at};
  auto inserted = conn.execute(kInsertVoucher, params);
  if (!inserted) {
    // The one constraint a well-formed row can break is the unique number of
    // its type in its year.
    if (db::is_constraint_violation(inserted.error()))
      return validation_error("\"" + h.voucher_number +
                              "\" is already used for this voucher type in this financial year. Choose a different "
                              "number.");
    return std::unexpected(std::move(inserted).error());
  }
  return {};
}

// The stored header is the draft's, member by member under the same names.
VoucherHeader header_of(const VoucherDraft& d, std::string id, std::string number, std::string created_at) {
  return VoucherHeader{.id = std::move(id),
                       .financial_year_id = d.financial_year_id,
                       .voucher_type = d.voucher_type,
                       .voucher_number = std::move(number),
                       .voucher_date = d.voucher_date,
                       .reference_number = d.reference_number,
                       .reference_date = d.reference_date,
                       .narration = d.narration,
                       .source = d.source,
                       .status = d.status,
                       .place_of_supply = d.place_of_supply,
                       .buyer_order_number = d.buyer_order_number,
                       .buyer_order_date = d.buyer_order_date,
                       .delivery_note_number = d.delivery_note_number,
                       .dispatch_doc_number = d.dispatch_doc_number,
                       .dispatched_through = d.dispatched_through,
                       .destination = d.destination,
                       .payment_terms = d.payment_terms,
                       .delivery_terms = d.delivery_terms,
                       .other_reference = d.other_reference,
                       .created_at = created_at,
                       .updated_at = created_at,
                       .version = 1};
}

Status write_audit_row(const db::Connection& conn, std::string_view company_id, const VoucherDraft& draft,
                       const Voucher& v, bool posted) {
  const std::string_view action = posted ? "POSTED" : "CREATED";
  const std::string summary = std::string(codec::enum_name(v.header.voucher_type)) + " " + v.header.voucher_number +
                              " " + std::string(action);
  // A Team Mode write names the team session's user; the workstation's own
  // session is someone else.
  if (draft.team_context)
    return write_audit_log_as(conn, draft.team_context->user_name, company_id, "VOUCHER", v.header.id, action,
                              summary);
  return write_audit_log(conn, company_id, "VOUCHER", v.header.id, action, summary);
}

// ---- the pipeline ----

// The checks that read nothing stored; true when the voucher posts.
Result<bool> check_draft(const PostingScope& scope, const VoucherDraft& draft) {
  const VoucherStatus status = TRY(decode_draft(draft));
  TRY_OK(check_period(draft, scope));
  TRY_OK(check_entries_balanced(draft.entries, status));
  return status == VoucherStatus::Posted;
}

// The stored checks and the writes, inside the caller's transaction.
// `batch_seen`: the ledgers and items the batch's earlier vouchers read, taken
// instead of read again and added to.
Result<Voucher> write_voucher(const db::Connection& conn, const PostingScope& scope, const VoucherDraft& draft,
                              const std::optional<std::string>& given_number, const PostSaveHook& hook, bool posted,
                              VoucherMasters* batch_seen = nullptr) {
  if (draft.team_context) {
    if (auto replay = TRY(settle_team_request(conn, scope.company_id, draft))) return std::move(*replay);
  }
  // Whatever year the voucher is posted through: a closed year's dates are
  // final (only a year whose dates overlap another's, kept from before
  // overlaps were refused, could lead there).
  TRY_OK(db::check_date_not_in_closed_year(conn, draft.voucher_date));
  if (posted) TRY_OK(check_lock_date(conn, draft.voucher_date));
  const VoucherMasters masters = TRY(check_voucher_content(conn, scope, draft, batch_seen));
  if (batch_seen) remember_masters(*batch_seen, masters);
  VoucherLines lines = TRY(build_voucher_lines(conn, scope.company_id, draft, masters));
  std::string number = TRY(assign_number(conn, scope, draft, given_number));

  Voucher voucher;
  voucher.header = header_of(draft, new_uuid_v4(), std::move(number), now_rfc3339());
  const std::string& created_at = voucher.header.created_at;
  TRY_OK(insert_voucher_row(conn, scope, draft, voucher.header, posted));
  const LinesOwner owner{voucher.header.id, voucher.header.status, voucher.header.voucher_date};
  TRY_OK(insert_voucher_lines(conn, owner, lines, created_at));
  voucher.entries = std::move(lines.entries);
  voucher.inventory_lines = std::move(lines.inventory_lines);
  voucher.movements = std::move(lines.movements);

  if (hook) TRY_OK(hook(conn, voucher));
  TRY_OK(write_audit_row(conn, scope.company_id, draft, voucher, posted));
  if (draft.team_context) TRY_OK(record_team_request(conn, scope.company_id, draft, voucher.header.id, created_at));
  return voucher;
}

Result<Voucher> create(const db::Connection& conn, const PostingScope& scope, const VoucherDraft& draft,
                       const std::optional<std::string>& given_number, const PostSaveHook& hook) {
  const bool posted = TRY(check_draft(scope, draft));
  return db::in_transaction(conn, [&] { return write_voucher(conn, scope, draft, given_number, hook, posted); });
}

}  // namespace

Result<VoucherMasters> check_voucher_content(const db::Connection& conn, const PostingScope& scope,
                                             const VoucherDraft& draft, const VoucherMasters* known) {
  VoucherMasters masters = read_voucher_masters(conn, draft, known);
  TRY_OK(check_ledgers_exist(masters, draft.entries));
  TRY_OK(check_opening_stock_untouched(masters, draft));
  TRY_OK(check_inventory_lines(masters, draft.inventory_lines));
  TRY_OK(check_movements(masters, draft.movements));
  if (!scope.allow_negative_stock) TRY_OK(check_negative_stock(conn, scope.company_id, masters, draft.movements));
  return masters;
}

Result<Voucher> create_voucher(const db::Connection& conn, const PostingScope& scope, const VoucherDraft& draft) {
  return create(conn, scope, draft, std::nullopt, {});
}

Result<Voucher> create_voucher(const db::Connection& conn, const PostingScope& scope, const VoucherDraft& draft,
                               const PostSaveHook& hook) {
  return create(conn, scope, draft, std::nullopt, hook);
}

Result<Voucher> create_voucher_with_allocations(const db::Connection& conn, const PostingScope& scope,
                                                const VoucherDraft& draft, std::optional<std::string> number,
                                                const PostSaveHook& hook) {
  return create(conn, scope, draft, number, hook);
}

Result<Voucher> create_voucher_with_invoice_hook(const db::Connection& conn, const PostingScope& scope,
                                                 const VoucherDraft& draft, std::optional<std::string> number,
                                                 const PostSaveHook& hook) {
  return create(conn, scope, draft, number, hook);
}

Result<Voucher> create_voucher_for_purchase(const db::Connection& conn, const PostingScope& scope,
                                            const VoucherDraft& draft, std::optional<std::string> number,
                                            const PostSaveHook& hook) {
  return create(conn, scope, draft, number, hook);
}

Result<Voucher> create_voucher(const db::Connection& conn, const PostingScope& scope, const BulkVoucher& voucher) {
  return create(conn, scope, voucher.draft, voucher.number, voucher.hook);
}

Result<std::vector<VoucherHeader>> create_vouchers(const db::Connection& conn, const PostingScope& scope,
                                                   std::span<const BulkVoucher> vouchers) {
  // One savepoint for the batch, none per voucher: the batch is undone whole
  // on any refusal, so a voucher's own savepoint would only copy the pages it
  // changes once more. The ledgers and items are read once for the batch: an
  // import names the same few on most of its vouchers, and nothing the batch
  // writes changes a name, an opening or whether one exists.
  // The search indexes are filled once, after the last voucher.
  return db::in_transaction(conn, [&] {
    return db::with_search_indexes_held(conn, [&]() -> Result<std::vector<VoucherHeader>> {
      VoucherMasters seen;
      std::vector<VoucherHeader> written;
      written.reserve(vouchers.size());
      for (size_t i = 0; i < vouchers.size(); ++i) {
        const BulkVoucher& b = vouchers[i];
        const auto posted = check_draft(scope, b.draft);
        auto v = posted ? write_voucher(conn, scope, b.draft, b.number, b.hook, *posted, &seen)
                        : Result<Voucher>(std::unexpected(posted.error()));
        if (!v) {
          const AppError& e = v.error();
          const std::string at = "Voucher " + std::to_string(i + 1) + ": ";
          if (e.kind() == AppErrorKind::Validation) return std::unexpected(AppError::validation(at + e.text()));
          if (e.kind() == AppErrorKind::NotFound) return std::unexpected(AppError::not_found(at + e.text()));
          return std::unexpected(v.error());
        }
        written.push_back(std::move(v->header));
      }
      return written;
    });
  });
}

}  // namespace korva
