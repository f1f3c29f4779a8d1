/*
 * Turns an invoice's freight input into a checked, taxed charge, stores that charge with its
 * voucher and reads it back for editing. The computing step only reads the database, so it can run
 * before the voucher exists; the insert needs the voucher's id and the same input the charge was
 * computed from. An empty optional means no freight all the way through: it is computed for a zero
 * amount, and the insert then writes nothing.
 */
#include "engine/voucher_freight.h"

#include "core/tax_ids.h"
#include "core/text.h"
#include "core/uuid.h"
#include "db/closed_sets.h"
#include "db/queries_masters.h"

namespace korva {

namespace {

// The ledger id is matched as sent: only the blank test trims it. The nature
// is that of the ledger's own group, as the profit and loss reads it.
constexpr std::string_view kActiveLedgerNature =
    "SELECT g.nature FROM ledgers l LEFT JOIN account_groups g ON g.id = l.group_id"
    " WHERE l.id = ?1 AND l.status = 'ACTIVE'";

constexpr std::string_view kInsertCharge =
    "INSERT INTO voucher_charges (id,voucher_id,charge_type,ledger_id,amount_paise,taxable,gst_rate_basis_points,"
    "cgst_paise,sgst_paise,igst_paise,sac_code) VALUES (?1,?2,'FREIGHT',?3,?4,?5,?6,?7,?8,?9,?10)";

}  // namespace

Result<std::optional<FreightCharge>> compute_freight_charge(const db::Connection& conn,
                                                            const FreightChargeInput& input, bool inter_state) {
  if (input.amount_paise < Money(0)) return validation_error("Shipping / Freight cannot be negative");
  if (input.amount_paise == Money(0)) return std::optional<FreightCharge>();
  if (!input.ledger_id || trim_unicode_space(*input.ledger_id).empty())
    return validation_error("Select a Shipping / Freight ledger");
  // Two levels of optional: the outer is empty when no active ledger has this id, the inner when
  // the row exists but its nature is NULL, as the LEFT JOIN gives for a ledger without a group.
  const auto nature = TRY(conn.query_opt(kActiveLedgerNature, {*input.ledger_id}, [](const db::Row& r) {
    return r.opt_text(0);
  }));
  if (!nature) return validation_error("Selected Shipping / Freight ledger is unavailable");
  // Freight charged or paid is income or expense: booked to a bank, a party
  // or a tax ledger it would move money or a debt that never moved.
  const auto known = *nature ? codec::enum_from_name<GroupNature>(**nature) : std::nullopt;
  // A missing or unrecognised nature leaves `known` empty, which equals neither value, so it is
  // refused here too.
  if (known != GroupNature::Income && known != GroupNature::Expense)
    return validation_error("Shipping / Freight ledger must be under an income or expense group");
  // The three taxes start at zero and stay so for an untaxed charge; the SAC starts as the default
  // and is replaced only by a non-blank code.
  FreightCharge charge{*input.ledger_id, input.amount_paise, Money(0), Money(0), Money(0), std::string(kFreightSac)};
  charge.taxable = input.taxable;
  if (input.taxable) {
    const auto rate = input.gst_rate_basis_points;
    if (!rate || *rate <= Rate(0)) return validation_error("Select a GST rate for taxable Shipping / Freight");
    if (*rate > Rate(10000)) return validation_error("Shipping / Freight GST rate is invalid");
    // For example, 100000 paise at 1800 basis points bears 18000 of GST: 9000 CGST and 9000 SGST
    // within the state, or 18000 IGST between states.
    const GstSplit split = split_gst(TRY(line_gst(input.amount_paise, *rate)), inter_state);
    charge.cgst_paise = split.cgst;
    charge.sgst_paise = split.sgst;
    charge.igst_paise = split.igst;
  }
  if (input.sac_code) {
    const std::string_view sac = trim_unicode_space(*input.sac_code);
    if (!sac.empty() && !is_valid_hsn_sac(sac)) return validation_error("Shipping / Freight SAC must be 4-8 digits");
    if (!sac.empty()) charge.sac_code = std::string(sac);
  }
  return std::optional<FreightCharge>(std::move(charge));
}

Status insert_freight_charge(const db::Connection& conn, std::string_view voucher_id, const FreightChargeInput& input,
                             const std::optional<FreightCharge>& charge) {
  if (!charge) return {};
  // The taxable flag and the rate are taken from the input because the charge holds no rate; the
  // values must keep the order of the statement's placeholders.
  TRY(conn.execute(kInsertCharge, {new_uuid_v4(), voucher_id, charge->ledger_id, charge->amount_paise, input.taxable,
                                   input.gst_rate_basis_points, charge->cgst_paise, charge->sgst_paise,
                                   charge->igst_paise, charge->sac_code}));
  return {};
}

Result<std::optional<VoucherFreightCharge>> query_voucher_freight_charge(const db::Connection& conn,
                                                                         std::string_view voucher_id) {
  const auto row = TRY(db::query_freight_charge(conn, voucher_id));
  if (!row) return std::optional<VoucherFreightCharge>();
  std::optional<Rate> rate;
  // Wrapped only when present, so a charge stored without a rate does not come back as one at
  // zero.
  if (row->gst_rate_basis_points) rate = Rate(*row->gst_rate_basis_points);
  return std::optional<VoucherFreightCharge>(
      VoucherFreightCharge{Money(row->amount_paise), row->ledger_id, row->taxable != 0, rate, row->sac_code});
}

}  // namespace korva
