// The texts of the top bar that follow a rule: the connection-mode label, the
// financial-year label and today's date.
import { formatDate, todayIso } from '../format';

export type ConnectionState = 'LOCAL' | 'CONNECTING' | 'DISCONNECTED' | 'CONNECTED' | 'WRONG_COMPANY' | 'SERVER_ERROR';

export function connectionLabel(state: ConnectionState): string {
  if (state === 'LOCAL') return 'Local Mode';
  if (state === 'CONNECTED') return 'Team Mode · Connected';
  return `Team Mode · ${state.toLowerCase().replace('_', ' ')}`;
}

// "FY 2024–25" for a year across two calendar years (en dash, no blanks),
// "FY 2025" for one inside a single calendar year.
export function financialYearLabel(startDate: string, endDate: string): string {
  const start = startDate.slice(0, 4);
  const end = endDate.slice(0, 4);
  return start === end ? `FY ${start}` : `FY ${start}\u2013${end.slice(-2)}`;
}

export function todayLabel(now: Date = new Date()): string {
  return formatDate(todayIso(now));
}
