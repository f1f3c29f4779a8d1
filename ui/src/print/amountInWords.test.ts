// The page's amount in words against the cases the core's amount_in_words
// runs too.
import { describe, expect, it } from 'vitest';
import table from '../shared/amount_in_words_cases.json';
import { amountInWords } from './amountInWords';

interface Case {
  name: string;
  paise: number;
  words: string;
}

describe('amountInWords', () => {
  const cases = table.cases as Case[];
  it('has the shared cases', () => expect(cases.length).toBeGreaterThan(0));
  it.each(cases.map((c) => [c.name, c] as const))('%s', (_, c) => {
    expect(Number.isSafeInteger(c.paise)).toBe(true);
    expect(amountInWords(c.paise)).toBe(c.words);
  });
});
