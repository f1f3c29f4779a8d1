// Company migrations 31 to 44: import batches, the lock date, the
// performance indexes, document references and freight on vouchers, Team
// Mode, compliance jobs, the notification outbox, messaging providers, tax
// filing workings and the Amazon MTR import model.
//
// Included only by company.cpp, which holds the one ordered list.
#pragma once

#include <string_view>

namespace korva::db::migrations {

// The writer gives every count and the status: none has a default.
inline constexpr std::string_view kC031ImportBatches = R"sql(
CREATE TABLE IF NOT EXISTS import_batches (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  import_type TEXT NOT NULL,
  file_name TEXT,
  performed_by TEXT,
  row_count INTEGER NOT NULL,
  success_count INTEGER NOT NULL,
  failed_count INTEGER NOT NULL,
  skipped_count INTEGER NOT NULL,
  status TEXT NOT NULL,
  created_at TEXT NOT NULL
);
)sql";

// At most one row, id 1; a file without it has no lock date.
inline constexpr std::string_view kC032AccountingLockDate = R"sql(
CREATE TABLE IF NOT EXISTS accounting_settings (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  lock_date TEXT,
  updated_at TEXT
);
)sql";

// The nine indexes the reports and the voucher engine rely on, then five
// single-column indexes of our own for lookups on every posting and cancel
// path (an invoice's bill, a voucher's tax deductions, an item's lines, a
// godown's movements). Single-column equality indexes return matching rows
// in table order, so they change no result.
inline constexpr std::string_view kC033PerformanceIndexes = R"sql(
CREATE INDEX IF NOT EXISTS idx_voucher_entries_ledger_id ON voucher_entries(ledger_id);
CREATE INDEX IF NOT EXISTS idx_voucher_entries_voucher_id ON voucher_entries(voucher_id);
CREATE INDEX IF NOT EXISTS idx_vouchers_voucher_date ON vouchers(voucher_date);
CREATE INDEX IF NOT EXISTS idx_vouchers_financial_year_id ON vouchers(financial_year_id);
CREATE INDEX IF NOT EXISTS idx_inventory_movements_item_id ON inventory_movements(item_id);
CREATE INDEX IF NOT EXISTS idx_inventory_movements_voucher_id ON inventory_movements(voucher_id);
CREATE INDEX IF NOT EXISTS idx_bill_allocations_party_ledger_id ON bill_allocations(party_ledger_id);
CREATE INDEX IF NOT EXISTS idx_bill_allocations_against_bill_id ON bill_allocations(against_bill_id);
CREATE INDEX IF NOT EXISTS idx_voucher_inventory_lines_voucher_id ON voucher_inventory_lines(voucher_id);
CREATE INDEX IF NOT EXISTS idx_bill_allocations_source_voucher_id ON bill_allocations(source_voucher_id);
CREATE INDEX IF NOT EXISTS idx_tax_deductions_source_voucher_id ON tax_deductions(source_voucher_id);
CREATE INDEX IF NOT EXISTS idx_tax_deductions_deduction_voucher_id ON tax_deductions(deduction_voucher_id);
CREATE INDEX IF NOT EXISTS idx_voucher_inventory_lines_item_id ON voucher_inventory_lines(item_id);
CREATE INDEX IF NOT EXISTS idx_inventory_movements_godown_id ON inventory_movements(godown_id);
)sql";

// SQLite has no IF NOT EXISTS for ADD COLUMN, so unlike the CREATE statements above, this text
// fails with a duplicate column error if it runs twice on the same company file. It has to be
// applied once, after the ledgers table exists. The column is nullable and has no default: ledgers
// already in the file read NULL, and so does a later insert that leaves the column out. A reader
// must therefore treat NULL as "no shipping address given" and not expect an empty string. SQLite
// records the new column in the schema without rewriting the existing rows, so the step stays
// quick on a large file.
inline constexpr std::string_view kC034LedgerShippingAddress = R"sql(
ALTER TABLE ledgers ADD COLUMN shipping_address TEXT;
)sql";

