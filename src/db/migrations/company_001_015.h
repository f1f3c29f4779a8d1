// Company migrations 1 to 15: the accounting core, items and godowns,
// banking, cost centres, the audit log, TDS/TCS, ITC reconciliation,
// e-Invoice and e-Way Bill records, batches.
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

// Holds the SQL of the first company schema steps as compile-time strings, which company.cpp puts
// in its list and run_migrations executes, one transaction per script. The scripts build on each
// other: version 2 makes the ledgers that voucher entries refer to, and from version 5 on several
// scripts add columns to tables made earlier. CREATE TABLE IF NOT EXISTS would tolerate a second
// run, but ALTER TABLE ADD COLUMN fails on a column that exists, so the recorded version is what
// keeps these scripts from running twice. Amounts are stored as integers, which keeps sums free of
// floating-point rounding.
inline constexpr std::string_view kC001InitCompanyMeta = R"sql(
CREATE TABLE IF NOT EXISTS meta (
  key TEXT PRIMARY KEY,
  value TEXT
);
)sql";

// NULL parent ids never compare equal, so two primary groups of one name
// pass the UNIQUE constraint; under one parent the name is unique, case
// ignored.
inline constexpr std::string_view kC002AccountGroupsAndLedgers = R"sql(
CREATE TABLE IF NOT EXISTS account_groups (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  name TEXT NOT NULL,
  nature TEXT NOT NULL,
  parent_id TEXT REFERENCES account_groups(id) ON DELETE CASCADE,
  is_system INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  UNIQUE(company_id, parent_id, name COLLATE NOCASE)
);
CREATE TABLE IF NOT EXISTS ledgers (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  name TEXT NOT NULL,
  group_id TEXT NOT NULL REFERENCES account_groups(id),
  party_type TEXT NOT NULL DEFAULT 'NONE',
  opening_balance_paise INTEGER NOT NULL DEFAULT 0,
  opening_balance_type TEXT NOT NULL DEFAULT 'DEBIT',
  gst_registered INTEGER NOT NULL DEFAULT 0,
  gstin TEXT,
  pan TEXT,
  address TEXT,
  city TEXT,
  state TEXT,
  pincode TEXT,
  phone TEXT,
  email TEXT,
  credit_days INTEGER,
  credit_limit_paise INTEGER,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  is_system INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE(company_id, name COLLATE NOCASE)
);
)sql";

// With foreign keys on, a unit has to be inserted before the first item that uses it. item_code
// may be NULL, and NULLs never collide in a UNIQUE constraint, so many items can go without a
// code, while "ab1" and "AB1" clash within one company. A NULL gst_rate_basis_points differs from
// 0; 1800 basis points is 18%. Opening quantity, rate and value are three independent columns that
// no constraint keeps in agreement.
inline constexpr std::string_view kC003ItemsAndUnitsOfMeasure = R"sql(
CREATE TABLE IF NOT EXISTS units_of_measure (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  is_system INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  UNIQUE(company_id, code COLLATE NOCASE)
);
CREATE TABLE IF NOT EXISTS items (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  name TEXT NOT NULL,
  item_code TEXT,
  item_type TEXT NOT NULL DEFAULT 'GOODS',
  hsn_sac TEXT,
  gst_rate_type TEXT NOT NULL DEFAULT 'TAXABLE',
  gst_rate_basis_points INTEGER,
  unit_id TEXT NOT NULL REFERENCES units_of_measure(id),
  category TEXT,
  brand TEXT,
  description TEXT,
  track_inventory INTEGER NOT NULL DEFAULT 0,
  opening_qty_milli INTEGER NOT NULL DEFAULT 0,
  opening_rate_paise INTEGER NOT NULL DEFAULT 0,
  opening_value_paise INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE(company_id, name COLLATE NOCASE),
  UNIQUE(company_id, item_code COLLATE NOCASE)
);
)sql";

