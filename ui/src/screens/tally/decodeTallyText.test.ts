import { describe, expect, it } from 'vitest';
import { decodeTallyText, unsupportedTallyEncoding } from './decodeTallyText';

const b = (...bytes: number[]) => new Uint8Array(bytes);

describe('decodeTallyText', () => {
  const cases: [string, Uint8Array, string][] = [
    ['plain UTF-8', new TextEncoder().encode('<A>₹</A>'), '<A>₹</A>'],
    ['UTF-8 with its mark removed once', b(0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf, 0x41), '\uFEFFA'],
    ['UTF-16LE with a mark', b(0xff, 0xfe, 0x3c, 0x00, 0xb9, 0x20), '<₹'],
    ['UTF-16BE with a mark', b(0xfe, 0xff, 0x00, 0x3c, 0x20, 0xb9), '<₹'],
    ['a surrogate pair', b(0xff, 0xfe, 0x3d, 0xd8, 0x00, 0xde), '😀'],
    ['zero bytes pass', b(0x41, 0x00, 0x42), 'A\u0000B'],
    ['empty', b(), ''],
  ];
  it.each(cases)('%s', (_name, bytes, text) => expect(decodeTallyText(bytes)).toBe(text));

  const refused: [string, Uint8Array][] = [
    ['Windows-1252', b(0x43, 0x61, 0x66, 0xe9)],
    ['an odd UTF-16 length', b(0xff, 0xfe, 0x41, 0x00, 0x42)],
    ['an unpaired high surrogate', b(0xff, 0xfe, 0x3d, 0xd8, 0x41, 0x00)],
    ['a lone low surrogate', b(0xfe, 0xff, 0xde, 0x00)],
    ['an overlong UTF-8 form', b(0xc0, 0xaf)],
    ['an encoded surrogate', b(0xef, 0xbb, 0xbf, 0xed, 0xa0, 0x80)],
  ];
  it.each(refused)('refuses %s', (_name, bytes) => expect(() => decodeTallyText(bytes)).toThrow(unsupportedTallyEncoding));
});