// SQLite accepts a NOT NULL column on an existing table only with a non-NULL default, so dropping
// DEFAULT 0 would make this statement fail. The default also settles the old data: each line
// written before this step reads 0, not inclusive, and so does an insert that doesn't name the
// column. A writer that means an inclusive rate must set the flag itself, and one that binds NULL
// explicitly is refused, because the default applies only when the column is left out. The flag
// sits on the line and not on the voucher, so one voucher may hold lines of both kinds.
inline constexpr std::string_view kC035VoucherInventoryLineRateMode = R"sql(
ALTER TABLE voucher_inventory_lines ADD COLUMN rate_is_inclusive INTEGER NOT NULL DEFAULT 0;
)sql";

// SQLite adds one column per ALTER TABLE, hence nine statements. They need to succeed or fail
// together: if the script stopped after the third and those three were kept, a second run would
// fail at buyer_order_number as a duplicate column. SQLite can roll schema changes back, so one
// transaction around the script gives that. The columns join the end of vouchers in this order, so
// an INSERT into vouchers without a column list stops matching the column count. All nine are
// nullable, and vouchers already written read NULL in each. The order date is plain text whose
// format the table doesn't check.
inline constexpr std::string_view kC036VoucherDocumentReferenceFields = R"sql(
ALTER TABLE vouchers ADD COLUMN buyer_order_number TEXT;
ALTER TABLE vouchers ADD COLUMN buyer_order_date TEXT;
ALTER TABLE vouchers ADD COLUMN delivery_note_number TEXT;
ALTER TABLE vouchers ADD COLUMN dispatch_doc_number TEXT;
ALTER TABLE vouchers ADD COLUMN dispatched_through TEXT;
ALTER TABLE vouchers ADD COLUMN destination TEXT;
ALTER TABLE vouchers ADD COLUMN payment_terms TEXT;
ALTER TABLE vouchers ADD COLUMN delivery_terms TEXT;
ALTER TABLE vouchers ADD COLUMN other_reference TEXT;
)sql";

// The UNIQUE key allows one row per charge type on a voucher: two freight amounts must be added
// into one row, or the second insert conflicts. Its index starts with voucher_id, so finding a
// voucher's charges needs no index of its own. Deleting a voucher removes its charges, while a
// ledger named by a charge can't be deleted; SQLite applies both rules only on connections with
// foreign_keys switched on. Amounts are whole paise and rates are basis points, so 500.00 rupees
// is 50000 and 18% is 1800. A NULL rate means none was recorded, which differs from a rate of 0.
inline constexpr std::string_view kC037VoucherCommercialCharges = R"sql(
CREATE TABLE IF NOT EXISTS voucher_charges (
  id TEXT PRIMARY KEY,
  voucher_id TEXT NOT NULL REFERENCES vouchers(id) ON DELETE CASCADE,
  charge_type TEXT NOT NULL,
  ledger_id TEXT NOT NULL REFERENCES ledgers(id),
  amount_paise INTEGER NOT NULL,
  taxable INTEGER NOT NULL DEFAULT 0,
  gst_rate_basis_points INTEGER,
  cgst_paise INTEGER NOT NULL DEFAULT 0,
  sgst_paise INTEGER NOT NULL DEFAULT 0,
  igst_paise INTEGER NOT NULL DEFAULT 0,
  UNIQUE(voucher_id, charge_type)
);
)sql";