// Voucher numbers compare exactly: "s/1" and "S/1" may both exist.
inline constexpr std::string_view kC004VoucherEngine = R"sql(
CREATE TABLE IF NOT EXISTS vouchers (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  financial_year_id TEXT NOT NULL,
  voucher_type TEXT NOT NULL,
  voucher_number TEXT NOT NULL,
  voucher_date TEXT NOT NULL,
  reference_number TEXT,
  reference_date TEXT,
  narration TEXT,
  source TEXT NOT NULL DEFAULT 'MANUAL',
  status TEXT NOT NULL DEFAULT 'DRAFT',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE(company_id, financial_year_id, voucher_type, voucher_number)
);
CREATE TABLE IF NOT EXISTS voucher_entries (
  id TEXT PRIMARY KEY,
  voucher_id TEXT NOT NULL REFERENCES vouchers(id) ON DELETE CASCADE,
  ledger_id TEXT NOT NULL REFERENCES ledgers(id),
  debit_paise INTEGER NOT NULL DEFAULT 0,
  credit_paise INTEGER NOT NULL DEFAULT 0,
  description TEXT,
  line_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS voucher_inventory_lines (
  id TEXT PRIMARY KEY,
  voucher_id TEXT NOT NULL REFERENCES vouchers(id) ON DELETE CASCADE,
  item_id TEXT NOT NULL REFERENCES items(id),
  quantity_scaled INTEGER NOT NULL,
  rate_paise INTEGER NOT NULL,
  amount_paise INTEGER NOT NULL,
  line_order INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS voucher_sequences (
  company_id TEXT NOT NULL,
  financial_year_id TEXT NOT NULL,
  voucher_type TEXT NOT NULL,
  last_number INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (company_id, financial_year_id, voucher_type)
);
CREATE TABLE IF NOT EXISTS inventory_movements (
  id TEXT PRIMARY KEY,
  voucher_id TEXT NOT NULL REFERENCES vouchers(id) ON DELETE CASCADE,
  item_id TEXT NOT NULL REFERENCES items(id),
  movement_type TEXT NOT NULL,
  quantity_scaled INTEGER NOT NULL,
  movement_date TEXT NOT NULL,
  reference TEXT,
  created_at TEXT NOT NULL
);
)sql";

// Lines and movements written before this version keep a NULL godown_id, because the script fills
// nothing in, so readers must expect rows that name no godown. The references carry no ON DELETE
// action: while foreign keys are on, a godown that a line, a movement or later a batch names
// cannot be deleted.
inline constexpr std::string_view kC005Godowns = R"sql(
CREATE TABLE IF NOT EXISTS godowns (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  name TEXT NOT NULL,
  address TEXT,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  is_system INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  UNIQUE(company_id, name COLLATE NOCASE)
);
ALTER TABLE voucher_inventory_lines ADD COLUMN godown_id TEXT REFERENCES godowns(id);
ALTER TABLE inventory_movements ADD COLUMN godown_id TEXT REFERENCES godowns(id);
)sql";

// against_bill_id points back into this same table, so the bill row has to exist before a row that
// refers to it. Unlike voucher entries, allocations do not cascade: deleting a voucher is refused
// while source_voucher_id still names it, so its allocations must go first. bill_reference is not
// unique, not even within one party; only the id identifies a row.
inline constexpr std::string_view kC006BillAllocations = R"sql(
CREATE TABLE IF NOT EXISTS bill_allocations (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  party_ledger_id TEXT NOT NULL REFERENCES ledgers(id),
  reference_type TEXT NOT NULL,
  bill_reference TEXT NOT NULL,
  bill_date TEXT,
  due_date TEXT,
  source_voucher_id TEXT REFERENCES vouchers(id),
  against_bill_id TEXT REFERENCES bill_allocations(id),
  amount_paise INTEGER NOT NULL,
  created_at TEXT NOT NULL
);
)sql";

