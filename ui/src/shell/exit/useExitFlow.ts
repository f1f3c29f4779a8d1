// The exit flow: the shell holds back the window's close request and offers a
// backup before the program ends. Phases: "closed" (no dialog), "idle" (the
// offer), "creating" (the backup runs, no way out but its result or the
// timer), "failed" (the reason, with Retry). Every way out ends with code 0.
// Once the program has begun to end, a further close request ends it at once.
import { useCallback, useEffect, useRef, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { withTimeout } from '../../api/fileTransfer';
import { listen } from '../../host/events';
import { invoke } from '../../host/invoke';

export type ExitPhase = 'closed' | 'idle' | 'creating' | 'failed';

export const CLOSE_REQUESTED_EVENT = 'close-requested';
export const BACKUP_TIMEOUT_MS = 30_000;
export const DISCARD_UNSAVED_QUESTION = 'You have unsaved work. Exit and discard it?';

export interface ExitFlow {
  phase: ExitPhase;
  error: string | null;
  backupLocation: string | null;
  backupAndClose: () => void;
  closeWithoutBackup: () => void;
  cancel: () => void;
}

function endProcess(): void {
  void invoke('plugin:process|exit', { code: 0 }).catch(() => {});
}

// `isDirty` is read when the request arrives, not when the shell subscribed.
export function useExitFlow(isDirty: () => boolean, companyId: string | null): ExitFlow {
  const [phase, setPhaseState] = useState<ExitPhase>('closed');
  const [error, setError] = useState<string | null>(null);
  const [backupLocation, setBackupLocation] = useState<string | null>(null);
  const phaseRef = useRef<ExitPhase>('closed');
  const exiting = useRef(false);
  const isDirtyRef = useRef(isDirty);
  isDirtyRef.current = isDirty;

  const setPhase = useCallback((next: ExitPhase) => {
    phaseRef.current = next;
    setPhaseState(next);
  }, []);

  const endProgram = useCallback(() => {
    exiting.current = true;
    endProcess();
  }, []);

  useEffect(() => {
    const onCloseRequested = () => {
      if (exiting.current) {
        endProcess();
        return;
      }
      // A backup under way is left to finish or time out: a second request
      // must not put the offer back while its result can still end the program.
      if (phaseRef.current === 'creating') return;
      if (isDirtyRef.current() && !window.confirm(DISCARD_UNSAVED_QUESTION)) return;
      setError(null);
      setPhase('idle');
    };
    let stop: (() => Promise<void>) | null = null;
    let live = true;
    listen(CLOSE_REQUESTED_EVENT, onCloseRequested).then(
      (unlisten) => {
        if (live) stop = unlisten;
        else void unlisten().catch(() => {});
      },
      () => {},
    );
    return () => {
      live = false;
      void stop?.().catch(() => {});
    };
  }, [setPhase]);

  // Where the backup goes, asked once the offer shows; kept once known.
  useEffect(() => {
    if (phase !== 'idle' || backupLocation !== null) return;
    let live = true;
    commandApi.getDataStorageInfo(companyId).then(
      (info) => {
        if (live) setBackupLocation(info.backup_dir);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [phase, companyId, backupLocation]);

  const backupAndClose = useCallback(() => {
    const from = phaseRef.current;
    if (from !== 'idle' && from !== 'failed') return;
    setPhase('creating');
    setError(null);
    // A backup that the timer overtook is not cancelled; the core finishes it.
    withTimeout(commandApi.createAutomaticBackup(true), BACKUP_TIMEOUT_MS, 'Backup timed out').then(
      () => endProgram(),
      (reason: unknown) => {
        setError(String(reason));
        setPhase('failed');
      },
    );
  }, [endProgram, setPhase]);

  const closeWithoutBackup = useCallback(() => {
    const from = phaseRef.current;
    if (from !== 'idle' && from !== 'failed') return;
    // The audit row is best effort: the program ends whether or not it is written.
    void commandApi
      .recordExitWithoutBackup()
      .catch(() => {})
      .then(() => endProgram());
  }, [endProgram]);

  const cancel = useCallback(() => {
    if (phaseRef.current === 'creating') return;
    setPhase('closed');
    setError(null);
  }, [setPhase]);

  return { phase, error, backupLocation, backupAndClose, closeWithoutBackup, cancel };
}
