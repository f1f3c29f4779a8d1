// A settings category to show again after the page reloads itself (Team Mode
// settings reload it so that its connection policy follows the change). The
// mark is taken once, by the first shell shown after the reload.
const key = 'korva.reopen-settings';

export function reopenSettingsAfterReload(category: string): void {
  sessionStorage.setItem(key, category);
}

export function takeReopenedSettings(): string | null {
  const category = sessionStorage.getItem(key);
  if (category !== null) sessionStorage.removeItem(key);
  return category;
}
