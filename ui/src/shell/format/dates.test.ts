import { describe, expect, it } from 'vitest';
import {
  clampDateToYear,
  currentFinancialYear,
  defaultDateInYear,
  formatDate,
  formatDateRange,
  formatDateTime,
  isDateInYear,
  isLeapYear,
  padTwoDigits,
  parseIsoDate,
  readTypedDate,
  aprilYearOf,
  todayIso,
} from './dates';
import { gstinStateConflict, gstStateCodes, indianStates, stateFromGstin } from './states';

const fy = { start_date: '2024-04-01', end_date: '2025-03-31' };

describe('dates', () => {
  it.each([
    ['2024-02-29', '29-02-2024'],
    ['2000-02-29', '29-02-2000'],
    ['2024-01-05T09:30:00Z', '05-01-2024'],
    ['2024-12-31', '31-12-2024'],
    ['2023-02-29', '—'],
    ['2100-02-29', '—'],
    ['1900-02-29', '—'],
    ['2024-13-01', '—'],
    ['2024-04-31', '—'],
    ['2024-00-10', '—'],
    ['2024-1-5', '—'],
    ['05-01-2024', '—'],
    ['', '—'],
    [null, '—'],
    [undefined, '—'],
  ])('formatDate(%j) is %s', (text, shown) => {
    expect(formatDate(text)).toBe(shown);
  });

  it.each([
    ['2024-02-29', '2024-02-29'],
    ['2023-02-29', null],
    ['2024-04-31', null],
    ['2024-01-05T09:30:00Z', null],
    ['2024-1-5', null],
    ['', null],
    [null, null],
  ])('parseIsoDate(%j) is %j', (text, date) => {
    expect(parseIsoDate(text)).toBe(date);
  });

  it('shows a range with a missing end', () => {
    expect(formatDateRange('2024-04-01', '')).toBe('01-04-2024 — —');
    expect(formatDateRange('2024-04-01', '2025-03-31')).toBe('01-04-2024 — 31-03-2025');
  });

  it.each([
    [2024, true],
    [2000, true],
    [2023, false],
    [1900, false],
  ])('isLeapYear(%i) is %s', (year, leap) => {
    expect(isLeapYear(year)).toBe(leap);
  });

  it('pads to two digits', () => {
    expect([padTwoDigits(5), padTwoDigits(12), padTwoDigits(123)]).toEqual(['05', '12', '123']);
  });

  it('places dates within a financial year', () => {
    expect(isDateInYear('2024-04-01', fy)).toBe(true);
    expect(isDateInYear('2025-03-31', fy)).toBe(true);
    expect(isDateInYear('2025-04-01', fy)).toBe(false);
    expect(clampDateToYear('2024-01-01', fy)).toBe('2024-04-01');
    expect(clampDateToYear('2026-01-01', fy)).toBe('2025-03-31');
    expect(clampDateToYear('2024-06-15', fy)).toBe('2024-06-15');
    expect(clampDateToYear('2024-01-01', null)).toBe('2024-01-01');
    expect(defaultDateInYear(null, '2024-06-15')).toBe('2024-06-15');
    expect(defaultDateInYear(fy, '2024-06-15')).toBe('2024-06-15');
    expect(defaultDateInYear(fy, '2025-06-15')).toBe('2024-04-01');
  });

  it('picks the year marked current, else the first', () => {
    expect(currentFinancialYear([{ is_current: false, n: 1 }, { is_current: true, n: 2 }])?.n).toBe(2);
    expect(currentFinancialYear([{ is_current: false, n: 1 }])?.n).toBe(1);
    expect(currentFinancialYear([])).toBeNull();
  });
});

