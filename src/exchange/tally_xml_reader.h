// Reading a Tally XML file (an "All Masters" export, a Day Book, or both in
// one envelope) into TallyData, the one model of such a file that every Tally
// import, preview and repair works from.
//
// The reader is tolerant: it fails only for a text over the size limit or a
// text that is not readable XML. Everything else it cannot use (a master
// without a name, a voucher without a date, a line without an amount, an
// unreadable number) is passed over or read as zero, without a message. It
// touches no database and keeps nothing between calls.
//
// Amounts keep the file's sign: in Tally's convention a negative AMOUNT or
// OPENINGBALANCE is a debit. Money is read with parse_amount_paise and
// quantities with parse_quantity_milli, so extra decimals are cut and no
// floating point is involved.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_error.h"
#include "core/money.h"
#include "engine/voucher_records.h"

namespace korva {

// 80 MiB. Checked on the text's length in bytes before any other work.
inline constexpr size_t kTallyImportSizeLimit = 83'886'080;
inline constexpr const char* kTallyTooLargeText = "Import file is too large (80MB limit)";
inline constexpr const char* kTallyUnreadableText =
    "Unable to read this Tally XML file. It contains malformed XML or an unsupported construct.";

struct TallyGroup {
  std::string name;    // never empty
  std::string parent;  // empty when the file gives none
  // ISREVENUE and ISDEEMEDPOSITIVE when the file writes them: together they
  // give a top-level group's nature (revenue: income or expense; deemed
  // positive: a debit nature).
  std::optional<bool> is_revenue;
  std::optional<bool> is_deemed_positive;
  bool operator==(const TallyGroup&) const = default;
};

// One bill row of a party: a ledger master's opening bill, or a row of a
// voucher's party entry. The amount keeps the file's sign (negative: a
// debit). The type is Tally's word as written ("New Ref", "Agst Ref", "On
// Account", "Advance"); an opening bill has none.
struct TallyBill {
  std::string name;
  std::string bill_type;
  std::optional<std::string> bill_date;  // YYYY-MM-DD when the file wrote eight digits
  std::optional<int64_t> credit_days;    // from "30 Days"
  Money amount_paise;
  bool operator==(const TallyBill&) const = default;
};

struct TallyLedger {
  std::string name;
  std::string parent;
  std::optional<std::string> gstin;
  // Read only from TallyPrime's dated registration rows or the flat tag
  // beside them; older files have none.
  std::optional<std::string> gst_registration_type;
  std::optional<std::string> address;  // the first address line only
  std::optional<std::string> state;
  std::optional<std::string> pincode;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  Money opening_balance_paise;  // negative: a debit balance
  // The bills that make up a party's opening balance, from the master's own
  // BILLALLOCATIONS.LIST rows, in file order.
  std::vector<TallyBill> opening_bills;
  std::optional<std::string> pan;           // INCOMETAXNUMBER
  std::optional<int64_t> credit_days;       // the party's default credit period (BILLCREDITPERIOD)
  std::optional<Money> credit_limit_paise;  // CREDITLIMIT's size: Tally signs it by the party's side
  bool operator==(const TallyLedger&) const = default;
};

struct TallyStockItem {
  std::string name;
  std::string unit;
  std::optional<std::string> hsn_sac;
  std::optional<int64_t> gst_rate_basis_points;
  Quantity opening_qty_milli;  // sign as written
  Money opening_rate_paise;
  // TAXABILITY as written ("Taxable", "Exempt", "Nil Rated"), from the GST
  // row in force or the item itself.
  std::optional<std::string> taxability;
  // The godowns of the opening stock's BATCHALLOCATIONS.LIST rows, each once,
  // in file order.
  std::vector<std::string> opening_godowns;
  // OPENINGVALUE as the stock's value (the file writes a debit, negative);
  // none when the file writes none.
  std::optional<Money> opening_value_paise;
  bool operator==(const TallyStockItem&) const = default;
};

// The GST an entry carries of its own: a service charged on an invoice
// (freight) names its type of supply, taxability, SAC and rate rows.
struct TallyEntryGst {
  std::optional<std::string> supply_type;  // GSTOVRDNTYPEOFSUPPLY ("Services", "Goods")
  std::optional<std::string> taxability;   // GSTOVRDNTAXABILITY ("Taxable", "Exempt", ...)
  std::optional<std::string> hsn_sac;      // GSTHSNSACCODE
  std::optional<int64_t> gst_rate_basis_points;  // the entry's RATEDETAILS.LIST rows, read as an item's
  bool operator==(const TallyEntryGst&) const = default;
};

// Exactly one of debit and credit is above zero.
struct TallyLedgerEntry {
  std::string ledger_name;
  Money debit_paise;
  Money credit_paise;
  std::vector<TallyBill> bills;  // the entry's own BILLALLOCATIONS.LIST rows
  // An ACCOUNTINGALLOCATIONS.LIST of a stock line: that line's share of its
  // sales or purchase ledger.
  bool in_stock_line = false;
  TallyEntryGst gst;
  bool operator==(const TallyLedgerEntry&) const = default;
};

struct TallyInventoryEntry {
  std::string item_name;
  std::optional<std::string> godown_name;
  Quantity quantity_milli;  // always above zero
  Money rate_paise;
  bool operator==(const TallyInventoryEntry&) const = default;
};

struct TallyVoucher {
  std::string tally_voucher_type;  // as written in the file
  std::string voucher_number;
  std::string voucher_date;  // YYYY-MM-DD when the file wrote eight digits; never empty
  std::vector<TallyLedgerEntry> ledger_entries;
  std::vector<TallyInventoryEntry> inventory_entries;
  std::optional<std::string> reference_number;
  std::optional<std::string> reference_date;
  std::optional<std::string> narration;
  std::optional<std::string> guid;
  std::optional<std::string> remote_id;
  std::optional<std::string> party_ledger_name;  // PARTYLEDGERNAME
  std::optional<std::string> place_of_supply;    // PLACEOFSUPPLY, a state's name
  std::optional<VoucherType> voucher_type;  // none: a type this system does not post
  bool has_bill_allocations = false;
  bool has_bank_allocations = false;
  bool is_cancelled = false;
  // Optional (memorandum) and post-dated vouchers are not posted as ordinary
  // ones; the voucher stage decides from these.
  bool is_optional = false;
  bool is_post_dated = false;
  bool operator==(const TallyVoucher&) const = default;
};

// All lists in document order, duplicates kept.
struct TallyData {
  std::vector<TallyGroup> groups;
  std::vector<TallyLedger> ledgers;
  std::vector<std::string> units;
  std::vector<TallyStockItem> items;
  std::vector<std::string> godowns;
  std::vector<TallyVoucher> vouchers;
  std::optional<std::string> company_name;
  std::optional<std::string> company_state;
  std::optional<std::string> company_gstin;
  std::optional<std::string> report_name;
  bool operator==(const TallyData&) const = default;
};

// The text of a whole file (UTF-8, already decoded). Taken by value so that a
// caller done with its text moves it in: the reader then holds the sanitised
// copy and the document, never a second copy of the argument.
Result<TallyData> parse_tally_xml(std::string text);

// The text made safe for a strict XML parser: control characters, U+FFFE and
// U+FFFF and character references to them dropped, a bare "&" escaped (so
// "&nbsp;" stays as that text). Consumes its input.
std::string sanitize_tally_xml(std::string text);

// "20240401" -> "2024-04-01"; any other text is returned trimmed.
std::string tally_date_to_iso(std::string_view text);

// "100.00/Nos" -> 10000 paise; unreadable -> 0.
Money parse_tally_rate(std::string_view text);

// "-10 Nos" -> {-10000, "Nos"}; unreadable -> 0 thousandths.
std::pair<Quantity, std::string> parse_tally_quantity(std::string_view text);

// A bill's credit period: "30 Days" or "1 Day" (ASCII case ignored) or a bare
// count -> the days; anything else (a due date written out) -> none.
std::optional<int64_t> parse_tally_credit_days(std::string_view text);

}  // namespace korva
