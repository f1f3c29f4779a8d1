// Data & Backup: when the last backup was taken, and the ways to the backup,
// transfer, import and year-closing screens.
import { commandApi } from '../../../api/commandApi.gen';
import { useCommand } from '../../../api/useCommand';
import { formatDateTime } from '../../../shell/format';
import { SettingsCard, SettingsLinkRow, SettingsRow, type Navigate } from '../SettingsParts';

// The newest backup's time (compared as text), or null when there is none.
export function latestBackupAt(entries: readonly { created_at?: unknown }[]): string | null {
  let latest: string | null = null;
  for (const entry of entries) {
    const at = entry.created_at;
    if (typeof at === 'string' && (latest === null || at > latest)) latest = at;
  }
  return latest;
}

const LINKS: readonly [string, string, string][] = [
  ['Backup & Restore', 'Create or restore a whole-installation backup.', 'backup'],
  ['Company Export / Import', 'Move a single company to another installation.', 'company-transfer'],
  ['Bulk Import', 'Import masters and opening balances from CSV.', 'import-data'],
  ['Bulk Voucher Import', 'Import transactions from CSV.', 'import-vouchers'],
  ['Financial Year Closing', 'Close/reopen a financial year, set the lock date.', 'financial-years'],
  ['Import from Tally', 'Import Tally XML masters/vouchers.', 'tally-import'],
  ['Export to Tally', 'Generate a Tally XML export.', 'tally-export'],
];

export function DataBackupSettings({ onNavigate }: { onNavigate: Navigate }) {
  const backups = useCommand(() => commandApi.listBackups(), []);
  const latest = backups.data ? latestBackupAt(backups.data) : null;
  const lastBackup = backups.loading ? 'Loading...' : latest === null ? 'No backup taken yet' : formatDateTime(latest);

  return (
    <SettingsCard title="Data & Backup">
      <SettingsRow title="Last Backup">
        <span>{lastBackup}</span>
      </SettingsRow>
      {LINKS.map(([title, description, target]) => (
        <SettingsLinkRow key={target} title={title} description={description} targetId={target} onNavigate={onNavigate} />
      ))}
    </SettingsCard>
  );
}
