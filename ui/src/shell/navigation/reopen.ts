// A settings category to show again after the page reloads itself (Team Mode
// settings reload it so that its connection policy follows the change), with
// the company that was open: the reloaded page opens that company again
// rather than stopping at the company selector. The company is taken by the
// selector, the category by the first shell shown after the reload; each
// once.
import { leaveForOnce, takeOnce } from '../storage';

const key = 'korva.reopen-settings';
const companyKey = 'korva.reopen-company';

export function reopenSettingsAfterReload(category: string, companyId: string | null = null): void {
  leaveForOnce(key, category);
  if (companyId !== null) leaveForOnce(companyKey, companyId);
}

export function takeReopenedSettings(): string | null {
  return takeOnce(key);
}

export function takeReopenedCompany(): string | null {
  return takeOnce(companyKey);
}
