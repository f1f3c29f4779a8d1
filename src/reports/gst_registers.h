// The GST register rows: the one rule by which posted invoices and notes
// become GST figures. The registers, the HSN/SAC and liability summaries,
// the GSTR workings, the validation warnings, the e-documents and tax filing
// all call these functions on their own company connection; they take no
// lock and check no permission (the command wrappers do).
//
// Every figure of a register row comes from the voucher's ledger entries,
// never from stored tax fields or invoice lines. Each entry is classified by
// its ledger, first match wins: the ledger the voucher's freight charge is
// booked to (a taxed freight is part of the taxable value, whatever its
// ledger's group or name; of one charged without GST the charge's amount is
// the row's non-taxable value instead), the taxable set (ledgers under the
// taxable group), CGST, SGST, IGST (ledgers under "Duties & Taxes" whose name
// holds the tax's name, ASCII case ignored), the ledger named exactly "Round
// Off", the expense set (purchase register only), and otherwise a party
// candidate.
// Only the line side of an entry is summed (a credit for sales, a debit for
// purchases); the other side is simply not counted.
//
// The party candidate: a party-typed ledger beats a non-party one; between
// two of the same kind the larger party amount wins, and equal amounts keep
// the earlier entry (lower line_order). A voucher without a candidate gives
// no row.
//
// Deterministic order: rows by voucher date, number, then id; a voucher's
// entries by line_order; HSN rows by code byte by byte (empty first), then
// rate ascending. Dates are bound as text and not checked: a malformed date
// simply matches nothing. Sums are taken in 128 bits and a total outside 64
// bits is refused.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "codec/record.h"
#include "core/money.h"
#include "db/sqlite.h"

namespace korva {

struct GstRegisterRow {
  std::string voucher_id;
  std::string voucher_number;
  std::string voucher_date;
  std::string party_name;
  std::optional<std::string> gstin;            // as stored: not trimmed, not checked
  std::optional<std::string> place_of_supply;  // the voucher's, else the party's state
  Money taxable_paise;
  Money non_taxable_paise;  // charged without GST (a freight so marked): in the total only
  Money cgst_paise;
  Money sgst_paise;
  Money igst_paise;
  Money round_off_paise;  // debits less credits on "Round Off"
  Money total_paise;      // the party line's amount as posted
  std::string classification;  // "B2B" or "B2C"
  bool is_intrastate = false;
  bool is_interstate = false;
  bool is_purchase_side = false;
};
KORVA_RECORD(GstRegisterRow, FIELD(voucher_id), FIELD(voucher_number), FIELD(voucher_date), FIELD(party_name),
             FIELD_OPTIONAL(gstin), FIELD_OPTIONAL(place_of_supply), FIELD(taxable_paise), FIELD(non_taxable_paise),
             FIELD(cgst_paise), FIELD(sgst_paise), FIELD(igst_paise), FIELD(round_off_paise), FIELD(total_paise),
             FIELD(classification), FIELD(is_intrastate), FIELD(is_interstate), FIELD(is_purchase_side))

struct HsnSummaryRow {
  std::string hsn_sac;      // "" for items without a code
  std::string description;  // the item of the row's first line
  std::string unit_code;
  Quantity quantity_scaled;
  Money taxable_paise;
  Rate gst_rate_basis_points;
  Money cgst_paise;
  Money sgst_paise;
  Money igst_paise;
  Money total_paise;
};
KORVA_RECORD(HsnSummaryRow, FIELD(hsn_sac), FIELD(description), FIELD(unit_code), FIELD(quantity_scaled),
             FIELD(taxable_paise), FIELD(gst_rate_basis_points), FIELD(cgst_paise), FIELD(sgst_paise),
             FIELD(igst_paise), FIELD(total_paise))

struct GstLiabilitySummary {
  std::string from_date;
  std::string to_date;
  Money output_cgst_paise;
  Money output_sgst_paise;
  Money output_igst_paise;
  Money input_cgst_paise;
  Money input_sgst_paise;
  Money input_igst_paise;
  Money net_liability_paise;  // output less input; negative when input is larger
};
KORVA_RECORD(GstLiabilitySummary, FIELD(from_date), FIELD(to_date), FIELD(output_cgst_paise),
             FIELD(output_sgst_paise), FIELD(output_igst_paise), FIELD(input_cgst_paise), FIELD(input_sgst_paise),
             FIELD(input_igst_paise), FIELD(net_liability_paise))

using LedgerIdSet = std::unordered_set<std::string>;

// Ledgers whose group is a group of that name (ASCII case ignored) or lies
// below one; every group of the name is a root. Inactive ledgers count.
Result<LedgerIdSet> ledger_ids_under_group(const db::Connection& conn, std::string_view group_name);

// Ledgers in the "Duties & Taxes" tree whose name contains the tax name
// ("CGST", "SGST" or "IGST"), ASCII case ignored.
Result<LedgerIdSet> tax_ledger_ids_named(const db::Connection& conn, std::string_view tax_name);

// Which rows gst_register_rows builds; the three callers' configurations
// are the constants below.
struct GstRegisterKind {
  std::string_view voucher_type;
  bool party_is_debit;  // sales: the party is debited and the taxable and tax lines credited
  std::string_view taxable_group;
  bool is_purchase_side;
  bool with_expenses;  // expense ledgers may supply the taxable value
};
inline constexpr GstRegisterKind kGstSales{"SALES", true, "Sales Accounts", false, false};
inline constexpr GstRegisterKind kGstPurchases{"PURCHASE", false, "Purchase Accounts", true, true};
inline constexpr GstRegisterKind kGstCreditNotes{"CREDIT_NOTE", false, "Sales Accounts", false, false};

// A register read one row at a time, for a reply written as its rows are
// read: each voucher's row is made once its last entry has been read.
class GstRegisterRows {
 public:
  // The ledger sets, the entries' statement and the voucher being summed.
  struct Reading {
    virtual ~Reading() = default;
    virtual Result<bool> next(GstRegisterRow& row) = 0;
  };
  explicit GstRegisterRows(std::unique_ptr<Reading> reading) : reading_(std::move(reading)) {}

