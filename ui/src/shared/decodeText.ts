// The page's decoding of a text file's bytes, by the same rules as the
// core's open dialog: only a leading byte-order mark decides (FF FE UTF-16
// little-endian, FE FF big-endian, EF BB BF UTF-8); without one the bytes
// must be UTF-8. Decoding is strict (an odd UTF-16 length, an unpaired
// surrogate, any invalid UTF-8 is refused) and nothing is replaced or
// guessed. Exactly one mark is removed; a second stays as text. Both sides
// run the byte cases of text_decoding_cases.json.

export const UNSUPPORTED_ENCODING = 'Unsupported Tally XML encoding.';

export type TextEncodingName = 'UTF-8' | 'UTF-8 BOM' | 'UTF-16 LE' | 'UTF-16 BE';

export interface DecodedText {
  text: string;
  encoding: TextEncodingName;
}

function strict(label: 'utf-8' | 'utf-16le' | 'utf-16be', bytes: Uint8Array): string {
  // ignoreBOM keeps a further mark as text: the one mark is cut off here.
  return new TextDecoder(label, { fatal: true, ignoreBOM: true }).decode(bytes);
}

// Throws UNSUPPORTED_ENCODING (as an Error) when the bytes do not decode.
export function decodeTextBytes(bytes: Uint8Array): DecodedText {
  const starts = (...mark: number[]) => bytes.length >= mark.length && mark.every((b, i) => bytes[i] === b);
  try {
    if (starts(0xff, 0xfe) || starts(0xfe, 0xff)) {
      if (bytes.length % 2 !== 0) throw new Error(UNSUPPORTED_ENCODING);
      const little = bytes[0] === 0xff;
      return { text: strict(little ? 'utf-16le' : 'utf-16be', bytes.subarray(2)), encoding: little ? 'UTF-16 LE' : 'UTF-16 BE' };
    }
    if (starts(0xef, 0xbb, 0xbf)) return { text: strict('utf-8', bytes.subarray(3)), encoding: 'UTF-8 BOM' };
    return { text: strict('utf-8', bytes), encoding: 'UTF-8' };
  } catch {
    throw new Error(UNSUPPORTED_ENCODING);
  }
}
