// The text of a chosen Tally file from its bytes. Tally writes UTF-16LE with a
// byte-order mark, which the browser's default reading turns into noise, so
// the mark decides: FF FE is UTF-16LE, FE FF UTF-16BE, EF BB BF (or none)
// UTF-8. Decoding is strict (an odd UTF-16 length, an unpaired surrogate or
// a bad UTF-8 sequence is refused) and only the one mark is removed.

export const unsupportedTallyEncoding = 'Unsupported Tally XML encoding.';

function strict(label: 'utf-8' | 'utf-16le', bytes: Uint8Array): string {
  try {
    return new TextDecoder(label, { fatal: true, ignoreBOM: true }).decode(bytes);
  } catch {
    throw new Error(unsupportedTallyEncoding);
  }
}

// Throws Error(unsupportedTallyEncoding) when the bytes are not text by these rules.
export function decodeTallyText(bytes: Uint8Array): string {
  if (bytes.length >= 2 && ((bytes[0] === 0xff && bytes[1] === 0xfe) || (bytes[0] === 0xfe && bytes[1] === 0xff))) {
    if (bytes.length % 2 !== 0) throw new Error(unsupportedTallyEncoding);
    const body = bytes.slice(2);
    // Big-endian pairs are swapped and read as little-endian.
    if (bytes[0] === 0xfe)
      for (let i = 0; i + 1 < body.length; i += 2) [body[i], body[i + 1]] = [body[i + 1], body[i]];
    return strict('utf-16le', body);
  }
  const hasMark = bytes.length >= 3 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf;
  return strict('utf-8', hasMark ? bytes.subarray(3) : bytes);
}
