// The page's decoder against the byte cases the core's decoder runs too.
import { describe, expect, it } from 'vitest';
import table from './text_decoding_cases.json';
import { decodeTextBytes } from './decodeText';

interface Case {
  name: string;
  hex: string;
  text?: string;
  encoding?: string;
  error?: string;
}

function bytesOf(hex: string): Uint8Array {
  return Uint8Array.from(hex.match(/../g) ?? [], (pair) => parseInt(pair, 16));
}

function outcome(hex: string): string {
  try {
    const { text, encoding } = decodeTextBytes(bytesOf(hex));
    return `${text}|${encoding}`;
  } catch (e) {
    return `refused: ${(e as Error).message}`;
  }
}

describe('decodeTextBytes', () => {
  const cases = table.cases as Case[];
  it('has the shared cases', () => expect(cases.length).toBeGreaterThan(0));
  it.each(cases.map((c) => [c.name, c] as const))('%s', (_, c) => {
    expect(outcome(c.hex)).toBe(c.error !== undefined ? `refused: ${c.error}` : `${c.text}|${c.encoding}`);
  });
});
