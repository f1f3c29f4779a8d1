// The shapes of the core's records as the UI sees them. Each feature adds its
// records to RecordTypes; a record not described yet is a plain object.
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
export interface RecordTypes {
  StartupRecovery: StartupRecovery;
}

export type Rec<N extends string> = N extends keyof RecordTypes ? RecordTypes[N] : Record<string, unknown>;

export interface StartupRecovery {
  category: 'MASTER_DB_FAILURE' | 'MISSING_COMPANY_DB' | 'CORRUPT_COMPANY_DB';
  company_name: string | null;
  message: string;
  audit_available: boolean;
}
