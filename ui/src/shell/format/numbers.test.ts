import { describe, expect, it } from 'vitest';
import {
  amountFieldError,
  applyBasisPoints,
  formatDrCr,
  formatPaisePlain,
  formatPercentBp,
  formatQuantity,
  formatRupees,
  groupIndian,
  isValidAmount,
  isValidPercent,
  isValidQuantity,
  lineAmountPaise,
  paise,
  parseAmountPaise,
  type Paise,
  parsePercentBp,
  parseQuantityMilli,
  roundOffToRupee,
} from './numbers';
import moneyText from '../../shared/money_text_cases.json';

describe('reading typed amounts, quantities and percentages', () => {
  it.each([
    [' 12.5 ', 1250],
    ['12.50', 1250],
    ['0', 0],
    ['0.00', 0],
    ['007.5', 750],
    ['0.05', 5],
    ['90071992547409.91', 9007199254740991],
  ])('amount %j is %i paise', (text, paise) => {
    expect(isValidAmount(text)).toBe(true);
    expect(parseAmountPaise(text)).toBe(paise);
  });

  it.each(['12.', '.5', '−5', '-5', '+5', '12.345', '', '   ', '1e3', '١٢', '12.5.0', '90071992547409.92'])(
    'amount %j is refused',
    (text) => {
      expect(isValidAmount(text)).toBe(false);
      expect(() => parseAmountPaise(text)).toThrow(`Invalid amount: ${text}`);
    },
  );

  // Lakh/crore grouping and western grouping are both read; any other comma,
  // a letter or a second point is refused, and the field's own message says
  // which field.
  it.each([
    ['1,25,000', 12500000],
    ['5,00,000.50', 50000050],
    ['12,34,56,789.05', 123456789_05],
    ['125,000.50', 12500050],
    ['1,000,000', 100000000],
    ['1,000', 100000],
    [' 25,000.5 ', 2500050],
  ])('grouped amount %j is %i paise', (text, paise) => {
    expect(isValidAmount(text)).toBe(true);
    expect(parseAmountPaise(text)).toBe(paise);
    expect(amountFieldError('Opening balance', text)).toBeNull();
  });

  it.each([
    '1,2,3',
    '12,34',
    '1,25,00',
    '1,25,000,000',
    '12,5000',
    ',500',
    '500,',
    '01,000',
    '1,,000',
    '1,000.',
    '1,000.505',
    '1 000',
    '1.000,50',
    '12a',
    'Rs 500',
    '1.2.3',
    '1,00.0.5',
    '-1,000',
  ])('amount %j is refused with the field named', (text) => {
    expect(isValidAmount(text)).toBe(false);
    expect(() => parseAmountPaise(text)).toThrow(`Invalid amount: ${text}`);
    expect(amountFieldError('Credit limit', text)).toBe('Credit limit must be a valid amount, e.g. 1,25,000 or 1250.50');
  });

  it('keeps quantities and percentages free of grouping', () => {
    expect(isValidQuantity('1,000')).toBe(false);
    expect(isValidPercent('1,00')).toBe(false);
  });

  it('keeps the untrimmed text in the message', () => {
    expect(() => parseAmountPaise(' 1,0 ')).toThrow(new Error('Invalid amount:  1,0 '));
    expect(() => parseAmountPaise('')).toThrow(new Error('Invalid amount: '));
  });

  it.each([
    ['1.234', 1234],
    ['2.05', 2050],
    ['12', 12000],
  ])('quantity %j is %i thousandths', (text, milli) => {
    expect(isValidQuantity(text)).toBe(true);
    expect(parseQuantityMilli(text)).toBe(milli);
  });

  it('refuses a fourth decimal of quantity', () => {
    expect(isValidQuantity('1.2345')).toBe(false);
    expect(() => parseQuantityMilli('1.2345')).toThrow('Invalid quantity: 1.2345');
  });

  it.each([
    ['100', 10000],
    ['100.0', 10000],
    ['100.00', 10000],
    ['18', 1800],
    ['0.25', 25],
    ['0', 0],
  ])('percentage %j is %i basis points', (text, bp) => {
    expect(isValidPercent(text)).toBe(true);
    expect(parsePercentBp(text)).toBe(bp);
  });

  it.each(['100.01', '101', '-1', '12.345'])('percentage %j is refused', (text) => {
    expect(isValidPercent(text)).toBe(false);
    expect(() => parsePercentBp(text)).toThrow(`Invalid percent: ${text}`);
  });
});

