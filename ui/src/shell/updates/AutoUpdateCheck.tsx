// The automatic update check the shell runs while it is shown: once 4 seconds
// after it appears, then every 12 hours. A run checks only while the
// preference allows it, records the outcome, and offers what it found; a run
// that fails says nothing.
import { useEffect, useRef, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { UpdateBanner } from './UpdateBanner';
import { checkForUpdate, type AvailableUpdate } from './updateClient';

export const FIRST_CHECK_MS = 4_000;
export const CHECK_EVERY_MS = 720 * 60 * 1000;

export function AutoUpdateCheck() {
  const [update, setUpdate] = useState<AvailableUpdate | null>(null);
  const running = useRef(false);

  useEffect(() => {
    let mounted = true;
    const run = async () => {
      if (running.current) return;
      running.current = true;
      try {
        const settings = await commandApi.getUpdateSettings();
        if (!settings.auto_check_enabled) return;
        const found = await checkForUpdate(settings.channel);
        await commandApi.recordUpdateCheck(found.update?.version ?? null).catch(() => {});
        if (found.update && mounted) setUpdate(found.update);
      } catch {
        // The next run tries again.
      } finally {
        running.current = false;
      }
    };
    const first = setTimeout(() => void run(), FIRST_CHECK_MS);
    const every = setInterval(() => void run(), CHECK_EVERY_MS);
    return () => {
      mounted = false;
      clearTimeout(first);
      clearInterval(every);
    };
  }, []);

  // Keyed by version: finding the same release again leaves the banner as it is.
  return update ? <UpdateBanner key={update.version} update={update} onDismiss={() => setUpdate(null)} /> : null;
}
