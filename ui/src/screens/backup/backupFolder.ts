// Turning a folder pick into candidate full backups, and the texts the restore
// dialog shows. A pick may be one backup folder or a parent folder of backups.

export interface PickedFile {
  // The path as the browser reports it for a folder pick (starting with the
  // picked folder's name), or the bare name when there is none.
  path: string;
  file: File;
}

export interface BackupGroup {
  key: string;
  files: { relativePath: string; file: File }[];
}

function groupBy(files: readonly PickedFile[], depth: 1 | 2): BackupGroup[] {
  const groups = new Map<string, BackupGroup>();
  for (const { path, file } of files) {
    const parts = path.replaceAll('\\', '/').split('/').filter((p) => p !== '');
    if (parts.length < 2 || parts.length < depth + 1) continue;
    const key = parts[depth - 1];
    const relativePath = parts.slice(depth).join('/');
    if (!groups.has(key)) groups.set(key, { key, files: [] });
    groups.get(key)!.files.push({ relativePath, file });
  }
  return [...groups.values()];
}

const hasManifest = (group: BackupGroup) => group.files.some((f) => f.relativePath === 'manifest.json');

// One backup folder picked: its files sit right under it. A parent folder:
// each backup is one level further down. Only groups with a manifest count.
export function groupBackupFiles(files: readonly PickedFile[]): BackupGroup[] {
  const single = groupBy(files, 1);
  const chosen = single.some(hasManifest) ? single : groupBy(files, 2);
  return chosen.filter(hasManifest);
}

export function backupKind(key: string): string {
  const lower = key.toLowerCase();
  if (lower.startsWith('close-')) return 'Shutdown Backup';
  if (lower.startsWith('auto-')) return 'Automatic Backup';
  return 'KORVA Backup';
}

export function formatBytes(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  const units = ['KB', 'MB', 'GB'];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${value.toFixed(1)} ${units[unit]}`;
}

export function restoreErrorMessage(error: string): string {
  const text = error.toLowerCase();
  if (text.includes('permission') || text.startsWith('you cannot') || text.includes('owner')) return 'Only an Owner with Backup & Restore access can restore this backup.';
  if (['integrity', 'checksum', 'corrupt', 'damaged', 'incomplete'].some((w) => text.includes(w)))
    return 'This backup is incomplete or damaged.';
  if (['valid korva backup', 'manifest', 'folder'].some((w) => text.includes(w))) return 'This folder is not a valid KORVA backup.';
  return 'Restore failed. No data was changed.';
}

// An upload travels as one JSON text, and the browser builds no string longer
// than 536,870,888 characters; base64 turns each three bytes into four
// characters, so about 384 MB of files is the most one call can carry.
export const MAX_CALL_TEXT_LENGTH = 536_870_888;
export const UPLOAD_TOO_LARGE_MESSAGE =
  'This backup is too large to restore from here: at most 384 MB of backup files can be sent to KORVA at once.';

// The length of the upload's JSON text for this group, from the files' sizes
// alone (nothing is read): each file's base64 and path, and room for the keys
// and punctuation around them.
export function uploadTextLength(group: BackupGroup): number {
  const perFile = '{"relative_path":"","content_base64":""},'.length;
  return group.files.reduce(
    (sum, f) => sum + 4 * Math.ceil(f.file.size / 3) + perFile + 2 * f.relativePath.length,
    '{"requestedName":"","files":[]}'.length + 2 * group.key.length,
  );
}
