// Tally XML as this system writes it: the import envelope, the escaping, the
// number texts, the five kinds of master record and the voucher records.
//
// The XML is written as text from fixed templates, never through an XML
// writer, so the bytes are exactly those below: one record per line, one LF
// after each, no declaration, no byte-order mark. Stored text is escaped;
// fixed words and number texts are written as they are.
//
// Signs follow Tally's rule everywhere: a debit is negative, a credit
// positive. That holds for voucher lines, for a ledger's opening balance
// (negative unless it is stored as "CREDIT") and for a stock item's opening
// value (written negated: opening stock of positive value is a debit). Our
// own reader takes them back by the same rule.
//
// The master sections select, by default, only the masters that the posted
// vouchers of the date range use (whatever types the run exports), and with
// the openings every master that holds one; with `all_masters` they write
// every master of the company, in the same orders.
//
// Where TallyPrime's own form of a record is not settled, the form written
// is the one of the TallyPrime 3.x files this system's reader takes (the
// sample files of the tests): the dated GST rows of items and parties, the
// bill rows of a party's entries and of its master, the opening's godown
// rows, a party's PAN (INCOMETAXNUMBER), default credit period
// (BILLCREDITPERIOD) and credit limit (CREDITLIMIT, a customer's negative),
// and an invoice's freight charge: its ledger's entry naming itself a
// service with its SAC, taxability and rate rows, so that a company made
// from the file has it as the invoice's freight again. Tally's own words ("Primary", the "Any" state of an item's rates) are
// written without the control character Tally puts before them, which XML
// 1.0 cannot carry.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "codec/record.h"
#include "core/app_error.h"
#include "core/money.h"
#include "db/closed_sets.h"
#include "db/sqlite.h"
#include "engine/billing.h"
#include "engine/voucher_records.h"