// Nullable and without a default, so vouchers that already exist read NULL here. The column lands
// after updated_at, at the end of the table, which is why inserts should name their columns
// instead of relying on position.
inline constexpr std::string_view kC007VoucherPlaceOfSupply = R"sql(
ALTER TABLE vouchers ADD COLUMN place_of_supply TEXT;
)sql";

// SQLite accepts a new NOT NULL column only with a non-NULL default, and that default shows up in
// existing rows too. Every earlier voucher entry therefore reads 'UNRECONCILED', including entries
// on ledgers that are no bank account. No constraint ties bank_date to reconciliation_status, so
// code that sets one has to look after the other.
inline constexpr std::string_view kC008Banking = R"sql(
ALTER TABLE ledgers ADD COLUMN bank_account_number TEXT;
ALTER TABLE ledgers ADD COLUMN bank_ifsc TEXT;
ALTER TABLE ledgers ADD COLUMN bank_name TEXT;
ALTER TABLE ledgers ADD COLUMN bank_branch TEXT;
ALTER TABLE voucher_entries ADD COLUMN bank_date TEXT;
ALTER TABLE voucher_entries ADD COLUMN reconciliation_status TEXT NOT NULL DEFAULT 'UNRECONCILED';
)sql";

// Names are unique across the whole company, not per parent as in account_groups: "North" under
// one centre rules out "north" under another. Deleting a parent does not cascade and is refused
// while children or voucher entries still name it. Entries made before this version have a NULL
// cost_centre_id.
inline constexpr std::string_view kC009CostCentres = R"sql(
CREATE TABLE IF NOT EXISTS cost_centres (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  name TEXT NOT NULL,
  parent_id TEXT REFERENCES cost_centres(id),
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  created_at TEXT NOT NULL,
  UNIQUE(company_id, name COLLATE NOCASE)
);
ALTER TABLE voucher_entries ADD COLUMN cost_centre_id TEXT REFERENCES cost_centres(id);
)sql";

// Version 10 is the shared audit-log statement (audit_log_ddl.h).

inline constexpr std::string_view kC011TdsTcsFoundation = R"sql(
ALTER TABLE ledgers ADD COLUMN tds_applicable INTEGER NOT NULL DEFAULT 0;
ALTER TABLE ledgers ADD COLUMN tcs_applicable INTEGER NOT NULL DEFAULT 0;
CREATE TABLE IF NOT EXISTS tax_sections (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  tax_type TEXT NOT NULL,
  section_code TEXT NOT NULL,
  display_name TEXT NOT NULL,
  rate_basis_points INTEGER NOT NULL,
  effective_from TEXT NOT NULL,
  effective_to TEXT,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  created_at TEXT NOT NULL,
  UNIQUE(company_id, tax_type, section_code, effective_from)
);
CREATE TABLE IF NOT EXISTS tax_deductions (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  source_voucher_id TEXT NOT NULL REFERENCES vouchers(id),
  deduction_voucher_id TEXT NOT NULL REFERENCES vouchers(id),
  party_ledger_id TEXT NOT NULL REFERENCES ledgers(id),
  tax_type TEXT NOT NULL,
  section_id TEXT NOT NULL REFERENCES tax_sections(id),
  base_amount_paise INTEGER NOT NULL,
  rate_basis_points INTEGER NOT NULL,
  tax_amount_paise INTEGER NOT NULL,
  created_at TEXT NOT NULL
);
)sql";

