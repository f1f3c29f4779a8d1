import { describe, expect, it } from 'vitest';
import { backupKind, formatBytes, groupBackupFiles, MAX_CALL_TEXT_LENGTH, restoreErrorMessage, uploadTextLength } from './backupFolder';

const picked = (...paths: string[]) => paths.map((path) => ({ path, file: new File(['x'], path.split('/').pop()!) }));
const shape = (groups: ReturnType<typeof groupBackupFiles>) => groups.map((g) => [g.key, g.files.map((f) => f.relativePath)]);

describe('grouping a folder pick', () => {
  it('takes one picked backup folder as one backup', () => {
    const files = picked('backup-1/manifest.json', 'backup-1/master.db', 'backup-1/companies/c1.db');
    expect(shape(groupBackupFiles(files))).toEqual([['backup-1', ['manifest.json', 'master.db', 'companies/c1.db']]]);
  });

  it('takes a parent folder as several backups, keeping only those with a manifest', () => {
    const files = picked(
      'backups/auto-2/manifest.json',
      'backups/auto-2/master.db',
      'backups/close-3/manifest.json',
      'backups/notes/readme.txt',
      'backups/loose.db',
    );
    expect(shape(groupBackupFiles(files))).toEqual([
      ['auto-2', ['manifest.json', 'master.db']],
      ['close-3', ['manifest.json']],
    ]);
  });

  it('reads backslashes as separators and ignores bare names', () => {
    expect(shape(groupBackupFiles(picked('b\\manifest.json', 'manifest.json')))).toEqual([['b', ['manifest.json']]]);
    expect(groupBackupFiles(picked('photos/a.jpg'))).toEqual([]);
  });
});

describe('restore dialog texts', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [1048576, '1.0 MB'],
    [5 * 1024 ** 4, '5120.0 GB'],
  ])('%i bytes show as %s', (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });

  it.each([
    ['Close-20250101', 'Shutdown Backup'],
    ['AUTO-1', 'Automatic Backup'],
    ['backup-20250101-101010', 'KORVA Backup'],
  ])('%s is a %s', (key, kind) => {
    expect(backupKind(key)).toBe(kind);
  });

  it.each([
    ['You do not have permission to EDIT BACKUP_RESTORE.', 'Only an Owner with Backup & Restore access can restore this backup.'],
    ['You cannot change backups in this company', 'Only an Owner with Backup & Restore access can restore this backup.'],
    ['Checksum mismatch for master.db', 'This backup is incomplete or damaged.'],
    ['This folder does not contain a valid KORVA backup.', 'This folder is not a valid KORVA backup.'],
    ['disk full', 'Restore failed. No data was changed.'],
  ])('%j becomes %j', (error, text) => {
    expect(restoreErrorMessage(error)).toBe(text);
  });
});

describe('the size of an upload', () => {
  it('is never less than the JSON text the call sends', () => {
    const contents = ['', 'a', 'ab', 'abc', 'x'.repeat(1000)];
    const group = { key: 'backup-1', files: contents.map((c, i) => ({ relativePath: `companies/c${i}.db`, file: new File([c], `c${i}.db`) })) };
    const text = JSON.stringify({
      requestedName: group.key,
      files: group.files.map((f, i) => ({ relative_path: f.relativePath, content_base64: btoa(contents[i]) })),
    });
    expect(uploadTextLength(group)).toBeGreaterThanOrEqual(text.length);
    expect(uploadTextLength(group)).toBeLessThan(text.length + 200);
  });

  it('lets about 384 MB of files through and no more', () => {
    const sized = (bytes: number) => ({ key: 'big', files: [{ relativePath: 'master.db', file: { size: bytes } as File }] });
    expect(uploadTextLength(sized(384 * 1024 * 1024 - 1024))).toBeLessThanOrEqual(MAX_CALL_TEXT_LENGTH);
    expect(uploadTextLength(sized(384 * 1024 * 1024 + 1024))).toBeGreaterThan(MAX_CALL_TEXT_LENGTH);
  });
});
