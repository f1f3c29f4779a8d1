// A settings category to show again after the page reloads itself (Team Mode
// settings reload it so that its connection policy follows the change). The
// mark is taken once, by the first shell shown after the reload.
import { leaveForOnce, takeOnce } from '../storage';

const key = 'korva.reopen-settings';

export function reopenSettingsAfterReload(category: string): void {
  leaveForOnce(key, category);
}

export function takeReopenedSettings(): string | null {
  return takeOnce(key);
}