// The importer inserts with INSERT OR IGNORE: the UNIQUE key makes a
// repeated import of one period's invoice a no-op.
inline constexpr std::string_view kC012ItcReconciliation = R"sql(
CREATE TABLE IF NOT EXISTS itc_reconciliation_records (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  supplier_gstin TEXT NOT NULL,
  invoice_number TEXT NOT NULL,
  invoice_date TEXT NOT NULL,
  taxable_value_paise INTEGER NOT NULL,
  igst_paise INTEGER NOT NULL DEFAULT 0,
  cgst_paise INTEGER NOT NULL DEFAULT 0,
  sgst_paise INTEGER NOT NULL DEFAULT 0,
  document_type TEXT NOT NULL DEFAULT 'B2B',
  source_period TEXT NOT NULL,
  match_status TEXT NOT NULL DEFAULT 'MISSING_IN_BOOKS',
  matched_voucher_id TEXT REFERENCES vouchers(id),
  imported_at TEXT NOT NULL,
  UNIQUE(company_id, source_period, supplier_gstin, invoice_number)
);
)sql";

// is_test defaults to 1, so an insert that leaves it out is marked as a test record; a real one
// must write 0 explicitly. Neither irn nor source_voucher_id is unique, so one voucher may have
// several records and a lookup by voucher has to choose among them. A voucher with a record cannot
// be deleted before that record.
inline constexpr std::string_view kC013EinvoiceRecords = R"sql(
CREATE TABLE IF NOT EXISTS e_invoice_records (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  source_voucher_id TEXT NOT NULL REFERENCES vouchers(id),
  provider TEXT NOT NULL,
  irn TEXT NOT NULL,
  ack_no TEXT NOT NULL,
  ack_date TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'GENERATED',
  is_test INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL
);
)sql";

// Follows e_invoice_records: is_test is 1 unless the insert says otherwise, and a voucher may have
// more than one row. The transport and address columns are nullable, as is valid_until, so
// printing and expiry code must cope with NULL.
inline constexpr std::string_view kC014EwayBillRecords = R"sql(
CREATE TABLE IF NOT EXISTS eway_bill_records (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  source_voucher_id TEXT NOT NULL REFERENCES vouchers(id),
  provider TEXT NOT NULL,
  eway_bill_number TEXT NOT NULL,
  dispatch_from TEXT,
  ship_to TEXT,
  transporter_id TEXT,
  transporter_name TEXT,
  vehicle_number TEXT,
  transport_mode TEXT,
  distance_km INTEGER,
  document_number TEXT,
  document_date TEXT,
  generated_at TEXT NOT NULL,
  valid_until TEXT,
  status TEXT NOT NULL DEFAULT 'GENERATED',
  is_test INTEGER NOT NULL DEFAULT 1,
  created_at TEXT NOT NULL
);
)sql";

// Existing items start with both tracking flags at 0 and NULL stock levels; NULL means no level
// was set, which is not the same as a level of 0. A batch number is unique per item and compares
// exactly, so "b1" and "B1" are two batches. godown_id is not part of that key: the same batch of
// an item cannot have a second row for another godown.
inline constexpr std::string_view kC015BatchExpiryReorder = R"sql(
ALTER TABLE items ADD COLUMN batch_tracking INTEGER NOT NULL DEFAULT 0;
ALTER TABLE items ADD COLUMN expiry_tracking INTEGER NOT NULL DEFAULT 0;
ALTER TABLE items ADD COLUMN reorder_level_milli INTEGER;
ALTER TABLE items ADD COLUMN minimum_stock_milli INTEGER;
ALTER TABLE items ADD COLUMN maximum_stock_milli INTEGER;
CREATE TABLE IF NOT EXISTS item_batches (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  item_id TEXT NOT NULL REFERENCES items(id),
  batch_number TEXT NOT NULL,
  manufacturing_date TEXT,
  expiry_date TEXT,
  godown_id TEXT REFERENCES godowns(id),
  opening_qty_milli INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  created_at TEXT NOT NULL,
  UNIQUE(company_id, item_id, batch_number)
);
ALTER TABLE voucher_inventory_lines ADD COLUMN batch_id TEXT REFERENCES item_batches(id);
ALTER TABLE inventory_movements ADD COLUMN batch_id TEXT REFERENCES item_batches(id);
)sql";

}  // namespace korva::db::migrations
