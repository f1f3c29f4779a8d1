/*
 * Reads one page at a time of a company's sales and purchase invoices, notes, other vouchers,
 * ledgers, parties and items, and registers a command for each list. A call checks its filters,
 * turns the request and search into a start position, binds both to a prepared statement and lets
 * read_page fetch the rows. Paging works by position, not by offset: the sort keys and id of a row
 * mark where the next page begins. So each statement's order, its cursor condition and the
 * matching key function must agree. The placeholders ?1 to ?6 mean the same in each statement
 * (company, two cursor keys, cursor id, search pattern, limit), and the list's own filters follow
 * from ?7.
 */
#include "commands/list_pages.h"

#include <algorithm>

#include "commands/voucher_list_sql.h"
#include "core/date.h"
#include "dispatch/command_binding.h"

namespace korva {

namespace {

// The keyset of the voucher lists. ?8 is the highest date a row may have
// (the earlier of the cursor's date and the filter's end), ?9 the lowest, so
// the list-order index is read as one range from the cursor on; the cursor's
// own date only settles the rows of that one day by number and id. The
// vouchers of the ledgers whose names match a search are gathered once per
// page (through the entries' ledger index), not probed voucher by voucher.
//   ?7 voucher type, ?8 highest date, ?9 lowest date, ?10 status
constexpr std::string_view kVoucherPageWhere =
    " WHERE v.company_id = ?1 AND v.voucher_type = ?7"
    " AND v.voucher_date <= ?8 AND v.voucher_date >= ?9"
    " AND (?2 IS NULL OR v.voucher_date < ?2 OR v.voucher_number < ?3"
    "      OR (v.voucher_number = ?3 AND v.id > ?4))"
    " AND (?10 IS NULL OR v.status = ?10)"
    " AND (?5 IS NULL OR v.voucher_number LIKE ?5 ESCAPE '\\' OR v.reference_number LIKE ?5 ESCAPE '\\'"
    "      OR v.id IN (SELECT s.voucher_id FROM voucher_entries s WHERE s.ledger_id IN"
    "                  (SELECT sl.id FROM ledgers sl WHERE sl.name LIKE ?5 ESCAPE '\\')))";

// `from` must end before any WHERE and call the vouchers table v, since the shared conditions
// supply the WHERE and refer to that alias. The limit stays a bound value, so one statement serves
// any page size.
std::string voucher_page_sql(std::string_view from) {
  return std::string(from) + std::string(kVoucherPageWhere) + std::string(kVoucherListOrder) + " LIMIT ?6";
}

// Built once at program start and then only passed by reference, so a page request does no string
// building for its statement.
const std::string kSalesInvoicePage = voucher_page_sql(kSalesInvoiceRowsFrom);
const std::string kPurchaseInvoicePage = voucher_page_sql(kPurchaseInvoiceRowsFrom);
const std::string kVoucherSummaryPage = voucher_page_sql(kVoucherSummariesFrom);
const std::string kNoteSummaryPage = voucher_page_sql(kNoteSummariesFrom);

// The masters by name ignoring case, then id; the company's unique name
// index gives the order, so a page reads from the cursor's name on.
constexpr std::string_view kLedgerPageFrom = R"sql(SELECT l.*, g.name as group_name FROM ledgers l
       JOIN account_groups g ON g.id = l.group_id
       WHERE l.company_id = ?1
         AND l.name COLLATE NOCASE >= COALESCE(?2, '')
         AND (?2 IS NULL OR l.name COLLATE NOCASE > ?2 OR l.id > ?4))sql";
// Kept apart from kLedgerPageFrom because each list puts its own AND conditions between the two,
// and SQL takes ORDER BY only after the whole WHERE clause.
constexpr std::string_view kLedgerPageOrder = " ORDER BY l.name COLLATE NOCASE ASC, l.id LIMIT ?6";

//   ?7 group, ?8 party type, ?9 status
const std::string kLedgerPage = std::string(kLedgerPageFrom) + R"sql(
         AND (?5 IS NULL OR l.name LIKE ?5 ESCAPE '\')
         AND (?7 IS NULL OR l.group_id = ?7)
         AND (?8 IS NULL OR l.party_type = ?8)
         AND (?9 IS NULL OR l.status = ?9))sql" + std::string(kLedgerPageOrder);

// A party of both kinds is a customer and a supplier.
//   ?7 'CUSTOMERS' or 'SUPPLIERS', ?8 registered for GST (1 or 0), ?9 status
const std::string kPartyPage = std::string(kLedgerPageFrom) + R"sql(
         AND l.party_type IN ('CUSTOMER', 'SUPPLIER', 'BOTH')
         AND (?5 IS NULL OR l.name LIKE ?5 ESCAPE '\' OR l.gstin LIKE ?5 ESCAPE '\' OR l.phone LIKE ?5 ESCAPE '\')
         AND (?7 IS NULL OR l.party_type = 'BOTH'
              OR l.party_type = CASE ?7 WHEN 'CUSTOMERS' THEN 'CUSTOMER' ELSE 'SUPPLIER' END)
         AND (?8 IS NULL OR l.gst_registered = ?8)
         AND (?9 IS NULL OR l.status = ?9))sql" + std::string(kLedgerPageOrder);

//   ?7 item type, ?8 status, ?9 GST rate
constexpr std::string_view kItemPage = R"sql(SELECT i.*, u.code as unit_code FROM items i
       JOIN units_of_measure u ON u.id = i.unit_id
       WHERE i.company_id = ?1
         AND i.name COLLATE NOCASE >= COALESCE(?2, '')
         AND (?2 IS NULL OR i.name COLLATE NOCASE > ?2 OR i.id > ?4)
         AND (?5 IS NULL OR i.name LIKE ?5 ESCAPE '\' OR i.item_code LIKE ?5 ESCAPE '\'
              OR i.barcode LIKE ?5 ESCAPE '\')
         AND (?7 IS NULL OR i.item_type = ?7)
         AND (?8 IS NULL OR i.status = ?8)
         AND (?9 IS NULL OR i.gst_rate_basis_points = ?9)
       ORDER BY i.name COLLATE NOCASE ASC, i.id LIMIT ?6)sql";

// The key order is fixed by the statement: the date is compared as ?2 and the number as ?3, with
// the id as ?4 to break ties. voucher_page also takes keys[0] to be the date.
template <class R>
PageKey voucher_key(const R& row) {
  return {{row.voucher_date, row.voucher_number}, row.id};
}

// The name goes in with its case unchanged, as the statement's COLLATE NOCASE does the folding.
// With a cursor of "Cash" and id "b", a row "cash" with id "a" is passed over, "cash" with id "c"
// is kept, and so is "Delta".
template <class R>
PageKey name_key(const R& row) {
  return {{row.name}, row.id};
}

// Dates compare as text, so only canonical ones may reach the statement.
Result<std::optional<std::string>> filter_date(const std::optional<std::string>& text, std::string_view label) {
  // An empty text counts as no filter, the same as an absent one.
  if (!text || text->empty()) return std::optional<std::string>();
  // Text of another shape would break the order: "2024-3-5" sorts after "2024-12-01". The label
  // tells the caller which of the two dates was refused.
  if (!Date::parse(*text)) return validation_error(std::string(label) + " must be a date in the form YYYY-MM-DD");
  return text;
}

// The rows, statement and voucher type vary by list, while the filters and the cursor work the
// same way for each. R must have voucher_date, voucher_number and id, which voucher_key reads.
template <class R>
Result<Page<R>> voucher_page(const db::Connection& conn, std::string_view company_id, const std::string& sql,
                             std::string_view voucher_type, const VoucherListFilter& filter,
                             const PageRequest& request) {
  const auto from = TRY(filter_date(filter.from_date, "From date"));
  const auto to = TRY(filter_date(filter.to_date, "To date"));
  // Comparing text is enough here because both dates have passed filter_date. Equal dates are
  // allowed and select a single day.
  if (from && to && *from > *to) return validation_error("From date must not be after To date");
  // The 2 is the number of sort keys in voucher_key, not counting the id; the lists ordered by
  // name pass 1.
  const PageStart start = TRY(start_page(request, filter.search, 2));
  // The open ends of the range are plain values, not NULL, because the statement compares ?8 and
  // ?9 without a NULL test. An empty lowest date sorts before any other text.
  std::string highest = to.value_or("9999-12-31");
  // With To date 2024-03-31 and a cursor at 2024-03-10, ?8 becomes 2024-03-10. The statement
  // depends on this: its number test does not check the date again, so a later day's row with a
  // lower number would otherwise come back a second time.
  if (start.after) highest = std::min(highest, start.after->keys[0]);
  db::Value status;
  if (filter.status) status = codec::enum_name(*filter.status);
  // The order of this list is what binds type, highest date, lowest date and status to ?7 through
  // ?10.
  const auto params = page_params(company_id, start, {voucher_type, highest, from.value_or(""), status});
  return read_page<R>(conn, sql, params, start, &voucher_key<R>);
}

}  // namespace

