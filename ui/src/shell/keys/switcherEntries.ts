// The nine voucher types of the voucher switcher and the "+ New" voucher
// menu. Each entry is completed once, when the interface loads, with its
// registry entry and its shortcut hint; an entry that names no registry entry
// is a build mistake and stops the interface from loading.
import { screenRegistry, type ScreenEntry } from '../navigation/screenRegistry';
import { shortcutHint } from './shortcuts';

export interface SwitcherEntrySpec {
  registryId: string;
  label: string;
  shortcutAction: string;
}

export interface SwitcherEntry {
  id: string;
  label: string;
  shortcutHint: string | undefined;
  item: ScreenEntry;
}

export const voucherSwitcherSpecs: readonly SwitcherEntrySpec[] = [
  { registryId: 'sales-invoice', label: 'Sales', shortcutAction: 'new-sales' },
  { registryId: 'purchase-invoice', label: 'Purchase', shortcutAction: 'new-purchase' },
  { registryId: 'credit-notes', label: 'Credit Note', shortcutAction: 'new-credit-note' },
  { registryId: 'debit-notes', label: 'Debit Note', shortcutAction: 'new-debit-note' },
  { registryId: 'journal', label: 'Journal', shortcutAction: 'new-journal' },
  { registryId: 'payment', label: 'Payment', shortcutAction: 'new-payment' },
  { registryId: 'receipt', label: 'Receipt', shortcutAction: 'new-receipt' },
  { registryId: 'contra', label: 'Contra', shortcutAction: 'new-contra' },
  { registryId: 'delivery-notes', label: 'Delivery Note / Challan', shortcutAction: 'new-delivery-note' },
];

export function completeSwitcherEntries(specs: readonly SwitcherEntrySpec[], registry: readonly ScreenEntry[]): SwitcherEntry[] {
  return specs.map((spec) => {
    const item = registry.find((entry) => entry.id === spec.registryId);
    if (!item) throw new Error(`Voucher Switcher: registry item "${spec.registryId}" not found`);
    return { id: spec.registryId, label: spec.label, shortcutHint: shortcutHint(spec.shortcutAction), item };
  });
}

export const voucherSwitcherEntries: readonly SwitcherEntry[] = completeSwitcherEntries(voucherSwitcherSpecs, screenRegistry);

// The tabs beside which the switcher stands; "delivery-receipt" also serves
// the receipt notes, where none of its entries is active.
export const voucherTabs: ReadonlySet<string> = new Set(voucherSwitcherEntries.map((entry) => entry.item.tab));

export function isSwitcherEntryActive(
  currentTab: string,
  currentParams: Readonly<Record<string, string | undefined>> | undefined,
  entry: SwitcherEntry,
): boolean {
  if (entry.item.tab !== currentTab) return false;
  const subTab = entry.item.params?.subTab;
  return subTab === undefined || currentParams?.subTab === subTab;
}
