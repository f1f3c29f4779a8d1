/*
 * Sums an invoice's parts, rounds the sum to the rupee and books any difference between the two
 * totals as one entry.
 */
#include "engine/round_off.h"

#include <string>

#include "engine/gst_line.h"

namespace korva {

Result<RoundedTotal> round_invoice_total(const GstTotals& totals, Money untaxed) {
  MoneySum unrounded;
  for (Money m : {totals.taxable, totals.cgst, totals.sgst, totals.igst, untaxed}) unrounded += m;
  RoundedTotal t;
  t.unrounded = TRY(unrounded.total("Voucher total is too large"));
  t.grand_total = round_to_rupee(t.unrounded);
  return t;
}

Status add_round_off_entry(const db::Connection& conn, std::vector<VoucherEntryDraft>& entries,
                           const RoundedTotal& total, EntrySide party_side) {
  // An exact total returns before the lookup, so it needs no Round Off ledger.
  if (total.grand_total == total.unrounded) return {};
  const std::string ledger = TRY(system_ledger_id(conn, "Round Off"));
  // Both lie within 50 paise of each other, so neither difference can wrap.
  const bool rounded_down = total.grand_total < total.unrounded;
  // Larger less smaller, so the amount is positive: 10040 paise rounded to 10000 puts 40 on the
  // party's side, 10060 to 10100 puts 40 on the other.
  const Money difference(rounded_down ? total.unrounded.paise() - total.grand_total.paise()
                                      : total.grand_total.paise() - total.unrounded.paise());
  entries.push_back(side_entry(ledger, rounded_down ? party_side : other_side(party_side), difference,
                               std::string("Invoice round off")));
  return {};
}

}  // namespace korva
