import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const saveFileAs = vi.fn();
const openTextFileAs = vi.fn();
vi.mock('./commandApi.gen', () => ({
  commandApi: {
    saveFileAs: (...args: unknown[]) => saveFileAs(...args),
    openTextFileAs: (...args: unknown[]) => openTextFileAs(...args),
  },
}));

const {
  bytesToBase64,
  csvText,
  downloadBase64File,
  downloadCsvRows,
  openTextFileAs: openHelper,
  saveBase64FileAs,
  saveFileAs: saveHelper,
  saveResultMessage,
  saveTextFileAs,
  textToBase64,
  withTimeout,
} = await import('./fileTransfer');

const ascii = (s: string) => new TextEncoder().encode(s);
// The reference: the platform encoder over the whole input in one piece.
const oneShot = (bytes: Uint8Array) => btoa(Array.from(bytes, (b) => String.fromCharCode(b)).join(''));
const decode = (base64: string) => Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));

// jsdom's Blob has no arrayBuffer(); FileReader reads it.
function blobBytes(blob: Blob): Promise<Uint8Array> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.readAsArrayBuffer(blob);
  });
}

describe('bytesToBase64', () => {
  it.each([
    ['', ''],
    ['f', 'Zg=='],
    ['fo', 'Zm8='],
    ['foo', 'Zm9v'],
    ['foob', 'Zm9vYg=='],
    ['fooba', 'Zm9vYmE='],
    ['foobar', 'Zm9vYmFy'],
  ])('encodes the RFC 4648 vector %j', (input, expected) => {
    expect(bytesToBase64(ascii(input))).toBe(expected);
    expect(bytesToBase64(ascii(input).buffer)).toBe(expected);
  });

  it.each([0, 32_767, 32_768, 32_769, 100_000])('gives the one-piece encoding for %i bytes', (size) => {
    const bytes = new Uint8Array(size);
    for (let i = 0; i < size; i++) bytes[i] = (i * 131 + 7) % 256;
    expect(bytesToBase64(bytes)).toBe(oneShot(bytes));
  });

  it('uses the standard alphabet for the top byte values', () => {
    expect(bytesToBase64(new Uint8Array([0xfb, 0xff, 0xbf]))).toBe('+/+/');
  });
});

describe('textToBase64', () => {
  it('encodes UTF-8 without a byte-order mark', () => {
    const encoded = textToBase64('₹ café');
    expect(new TextDecoder().decode(decode(encoded))).toBe('₹ café');
    expect([...decode(encoded).subarray(0, 3)]).toEqual([0xe2, 0x82, 0xb9]);
  });
});

describe('CSV text', () => {
  it.each([
    ['no rows', [], ''],
    ['quotes every cell and doubles quotes', [['a "b"', 'c,d']], '"a ""b""","c,d"'],
    ['keeps a line break inside its cell', [['x\ny', 'z']], '"x\ny","z"'],
    ['writes numbers in shortest form', [[1, 2.5, -0.1, 100]], '"1","2.5","-0.1","100"'],
    ['joins rows with CR LF and adds no final newline', [['a'], ['b']], '"a"\r\n"b"'],
  ])('%s', (_, rows, expected) => {
    expect(csvText(rows as unknown[][])).toBe(expected);
  });
});

describe('downloads', () => {
  let clicked: Array<{ name: string; href: string }>;
  let blobs: Blob[];
  beforeEach(() => {
    clicked = [];
    blobs = [];
    URL.createObjectURL = vi.fn((blob: Blob) => {
      blobs.push(blob);
      return `blob:${blobs.length}`;
    });
    URL.revokeObjectURL = vi.fn();
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      clicked.push({ name: this.download, href: this.getAttribute('href') ?? '' });
    });
  });
  afterEach(() => vi.restoreAllMocks());

  it('hands decoded bytes to the browser and revokes the address at once', async () => {
    downloadBase64File('export.korvabackup', 'AAEC/w==', 'application/octet-stream');
    expect(clicked).toEqual([{ name: 'export.korvabackup', href: 'blob:1' }]);
    expect([...(await blobBytes(blobs[0]))]).toEqual([0, 1, 2, 255]);
    expect(blobs[0].type).toBe('application/octet-stream');
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:1');
    expect(document.querySelectorAll('a')).toHaveLength(0);
  });

  it('throws on text that is not base64, before downloading anything', () => {
    expect(() => downloadBase64File('x.bin', 'not base64!', 'application/octet-stream')).toThrow();
    expect(clicked).toEqual([]);
  });

  it('downloads CSV rows as UTF-8 with no byte-order mark', async () => {
    downloadCsvRows('stock.csv', [['Item', 'Qty'], ['Chai ☕', 2]]);
    expect(blobs[0].type).toBe('text/csv;charset=utf-8;');
    const bytes = await blobBytes(blobs[0]);
    expect(bytes[0]).toBe(0x22);
    expect(new TextDecoder().decode(bytes)).toBe('"Item","Qty"\r\n"Chai ☕","2"');
  });
});