Result<SalesInvoicePage> list_sales_invoices_page(const db::Connection& conn, std::string_view company_id,
                                                  const VoucherListFilter& filter, const PageRequest& page) {
  return voucher_page<SalesInvoiceRow>(conn, company_id, kSalesInvoicePage, "SALES", filter, page);
}

Result<PurchaseInvoicePage> list_purchase_invoices_page(const db::Connection& conn, std::string_view company_id,
                                                        const VoucherListFilter& filter, const PageRequest& page) {
  return voucher_page<PurchaseInvoiceRow>(conn, company_id, kPurchaseInvoicePage, "PURCHASE", filter, page);
}

// Takes voucher_type as given; for the registered command, note_page_grant is what limits it to
// the two note types.
Result<VoucherSummaryPage> list_notes_page(const db::Connection& conn, std::string_view company_id,
                                           const std::string& voucher_type, const VoucherListFilter& filter,
                                           const PageRequest& page) {
  return voucher_page<VoucherSummary>(conn, company_id, kNoteSummaryPage, voucher_type, filter, page);
}

Result<VoucherSummaryPage> list_simple_vouchers_page(const db::Connection& conn, std::string_view company_id,
                                                     const std::string& voucher_type,
                                                     const VoucherListFilter& filter, const PageRequest& page) {
  return voucher_page<VoucherSummary>(conn, company_id, kVoucherSummaryPage, voucher_type, filter, page);
}

