// A settings category to show again after the page reloads itself (Team Mode
// settings reload it so that its connection policy follows the change), with
// the company that was open: the reloaded page opens that company again
// rather than stopping at the company selector. The company is taken by the
// selector, the category by the first shell shown after the reload; each
// once.
const key = 'korva.reopen-settings';
const companyKey = 'korva.reopen-company';

export function reopenSettingsAfterReload(category: string, companyId: string | null = null): void {
  sessionStorage.setItem(key, category);
  if (companyId !== null) sessionStorage.setItem(companyKey, companyId);
}

export function takeReopenedSettings(): string | null {
  const category = sessionStorage.getItem(key);
  if (category !== null) sessionStorage.removeItem(key);
  return category;
}

export function takeReopenedCompany(): string | null {
  const companyId = sessionStorage.getItem(companyKey);
  if (companyId !== null) sessionStorage.removeItem(companyKey);
  return companyId;
}
