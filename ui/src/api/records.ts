// The shapes of the core's records as the UI sees them. Each feature adds its
// records to RecordTypes; a record not described yet is a plain object.
export interface RecordTypes {
  StartupRecovery: StartupRecovery;
  SessionInfo: SessionInfo;
  UserRecord: UserRecord;
  LoginResult: LoginResult;
  LocalSessionRecord: LocalSessionRecord;
  AuditEntry: AuditEntry;
  Company: Company;
  NewCompanyInput: NewCompanyInput;
  UpdateCompanyInput: UpdateCompanyInput;
  FinancialYear: FinancialYear;
  RolePermission: RolePermission;
  RoleRecord: RoleRecord;
  MyCompanyAccess: MyCompanyAccess;
  AccountGroup: AccountGroup;
  NewLedgerInput: NewLedgerInput;
  UpdateBankMetaInput: UpdateBankMetaInput;
  Ledger: Ledger;
  CostCentre: CostCentre;
  NewCostCentreInput: NewCostCentreInput;
  CostCentreReportRow: CostCentreReportRow;
  DataStorageInfo: DataStorageInfo;
  BackupFilePreview: BackupFilePreview;
  CompanyImportResult: CompanyImportResult;
  BackupUploadFile: BackupUploadFile;
  BackupPreview: BackupPreview;
  RestoreResult: RestoreResult;
}

export type Rec<N extends string> = N extends keyof RecordTypes ? RecordTypes[N] : Record<string, unknown>;

export interface StartupRecovery {
  category: 'MASTER_DB_FAILURE' | 'MISSING_COMPANY_DB' | 'CORRUPT_COMPANY_DB';
  company_name: string | null;
  message: string;
  audit_available: boolean;
}

export type SetupState = 'FIRST_RUN' | 'SETUP_INCOMPLETE_OWNER' | 'SETUP_INCOMPLETE_COMPANY' | 'LOGIN_REQUIRED' | 'READY';

export interface SessionInfo {
  logged_in: boolean;
  locked: boolean;
  user: UserRecord | null;
  // Typed as text: the gate must cope with a value it does not know.
  setup_state: SetupState | (string & {});
}

export interface UserRecord {
  id: string;
  username: string;
  display_name: string;
  role: string;
  status: string;
  email: string | null;
  phone: string | null;
  designation: string | null;
  created_at: string | null;
  last_login_at: string | null;
  last_device: string | null;
}

// One login of this installation; open while `ended_at` is null.
export interface LocalSessionRecord {
  id: string;
  user_id: string;
  username: string;
  display_name: string;
  device_id: string | null;
  device_name: string | null;
  started_at: string;
  ended_at: string | null;
}

// A row of the master or a company audit log.
export interface AuditEntry {
  id: string;
  company_id: string | null;
  entity_type: string;
  entity_id: string | null;
  action: string;
  summary: string;
  created_at: string;
  performed_by: string | null;
}

export interface LoginResult {
  id: string;
  username: string;
  display_name: string;
  role: string;
}

export interface Company {
  id: string;
  name: string;
  legal_name: string | null;
  gstin: string | null;
  pan: string | null;
  address: string | null;
  state: string | null;
  country: string;
  currency: string;
  fy_start_month: number;
  is_active: boolean;
  allow_negative_stock: boolean;
  tds_enabled: boolean;
  tcs_enabled: boolean;
  e_invoice_enabled: boolean;
  e_invoice_min_turnover_paise: number | null;
  e_way_bill_enabled: boolean;
  e_way_bill_min_value_paise: number | null;
  phone: string | null;
  email: string | null;
  pincode: string | null;
  business_type: string | null;
  books_beginning_date: string | null;
  website: string | null;
  logo_asset: string | null;
  signature_asset: string | null;
  default_bank_ledger_id: string | null;
  created_at: string;
  updated_at: string;
  last_opened_at: string | null;
}