describe('typed dates', () => {
  const fy2026 = { start_date: '2026-04-01', end_date: '2027-03-31' };
  const fromJuly = { start_date: '2026-07-01', end_date: '2027-06-30' };
  const fy2027 = { start_date: '2027-04-01', end_date: '2028-03-31' };

  it.each([
    ['01-04-2026', fy2026, '2026-04-01'],
    ['1-4-26', fy2026, '2026-04-01'],
    ['1/4/2026', fy2026, '2026-04-01'],
    [' 31.12.2030 ', fy2026, '2030-12-31'],
    ['29-02-2028', fy2026, '2028-02-29'],
    ['29 2 2000', fy2026, '2000-02-29'],
    ['2026-04-01', fy2026, '2026-04-01'],
    // Without a year: the date within the financial year.
    ['1-4', fy2026, '2026-04-01'],
    ['31-3', fy2026, '2027-03-31'],
    ['1-1', fy2026, '2027-01-01'],
    ['31/12', fy2026, '2026-12-31'],
    ['30-6', fromJuly, '2027-06-30'],
    ['1-7', fromJuly, '2026-07-01'],
    ['29-2', fy2027, '2028-02-29'],
  ])('%j in %o is %s', (text, year, date) => {
    expect(readTypedDate(text, year)).toEqual({ date });
  });

  it.each([
    ['31-02-2026', '31-02-2026 is not a date: February 2026 has 28 days.'],
    ['29-02-2025', '29-02-2025 is not a date: February 2025 has 28 days.'],
    ['29-2', '29-02-2027 is not a date: February 2027 has 28 days.'],
    ['31-4-26', '31-04-2026 is not a date: April 2026 has 30 days.'],
    ['0-1-2026', '00-01-2026 is not a date: January 2026 has 31 days.'],
    ['2026-02-30', '30-02-2026 is not a date: February 2026 has 28 days.'],
    ['1-13-2026', 'There is no month 13. Enter the date as DD-MM-YYYY, such as 01-04-2026.'],
    ['1-0-2026', 'There is no month 0. Enter the date as DD-MM-YYYY, such as 01-04-2026.'],
    ['04/01/2026x', 'Enter the date as DD-MM-YYYY, such as 01-04-2026.'],
    ['1-4-202', 'Enter the date as DD-MM-YYYY, such as 01-04-2026.'],
    ['1st April', 'Enter the date as DD-MM-YYYY, such as 01-04-2026.'],
    ['', 'Enter the date as DD-MM-YYYY, such as 01-04-2026.'],
  ])('%j is refused: %s', (text, error) => {
    expect(readTypedDate(text, fy2026)).toEqual({ error });
  });

  it.each([
    ['2026-04-01', '2026-04-01'],
    ['2027-03-31', '2026-04-01'],
    ['2026-12-31', '2026-04-01'],
  ])('%s falls in the April year starting %s', (date, start) => {
    expect(aprilYearOf(date).start_date).toBe(start);
  });
});

// The unit tests run in Indian time (see vite.config.ts).
describe('local time', () => {
  it('runs in Indian time', () => {
    expect(new Date('2024-01-01T00:00:00Z').getTimezoneOffset()).toBe(-330);
  });

  it.each([
    ['2024-01-05T09:30:00Z', '05-01-2024 15:00'],
    ['2024-01-04T18:30:00Z', '05-01-2024 00:00'],
    ['2024-01-05T06:30:00Z', '05-01-2024 12:00'],
    ['2024-01-05T07:45:00Z', '05-01-2024 13:15'],
    ['2024-01-05T05:29:00+05:30', '05-01-2024 05:29'],
    ['not a time', '—'],
    ['', '—'],
    [null, '—'],
  ])('formatDateTime(%j) is %s', (text, shown) => {
    expect(formatDateTime(text)).toBe(shown);
  });

  it('takes today from the local calendar, not UTC', () => {
    // 01:00 in India on 1 April is still 31 March in UTC.
    expect(todayIso(new Date('2024-03-31T19:30:00Z'))).toBe('2024-04-01');
    expect(defaultDateInYear(fy, todayIso(new Date('2024-03-31T19:30:00Z')))).toBe('2024-04-01');
  });
});

describe('states', () => {
  it.each([
    ['27AAACR5055K1Z5', 'Maharashtra'],
    [' 27AAACR5055K1Z5\n', 'Maharashtra'],
    ['37ABCDE1234F1Z5', 'Andhra Pradesh'],
    ['38ABCDE1234F1Z5', 'Ladakh'],
    ['25ABCDE1234F1Z5', undefined],
    ['28ABCDE1234F1Z5', undefined],
    ['39ABCDE1234F1Z5', undefined],
    ['2', undefined],
    ['', undefined],
  ])('stateFromGstin(%j) is %s', (gstin, state) => {
    expect(stateFromGstin(gstin)).toBe(state);
  });

  it.each([
    ['27AAACR5055K1Z5', 'Karnataka', 'Maharashtra'],
    ['29AAACR5055K1Z5', 'Karnataka', undefined],
    ['29AAACR5055K1Z5', ' Karnataka ', undefined],
    ['27AAACR5055K1Z5', '', 'Maharashtra'],
    ['25ABCDE1234F1Z5', 'Karnataka', undefined],
    ['', 'Karnataka', undefined],
  ])('a GSTIN %s with the state %j conflicts with %s', (gstin, state, named) => {
    expect(gstinStateConflict(gstin, state)).toBe(named);
  });

  it('has one code for every state name and nothing else', () => {
    expect(indianStates).toHaveLength(36);
    expect(new Set(indianStates).size).toBe(36);
    expect(Object.values(gstStateCodes).sort()).toEqual([...indianStates].sort());
  });
});
