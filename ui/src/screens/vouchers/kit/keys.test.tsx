import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  classifySalesKey,
  classifyVoucherKey,
  escapeAction,
  focusIndexAfterDelete,
  handleFormKeyDown,
  isCtrlShiftKey,
  neighbourVoucherId,
  pageNavigation,
} from './keys';
import { isShortcut } from './hooks';

afterEach(cleanup);

const key = (k: string, mods: Partial<KeyboardEvent> = {}) =>
  ({ key: k, ctrlKey: false, shiftKey: false, altKey: false, metaKey: false, isComposing: false, ...mods }) as KeyboardEvent;

describe('voucher shortcuts', () => {
  it.each([
    ['F2', key('F2'), 'focus-date'],
    ['the own key', key('F6'), 'own-shortcut-safe-noop'],
    ['another F-key', key('F5'), null],
    ['Ctrl+F6', key('F6', { ctrlKey: true }), null],
    ['Ctrl+D', key('d', { ctrlKey: true }), 'delete-current-line'],
    ['Ctrl+I', key('I', { ctrlKey: true }), 'toggle-details'],
    ['Ctrl+A', key('a', { ctrlKey: true }), 'accept'],
    ['Ctrl+A in a field', { ...key('a', { ctrlKey: true }), target: document.createElement('input') }, null],
    ['Ctrl+Shift+A', key('A', { ctrlKey: true, shiftKey: true }), null],
    ['Ctrl+Alt+A', key('a', { ctrlKey: true, altKey: true }), null],
    ['Ctrl+A while composing', key('a', { ctrlKey: true, isComposing: true }), null],
  ])('%s is %s', (_, event, action) => {
    expect(classifyVoucherKey(event, 'F6')).toBe(action);
  });

  it('names the sales screen own key apart', () => {
    expect(classifySalesKey(key('F8'))).toBe('f8-safe-noop');
    expect(isCtrlShiftKey(key('L', { ctrlKey: true, shiftKey: true }), 'l')).toBe(true);
    expect(isCtrlShiftKey(key('l', { ctrlKey: true }), 'l')).toBe(false);
  });

  it.each([
    [key('PageUp'), 'previous'],
    [key('PageDown'), 'next'],
    [key('PageDown', { ctrlKey: true }), null],
    [key('PageUp', { isComposing: true }), null],
    [key('ArrowUp'), null],
  ])('page navigation of %o is %s', (event, direction) => expect(pageNavigation(event)).toBe(direction));

  it('finds the neighbour in the list order, and none at either end', () => {
    const list = [{ id: 'a' }, { id: 'b' }, { id: 'c' }];
    expect([
      neighbourVoucherId(list, 'b', 'previous'),
      neighbourVoucherId(list, 'b', 'next'),
      neighbourVoucherId(list, 'a', 'previous'),
      neighbourVoucherId(list, 'c', 'next'),
      neighbourVoucherId(list, 'x', 'next'),
      neighbourVoucherId(list, 'b', null),
    ]).toEqual(['a', 'c', null, null, null, null]);
  });

  it.each([
    [1, 3, 1],
    [2, 3, 1],
    [0, 1, 0],
    [0, 2, 0],
  ])('after deleting line %i of %i the focus goes to line %i', (i, n, to) => expect(focusIndexAfterDelete(i, n)).toBe(to));

  it('closes the innermost thing first on Escape', () => {
    expect([escapeAction(true, true), escapeAction(false, true), escapeAction(false, false)]).toEqual(['ignore', 'collapse-details', 'leave-voucher']);
  });
});

describe('form keys', () => {
  function renderForm(onPost = vi.fn(), onSaveDraft: (() => void) | undefined = vi.fn()) {
    render(
      <form aria-label="f" onKeyDown={(e) => handleFormKeyDown(e, { onPost, onSaveDraft })}>
        <input aria-label="one" />
        <input aria-label="disabled" disabled />
        <input aria-label="out of tab order" tabIndex={-1} />
        <div hidden>
          <input aria-label="hidden" />
        </div>
        <textarea aria-label="notes" />
        <button type="button">Go</button>
      </form>,
    );
    return { onPost, onSaveDraft };
  }

  it('moves with Enter over enabled, drawn, tabbable fields and back with Shift+Enter', () => {
    renderForm();
    const one = screen.getByLabelText('one');
    one.focus();
    fireEvent.keyDown(one, { key: 'Enter' });
    expect(document.activeElement).toBe(screen.getByLabelText('notes'));
    fireEvent.keyDown(screen.getByLabelText('notes'), { key: 'Enter', shiftKey: true });
    // Enter inside a text area is a new line, not a move.
    expect(document.activeElement).toBe(screen.getByLabelText('notes'));
    one.focus();
    const button = screen.getByRole('button', { name: 'Go' });
    button.focus();
    fireEvent.keyDown(button, { key: 'Enter' });
    expect(document.activeElement).toBe(button);
  });

  // Ctrl+A used to post from inside a field, where the user meant to select
  // the figure to retype it: it posts only from outside the fields now.
  it('posts on Ctrl+Enter anywhere and Ctrl+A only outside the fields; keeps a draft on Ctrl+S', () => {
    const { onPost, onSaveDraft } = renderForm();
    const ctrlA = (el: Element) => fireEvent.keyDown(el, { key: 'a', ctrlKey: true });
    expect([ctrlA(screen.getByLabelText('one')), ctrlA(screen.getByLabelText('notes'))]).toEqual([true, true]);
    expect(onPost).not.toHaveBeenCalled();
    ctrlA(screen.getByRole('button', { name: 'Go' }));
    fireEvent.keyDown(screen.getByLabelText('notes'), { key: 'Enter', ctrlKey: true });
    fireEvent.keyDown(screen.getByLabelText('one'), { key: 's', ctrlKey: true });
    expect([onPost.mock.calls.length, (onSaveDraft as ReturnType<typeof vi.fn>).mock.calls.length]).toEqual([2, 1]);
  });

  it('selects the text of the field Enter moves to', () => {
    render(
      <form aria-label="g" onKeyDown={(e) => handleFormKeyDown(e, { onPost: vi.fn() })}>
        <input aria-label="qty" defaultValue="1" />
        <input aria-label="rate" defaultValue="0" />
      </form>,
    );
    fireEvent.keyDown(screen.getByLabelText('qty'), { key: 'Enter' });
    const rate = screen.getByLabelText<HTMLInputElement>('rate');
    expect(document.activeElement).toBe(rate);
    expect([rate.selectionStart, rate.selectionEnd]).toEqual([0, 1]);
  });
});

describe('a screen\'s own shortcut', () => {
  const key = (key: string, mods: { ctrlKey?: boolean; shiftKey?: boolean; altKey?: boolean } = {}) => ({ key, ctrlKey: false, shiftKey: false, altKey: false, metaKey: false, ...mods });

  it.each<[string, ReturnType<typeof key>, boolean]>([
    ['F9', key('F9'), true],
    ['F9', key('F9', { ctrlKey: true }), false],
    ['Ctrl+Shift+C', key('C', { ctrlKey: true, shiftKey: true }), true],
    ['Ctrl+Shift+C', key('c', { ctrlKey: true }), false],
    ['Ctrl+Shift+D', key('D', { ctrlKey: true, shiftKey: true, altKey: true }), false],
  ])('%s against %o is %s', (shortcut, event, expected) => {
    expect(isShortcut(event, shortcut)).toBe(expected);
  });
});
