// Dates travel as "YYYY-MM-DD" text and are compared as text, which orders
// them correctly. "Today" is the workstation's local calendar date, as in the
// core: in India the UTC date is still yesterday until 05:30.
import type { FinancialYear } from '../../api/records';

const NONE = '—';

type YearRange = Pick<FinancialYear, 'start_date' | 'end_date'>;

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

export function formatDate(text: string | null | undefined): string {
  const date = readIsoDate(text);
  return date ? `${date.d}-${date.m}-${date.y}` : NONE;
}

export function formatDateRange(start: string | null | undefined, end: string | null | undefined): string {
  return `${formatDate(start)} — ${formatDate(end)}`;
}

// A moment in the workstation's own time zone, on a 12-hour clock.
export function formatDateTime(text: string | null | undefined): string {
  if (!text) return NONE;
  const at = new Date(text);
  if (Number.isNaN(at.getTime())) return NONE;
  const hour = at.getHours();
  const clock = hour % 12 === 0 ? 12 : hour % 12;
  return (
    `${padTwoDigits(at.getDate())}-${padTwoDigits(at.getMonth() + 1)}-${at.getFullYear()} ` +
    `${padTwoDigits(clock)}:${padTwoDigits(at.getMinutes())} ${hour < 12 ? 'AM' : 'PM'}`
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
