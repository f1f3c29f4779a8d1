// The shell's key rule on a mounted shell: shortcuts open screens and panels
// wherever the focus is, ask before leaving unsaved voucher changes, and
// Escape closes one panel per press.
import { act, cleanup, fireEvent, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { handlers, readyInstallation, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/events', () => ({ listen: () => new Promise(() => {}) }));
// The voucher screens are stand-ins that only name themselves: these tests are
// about the shell's keys around a voucher form, which the stand-in form below
// provides.
vi.mock('../../screens/vouchers/screens', async () => {
  const standIn = (title: string) => ({ render: () => <p>{`${title} (stand-in)`}</p> });
  return {
    voucherScreens: {
      sales: standIn('Sales Invoice'),
      purchase: standIn('Purchase Invoice'),
      'credit-note': standIn('Credit Notes'),
      'debit-note': standIn('Debit Notes'),
      receipt: standIn('Receipt'),
      payment: standIn('Payment'),
      contra: standIn('Contra'),
      journal: standIn('Journal'),
    },
  };
});

const { renderShell } = await import('../../test/renderShell');

beforeEach(() => {
  resetCore();
  localStorage.clear();
  readyInstallation();
  const modules = ['DASHBOARD', 'SALES', 'PURCHASE', 'RECEIPT', 'PAYMENT', 'JOURNAL', 'CONTRA'];
  handlers.getMyCompanyRolePermissions = () => modules.flatMap((module) => ['VIEW', 'CREATE'].map((action) => ({ module, action })));
});
afterEach(cleanup);

// A key press as the window sees it; returns whether its default was kept.
function press(target: Element | Window, key: string, mods: Partial<KeyboardEventInit> = {}): boolean {
  let kept = true;
  act(() => {
    kept = fireEvent.keyDown(target, { key, bubbles: true, cancelable: true, ...mods });
  });
  return kept;
}

const unsaved = () => screen.queryByRole('alertdialog', { name: 'Unsaved changes' });

describe('the shell key rule', () => {
  it('opens the payment screen on F5 and stops the browser reloading; Shift+F5 and a composition do nothing', async () => {
    renderShell(null);
    await screen.findByText('Business overview for This Month');
    expect(press(window, 'F5', { shiftKey: true })).toBe(true);
    expect(press(window, 'F5', { isComposing: true })).toBe(true);
    expect(screen.getByText('Business overview for This Month')).toBeTruthy();
    expect(press(window, 'F5')).toBe(false);
    expect(screen.getByText('Payment (stand-in)')).toBeTruthy();
    // The switcher stands beside the voucher screen, with Payment active.
    const switcher = within(screen.getByRole('navigation', { name: 'Voucher Switcher' }));
    expect(switcher.getByRole('button', { current: 'page' }).textContent).toBe('PaymentCtrl+Shift+O');
  });

  it('opens Quick Find and the shortcuts panel, and Escape closes Quick Find first', async () => {
    renderShell(null);
    await screen.findByText('Business overview for This Month');
    fireEvent.click(screen.getByRole('button', { name: 'Keyboard Shortcuts' }));
    const search = screen.getByPlaceholderText('Search shortcuts…');
    // Ctrl+K acts inside a text field too; Ctrl+Shift+K does not.
    press(search, 'K', { ctrlKey: true, shiftKey: true });
    expect(screen.queryByRole('dialog', { name: 'Quick Find' })).toBeNull();
    press(search, 'K', { ctrlKey: true });
    expect(screen.getByRole('dialog', { name: 'Quick Find' })).toBeTruthy();
    press(document.body, 'Escape');
    expect(screen.queryByRole('dialog', { name: 'Quick Find' })).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Keyboard Shortcuts' })).toBeTruthy();
    press(document.body, 'Escape');
    expect(screen.queryByRole('dialog', { name: 'Keyboard Shortcuts' })).toBeNull();
  });

  it('opens "+ New" on Ctrl+N and the picked voucher', async () => {
    renderShell(null);
    await screen.findByText('Business overview for This Month');
    expect(press(window, 'n', { metaKey: true })).toBe(false);
    fireEvent.click(within(screen.getByRole('dialog', { name: '+ New' })).getByRole('button', { name: 'Journal' }));
    expect(screen.getByText('Journal (stand-in)')).toBeTruthy();
    expect(screen.queryByRole('dialog', { name: '+ New' })).toBeNull();
  });
});

describe('unsaved voucher changes', () => {
  it('Ctrl+Shift+S typed in a dirty receipt asks without offering a draft; Stay keeps the receipt', async () => {
    renderShell('receipt', { form: {} });
    await screen.findByText('Receipt (stand-in)');
    const field = screen.getByLabelText('Narration');
    fireEvent.change(field, { target: { value: 'Cash from Ravi' } });
    press(field, 'S', { ctrlKey: true, shiftKey: true });
    const dialog = within(unsaved()!);
    expect(dialog.getAllByRole('button').map((b) => b.textContent)).toEqual(['Stay Here', 'Discard & Switch']);
    fireEvent.click(dialog.getByRole('button', { name: 'Stay Here' }));
    expect(unsaved()).toBeNull();
    expect(screen.getByText('Receipt (stand-in)')).toBeTruthy();
    expect((screen.getByLabelText('Narration') as HTMLInputElement).value).toBe('Cash from Ravi');
  });

  it('Ctrl+Shift+P on a dirty sales invoice offers the draft; a failed save keeps the dialog, a saved one moves on', async () => {
    const onSaveDraft = vi.fn(async () => false);
    renderShell('sales-invoice', { form: { onSaveDraft } });
    await screen.findByText('Sales Invoice (stand-in)');
    fireEvent.change(screen.getByLabelText('Narration'), { target: { value: 'x' } });
    press(window, 'P', { ctrlKey: true, shiftKey: true });
    expect(within(unsaved()!).getAllByRole('button')).toHaveLength(3);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save Draft & Switch' })));
    expect(onSaveDraft).toHaveBeenCalledTimes(1);
    expect(unsaved()).toBeTruthy();
    expect(screen.getByText('Sales Invoice (stand-in)')).toBeTruthy();
    onSaveDraft.mockResolvedValueOnce(true);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Save Draft & Switch' })));
    expect(unsaved()).toBeNull();
    expect(screen.getByText('Purchase Invoice (stand-in)')).toBeTruthy();
  });

  it('Quick Find asks too, after it has closed', async () => {
    renderShell('journal', { form: {} });
    await screen.findByText('Journal (stand-in)');
    fireEvent.change(screen.getByLabelText('Narration'), { target: { value: 'x' } });
    press(window, 'k', { ctrlKey: true });
    const input = screen.getByPlaceholderText('Search screens, reports, tools…');
    fireEvent.change(input, { target: { value: 'contra' } });
    press(input, 'Enter');
    expect(screen.queryByRole('dialog', { name: 'Quick Find' })).toBeNull();
    expect(unsaved()).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Discard & Switch' })));
    expect(screen.getByText('Contra (stand-in)')).toBeTruthy();
  });
});
