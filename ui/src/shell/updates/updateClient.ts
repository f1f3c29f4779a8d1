// The page's side of the host's update client: a check that never throws, the
// two texts a failure is shown as, and the download with its progress.
//
// The host verifies a package's signature before keeping it, and every
// failure of that check says "signature"; that word picks the message.
import { createChannel } from '../../host/events';
import { invoke } from '../../host/invoke';

// What the host's check offers: a strictly newer release.
export interface AvailableUpdate {
  rid: number;
  version: string;
  body: string | null;
}

export interface UpdateCheckResult {
  update: AvailableUpdate | null;
  error: string | null;
}

export type DownloadEvent =
  | { event: 'Started'; data?: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export const UPDATE_CHANNEL_HEADER = 'X-Korva-Update-Channel';

export function updateErrorText(failure: unknown): string {
  return /signature/i.test(String(failure))
    ? 'Update could not be verified — please try again later.'
    : 'Could not check for updates right now.';
}

export async function checkForUpdate(channel: string): Promise<UpdateCheckResult> {
  try {
    const update = await invoke<AvailableUpdate | null>('plugin:updater|check', { headers: [[UPDATE_CHANNEL_HEADER, channel]] });
    return { update: update ?? null, error: null };
  } catch (failure) {
    return { update: null, error: updateErrorText(failure) };
  }
}

// Resolves once the verified package is staged; rejects with the host's text.
export async function downloadAndInstall(update: AvailableUpdate, onEvent: (event: DownloadEvent) => void): Promise<void> {
  const channel = await createChannel((payload) => onEvent(payload as DownloadEvent));
  try {
    await invoke('plugin:updater|download_and_install', { rid: update.rid, onEvent: channel.id });
  } finally {
    channel.close();
  }
}

export function restartApplication(): Promise<void> {
  return invoke<void>('plugin:process|restart');
}

// The received share of the package as a whole percentage, once its length
// is known.
export interface DownloadProgress {
  total: number;
  received: number;
  percent: number;
}

export const NO_PROGRESS: DownloadProgress = { total: 0, received: 0, percent: 0 };

export function nextProgress(now: DownloadProgress, event: DownloadEvent): DownloadProgress {
  switch (event.event) {
    case 'Started':
      return { total: event.data?.contentLength ?? 0, received: 0, percent: now.percent };
    case 'Progress': {
      const received = now.received + event.data.chunkLength;
      const percent = now.total > 0 ? Math.min(100, Math.round((received / now.total) * 100)) : now.percent;
      return { ...now, received, percent };
    }
    case 'Finished':
      return { ...now, percent: 100 };
  }
}
