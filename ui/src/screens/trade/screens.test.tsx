import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { dashboardEntry, screenEntryById, type ScreenEntry } from '../../shell/navigation/screenRegistry';

// Each screen records the props it was given.
const given: Record<string, unknown>[] = [];
const recorder = (name: string) => (props: Record<string, unknown>) => {
  given.push({ screen: name, ...props });
  return null;
};
vi.mock('./PresalesScreen', () => ({ PresalesScreen: recorder('presales') }));
vi.mock('./PurchaseOrderScreen', () => ({ PurchaseOrderScreen: recorder('purchase-order') }));
vi.mock('./GoodsNotesScreen', () => ({ GoodsNotesScreen: recorder('goods') }));
vi.mock('./PosScreen', () => ({ PosScreen: recorder('pos') }));

await import('../register');
const { ScreenSwitch } = await import('../../shell/ScreenSwitch');

afterEach(() => {
  cleanup();
  given.length = 0;
});

function propsOf(entry: ScreenEntry, previous: ScreenEntry = entry, onNavigate = vi.fn()) {
  render(<ScreenSwitch entry={entry} previous={previous} companyId="c1" onNavigate={onNavigate} />);
  return given[given.length - 1]!;
}

describe('the trade screens', () => {
  it('open on the sub-tab their entry names', () => {
    const navigate = vi.fn();
    expect(propsOf(screenEntryById('sales-orders')!, undefined, navigate)).toEqual({ screen: 'presales', initialSubTab: 'orders', onNavigate: navigate });
    expect(propsOf(screenEntryById('quotations')!, undefined, navigate)).toMatchObject({ screen: 'presales', initialSubTab: 'quotations' });
    expect(propsOf(screenEntryById('receipt-notes')!, undefined, navigate)).toEqual({ screen: 'goods', initialSubTab: 'receipt', startOnList: false, onNavigate: navigate });
    expect(propsOf(screenEntryById('delivery-notes')!, undefined, navigate)).toMatchObject({ screen: 'goods', initialSubTab: 'delivery' });
    expect(propsOf(screenEntryById('purchase-orders')!, undefined, navigate)).toEqual({ screen: 'purchase-order', onNavigate: navigate });
  });

  it('let the point of sale leave to where the user came from, else to the dashboard', () => {
    const pos = screenEntryById('pos')!;
    const sales = screenEntryById('sales-invoice')!;
    const navigate = vi.fn();
    (propsOf(pos, sales, navigate).onExit as () => void)();
    (propsOf(pos, pos, navigate).onExit as () => void)();
    expect(navigate.mock.calls).toEqual([[sales], [dashboardEntry()]]);
  });
});
