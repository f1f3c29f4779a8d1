// Dates travel as "YYYY-MM-DD" text and are compared as text, which orders
// them correctly. "Today" is the workstation's local calendar date, as in the
// core: in India the UTC date is still yesterday until 05:30.
import type { FinancialYear } from '../../api/records';

const NONE = '—';

export type YearRange = Pick<FinancialYear, 'start_date' | 'end_date'>;

export function padTwoDigits(n: number): string {
  return String(n).padStart(2, '0');
}

export function isLeapYear(year: number): boolean {
  return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
}

const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

export function daysInMonth(year: number, month: number): number {
  return month === 2 && isLeapYear(year) ? 29 : MONTH_DAYS[month - 1];
}

// The calendar date at the start of the text, when it is a real one.
function readIsoDate(text: string | null | undefined): { y: string; m: string; d: string } | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})/.exec(text ?? '');
  if (!match) return null;
  const [, y, m, d] = match;
  const month = Number(m);
  const day = Number(d);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(Number(y), month)) return null;
  return { y, m, d };
}

// The text itself when it is exactly a real "YYYY-MM-DD" date, else null.
export function parseIsoDate(text: string | null | undefined): string | null {
  return text != null && text.length === 10 && readIsoDate(text) ? text : null;
}

export const MONTH_NAMES = [
  'January', 'February', 'March', 'April', 'May', 'June',
  'July', 'August', 'September', 'October', 'November', 'December',
];

export type TypedDate = { date: string; error?: undefined } | { date?: undefined; error: string };

const DATE_SHAPE = 'Enter the date as DD-MM-YYYY, such as 01-04-2026.';

// A date as people type it: day first, then month, then year, split by "-",
// "/", "." or a space ("1-4-26", "01/04/2026"). A two-digit year is of this
// century. Without a year ("1-4") the date is the one that falls within the
// given financial year: 1-4 and 1-1 of the year 2026-27 are 2026-04-01 and
// 2027-01-01. A "YYYY-MM-DD" date (pasted from elsewhere) is read as it is.
export function readTypedDate(text: string, year: YearRange): TypedDate {
  const trimmed = text.trim();
  const iso = /^(\d{4})-(\d{1,2})-(\d{1,2})$/.exec(trimmed);
  const parts = iso ? [iso[3], iso[2], iso[1]] : /^(\d{1,2})[-/. ](\d{1,2})(?:[-/. ](\d{2}|\d{4}))?$/.exec(trimmed)?.slice(1);
  if (!parts) return { error: DATE_SHAPE };
  const day = Number(parts[0]);
  const month = Number(parts[1]);
  if (month < 1 || month > 12) return { error: `There is no month ${parts[1]}. ${DATE_SHAPE}` };
  const monthDay = `${padTwoDigits(month)}-${padTwoDigits(day)}`;
  let y: number;
  if (parts[2] === undefined) {
    // The year's first months up to its start fall in the later calendar year.
    const first = Number(year.start_date.slice(0, 4));
    y = `${first}-${monthDay}` < year.start_date ? first + 1 : first;
  } else {
    y = parts[2].length === 2 ? 2000 + Number(parts[2]) : Number(parts[2]);
  }
  const last = daysInMonth(y, month);
  if (day < 1 || day > last) {
    return { error: `${padTwoDigits(day)}-${padTwoDigits(month)}-${y} is not a date: ${MONTH_NAMES[month - 1]} ${y} has ${last} days.` };
  }
  return { date: `${String(y).padStart(4, '0')}-${monthDay}` };
}

// The April-to-March year that a date falls in, for a date field shown
// before any company's years are known.
export function aprilYearOf(date: string): YearRange {
  const year = Number(date.slice(0, 4));
  const first = date.slice(5) >= '04-01' ? year : year - 1;
  return { start_date: `${first}-04-01`, end_date: `${first + 1}-03-31` };
}

export function formatDate(text: string | null | undefined): string {
  const date = readIsoDate(text);
  return date ? `${date.d}-${date.m}-${date.y}` : NONE;
}

export function formatDateRange(start: string | null | undefined, end: string | null | undefined): string {
  return `${formatDate(start)} — ${formatDate(end)}`;
}

// A moment in the workstation's own time zone, on a 24-hour clock:
// "14-12-2026 19:21".
export function formatDateTime(text: string | null | undefined): string {
  if (!text) return NONE;
  const at = new Date(text);
  if (Number.isNaN(at.getTime())) return NONE;
  return (
    `${padTwoDigits(at.getDate())}-${padTwoDigits(at.getMonth() + 1)}-${at.getFullYear()} ` +
    `${padTwoDigits(at.getHours())}:${padTwoDigits(at.getMinutes())}`
  );
}

export function toIsoDate(at: Date): string {
  return `${String(at.getFullYear()).padStart(4, '0')}-${padTwoDigits(at.getMonth() + 1)}-${padTwoDigits(at.getDate())}`;
}

// The local calendar date, "YYYY-MM-DD".
export function todayIso(now: Date = new Date()): string {
  return toIsoDate(now);
}

export function isDateInYear(date: string, year: YearRange): boolean {
  return year.start_date <= date && date <= year.end_date;
}

export function defaultDateInYear(year: YearRange | null | undefined, today: string = todayIso()): string {
  if (!year) return today;
  return isDateInYear(today, year) ? today : year.start_date;
}

export function clampDateToYear(date: string, year: YearRange | null | undefined): string {
  if (!year) return date;
  if (date < year.start_date) return year.start_date;
  if (date > year.end_date) return year.end_date;
  return date;
}

// The current financial year of a list: the one marked current, else the first.
export function currentFinancialYear<T extends Pick<FinancialYear, 'is_current'>>(years: readonly T[]): T | null {
  return years.find((y) => y.is_current) ?? years[0] ?? null;
}
