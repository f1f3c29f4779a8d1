// The company database's migrations, versions 1 to 50 without gaps.
//
// Each migration is written as it was released: a table is created with its
// first columns only and later columns are added by ALTER TABLE in the
// version that brought them, so the physical column order of every company
// file is the same however old it is. A column added with NOT NULL carries a
// default; one added with REFERENCES defaults to NULL, as SQLite requires
// while foreign keys are on. Names unique regardless of case carry NOCASE
// inside the UNIQUE constraint only, so plain equality lookups compare
// exactly.
//
// Versions and names are recorded in every file and travel in backups and
// transfer files (a file at version 50 is up to date): never change them,
// and never edit a released migration's statements.
#include <iterator>

#include "db/migration.h"
#include "db/migrations/audit_log_ddl.h"
#include "db/migrations/company_001_015.h"
#include "db/migrations/company_016_030.h"
#include "db/migrations/company_031_044.h"
#include "db/migrations/company_045.h"
#include "db/migrations/company_046.h"
#include "db/migrations/company_047.h"
#include "db/migrations/company_048.h"
#include "db/migrations/company_049.h"
#include "db/migrations/company_050.h"
#include "db/migrations/company_051.h"
#include "db/migrations/company_052.h"
#include "db/migrations/company_053.h"
#include "db/migrations/company_054.h"
#include "db/migrations/company_055.h"
#include "db/migrations/company_056.h"
#include "db/migrations/company_057.h"
#include "db/migrations/company_058.h"
#include "db/migrations/company_059.h"
#include "db/migrations/company_060.h"
#include "db/migrations/company_061.h"
#include "db/migrations/company_062.h"
#include "db/migrations/company_063.h"
#include "db/migrations/company_064.h"
#include "db/migrations/company_065.h"
#include "db/migrations/company_066.h"
#include "db/migrations/company_067.h"
#include "db/migrations/company_068.h"
#include "db/migrations/company_069.h"
#include "db/migrations/company_070.h"
#include "db/migrations/company_071.h"
#include "db/migrations/company_072.h"
#include "db/migrations/company_073.h"
#include "db/migrations/company_074.h"
#include "db/migrations/company_075.h"
#include "db/migrations/company_076.h"
#include "db/migrations/company_077.h"
#include "db/migrations/company_078.h"
#include "db/migrations/company_079.h"
#include "db/migrations/company_080.h"
#include "db/migrations/company_081.h"
#include "db/migrations/company_082.h"
#include "db/migrations/company_083.h"
#include "db/migrations/company_084.h"
#include "db/migrations/company_085.h"
#include "db/migrations/company_086.h"
#include "db/migrations/company_087.h"
#include "db/migrations/company_088.h"
#include "db/migrations/company_089.h"
#include "db/migrations/company_090.h"
#include "db/migrations/list_checks.h"