Result<LedgerPage> list_ledgers_page(const db::Connection& conn, std::string_view company_id,
                                     const LedgerFilter& filter, const PageRequest& request) {
  const PageStart start = TRY(start_page(request, filter.search, 1));
  const auto params = page_params(
      company_id, start,
      {filter_value(filter.group_id), filter_value(filter.party_type), filter_value(filter.status)});
  return read_page<Ledger>(conn, kLedgerPage, params, start, &name_key<Ledger>);
}

Result<LedgerPage> list_parties_page(const db::Connection& conn, std::string_view company_id,
                                     const PartyListFilter& filter, const PageRequest& request) {
  const PageStart start = TRY(start_page(request, filter.search, 1));
  db::Value kind;
  // The enum's name must be spelled as in kPartyPage, where CASE maps 'CUSTOMERS' to 'CUSTOMER'
  // and anything else to 'SUPPLIER'. Asking for CUSTOMERS thus returns the types CUSTOMER and
  // BOTH.
  if (filter.kind) kind = codec::enum_name(*filter.kind);
  const auto params =
      page_params(company_id, start, {kind, db::Value(filter.gst_registered), filter_value(filter.status)});
  return read_page<Ledger>(conn, kPartyPage, params, start, &name_key<Ledger>);
}

Result<ItemPage> list_items_page(const db::Connection& conn, std::string_view company_id, const ItemFilter& filter,
                                 const PageRequest& request) {
  const PageStart start = TRY(start_page(request, filter.search, 1));
  // Here ?8 is the status and ?9 the GST rate, unlike the ledger and party lists, whose status is
  // ?9. Swapped values would still run but filter the wrong columns.
  const auto params = page_params(company_id, start,
                                  {filter_value(filter.item_type), filter_value(filter.status),
                                   db::Value(filter.gst_rate_basis_points)});
  return read_page<Item>(conn, kItemPage, params, start, &name_key<Item>);
}

namespace {

// ---- the grants, read from the call ----

// The notes' page lists only the two note types, each under its own VIEW.
Result<std::optional<Grant>> note_page_grant(const db::Connection&, std::string_view, const std::string& voucher_type,
                                             const VoucherListFilter&, const PageRequest&) {
  if (voucher_type != "CREDIT_NOTE" && voucher_type != "DEBIT_NOTE")
    return validation_error("Voucher type must be CREDIT_NOTE or DEBIT_NOTE");
  return TRY(voucher_type_grant(voucher_type, Action::View));
}

// Takes the same arguments as the command it guards, though only the voucher type decides the
// grant. An error from voucher_type_grant is passed on as the result.
Result<std::optional<Grant>> voucher_page_grant(const db::Connection&, std::string_view,
                                                const std::string& voucher_type, const VoucherListFilter&,
                                                const PageRequest&) {
  return TRY(voucher_type_grant(voucher_type, Action::View));
}

}  // namespace

void register_list_pages(Registry& registry) {
  bind_company_command(registry, "list_sales_invoices_page", &list_sales_invoices_page,
                       {.grant = Grant{Module::Sales, Action::View}});
  bind_company_command(registry, "list_purchase_invoices_page", &list_purchase_invoices_page,
                       {.grant = Grant{Module::Purchase, Action::View}});
  // No fixed grant fits this command or the next, since the module depends on the voucher type in
  // the call, so a function works it out from the arguments.
  bind_company_command(registry, "list_notes_page", &list_notes_page, {}, &note_page_grant);
  bind_company_command(registry, "list_simple_vouchers_page", &list_simple_vouchers_page, {}, &voucher_page_grant);
  bind_company_command(registry, "list_ledgers_page", &list_ledgers_page, {});
  bind_company_command(registry, "list_parties_page", &list_parties_page, {});
  bind_company_command(registry, "list_items_page", &list_items_page, {});
}

}  // namespace korva