namespace korva {

// ---- the rows the sections read ----

struct TallyExportGroupRow {
  std::string id;
  std::string name;
  std::optional<std::string> parent_name;
  std::optional<std::string> parent_id;
  StoredEnum<GroupNature> nature;
  bool is_system = false;
  bool holds_ledgers = false;  // a ledger the export writes lies in it
};
KORVA_RECORD(TallyExportGroupRow, FIELD(id), FIELD(name), FIELD_OPTIONAL(parent_name), FIELD_OPTIONAL(parent_id),
             FIELD(nature), FIELD(is_system), FIELD(holds_ledgers))

struct TallyExportLedgerRow {
  std::string name;
  std::string group_name;
  Money opening_balance_paise;
  StoredEnum<BalanceSide> opening_balance_type;
  std::optional<std::string> gstin;
  std::optional<std::string> address;
  std::optional<std::string> state;
  std::optional<std::string> pincode;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::string id;
  StoredEnum<PartyType> party_type;
  bool gst_registered = false;
  std::optional<std::string> pan;
  std::optional<int64_t> credit_days;
  std::optional<Money> credit_limit_paise;
};
KORVA_RECORD(TallyExportLedgerRow, FIELD(name), FIELD(group_name), FIELD(opening_balance_paise),
             FIELD(opening_balance_type), FIELD_OPTIONAL(gstin), FIELD_OPTIONAL(address), FIELD_OPTIONAL(state),
             FIELD_OPTIONAL(pincode), FIELD_OPTIONAL(phone), FIELD_OPTIONAL(email), FIELD(id), FIELD(party_type),
             FIELD(gst_registered), FIELD_OPTIONAL(pan), FIELD_OPTIONAL(credit_days),
             FIELD_OPTIONAL(credit_limit_paise))

struct TallyExportItemRow {
  std::string name;
  std::string unit_code;
  Quantity opening_qty_milli;
  Money opening_rate_paise;
  Money opening_value_paise;
  std::optional<std::string> hsn_sac;
  StoredEnum<GstRateType> gst_rate_type;
  std::optional<int64_t> gst_rate_basis_points;
  std::optional<std::string> opening_godown_name;  // the opening's godown, else the system godown
  std::string id;
};
KORVA_RECORD(TallyExportItemRow, FIELD(name), FIELD(unit_code), FIELD(opening_qty_milli), FIELD(opening_rate_paise),
             FIELD(opening_value_paise), FIELD_OPTIONAL(hsn_sac), FIELD(gst_rate_type),
             FIELD_OPTIONAL(gst_rate_basis_points), FIELD_OPTIONAL(opening_godown_name), FIELD(id))

struct TallyExportVoucherRow {
  std::string id;
  StoredEnum<VoucherType> voucher_type;
  std::string voucher_number;
  std::string voucher_date;
  std::optional<std::string> reference_number;
  std::optional<std::string> reference_date;
  std::optional<std::string> narration;
  std::optional<std::string> place_of_supply;
};
KORVA_RECORD(TallyExportVoucherRow, FIELD(id), FIELD(voucher_type), FIELD(voucher_number), FIELD(voucher_date),
             FIELD_OPTIONAL(reference_number), FIELD_OPTIONAL(reference_date), FIELD_OPTIONAL(narration),
             FIELD_OPTIONAL(place_of_supply))

struct TallyExportEntryRow {
  std::string ledger_name;
  Money debit_paise;
  Money credit_paise;
  std::string ledger_id;
  bool party = false;  // a customer's or supplier's ledger
};
KORVA_RECORD(TallyExportEntryRow, FIELD(ledger_name), FIELD(debit_paise), FIELD(credit_paise), FIELD(ledger_id),
             FIELD(party))

struct TallyExportInventoryRow {
  std::string item_name;
  std::string unit_code;
  Quantity quantity_scaled;
  Money rate_paise;
  Money amount_paise;
  std::optional<std::string> godown_name;
};
KORVA_RECORD(TallyExportInventoryRow, FIELD(item_name), FIELD(unit_code), FIELD(quantity_scaled), FIELD(rate_paise),
             FIELD(amount_paise), FIELD_OPTIONAL(godown_name))

// An invoice's freight charge: the ledger it is booked to and its GST.
struct TallyExportFreightRow {
  std::optional<std::string> ledger_id;
  bool taxable = false;
  std::optional<int64_t> gst_rate_basis_points;
  std::string sac_code;
};
KORVA_RECORD(TallyExportFreightRow, FIELD_OPTIONAL(ledger_id), FIELD(taxable), FIELD_OPTIONAL(gst_rate_basis_points),
             FIELD(sac_code))

// A bill row a voucher wrote for a party: its kind, the bill's name, and
// for a bill it opened its dates; `own` marks a settlement of a bill the same
// voucher opened (an advance applied on an invoice).
struct TallyExportBillRow {
  std::string party_ledger_id;
  StoredEnum<BillReferenceType> reference_type;
  std::string bill_reference;
  std::optional<std::string> bill_date;
  std::optional<std::string> due_date;
  Money amount_paise;
  bool own = false;
};
KORVA_RECORD(TallyExportBillRow, FIELD(party_ledger_id), FIELD(reference_type), FIELD(bill_reference),
             FIELD_OPTIONAL(bill_date), FIELD_OPTIONAL(due_date), FIELD(amount_paise), FIELD(own))

// ---- text forms ----

// Drops the characters XML 1.0 cannot carry (U+0000–U+0008, U+000B, U+000C,
// U+000E–U+001F, U+FFFE, U+FFFF), then replaces & < > " ' by their entities,
// the ampersand first. Nothing else changes and nothing is trimmed.
std::string xml_escape(std::string_view text);
void append_xml_escaped(std::string& out, std::string_view text);

// Paise as "-1234.56" and thousandths as "-1.250" (the core's plain formats,
// core/money_text.h); basis points as "18.00" (the whole part truncated
// towards zero, the fraction's magnitude).
std::string amount_text(Money paise);
std::string quantity_text(Quantity milli);
std::string gst_rate_text(int64_t basis_points);

// The whole document around an already escaped body; the company name is
// escaped here. No LF after the closing tag.
std::string tally_envelope(std::string_view company_name, std::string_view report_name, std::string_view body);
// The envelope's two halves, for writing a document around a body held
// elsewhere: head + body + kTallyEnvelopeTail is tally_envelope's text.
std::string tally_envelope_head(std::string_view company_name, std::string_view report_name);
inline constexpr std::string_view kTallyEnvelopeTail = "</REQUESTDATA></IMPORTDATA></BODY></ENVELOPE>";

std::string tally_godown_xml(std::string_view godown_name);
std::string collect_godown_xml(const std::vector<std::string>& godown_names);

// ---- the sections ----

// The company's own record: its name and state (REMOTECMPINFO.LIST) and its
// GSTIN (a dated registration row, as TallyPrime keeps a party's), so that a
// company made from the file knows where it stands. Nothing is written when
// it has neither.
struct TallyCompanyFacts {
  std::string id;
  std::string name;
  std::optional<std::string> state;
  std::optional<std::string> gstin;
};
void append_tally_company(std::string& out, const TallyCompanyFacts& company);

// The openings of a range that starts after the books' first day: where
// every ledger, party and item stands as that day begins
// (tally_period_openings.h works them out).
struct TallyPeriodBill {
  std::string name;
  std::string bill_date;
  std::string due_date;
  Money debit_signed;  // positive: owed to us
};
struct TallyPeriodGodownStock {
  std::string godown_name;
  Quantity quantity;
};
struct TallyPeriodItem {
  Quantity quantity;
  Money rate;  // per whole unit, the value's average
  Money value;
  std::vector<TallyPeriodGodownStock> godowns;  // by name
};
inline constexpr std::string_view kTallyReservesLedger = "Reserves / Retained Earnings";

struct TallyPeriodOpenings {
  std::map<std::string, Money, std::less<>> ledgers;  // id -> its opening, a debit positive; none: zero
  // The result of the earlier years that no reserves ledger of the books
  // can hold (there is none yet): written as a ledger of that name.
  Money reserves_without_ledger;
  std::map<std::string, std::vector<TallyPeriodBill>, std::less<>> bills;  // party id -> its open bills
  std::map<std::string, TallyPeriodItem, std::less<>> items;               // item id -> its stock
  std::vector<std::string> godown_ids;                                    // the godowns that stock lies in
};

// Which masters a section writes: those the posted vouchers of the range use,
// or every one of the company. With the openings, every ledger and item with
// an opening balance travels too (with its group chain, unit and godown),
// and the ledger and item records carry their openings: the stored ones, or
// with `period` those of the range's first day.
struct TallyMasterScope {
  std::string from_date;
  std::string to_date;
  bool all_masters = false;
  bool with_openings = false;
  const TallyPeriodOpenings* period = nullptr;
};

// Each section appends its records to `out` and answers how many it wrote.
//
// Groups: a group Tally keeps as its own (tally_groups.h) is written by its
// name only, never under a parent of this system's; a top-level group of
// this system's own carries the nature flags Tally needs, and a seeded one
// is written only when a group or ledger of the export lies directly in it.
Result<int64_t> append_tally_groups(const db::Connection& conn, const TallyMasterScope& scope, std::string& out);
Result<int64_t> append_tally_units(const db::Connection& conn, const TallyMasterScope& scope, std::string& out);
Result<int64_t> append_tally_godowns(const db::Connection& conn, const TallyMasterScope& scope, std::string& out);
// A party's record carries its GST registration row, PAN and terms and,
// with the openings, the bills its opening is made of (its named opening
// bills, each on its own side, else one bill "Opening Balance" dated the
// books' start; for a range's first day the bills open that day). With the
// first day's openings the result of earlier years goes to the reserves
// ledger, written for the purpose when the books have none.
Result<int64_t> append_tally_ledgers(const db::Connection& conn, const TallyMasterScope& scope, std::string& out);
// How many ledgers the whole company's masters send: every one but the
// system "Opening Stock", whose opening Tally takes from the items' own.
Result<int64_t> count_tally_ledgers(const db::Connection& conn);
// An item's GST details as a dated row (HSN, taxability, the rates of the
// three duty heads), and with the openings its opening (quantity, rate and
// exact value) and the godowns it lies in.
Result<int64_t> append_tally_stock_items(const db::Connection& conn, const TallyMasterScope& scope,
                                         std::string& out);

// The posted vouchers of the given stored types (they come only from the
// run's fixed list, never from input) within the inclusive date range, by
// date and then in the order they were written, each with its party, its
// ledger entries (a party's with the bill rows the voucher wrote for it)
// and, when `with_inventory`, the inventory entries of a sale, purchase or
// note. A sale, purchase or note whose
// stock lines travel is an invoice: its sales or purchase ledger's entry is
// carried by the stock lines as their accounting allocations (each line its
// own amount, the last what is left, whatever the number of entries), each
// line with its godown, quantity and amount; its freight entry carries the
// charge's GST. Appends to `out`; answers the number
// of vouchers written.
Result<int64_t> append_tally_vouchers(const db::Connection& conn, const std::vector<std::string_view>& voucher_types,
                                      std::string_view from_date, std::string_view to_date, bool with_inventory,
                                      std::string& out);

}  // namespace korva
