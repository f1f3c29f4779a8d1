// The shapes of the core's records as the UI sees them. The core's own
// records are generated from its record descriptions into records.gen.ts
// (written by the build, `ninja -C build`, before the UI is checked; the
// bundle needs none of it, since it holds only types);
// this file adds the records of commands the core does not serve yet, and Rec,
// with which the generated command client types arguments and results. A
// record described nowhere is a plain object.
import type { RecordTypes as CoreRecordTypes } from './records.gen';

export type * from './records.gen';

export interface RecordTypes extends CoreRecordTypes {
  BackupFilePreview: BackupFilePreview;
  CompanyImportResult: CompanyImportResult;
  RestoreResult: RestoreResult;
}

export type Rec<N extends string> = N extends keyof RecordTypes ? RecordTypes[N] : Record<string, unknown>;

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

export interface RestoreResult {
  restored_companies: number;
  safety_backup_name: string;
}
