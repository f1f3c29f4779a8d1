import { describe, expect, it } from 'vitest';
import type { TaxReturnRegistryEntry } from '../../api/records';
import { assessmentYearLabel, exportFileName, exportText, financialYearLabel, gstPair, quarterDates, typedPaise, versionFor } from './taxCentre';
import { work } from './testWorkings';

const fy2526 = { start_date: '2025-04-01', end_date: '2026-03-31' };

describe('the tax centre helpers', () => {
  it.each([
    [fy2526, '2025-26', '2026-27'],
    [{ start_date: '1999-04-01', end_date: '2000-03-31' }, '1999-00', '2000-01'],
    [null, '', ''],
  ])('labels the year %j as %s and %s', (year, fy, ay) => {
    expect(financialYearLabel(year)).toBe(fy);
    expect(assessmentYearLabel(year)).toBe(ay);
  });

  it('dates the quarters from the start year, Q4 in the next', () => {
    expect(['Q1', 'Q2', 'Q3', 'Q4'].map((q) => quarterDates(fy2526, q))).toEqual([
      { from: '2025-04-01', to: '2025-06-30' },
      { from: '2025-07-01', to: '2025-09-30' },
      { from: '2025-10-01', to: '2025-12-31' },
      { from: '2026-01-01', to: '2026-03-31' },
    ]);
  });

  it('takes the version of the first registry entry naming the form, alone or among "/" forms', () => {
    const entry = (return_form: string, version: string) => ({ return_form, version }) as TaxReturnRegistryEntry;
    const registry = [entry('GSTR-1/IFF', 'V-A'), entry('GSTR-1', 'V-B'), entry('ITR-1/ITR-4', 'AY-WORKING-1'), entry('TDS_TCS', 'LEGACY-WORKING-1')];
    expect(['GSTR-1', 'IFF', 'GSTR-3B', 'ITR', 'TDS', 'TCS'].map((f) => versionFor(registry, f))).toEqual([
      'V-A',
      'V-A',
      'WORKING-1',
      'WORKING-1',
      'WORKING-1',
      'WORKING-1',
    ]);
  });

  it('pairs the first unchanged GSTR-1 with the first unchanged GSTR-3B of its own window', () => {
    const april = { source_from: '2025-04-01', source_to: '2025-04-30' };
    const may = { source_from: '2025-05-01', source_to: '2025-05-31' };
    const stale = work('g1-stale', 'GSTR-1', { ...may, source_data_changed: true });
    const g1 = work('g1', 'GSTR-1', april);
    const g3May = work('g3-may', 'GSTR-3B', may);
    const g3AprilStale = work('g3-stale', 'GSTR-3B', { ...april, source_data_changed: true });
    const g3April = work('g3', 'GSTR-3B', april);
    expect(gstPair([stale, g3May, g1, g3AprilStale, g3April])).toEqual({ gstr1: g1, gstr3b: g3April });
    expect(gstPair([g1, g3May])).toEqual({ gstr1: g1, gstr3b: null });
    expect(gstPair([stale, g3April])).toEqual({ gstr1: null, gstr3b: null });
  });

  it.each([
    ['1500', 150000],
    ['1500.5', 150050],
    [' 0.07 ', 7],
    ['abc', null],
    ['1,500', 150000],
    ['1,50,0', null],
    ['', null],
  ])('reads the typed amount "%s" as %s paise', (text, paise) => {
    expect(typedPaise(text)).toBe(paise);
  });

  it('names the file after the company, each run of other characters one "-"', () => {
    expect(exportFileName('Acme Traders Pvt. Ltd.')).toBe('Acme-Traders-Pvt-Ltd--tax-working.json');
    expect(exportFileName('Śrī & Co')).toBe('-r-Co-tax-working.json');
  });

  it('writes the working file with its keys in order and each summary parsed in place of its text', () => {
    const challan = (ref: string) => ({ challan_reference: ref }) as never;
    const text = exportText({
      company: 'Acme',
      createdAt: new Date(Date.UTC(2026, 3, 10, 5, 6, 7, 8)),
      reconciliation: null,
      adjustments: [],
      working: { book_profit_paise: 100 } as never,
      challans: [[challan('Q1 TDS')], [], [], [challan('Q2 TCS')], [], [], [], []],
      workings: [work('w1', 'GSTR-1', { summary_json: '{"z":1,"a":{"n":2}}' })],
    });
    const parsed = JSON.parse(text) as Record<string, unknown> & { filings: Record<string, unknown>[] };
    expect(Object.keys(parsed)).toEqual([
      'label',
      'company',
      'created_at',
      'direct_filing',
      'gst_reconciliation',
      'income_tax_adjustments',
      'taxable_income_working',
      'tds_tcs_challans',
      'filings',
    ]);
    expect(parsed.created_at).toBe('2026-04-10T05:06:07.008Z');
    expect(parsed.tds_tcs_challans).toEqual([{ challan_reference: 'Q1 TDS' }, { challan_reference: 'Q2 TCS' }]);
    const filing = parsed.filings[0];
    expect(Object.keys(filing)).not.toContain('summary_json');
    expect(Object.keys(filing).at(-1)).toBe('working_summary');
    expect(filing.working_summary).toEqual({ z: 1, a: { n: 2 } });
    expect(text.startsWith('{\n  "label": "KORVA TAX WORKING EXPORT",\n  "company": "Acme",\n')).toBe(true);
  });

  it('makes no file from a stored summary that is not JSON', () => {
    const parts = { company: 'A', createdAt: new Date(0), reconciliation: null, adjustments: [], working: {} as never, challans: [] };
    expect(() => exportText({ ...parts, workings: [work('w1', 'GSTR-1', { summary_json: '{oops' })] })).toThrow();
  });
});
