// One restore with its progress channel: the core tells each step as it
// begins (and the bytes copied while it copies), and the screen shows it in
// words while the restore runs.
import { commandApi } from '../../api/commandApi.gen';
import type { RestoreResult } from '../../api/records';
import { createChannel } from '../../host/events';
import { formatBytes } from './backupFolder';

export interface RestoreProgress {
  step: string;
  done_bytes: number;
  total_bytes: number;
}

export function restoreProgressText(p: RestoreProgress): string {
  switch (p.step) {
    case 'SAFETY_BACKUP':
      return 'Saving a safety backup of the current data...';
    case 'COPYING':
      return `Copying the backup: ${formatBytes(p.done_bytes)} of ${formatBytes(p.total_bytes)}`;
    case 'KEPT_FIGURES':
      return "Checking the restored books' totals...";
    case 'INSTALLING':
      return 'Putting the restored files in place...';
    default:
      return 'Restoring...';
  }
}

// The restore of `name`; `onProgress` hears each step until it ends. Without
// the event stream the restore still runs, only untold.
export async function runRestore(name: string, onProgress: (text: string) => void): Promise<RestoreResult> {
  let channel: { id: number; close: () => void } | null = null;
  try {
    channel = await createChannel((message) => onProgress(restoreProgressText(message as RestoreProgress)));
  } catch {
    channel = null;
  }
  try {
    return await commandApi.restoreBackup(name, channel?.id ?? null);
  } finally {
    channel?.close();
  }
}