// The keys of team_idempotency_requests and team_number_reservations turn a
// repeated client request into a constraint conflict, never a second row.
// Only the hash of a session token is stored.
inline constexpr std::string_view kC038TeamModeFoundation = R"sql(
CREATE TABLE IF NOT EXISTS team_sessions (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  user_id TEXT,
  device_id TEXT NOT NULL,
  device_name TEXT NOT NULL,
  app_version TEXT NOT NULL,
  token_hash TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL,
  last_seen_at TEXT NOT NULL,
  revoked_at TEXT
);
CREATE TABLE IF NOT EXISTS team_idempotency_requests (
  company_id TEXT NOT NULL,
  idempotency_key TEXT NOT NULL,
  request_type TEXT NOT NULL,
  voucher_id TEXT NOT NULL REFERENCES vouchers(id),
  session_id TEXT NOT NULL REFERENCES team_sessions(id),
  completed_at TEXT NOT NULL,
  PRIMARY KEY (company_id, idempotency_key)
);
CREATE TABLE IF NOT EXISTS team_number_reservations (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  financial_year_id TEXT NOT NULL,
  voucher_type TEXT NOT NULL,
  voucher_number TEXT NOT NULL,
  session_id TEXT NOT NULL REFERENCES team_sessions(id),
  created_at TEXT NOT NULL,
  used_at TEXT,
  UNIQUE(company_id, financial_year_id, voucher_type, voucher_number)
);
ALTER TABLE vouchers ADD COLUMN version INTEGER NOT NULL DEFAULT 1;
ALTER TABLE vouchers ADD COLUMN created_by TEXT;
ALTER TABLE vouchers ADD COLUMN created_from_device TEXT;
ALTER TABLE vouchers ADD COLUMN modified_by TEXT;
ALTER TABLE vouchers ADD COLUMN modified_from_device TEXT;
ALTER TABLE vouchers ADD COLUMN posted_by TEXT;
ALTER TABLE vouchers ADD COLUMN posted_from_device TEXT;
ALTER TABLE vouchers ADD COLUMN posted_at TEXT;
CREATE INDEX IF NOT EXISTS idx_team_sessions_company ON team_sessions(company_id, revoked_at);
CREATE INDEX IF NOT EXISTS idx_team_requests_voucher ON team_idempotency_requests(voucher_id);
)sql";

// The UNIQUE key of compliance_jobs is the job's idempotency key: queuing
// the same voucher and type again never makes a second job.
inline constexpr std::string_view kC039ComplianceSettingsAndJobs = R"sql(
CREATE TABLE IF NOT EXISTS company_compliance_settings (
  company_id TEXT PRIMARY KEY,
  einvoice_status TEXT NOT NULL DEFAULT 'REVIEW_REQUIRED',
  einvoice_effective_from TEXT,
  einvoice_exempt INTEGER NOT NULL DEFAULT 0,
  einvoice_exemption_reason TEXT,
  einvoice_mode TEXT NOT NULL DEFAULT 'MANUAL',
  ewaybill_mode TEXT NOT NULL DEFAULT 'MANUAL',
  ewaybill_threshold_paise INTEGER,
  ewaybill_effective_from TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS compliance_jobs (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  source_voucher_id TEXT NOT NULL REFERENCES vouchers(id),
  compliance_type TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'QUEUED',
  attempt_count INTEGER NOT NULL DEFAULT 0,
  last_error_code TEXT,
  last_error_message TEXT,
  last_attempt_at TEXT,
  result_record_id TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE(company_id, source_voucher_id, compliance_type)
);
CREATE INDEX IF NOT EXISTS idx_compliance_jobs_status ON compliance_jobs(company_id, status);
)sql";

