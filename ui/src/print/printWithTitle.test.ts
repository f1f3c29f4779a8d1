import { afterEach, describe, expect, it, vi } from 'vitest';
import { printWithTitle } from './printWithTitle';

// Frames run only when the test says so, to see the title at each step.
function stubFrames() {
  const queue: FrameRequestCallback[] = [];
  vi.spyOn(window, 'requestAnimationFrame').mockImplementation((callback) => queue.push(callback));
  return () => queue.shift()?.(0);
}

describe('printWithTitle', () => {
  afterEach(() => {
    vi.restoreAllMocks();
    document.title = '';
  });

  it('prints under the given title and then restores the earlier one', () => {
    document.title = 'KORVA ERP';
    const titles: string[] = [];
    const print = vi.spyOn(window, 'print').mockImplementation(() => { titles.push(document.title); });
    const nextFrame = stubFrames();
    printWithTitle('TAX INVOICE INV/24-25/0007');
    expect(document.title).toBe('TAX INVOICE INV/24-25/0007');
    expect(print).not.toHaveBeenCalled();
    nextFrame();
    expect(titles).toEqual(['TAX INVOICE INV/24-25/0007']);
    expect(document.title).toBe('TAX INVOICE INV/24-25/0007');
    nextFrame();
    expect(document.title).toBe('KORVA ERP');
  });

  it.each([[undefined], ['']])('leaves the title alone when given %j', (title) => {
    document.title = 'KORVA ERP';
    const print = vi.spyOn(window, 'print').mockImplementation(() => { document.title = 'changed by the page'; });
    const nextFrame = stubFrames();
    printWithTitle(title);
    nextFrame();
    nextFrame();
    expect(print).toHaveBeenCalledTimes(1);
    expect(document.title).toBe('changed by the page');
  });
});