export interface NewCompanyInput {
  name: string;
  legal_name?: string | null;
  gstin?: string | null;
  pan?: string | null;
  address?: string | null;
  state?: string | null;
  country?: string;
  currency?: string;
  fy_start_month?: number;
  fy_start_year: number;
  phone?: string | null;
  email?: string | null;
  pincode?: string | null;
  business_type?: string | null;
  books_beginning_date?: string | null;
}

export interface UpdateCompanyInput {
  id: string;
  name: string;
  legal_name: string | null;
  gstin: string | null;
  pan: string | null;
  address: string | null;
  state: string | null;
  country: string;
  currency: string;
  phone: string | null;
  email: string | null;
  pincode: string | null;
  business_type: string | null;
  books_beginning_date: string | null;
  website: string | null;
}

export interface FinancialYear {
  id: string;
  company_id: string;
  start_date: string;
  end_date: string;
  is_current: boolean;
  is_closed: boolean;
  created_at: string;
}

export interface RolePermission {
  module: string;
  action: string;
}

export interface RoleRecord {
  id: string;
  name: string;
  description: string | null;
  is_builtin: boolean;
}

export interface MyCompanyAccess {
  company_id: string;
  company_name: string;
  role_id: string;
}

export interface AccountGroup {
  id: string;
  name: string;
  nature: string;
  parent_id: string | null;
  is_system: boolean;
}

export interface NewLedgerInput {
  name: string;
  group_id: string;
  party_type?: string;
  opening_balance_paise?: number;
  opening_balance_type?: string;
  gst_registered?: boolean;
  gstin?: string | null;
  pan?: string | null;
  address?: string | null;
  city?: string | null;
  state?: string | null;
  pincode?: string | null;
  shipping_address?: string | null;
  phone?: string | null;
  email?: string | null;
  credit_days?: number | null;
  credit_limit_paise?: number | null;
  tds_applicable?: boolean;
  tcs_applicable?: boolean;
  whatsapp_notifications_enabled?: boolean;
  email_notifications_enabled?: boolean;
  payment_reminder_enabled?: boolean;
}

export interface UpdateBankMetaInput {
  ledger_id: string;
  bank_account_number?: string | null;
  bank_ifsc?: string | null;
  bank_name?: string | null;
  bank_branch?: string | null;
}

// Only the members the screens of this foundation read; the rest of the
// ledger record arrives with the accounting masters.
export interface Ledger {
  id: string;
  name: string;
  group_id: string;
  [member: string]: unknown;
}

export interface CostCentre {
  id: string;
  name: string;
  parent_id: string | null;
  status: string;
}

export interface NewCostCentreInput {
  name: string;
  parent_id?: string | null;
}

export interface CostCentreReportRow {
  cost_centre_id: string;
  cost_centre_name: string;
  income_paise: number;
  expense_paise: number;
  net_paise: number;
}

export interface DataStorageInfo {
  app_data_dir: string;
  master_db_path: string;
  backup_dir: string;
  company_db_path: string | null;
  company_db_size_bytes: number | null;
  last_backup_at: string | null;
  last_backup_name: string | null;
}

export interface BackupFilePreview {
  format: 'PORTABLE' | 'RAW_LEGACY';
  company_name: string | null;
  schema_version: number;
  needs_migration: boolean;
  financial_year_count: number | null;
  exported_at: string | null;
  source_modified_at: string;
}

export interface CompanyImportResult {
  new_company_id: string;
  company_name: string;
  financial_years_imported: number;
}

export interface BackupUploadFile {
  relative_path: string;
  content_base64: string;
}

export interface BackupManifestCompany {
  id: string;
  name: string;
  db_file: string;
  schema_version: number;
}

export interface BackupPreview {
  name: string;
  created_at: string;
  package_version: number;
  master_schema_version: number;
  companies: BackupManifestCompany[];
  size_bytes: number;
}

export interface RestoreResult {
  restored_companies: number;
  safety_backup_name: string;
}
