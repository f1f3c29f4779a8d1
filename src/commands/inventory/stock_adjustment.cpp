#include "commands/inventory/stock_adjustment.h"

#include "auth/access.h"
#include "auth/company_gate.h"
#include "commands/inventory/godown.h"
#include "core/text.h"
#include "db/queries_common.h"
#include "db/queries_masters.h"
#include "engine/voucher_records.h"

namespace korva {

namespace {

constexpr std::string_view kAllowNegativeStock = "SELECT allow_negative_stock FROM companies WHERE id = ?1";
constexpr std::string_view kBatchItem = "SELECT item_id FROM item_batches WHERE id = ?1";

// Whether an adjustment adds stock or takes it away; the input keeps the
// text as sent, so that its refusal keeps its own words.
enum class AdjustmentMode { Increase, Decrease };
KORVA_ENUM_NAMES(AdjustmentMode, {AdjustmentMode::Increase, "INCREASE"}, {AdjustmentMode::Decrease, "DECREASE"})

// A batch of another item would move that item's batch figures (the expiry
// report counts movements by batch), so it is refused.
Status check_batch_item(const db::Connection& conn, const NewStockAdjustmentInput& input) {
  if (!input.batch_id) return {};
  const auto item = TRY(db::none_if_no_rows(conn.query_text(kBatchItem, {*input.batch_id})));
  if (!item) return not_found_error("Batch not found");
  if (*item != input.item_id) return validation_error("Batch does not belong to this item");
  return {};
}

VoucherDraft adjustment_draft(const NewStockAdjustmentInput& input, MovementType movement_type) {
  VoucherDraft d;
  d.financial_year_id = input.financial_year_id;
  d.voucher_type = VoucherType::StockJournal;
  d.voucher_date = input.voucher_date;
  d.narration = input.reason;  // as given, spaces and all
  d.source = VoucherSource::Manual;
  d.status = VoucherStatus::Posted;
  d.movements.push_back({input.item_id, std::string(codec::enum_name(movement_type)), input.quantity_scaled,
                         std::nullopt, input.godown_id, input.batch_id});
  return d;
}

}  // namespace

Result<PostingScope> stock_posting_scope(AppState& state, std::string_view company_id,
                                         std::string_view financial_year_id) {
  return with_master(state, [&](const db::Connection& master) -> Result<PostingScope> {
    const db::FyDates year = TRY(db::query_fy_dates(master, financial_year_id, company_id));
    // Off unless the switch reads as on: a failed read never lets stock go
    // below zero.
    const auto allow = master.query_i64(kAllowNegativeStock, {company_id});
    return PostingScope{std::string(company_id), year.start_date, year.end_date, year.is_closed != 0,
                        allow && *allow != 0};
  });
}

Result<Voucher> create_stock_adjustment(AppState& state, const db::Connection& conn, std::string_view company_id,
                                        NewStockAdjustmentInput input) {
  const PostingScope scope = TRY(stock_posting_scope(state, company_id, input.financial_year_id));
  if (input.quantity_scaled <= Quantity(0)) return validation_error("Adjustment quantity must be positive");
  if (trim_unicode_space(input.reason).empty()) return validation_error("Reason is required");
  const auto mode = codec::enum_from_name<AdjustmentMode>(input.mode);
  if (!mode) return validation_error("Mode must be INCREASE or DECREASE");
  TRY_OK(require_godown(conn, input.godown_id));
  TRY_OK(check_batch_item(conn, input));
  const MovementType movement_type =
      *mode == AdjustmentMode::Increase ? MovementType::AdjustmentIn : MovementType::AdjustmentOut;
  return create_voucher(conn, scope, adjustment_draft(input, movement_type));
}

}  // namespace korva
