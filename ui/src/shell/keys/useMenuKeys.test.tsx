import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { stepIndex, useMenuKeys } from './useMenuKeys';

afterEach(cleanup);

function Menu({ onPick }: { onPick: (name: string) => void }) {
  const [open, setOpen] = useState(false);
  const keys = useMenuKeys(open, () => setOpen(false));
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Open
      </button>
      {open && (
        <div ref={keys.ref} role="menu" onKeyDown={keys.onKeyDown}>
          {['One', 'Two', 'Off', 'Three'].map((name) => (
            <button key={name} type="button" role="menuitem" disabled={name === 'Off'} onClick={() => onPick(name)}>
              {name}
            </button>
          ))}
        </div>
      )}
    </>
  );
}

describe('the keyboard of menus', () => {
  it.each([
    ['ArrowDown', -1, 3, 0],
    ['ArrowDown', 1, 3, 2],
    ['ArrowDown', 2, 3, 2],
    ['ArrowUp', 0, 3, 0],
    ['ArrowUp', 2, 3, 1],
    ['Home', 2, 3, 0],
    ['End', 0, 3, 2],
    ['ArrowDown', -1, 0, null],
    ['a', 0, 3, null],
  ])('%s from %i of %i goes to %j', (key, index, count, next) => {
    expect(stepIndex(key, index, count)).toBe(next);
  });

  it('moves past disabled items, picks with Enter, and gives the focus back on Escape', () => {
    const onPick = vi.fn();
    render(<Menu onPick={onPick} />);
    const opener = screen.getByRole('button', { name: 'Open' });
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement?.textContent).toBe('One');
    const menu = screen.getByRole('menu');
    fireEvent.keyDown(menu, { key: 'ArrowDown' });
    fireEvent.keyDown(menu, { key: 'ArrowDown' });
    expect(document.activeElement?.textContent).toBe('Three');
    fireEvent.keyDown(menu, { key: 'Enter' });
    expect(onPick).toHaveBeenCalledWith('Three');
    fireEvent.keyDown(menu, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(opener);
  });
});
