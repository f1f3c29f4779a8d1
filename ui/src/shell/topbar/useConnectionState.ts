// The connection mode of the installation, worked out when the top bar is
// drawn and again whenever the active company changes or Team Mode is saved,
// started or stopped (`version` counts those). Answers that arrive after the
// bar has gone or a later check has begun are dropped.
import { useEffect, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { TeamConfig } from '../../api/records';
import type { ConnectionState } from './labels';

async function workOut(companyId: string | null, report: (state: ConnectionState) => void): Promise<void> {
  let config: TeamConfig;
  try {
    config = await commandApi.getTeamConfig();
  } catch {
    report('SERVER_ERROR');
    return;
  }
  if (config.mode === 'LOCAL') {
    report('LOCAL');
    return;
  }
  report('CONNECTING');
  const address = typeof config.server_address === 'string' ? config.server_address : '';
  if (address === '' || companyId === null) {
    report('DISCONNECTED');
    return;
  }
  try {
    await commandApi.testTeamConnection(address, companyId);
    report('CONNECTED');
  } catch (reason) {
    report(String(reason).includes('WRONG_COMPANY') ? 'WRONG_COMPANY' : 'SERVER_ERROR');
  }
}

// Null until the first answer has arrived.
export function useConnectionState(companyId: string | null, version = 0): ConnectionState | null {
  const [state, setState] = useState<ConnectionState | null>(null);
  useEffect(() => {
    let live = true;
    void workOut(companyId, (next) => {
      if (live) setState(next);
    });
    return () => {
      live = false;
    };
  }, [companyId, version]);
  return state;
}
