// What the tax compliance centre works out for itself: the year labels it
// sends, the quarter dates, which prepared workings it pairs, the version
// label of a form, and the working file it hands to the tax professional.
// Every rule about the figures themselves is the core's.
import type {
  FinancialYear,
  GstReconciliation,
  IncomeTaxAdjustment,
  TaxableIncomeWorking,
  TaxChallan,
  TaxFilingWork,
  TaxReturnRegistryEntry,
} from '../../api/records';
import { readMoney } from '../../shell/forms';
import type { Paise } from '../../shell/format';
import type { ScreenEntry } from '../../shell/navigation/screenRegistry';

export type YearDates = Pick<FinancialYear, 'start_date' | 'end_date'>;

// What the centre gives every tab. It lives here, below the centre and its
// tabs, so that the tabs need not import the centre that imports them.
export interface TaxCentreProps {
  companyId: string;
  companyName: string;
  year: YearDates | null;
  fyLabel: string;
  ayLabel: string;
  registry: TaxReturnRegistryEntry[];
  workings: TaxFilingWork[];
  can: (module: string, action: string) => boolean;
  onPrepared: (work: TaxFilingWork) => void;
  onNotice: (text: string) => void;
  onNavigate: (entry: ScreenEntry) => void;
}

export const quarters = ['Q1', 'Q2', 'Q3', 'Q4'] as const;

const yearOf = (date: string) => Number(date.slice(0, 4));
const lastTwo = (year: number) => String(year % 100).padStart(2, '0');

// "2025-26" for 1 April 2025 to 31 March 2026; empty without a year.
export function financialYearLabel(year: YearDates | null): string {
  return year ? `${yearOf(year.start_date)}-${lastTwo(yearOf(year.end_date))}` : '';
}

// The assessment year that follows: "2026-27" for the same year.
export function assessmentYearLabel(year: YearDates | null): string {
  if (!year) return '';
  const end = yearOf(year.end_date);
  return `${end}-${lastTwo(end + 1)}`;
}

// A quarter's dates from the year's start year Y; Q4 falls in Y+1.
export function quarterDates(year: YearDates, quarter: string): { from: string; to: string } {
  const y = yearOf(year.start_date);
  switch (quarter) {
    case 'Q2':
      return { from: `${y}-07-01`, to: `${y}-09-30` };
    case 'Q3':
      return { from: `${y}-10-01`, to: `${y}-12-31` };
    case 'Q4':
      return { from: `${y + 1}-01-01`, to: `${y + 1}-03-31` };
    default:
      return { from: `${y}-04-01`, to: `${y}-06-30` };
  }
}

// The version a new working of the form is prepared under: the first
// registry entry naming the form, alone or among "/"-separated forms.
export function versionFor(registry: readonly TaxReturnRegistryEntry[], form: string): string {
  const entry = registry.find((e) => e.return_form === form || e.return_form.split('/').includes(form));
  return entry?.version ?? 'WORKING-1';
}

export interface GstPair {
  gstr1: TaxFilingWork | null;
  gstr3b: TaxFilingWork | null;
}

// The workings a reconciliation compares: the first GSTR-1 whose books are
// unchanged, and the first unchanged GSTR-3B over the same source window. A
// GSTR-3B of another window would compare different months and report
// mismatches that are not there, so without one of the same window the pair
// has no GSTR-3B.
export function gstPair(workings: readonly TaxFilingWork[]): GstPair {
  const current = workings.filter((w) => !w.source_data_changed);
  const gstr1 = current.find((w) => w.return_form === 'GSTR-1') ?? null;
  const gstr3b =
    (gstr1 &&
      current.find((w) => w.return_form === 'GSTR-3B' && w.source_from === gstr1.source_from && w.source_to === gstr1.source_to)) ??
    null;
  return { gstr1, gstr3b };
}

// An amount typed in rupees, in paise; null when the text is not an amount,
// which is sent as it is for the core to refuse.
export function typedPaise(text: string): Paise {
  return readMoney(text) as Paise;
}

// "Acme Traders Pvt. Ltd." -> "Acme-Traders-Pvt-Ltd--tax-working.json": every
// run of characters other than ASCII letters and digits becomes one "-".
export function exportFileName(companyName: string): string {
  return `${companyName.replace(/[^A-Za-z0-9]+/g, '-')}-tax-working.json`;
}

export interface ExportParts {
  company: string;
  createdAt: Date;
  reconciliation: GstReconciliation | null;
  adjustments: IncomeTaxAdjustment[];
  working: TaxableIncomeWorking;
  // Q1 TDS, Q1 TCS, Q2 TDS ... Q4 TCS.
  challans: TaxChallan[][];
  workings: readonly TaxFilingWork[];
}

// The working file's text, keys in their fixed order. Each working keeps
// every field but the stored summary text, which follows it parsed; a
// summary that is not JSON throws, and no file is made.
export function exportText(parts: ExportParts): string {
  const filings = parts.workings.map((work) => {
    const { summary_json, ...fields } = work;
    return { ...fields, working_summary: JSON.parse(summary_json) as unknown };
  });
  const file = {
    label: 'KORVA TAX WORKING EXPORT',
    company: parts.company,
    created_at: parts.createdAt.toISOString(),
    direct_filing: 'NOT_CONFIGURED',
    gst_reconciliation: parts.reconciliation,
    income_tax_adjustments: parts.adjustments,
    taxable_income_working: parts.working,
    tds_tcs_challans: parts.challans.flat(),
    filings,
  };
  return JSON.stringify(file, null, 2);
}

// A status as words: "READY_TO_FILE" -> "Ready to file".
export function statusText(status: string): string {
  const words = status.replaceAll('_', ' ').toLowerCase();
  return words.charAt(0).toUpperCase() + words.slice(1);
}

// The GST portal file's schema state in words; a state without words of its
// own reads as its status words.
export function schemaStatusText(status: string): string {
  return status === 'SCHEMA_VERIFICATION_REQUIRED' ? 'the official schema is not verified yet' : statusText(status);
}