// A notification's idempotency key is unique across the whole outbox.
inline constexpr std::string_view kC040NotificationOutbox = R"sql(
CREATE TABLE IF NOT EXISTS company_notification_settings (
  company_id TEXT PRIMARY KEY,
  whatsapp_mode TEXT NOT NULL DEFAULT 'DISABLED',
  email_mode TEXT NOT NULL DEFAULT 'DISABLED',
  invoice_posted_whatsapp INTEGER NOT NULL DEFAULT 0,
  invoice_posted_email INTEGER NOT NULL DEFAULT 0,
  payment_due_whatsapp INTEGER NOT NULL DEFAULT 0,
  payment_due_email INTEGER NOT NULL DEFAULT 0,
  payment_overdue_whatsapp INTEGER NOT NULL DEFAULT 0,
  payment_overdue_email INTEGER NOT NULL DEFAULT 0,
  payment_received_whatsapp INTEGER NOT NULL DEFAULT 0,
  payment_received_email INTEGER NOT NULL DEFAULT 0,
  credit_debit_note_whatsapp INTEGER NOT NULL DEFAULT 0,
  credit_debit_note_email INTEGER NOT NULL DEFAULT 0,
  reminder_before_due_days INTEGER,
  reminder_on_due_date INTEGER NOT NULL DEFAULT 0,
  reminder_after_due_interval_days INTEGER,
  reminder_max_count INTEGER NOT NULL DEFAULT 3,
  quiet_hours_enabled INTEGER NOT NULL DEFAULT 0,
  quiet_hours_start TEXT,
  quiet_hours_end TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
ALTER TABLE ledgers ADD COLUMN whatsapp_notifications_enabled INTEGER NOT NULL DEFAULT 1;
ALTER TABLE ledgers ADD COLUMN email_notifications_enabled INTEGER NOT NULL DEFAULT 1;
ALTER TABLE ledgers ADD COLUMN payment_reminder_enabled INTEGER NOT NULL DEFAULT 1;
CREATE TABLE IF NOT EXISTS notification_jobs (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  event_type TEXT NOT NULL,
  reference_id TEXT NOT NULL,
  voucher_id TEXT,
  party_id TEXT,
  channel TEXT NOT NULL,
  recipient TEXT,
  status TEXT NOT NULL DEFAULT 'PENDING',
  scheduled_at TEXT NOT NULL,
  claimed_at TEXT,
  attempt_count INTEGER NOT NULL DEFAULT 0,
  last_attempt_at TEXT,
  provider_reference TEXT,
  last_error_code TEXT,
  last_error_message TEXT,
  payload_json TEXT NOT NULL,
  idempotency_key TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE(idempotency_key)
);
CREATE INDEX IF NOT EXISTS idx_notification_jobs_status ON notification_jobs(company_id, status, scheduled_at);
)sql";

// secret_reference names where a credential is kept, never the credential.
inline constexpr std::string_view kC041IntegrationProviderConfig = R"sql(
CREATE TABLE IF NOT EXISTS integration_provider_config (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  provider_type TEXT NOT NULL,
  provider_id TEXT NOT NULL,
  environment TEXT NOT NULL,
  account_identifier TEXT,
  sender_name TEXT,
  sender_address TEXT,
  secret_reference TEXT,
  status TEXT NOT NULL DEFAULT 'NOT_CONFIGURED',
  updated_at TEXT NOT NULL,
  UNIQUE(company_id, provider_type)
);
CREATE TABLE IF NOT EXISTS whatsapp_template_mapping (
  company_id TEXT NOT NULL,
  event_type TEXT NOT NULL,
  provider_template_id TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (company_id, event_type)
);
)sql";