describe('save helpers', () => {
  beforeEach(() => saveFileAs.mockReset());

  it.each([
    ['a path', () => Promise.resolve('/home/u/ca.zip'), { status: 'saved', path: '/home/u/ca.zip' }],
    ['null', () => Promise.resolve(null), { status: 'cancelled' }],
    ['empty text', () => Promise.resolve(''), { status: 'cancelled' }],
    ['a rejection', () => Promise.reject('Failed to write file: denied'), { status: 'error', message: 'Unable to save the file. Please try again.' }],
  ])('turns %s into its outcome and never rejects', async (_, answer, expected) => {
    saveFileAs.mockImplementationOnce(answer);
    await expect(saveHelper('ca.zip', 'CA Package (ZIP)', ['zip'], 'AA==')).resolves.toEqual(expected);
    expect(saveFileAs).toHaveBeenCalledWith('ca.zip', 'CA Package (ZIP)', ['zip'], 'AA==');
  });

  it('saves text as its UTF-8 base64 and base64 unchanged', async () => {
    saveFileAs.mockResolvedValue('/tmp/x');
    await saveTextFileAs('r.csv', 'CSV', ['csv'], '\uFEFFa');
    expect(saveFileAs).toHaveBeenLastCalledWith('r.csv', 'CSV', ['csv'], '77u/YQ==');
    await saveBase64FileAs('r.pdf', 'PDF', ['pdf'], 'JVBERg==');
    expect(saveFileAs).toHaveBeenLastCalledWith('r.pdf', 'PDF', ['pdf'], 'JVBERg==');
  });

  it('words the outcome for the screen', () => {
    expect(saveResultMessage({ status: 'saved', path: '/d/ca.zip' }, 'CA package')).toBe('CA package saved to /d/ca.zip');
    expect(saveResultMessage({ status: 'cancelled' }, 'CA package')).toBeNull();
    expect(saveResultMessage({ status: 'error', message: 'Unable to save the file. Please try again.' }, 'x')).toBe(
      'Unable to save the file. Please try again.',
    );
  });
});

describe('withTimeout', () => {
  afterEach(() => vi.useRealTimers());

  it('passes the first settlement of the promise through unchanged', async () => {
    await expect(withTimeout(Promise.resolve(7), 1000)).resolves.toBe(7);
    await expect(withTimeout(Promise.reject('Backup failed: disk full'), 1000)).rejects.toBe('Backup failed: disk full');
  });

  it('rejects with an error carrying the message when the timer wins', async () => {
    vi.useFakeTimers();
    const never = new Promise<never>(() => {});
    const timed = withTimeout(never, 30_000, 'Backup timed out');
    const outcome = timed.catch((e: unknown) => String(e));
    await vi.advanceTimersByTimeAsync(30_000);
    await expect(outcome).resolves.toBe('Error: Backup timed out');
    const plain = withTimeout(never, 10).catch((e: Error) => e.message);
    await vi.advanceTimersByTimeAsync(10);
    await expect(plain).resolves.toBe('Operation timed out');
  });
});

describe('openTextFileAs', () => {
  beforeEach(() => openTextFileAs.mockReset());
  afterEach(() => sessionStorage.clear());

  it('in the window asks the core at once, with no file input', async () => {
    sessionStorage.setItem('korva.window', '1');
    const opened = { path: '/home/asha/Master.xml', content: '<ENVELOPE/>', encoding: 'UTF-8' };
    openTextFileAs.mockResolvedValue(opened);
    await expect(openHelper('Tally XML', ['xml'])).resolves.toEqual(opened);
    expect(openTextFileAs).toHaveBeenCalledWith('Tally XML', ['xml']);
    expect(document.querySelector('input[type=file]')).toBeNull();
  });

  it('in a browser opens the file input within the call, and a cancel calls nothing', async () => {
    const click = vi.spyOn(HTMLInputElement.prototype, 'click').mockImplementation(() => {});
    const result = openHelper('Tally XML', ['xml', 'XML']);
    // Synchronously, before the caller's first await.
    const input = document.querySelector<HTMLInputElement>('input[type=file]');
    expect(input?.accept).toBe('.xml,.XML');
    expect(click).toHaveBeenCalledTimes(1);
    input!.dispatchEvent(new Event('cancel'));
    await expect(result).resolves.toBeNull();
    expect(openTextFileAs).not.toHaveBeenCalled();
    expect(document.querySelector('input[type=file]')).toBeNull();
    click.mockRestore();
  });
});
