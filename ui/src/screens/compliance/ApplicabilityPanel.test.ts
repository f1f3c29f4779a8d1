import { describe, expect, it } from 'vitest';
import { thresholdText } from './ApplicabilityPanel';

describe('thresholdText', () => {
  it('shows stored paise as the rupees typed, decimals only when there are paise', () => {
    const cases: [number | null, string][] = [
      [null, ''],
      [5000000, '50000'],
      [0, '0'],
      [5000050, '50000.50'],
      [7, '0.07'],
    ];
    for (const [paise, text] of cases) expect(thresholdText(paise)).toBe(text);
  });
});