// A profile row can start from company_id and updated_at alone, since the other required columns
// have defaults. A filing row is stricter: its source range, voucher count, fingerprint and
// summary are required together, so a filing can't be stored before its figures are worked out,
// while the review and filing columns stay NULL until filled. No UNIQUE key covers form and
// period, so an original and a later statement for the same period can stand side by side, linked
// by original_filing_id, which isn't a foreign key. Issues don't cascade: with foreign keys
// enforced, they must be deleted before their filing.
inline constexpr std::string_view kC042TaxFilingPreparationFoundation = R"sql(
CREATE TABLE IF NOT EXISTS company_tax_profile (
  company_id TEXT PRIMARY KEY,
  legal_name TEXT NOT NULL DEFAULT '',
  trade_name TEXT,
  pan TEXT,
  gstin TEXT,
  tan TEXT,
  assessee_type TEXT NOT NULL DEFAULT 'OTHER',
  state TEXT,
  gst_registration TEXT NOT NULL DEFAULT 'UNREGISTERED',
  gst_taxpayer_type TEXT,
  gst_return_frequency TEXT,
  responsible_person TEXT,
  deductor_type TEXT,
  updated_at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS tax_filing_work (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  tax_type TEXT NOT NULL,
  return_form TEXT NOT NULL,
  financial_year TEXT NOT NULL,
  assessment_year TEXT,
  period TEXT,
  form_version TEXT NOT NULL,
  status TEXT NOT NULL,
  source_from TEXT NOT NULL,
  source_to TEXT NOT NULL,
  source_voucher_count INTEGER NOT NULL,
  source_fingerprint TEXT NOT NULL,
  summary_json TEXT NOT NULL,
  prepared_at TEXT NOT NULL,
  reviewed_by TEXT,
  reviewed_at TEXT,
  review_note TEXT,
  filed_at TEXT,
  acknowledgement_reference TEXT,
  provider_id TEXT,
  last_error_category TEXT,
  statement_kind TEXT NOT NULL DEFAULT 'ORIGINAL',
  original_filing_id TEXT,
  updated_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_tax_filing_work_company ON tax_filing_work(company_id, tax_type, financial_year);
CREATE TABLE IF NOT EXISTS tax_validation_issue (
  id TEXT PRIMARY KEY,
  filing_id TEXT NOT NULL,
  code TEXT NOT NULL,
  tax_type TEXT NOT NULL,
  return_form TEXT NOT NULL,
  field_section TEXT,
  message TEXT NOT NULL,
  source_reference TEXT,
  severity TEXT NOT NULL,
  created_at TEXT NOT NULL,
  FOREIGN KEY(filing_id) REFERENCES tax_filing_work(id)
);
CREATE TABLE IF NOT EXISTS income_tax_adjustment (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  financial_year TEXT NOT NULL,
  assessment_year TEXT NOT NULL,
  category TEXT NOT NULL,
  amount_paise INTEGER NOT NULL,
  reason TEXT NOT NULL,
  source TEXT NOT NULL,
  is_manual INTEGER NOT NULL,
  review_status TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
)sql";

// Must run after migration 42, which creates income_tax_adjustment. Adjustments already there
// become 'ADD', so one that was meant to reduce income needs its direction set afterwards.
// Allocations join challans to deductions many to many, with one row per pair: a challan of 100000
// paise may give 60000 to one deduction and 40000 to another, and a deduction may draw on several
// challans. Giving the first deduction 5000 more means updating its row to 65000, because a second
// row for the pair conflicts. There is no cascade, so with foreign keys enforced the allocations
// must be deleted before their challan or deduction.
inline constexpr std::string_view kC043TaxPreparationGapClosure = R"sql(
ALTER TABLE income_tax_adjustment ADD COLUMN direction TEXT NOT NULL DEFAULT 'ADD';
ALTER TABLE income_tax_adjustment ADD COLUMN source_reference TEXT;
CREATE TABLE IF NOT EXISTS tax_challan_working (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  tax_type TEXT NOT NULL,
  challan_reference TEXT NOT NULL,
  bsr_code TEXT,
  payment_date TEXT NOT NULL,
  amount_paise INTEGER NOT NULL,
  tax_paise INTEGER NOT NULL,
  interest_paise INTEGER NOT NULL DEFAULT 0,
  fee_paise INTEGER NOT NULL DEFAULT 0,
  other_paise INTEGER NOT NULL DEFAULT 0,
  financial_year TEXT NOT NULL,
  quarter TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE(company_id, tax_type, challan_reference)
);
CREATE TABLE IF NOT EXISTS tax_challan_allocation (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  challan_id TEXT NOT NULL REFERENCES tax_challan_working(id),
  deduction_id TEXT NOT NULL REFERENCES tax_deductions(id),
  amount_paise INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  UNIQUE(challan_id, deduction_id)
);
CREATE INDEX IF NOT EXISTS idx_tax_challan_company ON tax_challan_working(company_id, financial_year, quarter, tax_type);
)sql";

// Records imported earlier read NULL in the new columns, and earlier sessions read 0 in the three
// counts, which for them means not counted, not that nothing was skipped. The UNIQUE key on
// mtr_voucher_groups leaves out the session, so the same group arriving in a second import
// conflicts with the first. A failed group holds its key too, so a retry must update or remove
// that row. Status defaults to 'POSTED', so a writer recording a failure has to set it explicitly.
// Source and posted amounts are stored apart: 118000 against 117999 shows a difference of one
// paisa.
inline constexpr std::string_view kC044MtrImportCanonicalModel = R"sql(
ALTER TABLE ecommerce_normalized_records ADD COLUMN buyer_name TEXT;
ALTER TABLE ecommerce_normalized_records ADD COLUMN buyer_gstin TEXT;
ALTER TABLE ecommerce_normalized_records ADD COLUMN ship_to_state TEXT;
ALTER TABLE ecommerce_normalized_records ADD COLUMN bill_to_state TEXT;
ALTER TABLE ecommerce_normalized_records ADD COLUMN bill_to_city TEXT;
ALTER TABLE ecommerce_normalized_records ADD COLUMN hsn TEXT;
ALTER TABLE ecommerce_normalized_records ADD COLUMN item_description TEXT;
ALTER TABLE ecommerce_normalized_records ADD COLUMN credit_note_no TEXT;
ALTER TABLE ecommerce_normalized_records ADD COLUMN credit_note_date TEXT;
ALTER TABLE ecommerce_normalized_records ADD COLUMN invoice_amount_paise INTEGER;
ALTER TABLE ecommerce_normalized_records ADD COLUMN source_kind TEXT;
ALTER TABLE ecommerce_normalized_records ADD COLUMN group_key TEXT;
ALTER TABLE ecommerce_import_sessions ADD COLUMN skipped_cancel_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE ecommerce_import_sessions ADD COLUMN skipped_unknown_type_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE ecommerce_import_sessions ADD COLUMN total_row_count INTEGER NOT NULL DEFAULT 0;
CREATE TABLE IF NOT EXISTS mtr_voucher_groups (
  id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  import_session_id TEXT NOT NULL REFERENCES ecommerce_import_sessions(id),
  source TEXT NOT NULL,
  group_key TEXT NOT NULL,
  voucher_kind TEXT NOT NULL,
  voucher_number TEXT NOT NULL,
  voucher_date TEXT NOT NULL,
  party_ledger_id TEXT REFERENCES ledgers(id),
  party_ledger_name TEXT NOT NULL,
  is_b2b INTEGER NOT NULL DEFAULT 0,
  gst_nature TEXT,
  source_taxable_paise INTEGER NOT NULL DEFAULT 0,
  source_cgst_paise INTEGER NOT NULL DEFAULT 0,
  source_sgst_paise INTEGER NOT NULL DEFAULT 0,
  source_igst_paise INTEGER NOT NULL DEFAULT 0,
  source_invoice_amount_paise INTEGER NOT NULL DEFAULT 0,
  posted_taxable_paise INTEGER NOT NULL DEFAULT 0,
  posted_cgst_paise INTEGER NOT NULL DEFAULT 0,
  posted_sgst_paise INTEGER NOT NULL DEFAULT 0,
  posted_igst_paise INTEGER NOT NULL DEFAULT 0,
  posted_total_paise INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'POSTED',
  posted_voucher_id TEXT REFERENCES vouchers(id),
  error_message TEXT,
  created_at TEXT NOT NULL,
  UNIQUE(company_id, source, group_key)
);
CREATE INDEX IF NOT EXISTS idx_mtr_voucher_groups_session ON mtr_voucher_groups(import_session_id);
)sql";

}  // namespace korva::db::migrations
