// The document the core assembles for printing, as its generated record
// types describe it: absent optional values arrive as null, money in paise,
// quantities in thousandths, rates in basis points, dates as "YYYY-MM-DD".
// Printing only lays this record out; it never computes a figure of its own
// beyond adding what the record already holds.

import type { Rec } from '../api/records';

export type PrintTemplateSettings = Rec<'PrintTemplateSettings'>;
export type PrintableCompany = Rec<'PrintableCompany'>;
export type PrintableParty = Rec<'PrintableParty'>;
export type PrintableLine = Rec<'PrintableLine'>;
export type PrintableEntry = Rec<'PrintableEntry'>;
export type PrintableTotals = Rec<'PrintableTotals'>;
export type PrintableTaxRow = Rec<'PrintableTaxRow'>;
export type PrintableDocument = Rec<'PrintableDocument'>;

export function present(value: string | null | undefined): value is string {
  return value != null && value !== '';
}
