/*
 * Counts what a parsed Tally file holds and words the warnings and errors shown before an import.
 * The command parses the text and passes the result to full_tally_import_preview, which goes over
 * the vouchers once and fills one preview record. Findings about the content go into that record
 * as text, so only a failed parse makes the command itself fail.
 */
#include "commands/tally_import.h"

#include <algorithm>
#include <utility>

#include "dispatch/command_binding.h"

namespace korva {

namespace {

// Returns a reference into the preview, so the caller raises the matching count in place.
uint64_t& counter_of(FullTallyImportPreview& p, VoucherType type) {
  switch (type) {
    case VoucherType::Sales: return p.sales;
    case VoucherType::Purchase: return p.purchase;
    case VoucherType::CreditNote: return p.credit_notes;
    case VoucherType::DebitNote: return p.debit_notes;
    case VoucherType::Receipt: return p.receipts;
    case VoucherType::Payment: return p.payments;
    case VoucherType::Contra: return p.contra;
    case VoucherType::Journal: return p.journal;
    default: return p.unsupported_vouchers;  // the reader maps no other type
  }
}

}  // namespace

FullTallyImportPreview full_tally_import_preview(const TallyData& data) {
  FullTallyImportPreview p;
  p.company_name = data.company_name;
  const bool has_vouchers = !data.vouchers.empty();
  const bool has_masters = !data.groups.empty() || !data.ledgers.empty() || !data.units.empty() ||
                           !data.items.empty() || !data.godowns.empty();
  // The file's own report name wins; without one the kind is inferred. A file with ledgers and
  // vouchers but no report name gives "Transactions / Vouchers" here and "Mixed" below.
  p.export_type = data.report_name ? *data.report_name : has_vouchers ? "Transactions / Vouchers" : "Masters";
  p.detected_content = !has_vouchers ? "Masters" : has_masters ? "Mixed" : "Transactions";

  p.groups = data.groups.size();
  p.ledgers = data.ledgers.size();
  p.units = data.units.size();
  p.items = data.items.size();
  p.godowns = data.godowns.size();
  // A balance on either side counts, since the test is for non-zero and not for positive.
  p.opening_balances = static_cast<uint64_t>(std::ranges::count_if(
      data.ledgers, [](const TallyLedger& l) { return l.opening_balance_paise != 0; }));
  p.opening_stock = static_cast<uint64_t>(
      std::ranges::count_if(data.items, [](const TallyStockItem& i) { return i.opening_qty_milli != 0; }));

  uint64_t with_bills = 0, with_bank = 0;
  for (const TallyVoucher& v : data.vouchers) {
    // Cancellation is tested before the type, so a cancelled sale raises only the cancelled count
    // and the counts still add up to the number of vouchers.
    if (v.is_cancelled) ++p.cancelled_vouchers;
    else if (v.voucher_type) ++counter_of(p, *v.voucher_type);
    else ++p.unsupported_vouchers;
    with_bills += v.has_bill_allocations;
    with_bank += v.has_bank_allocations;
    // Byte order is date order: the reader writes eight-digit dates as
    // YYYY-MM-DD.
    if (!p.earliest_voucher_date || v.voucher_date < *p.earliest_voucher_date) p.earliest_voucher_date = v.voucher_date;
    // Dates 2024-12-05 and then 2024-04-30 give 2024-04-30 as earliest and 2024-12-05 as latest.
    // Without vouchers both stay empty.
    if (!p.latest_voucher_date || v.voucher_date > *p.latest_voucher_date) p.latest_voucher_date = v.voucher_date;
  }

  if (data.groups.empty() && data.ledgers.empty() && data.items.empty() && !has_vouchers)
    p.errors.push_back(kTallyNothingRecognisedText);

  if (p.unsupported_vouchers > 0)
    p.warnings.push_back(std::to_string(p.unsupported_vouchers) +
                         " voucher(s) have a type this app doesn't post (e.g. Payroll) and will not be imported.");
  if (!has_vouchers && (!data.groups.empty() || !data.ledgers.empty() || !data.items.empty()))
    p.warnings.push_back("Masters only / No vouchers in this export.");
  if (with_bills > 0)
    p.warnings.push_back("Bill-wise allocation is not imported for " + std::to_string(with_bills) +
                         " voucher(s) \u2014 the accounting amount is still imported correctly, only the specific "
                         "bill-to-bill matching is not reconstructed.");
  if (with_bank > 0)
    p.warnings.push_back("Bank instrument detail (cheque/UTR number) is not imported for " + std::to_string(with_bank) +
                         " voucher(s) \u2014 the accounting amount is still imported correctly, only the specific "
                         "bank-instrument reference is not reconstructed.");
  return p;
}

Result<FullTallyImportPreview> preview_full_tally_import(std::string& xml) {
  // The caller's text is given up here and must not be read afterwards. The preview owns its
  // strings, so the parsed data can go when this returns.
  const TallyData data = TRY(parse_tally_xml(std::move(xml)));
  return full_tally_import_preview(data);
}

void register_tally_import(Registry& registry) {
  bind_stateless_command(registry, "preview_full_tally_import", &preview_full_tally_import);
}

}  // namespace korva
