// The columns of the voucher lists, shared by each whole list and its paged
// form (voucher_page.cpp), so a row reads the same in both. Each text ends
// after its FROM and joins; the caller adds its WHERE and the lists' one
// order, newest date first, then the higher number, the id breaking ties the
// number cannot.
#pragma once

#include <string_view>

namespace korva {

// The ids of the seeded group NAME and of every group below it: a sales or
// purchase ledger is one of these groups' ledgers, whatever its name (an
// imported company names its own, "Sales @ 12%"). Uncorrelated, so it is
// read once for a whole list.
#define KORVA_GROUP_AND_BELOW(NAME)                                                                        \
  "WITH RECURSIVE tree(id) AS (SELECT id FROM account_groups WHERE name = '" NAME "' AND is_system = 1"   \
  " UNION SELECT g.id FROM account_groups g JOIN tree ON g.parent_id = tree.id) SELECT id FROM tree"

// Party and total from the first debit entry in line order, so a "Round
// Off" debit never makes a row of its own; a voucher without a debit is not
// listed. The taxable value is what the sales ledgers were credited.
inline constexpr std::string_view kSalesInvoiceRowsFrom =
    "SELECT v.id, v.voucher_number, v.voucher_date, l.name AS customer_name, v.status,"
    " (SELECT COALESCE(SUM(e.credit_paise), 0) FROM voucher_entries e JOIN ledgers x ON x.id = e.ledger_id"
    "   WHERE e.voucher_id = v.id AND x.group_id IN (" KORVA_GROUP_AND_BELOW("Sales Accounts") ")) AS taxable_paise,"
    " (SELECT COALESCE(SUM(e.credit_paise), 0) FROM voucher_entries e JOIN ledgers x ON x.id = e.ledger_id"
    "   WHERE e.voucher_id = v.id AND x.name IN ('Output CGST', 'Output SGST', 'Output IGST')) AS gst_paise,"
    " p.debit_paise AS grand_total_paise"
    " FROM vouchers v"
    " JOIN voucher_entries p ON p.id = (SELECT e.id FROM voucher_entries e WHERE e.voucher_id = v.id"
    "   AND e.debit_paise > 0 ORDER BY e.line_order, e.id LIMIT 1)"
    " JOIN ledgers l ON l.id = p.ledger_id";

// Supplier and total from the last credit entry in line order: the supplier's
// credit is always made last, so a "Round Off" credit before it never makes a
// row of its own; a voucher without a credit is not listed. The taxable value
// is what the purchase ledgers were debited.
inline constexpr std::string_view kPurchaseInvoiceRowsFrom =
    "SELECT v.id, v.voucher_number, v.voucher_date, l.name AS supplier_name,"
    " v.reference_number AS supplier_invoice_number, v.status,"
    " (SELECT COALESCE(SUM(e.debit_paise), 0) FROM voucher_entries e JOIN ledgers x ON x.id = e.ledger_id"
    "   WHERE e.voucher_id = v.id AND x.group_id IN (" KORVA_GROUP_AND_BELOW("Purchase Accounts") ")) AS taxable_paise,"
    " (SELECT COALESCE(SUM(e.debit_paise), 0) FROM voucher_entries e JOIN ledgers x ON x.id = e.ledger_id"
    "   WHERE e.voucher_id = v.id AND x.name IN ('Input CGST', 'Input SGST', 'Input IGST')) AS gst_paise,"
    " p.credit_paise AS grand_total_paise"
    " FROM vouchers v"
    " JOIN voucher_entries p ON p.id = (SELECT e.id FROM voucher_entries e WHERE e.voucher_id = v.id"
    "   AND e.credit_paise > 0 ORDER BY e.line_order DESC, e.id DESC LIMIT 1)"
    " JOIN ledgers l ON l.id = p.ledger_id";

// Where a voucher's money comes from and goes to: the ledger of its first
// credit and of its first debit in line order (a contra's two accounts, a
// receipt's payer and the cash or bank it went into). None without one.
#define KORVA_VOUCHER_ENDS                                                                                  \
  " (SELECT l.name FROM voucher_entries e JOIN ledgers l ON l.id = e.ledger_id WHERE e.voucher_id = v.id" \
  "   AND e.credit_paise > 0 ORDER BY e.line_order, e.id LIMIT 1) AS from_ledger_name,"                   \
  " (SELECT l.name FROM voucher_entries e JOIN ledgers l ON l.id = e.ledger_id WHERE e.voucher_id = v.id" \
  "   AND e.debit_paise > 0 ORDER BY e.line_order, e.id LIMIT 1) AS to_ledger_name,"

// A simple voucher's total is the sum of its debits.
inline constexpr std::string_view kVoucherSummariesFrom =
    "SELECT v.id, v.voucher_type, v.voucher_number, v.voucher_date, v.status," KORVA_VOUCHER_ENDS
    " (SELECT COALESCE(SUM(e.debit_paise), 0) FROM voucher_entries e WHERE e.voucher_id = v.id) AS total_paise"
    " FROM vouchers v";

// A note's amount is what its party's entry carries: the one side's total
// less the paise a credit note's rounding gave up (which lie on "Round Off"'s
// credit).
inline constexpr std::string_view kNoteSummariesFrom =
    "SELECT v.id, v.voucher_type, v.voucher_number, v.voucher_date, v.status," KORVA_VOUCHER_ENDS
    " (SELECT COALESCE(SUM(e.debit_paise), 0)"
    "   - COALESCE(SUM(CASE WHEN l.name = 'Round Off' THEN e.credit_paise ELSE 0 END), 0)"
    "  FROM voucher_entries e JOIN ledgers l ON l.id = e.ledger_id WHERE e.voucher_id = v.id) AS total_paise"
    " FROM vouchers v";

#undef KORVA_GROUP_AND_BELOW

inline constexpr std::string_view kVoucherListOrder = " ORDER BY v.voucher_date DESC, v.voucher_number DESC, v.id";

#undef KORVA_VOUCHER_ENDS

}  // namespace korva