namespace korva::db {

namespace {

using namespace migrations;

// Binds each company schema version to its name and SQL text, in one compile-time array that
// company_migrations() hands out as a span. run_migrations walks that span from front to back,
// skips the versions a file has recorded and commits each remaining one in its own transaction, so
// array order is execution order. The order matters because later scripts alter earlier tables:
// version 5 adds godown_id to voucher_inventory_lines, which version 4 creates. Only the version
// number is probed and the name is just stored beside it, so edited SQL never reaches a file that
// has already recorded its version.
constexpr Migration kCompany[] = {
    {1, "init_company_meta", kC001InitCompanyMeta},
    {2, "account_groups_and_ledgers", kC002AccountGroupsAndLedgers},
    {3, "items_and_units_of_measure", kC003ItemsAndUnitsOfMeasure},
    {4, "voucher_engine", kC004VoucherEngine},
    {5, "godowns", kC005Godowns},
    {6, "bill_allocations", kC006BillAllocations},
    {7, "voucher_place_of_supply", kC007VoucherPlaceOfSupply},
    {8, "banking", kC008Banking},
    {9, "cost_centres", kC009CostCentres},
    {10, "audit_log", kAuditLogDdl},
    {11, "tds_tcs_foundation", kC011TdsTcsFoundation},
    {12, "itc_reconciliation", kC012ItcReconciliation},
    {13, "einvoice_records", kC013EinvoiceRecords},
    {14, "eway_bill_records", kC014EwayBillRecords},
    {15, "batch_expiry_reorder", kC015BatchExpiryReorder},
    {16, "item_barcode", kC016ItemBarcode},
    {17, "ecommerce_connector_foundation", kC017EcommerceConnectorFoundation},
    {18, "gst_integration_gateway_foundation", kC018GstIntegrationGatewayFoundation},
    {19, "gst_2b_reconciliation_upgrade", kC019Gst2bReconciliationUpgrade},
    {20, "marketplace_connector_foundation", kC020MarketplaceConnectorFoundation},
    {21, "ecommerce_normalized_order_status", kC021EcommerceNormalizedOrderStatus},
    {22, "quotations_and_sales_orders", kC022QuotationsAndSalesOrders},
    {23, "purchase_orders", kC023PurchaseOrders},
    {24, "delivery_and_receipt_notes", kC024DeliveryAndReceiptNotes},
    {25, "print_template_settings", kC025PrintTemplateSettings},
    {26, "price_lists_and_discounts", kC026PriceListsAndDiscounts},
    {27, "voucher_inventory_line_discount", kC027VoucherInventoryLineDiscount},
    {28, "bill_of_materials", kC028BillOfMaterials},
    {29, "bank_statement_import", kC029BankStatementImport},
    {30, "audit_log_performed_by", kC030AuditLogPerformedBy},
    {31, "import_batches", kC031ImportBatches},
    {32, "accounting_lock_date", kC032AccountingLockDate},
    {33, "performance_indexes", kC033PerformanceIndexes},
    {34, "ledger_shipping_address", kC034LedgerShippingAddress},
    {35, "voucher_inventory_line_rate_mode", kC035VoucherInventoryLineRateMode},
    {36, "voucher_document_reference_fields", kC036VoucherDocumentReferenceFields},
    {37, "voucher_commercial_charges", kC037VoucherCommercialCharges},
    {38, "team_mode_foundation", kC038TeamModeFoundation},
    {39, "compliance_settings_and_jobs", kC039ComplianceSettingsAndJobs},
    {40, "notification_outbox", kC040NotificationOutbox},
    {41, "integration_provider_config", kC041IntegrationProviderConfig},
    {42, "tax_filing_preparation_foundation", kC042TaxFilingPreparationFoundation},
    {43, "tax_preparation_gap_closure", kC043TaxPreparationGapClosure},
    {44, "mtr_import_canonical_model", kC044MtrImportCanonicalModel},
    {45, "inventory_movement_line", kC045InventoryMovementLine},
    {46, "kept_balances", kC046KeptBalances},
    {47, "voucher_status_on_lines", kC047VoucherStatusOnLines},
    {48, "kept_stock_costs", kC048KeptStockCosts},
    {49, "voucher_list_order", kC049VoucherListOrder},
    {50, "imported_voucher_keys", kC050ImportedVoucherKeys},
    {51, "integrity_scan_results", kC051IntegrityScanResults},
    {52, "recost_receipt_note_goods", kC052RecostReceiptNoteGoods},
    {53, "flat_voucher_writes", kC053FlatVoucherWrites},
    {54, "kept_structure_checks", kC054KeptStructureChecks},
    {55, "kept_stock_totals", kC055KeptStockTotals},
    {56, "kept_ledger_totals", kC056KeptLedgerTotals},
    {57, "redundant_line_indexes", kC057RedundantLineIndexes},
    {58, "kept_open_bills", kC058KeptOpenBills},
    {59, "search_indexes", kC059SearchIndexes},
    {60, "item_mappings_by_item", kC060ItemMappingsByItem},
    {61, "kept_balances_in_one_step", kC061KeptBalancesInOneStep},
    {62, "kept_open_due", kC062KeptOpenDue},
    {63, "short_search_texts", kC063ShortSearchTexts},
    {64, "kept_open_steps", kC064KeptOpenSteps},
    {65, "compliance_search_indexes", kC065ComplianceSearchIndexes},
    {66, "kept_open_months", kC066KeptOpenMonths},
    {67, "named_returns_first", kC067NamedReturnsFirst},
    {68, "dated_search_indexes", kC068DatedSearchIndexes},
    {69, "held_search_indexes", kC069HeldSearchIndexes},
    {70, "settling_rows_index", kC070SettlingRowsIndex},
    {71, "bill_reference_search", kC071BillReferenceSearch},
    {72, "rows_without_godown", kC072RowsWithoutGodown},
    {73, "naming_rows_indexes", kC073NamingRowsIndexes},
    {74, "posted_entries_by_date", kC074PostedEntriesByDate},
    {75, "kept_ledger_days", kC075KeptLedgerDays},
    {76, "kept_billed_months", kC076KeptBilledMonths},
    {77, "search_triggers_without_temporary_tables", kC077SearchTriggersWithoutTemporaryTables},
    {78, "new_bills_without_temporary_tables", kC078NewBillsWithoutTemporaryTables},
    {79, "kept_stock_cost_heads", kC079KeptStockCostHeads},
    {80, "party_opening_bills", kC080PartyOpeningBills},
    {81, "item_opening_godown", kC081ItemOpeningGodown},
    {82, "books_opening", kC082BooksOpening},
    {83, "freight_sac", kC083FreightSac},
    {84, "team_request_digests", kC084TeamRequestDigests},
    {85, "kept_year_sums", kC085KeptYearSums},
    {86, "postings_from_indexes", kC086PostingsFromIndexes},
    {87, "bills_by_party_and_name", kC087BillsByPartyAndName},
    {88, "goods_lines_in_order", kC088GoodsLinesInOrder},
    {89, "kept_party_sums", kC089KeptPartySums},
    {90, "closed_books", kC090ClosedBooks},
};

// The count is pinned so that adding or dropping a row stops the build until this number changes
// too. A migration 91 would need its header included above, its row at the end of the array, and
// 91 both here and in the last-version check below. Without the count, a row lost from the middle
// would still leave a rising list that ends in 90, and no file would get that schema change, since
// run_migrations knows only the versions it is handed.
static_assert(std::size(kCompany) == 90);
// The order is checked at build time because run_migrations does not sort: it applies the rows as
// they stand. Were version 30 placed before version 10, a new file would reach ALTER TABLE
// audit_log with no such table, roll that migration back and end the run, keeping only what was
// committed before it. A version used twice would show no error at all: is_recorded finds the
// first row's record and the second row's SQL is skipped.
static_assert(migrations::versions_ascend(kCompany));
// Ties the last row (index 89) to the row count. Versions that start at 1 and rise strictly can
// fill ninety rows ending in 90 only as 1, 2, 3 and so on. Leaving out 57, for example, either
// makes 89 rows, which fails the count, or needs a version 91 to fill the array, which fails here.
static_assert(kCompany[std::size(kCompany) - 1].version == 90, "versions 1 to 90 without gaps");

}  // namespace

// Returns a view, not a copy: the array and the SQL literals behind its string_views have static
// storage, so a caller may keep the span for the whole run. Its size of 90 is what
// count_pending_migrations reports for a file with no schema_migrations table; a file that has
// recorded exactly versions 1 to 50 reports 40. The array itself has internal linkage, so other
// sources reach the list only through this function.
std::span<const Migration> company_migrations() { return kCompany; }

}  // namespace korva::db