  Result<bool> next(GstRegisterRow& row) { return reading_->next(row); }

 private:
  std::unique_ptr<Reading> reading_;
};

// One row per POSTED voucher of the kind's type dated from..to (inclusive,
// compared as text) that has a party candidate.
Result<GstRegisterRows> gst_register_reader(const db::Connection& conn, const GstRegisterKind& kind,
                                            const std::string& from_date, const std::string& to_date);
// The same rows, all of them.
Result<std::vector<GstRegisterRow>> gst_register_rows(const db::Connection& conn, const GstRegisterKind& kind,
                                                      const std::string& from_date, const std::string& to_date);

// The row gst_register_rows would give for this one voucher, read from its
// own entries; none when the voucher is not a POSTED one of the kind's type
// or has no party candidate.
Result<std::optional<GstRegisterRow>> gst_register_row_of_voucher(const db::Connection& conn,
                                                                  const GstRegisterKind& kind,
                                                                  std::string_view voucher_id);

// The debit notes, which belong to either side: their taxable value is the
// larger of their "Purchase Accounts" and "Sales Accounts" credits, and they
// are on the purchase side unless the sales credits are strictly larger.
Result<GstRegisterRows> gst_debit_note_reader(const db::Connection& conn, const std::string& from_date,
                                              const std::string& to_date);
// The same rows, all of them.
Result<std::vector<GstRegisterRow>> gst_debit_note_rows(const db::Connection& conn, const std::string& from_date,
                                                        const std::string& to_date);

// B2B rows (classification exactly "B2B") first, every other row second,
// each in input order.
std::pair<std::vector<GstRegisterRow>, std::vector<GstRegisterRow>> partition_b2b_rows(
    std::vector<GstRegisterRow> rows);

// The HSN/SAC summary of the inventory lines of POSTED sales invoices and
// credit notes (which subtract), per code and the item's current rate (0
// unless the item is TAXABLE), and of their taxed freight charges (the
// charge's SAC and rate, no quantity). A
// line's tax is (amount × rate + 5000) / 10000 on its stored amount, split
// CGST/SGST (the odd paisa to SGST) when its place of supply is missing or
// names `company_state` (trimmed, ASCII case ignored), else all IGST; an
// empty company state makes every line with a place of supply interstate.
Result<std::vector<HsnSummaryRow>> hsn_summary_rows(const db::Connection& conn, std::string_view company_state,
                                                    const std::string& from_date, const std::string& to_date);

// Output tax (sales less credit notes plus sales-side debit notes) and input
// tax (purchases less purchase-side debit notes), and their difference.
Result<GstLiabilitySummary> gst_liability_summary(const db::Connection& conn, const std::string& from_date,
                                                  const std::string& to_date);

// The value-tree form (keys in ascending byte order), as a stored GSTR
// working nests these rows.
std::optional<std::string> value_tree(const GstRegisterRow& row);
std::optional<std::string> value_tree(const HsnSummaryRow& row);

}  // namespace korva