describe('the Paise type', () => {
  it.each([0, -5, 1250, Number.MAX_SAFE_INTEGER, -Number.MAX_SAFE_INTEGER])('takes the whole number %d', (n) => {
    expect(paise(n)).toBe(n);
  });

  it.each([0.5, -1.25, Number.MAX_SAFE_INTEGER + 1, Number.NaN, Number.POSITIVE_INFINITY])('refuses %d', (n) => {
    expect(() => paise(n)).toThrow(`Invalid amount in paise: ${n}`);
  });

  it('is what a typed amount reads into, and what the formatters take', () => {
    const amount: Paise = parseAmountPaise('7400');
    // @ts-expect-error a bare number is not paise
    const bare: Paise = 740000;
    expect(formatRupees(amount)).toBe('₹7,400.00');
    expect(formatDrCr(paise(-bare))).toBe('₹7,400.00 Cr');
  });
});

describe('showing amounts', () => {
  // The core writes the same texts (core/money_text.h) from the same table.
  const cases = moneyText.cases as { name: string; paise: number; plain: string; rupees: string }[];
  it('has the shared cases', () => expect(cases.length).toBeGreaterThan(0));
  it.each(cases.map((c) => [c.name, c] as const))('%s', (_, c) => {
    expect(Number.isSafeInteger(c.paise)).toBe(true);
    expect(formatPaisePlain(c.paise)).toBe(c.plain);
    expect(formatRupees(c.paise)).toBe(c.rupees);
  });

  it('writes minus zero as zero', () => {
    expect(formatPaisePlain(-0)).toBe('0.00');
    expect(formatRupees(-0)).toBe('₹0.00');
  });

  it.each([0, 7, 999, 1000, 99999, 100000, 1234567, 12345678, 123456789, 1234567890123, Number.MAX_SAFE_INTEGER])(
    'groups %i as en-IN does',
    (rupees) => {
      expect(groupIndian(String(rupees))).toBe(new Intl.NumberFormat('en-IN', { useGrouping: true }).format(rupees));
    },
  );

  it('marks debit and credit balances', () => {
    expect(formatDrCr(150000)).toBe('₹1,500.00 Dr');
    expect(formatDrCr(-150000)).toBe('₹1,500.00 Cr');
    expect(formatDrCr(0)).toBe('₹0.00 Dr');
    expect(formatDrCr(-150000, (p) => `${p / 100}`)).toBe('1500 Cr');
  });
});

describe('rounding', () => {
  it.each([
    [12350, 12400, 50],
    [12349, 12300, -49],
    [-150, -100, 50],
    [-151, -200, -49],
    [0, 0, 0],
    [9007199254740950, 9007199254741000, 50],
  ])('round-off of %i paise is %i with %i', (paise, total, roundOff) => {
    expect(roundOffToRupee(paise)).toEqual({ total, roundOff });
  });

  it.each([
    [1500, 33, 50],
    [1000, 999, 999],
    [2500, 1, 3],
    [-2500, 1, -3],
    [-2400, 1, -2],
    [-2600, 1, -3],
    [0, 12345, 0],
    // The product passes 2^53.
    [123_456_789, 98_765_431, 12_193_262_975_461],
  ])('line amount of %i thousandths at %i paise is %i', (qty, rate, paise) => {
    expect(lineAmountPaise(qty, rate)).toBe(paise);
  });

  it.each([
    [999, 1800, 180],
    [10000, 1800, 1800],
    [25, 10000, 25],
    [5, 5000, 3],
    [-5, 5000, -2],
    [900_719_925_474_099, 9_999, 900_629_853_481_552],
  ])('%i paise at %i basis points is %i', (paise, bp, result) => {
    expect(applyBasisPoints(paise, bp)).toBe(result);
  });
});

describe('showing quantities and percentages', () => {
  it.each([
    [12000, '12'],
    [12500, '12.500'],
    [1000, '1'],
    [1500, '1.500'],
    [1, '0.001'],
    [0, '0'],
    [-1250, '-1.250'],
    [1234567000, '1234567'],
  ])('%i thousandths is %s', (milli, text) => {
    expect(formatQuantity(milli)).toBe(text);
  });

  it.each([
    [1800, '18%'],
    [2800, '28%'],
    [1250, '12.50%'],
    [25, '0.25%'],
    [0, '0%'],
    [-500, '-5%'],
    [10000, '100%'],
  ])('%i basis points is %s', (bp, text) => {
    expect(formatPercentBp(bp)).toBe(text);
  });
});
