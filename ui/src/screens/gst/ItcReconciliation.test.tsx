import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ItcRecord, ItcSummary } from '../../api/records';
import { formatRupees, paise } from '../../shell/format';
import { callsOf, handlers, readyInstallation, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));
const downloads: Array<[string, string, string]> = [];
vi.mock('../../api/fileTransfer', () => ({
  textToBase64: (text: string) => `b64:${text}`,
  downloadBase64File: (name: string, base64: string, type: string) => downloads.push([name, base64, type]),
}));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { ItcReconciliation, itcStatusBadgeClasses, parseTolerance } = await import('./ItcReconciliation');

const record = (id: string, extra: Partial<ItcRecord> = {}): ItcRecord => ({
  id,
  supplier_gstin: '27AAACR5055K1Z5',
  invoice_number: `INV-${id}`,
  invoice_date: '2026-06-01',
  taxable_value_paise: paise(100000),
  igst_paise: paise(0),
  cgst_paise: paise(9000),
  sgst_paise: paise(9000),
  cess_paise: paise(500),
  document_type: 'B2B',
  source_period: '062026',
  match_status: 'EXACT_MATCH',
  matched_voucher_id: null,
  linked_voucher_id: null,
  reviewed: false,
  review_note: null,
  ignored_reason: null,
  missing_reason: null,
  mismatch_reason: null,
  ...extra,
});

const totals: ItcSummary = {
  book_itc_paise: paise(18000),
  itc_2b_paise: paise(36000),
  matched_itc_paise: paise(18000),
  mismatch_count: 0,
  missing_in_books_count: 1,
  missing_in_2b: ['v9', 'v8'],
};

function renderScreen() {
  return render(
    <AppDataProvider>
      <ItcReconciliation />
    </AppDataProvider>,
  );
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const input = (label: string) => screen.getByLabelText(label) as HTMLInputElement;

// The screen with the company's years known, as a user finds it.
async function renderReady() {
  renderScreen();
  await screen.findByText('Import and reconcile a period to see records here.');
  await vi.waitFor(() => expect(callsOf('listFinancialYears').length).toBeGreaterThan(0));
  await act(async () => {});
}

async function load() {
  await act(async () => fireEvent.click(button('Reconcile & Load')));
}

beforeEach(() => {
  resetCore();
  readyInstallation();
  downloads.length = 0;
  handlers.reconcileItc = () => null;
  handlers.listItcRecordsPage = () => ({ rows: [record('1'), record('2', { match_status: 'DUPLICATE', reviewed: true })], next_cursor: null });
  handlers.itcSummary = () => totals;
});
afterEach(cleanup);

describe('the ITC reconciliation screen', () => {
  it('asks for a company when none is open', async () => {
    handlers.getActiveCompany = () => null;
    renderScreen();
    expect(await screen.findByText('Select or create a company first.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Import' })).toBeNull();
  });

  it('opens with its defaults, an empty table and no summary', async () => {
    renderScreen();
    expect(await screen.findByText('Import and reconcile a period to see records here.')).toBeTruthy();
    expect(input('Source Period (e.g. 062026)').value).toBe('062026');
    expect(input('Format').value).toBe('JSON');
    expect(input('Tolerance (paise)').value).toBe('0');
    expect(button('Import').disabled).toBe(true);
    expect(button('Export CSV').disabled).toBe(true);
    expect(screen.queryByText(/Book ITC/)).toBeNull();
  });

  it('reconciles the current year, then shows the summary and the rows', async () => {
    await renderReady();
    fireEvent.change(input('Tolerance (paise)'), { target: { value: '-5' } });
    await load();
    expect(callsOf('reconcileItc')).toEqual([['c1', '062026', '2024-04-01', '2025-03-31', -5]]);
    expect(callsOf('itcSummary')).toEqual([['c1', '062026', '2024-04-01', '2025-03-31']]);
    expect(screen.getByText('Missing in 2B (book vouchers with no 2B match): 2')).toBeTruthy();
    expect(screen.getByText('Missing in Books: 1')).toBeTruthy();
    const rows = screen.getAllByRole('row').slice(1);
    expect(rows).toHaveLength(2);
    // The tax column leaves cess out.
    expect(within(rows[0]).getAllByRole('cell')[4].textContent).toBe(formatRupees(18000));
    expect(within(rows[0]).getByText('EXACT_MATCH').className).toBe('badge');
    expect(within(rows[1]).getByText('DUPLICATE').className).toBe('badge badge-danger');
    expect((within(rows[1]).getByRole('checkbox') as HTMLInputElement).checked).toBe(true);
    expect(button('Export CSV').disabled).toBe(false);
  });

  it('keeps what it showed when a command fails', async () => {
    await renderReady();
    await load();
    handlers.reconcileItc = () => {
      throw 'invalid args `tolerancePaise` for command `reconcile_itc`: invalid type: floating point `1.5`, expected i64';
    };
    fireEvent.change(input('Tolerance (paise)'), { target: { value: '1.5' } });
    await load();
    expect(callsOf('reconcileItc')[1][4]).toBe(1.5);
    expect(screen.getByRole('alert').textContent).toContain('floating point `1.5`');
    expect(screen.getAllByRole('row')).toHaveLength(3);
  });

  it('does nothing on Reconcile & Load without a financial year', async () => {
    handlers.listFinancialYears = () => [];
    await renderReady();
    await load();
    expect(callsOf('reconcileItc')).toEqual([]);
  });

  it('flips Reviewed and ignores through the prompt without reloading', async () => {
    handlers.markItcRecordReviewed = () => null;
    handlers.ignoreItcRecord = () => null;
    await renderReady();
    await load();
    const first = () => screen.getAllByRole('row')[1];
    await act(async () => fireEvent.click(within(first()).getByRole('checkbox')));
    expect(callsOf('markItcRecordReviewed')).toEqual([['c1', '1', true]]);
    expect((within(first()).getByRole('checkbox') as HTMLInputElement).checked).toBe(true);

    const prompt = vi.spyOn(window, 'prompt');
    for (const answer of [null, '   ']) {
      prompt.mockReturnValueOnce(answer);
      await act(async () => fireEvent.click(within(first()).getByRole('button', { name: 'Ignore' })));
    }
    expect(callsOf('ignoreItcRecord')).toEqual([]);
    prompt.mockReturnValueOnce('  not ours ');
    await act(async () => fireEvent.click(within(first()).getByRole('button', { name: 'Ignore' })));
    expect(callsOf('ignoreItcRecord')).toEqual([['c1', '1', 'not ours']]);
    expect(within(first()).getByText('Ignored: not ours')).toBeTruthy();
    expect(within(first()).queryByRole('button', { name: 'Ignore' })).toBeNull();
    expect(callsOf('listItcRecordsPage')).toHaveLength(1);
    prompt.mockRestore();
  });

  it('reads the reconciled period a page at a time, with the search and status asked of the core', async () => {
    handlers.listItcRecordsPage = (_company, _period, _filter, page) =>
      page.cursor === null ? { rows: [record('1')], next_cursor: 'after-1' } : { rows: [record('2')], next_cursor: null };
    await renderReady();
    await load();
    fireEvent.change(input('Source Period (e.g. 062026)'), { target: { value: '072026' } });
    await act(async () => fireEvent.click(button('Load more')));
    expect(screen.getAllByRole('row').slice(1).map((r) => within(r).getAllByRole('cell')[1].textContent)).toEqual(['INV-1', 'INV-2']);
    handlers.listItcRecordsPage = () => ({ rows: [], next_cursor: null });
    await act(async () => fireEvent.change(input('Match Status'), { target: { value: 'DUPLICATE' } }));
    await act(async () => fireEvent.change(input('Search'), { target: { value: 'INV-9' } }));
    expect(screen.getByText('No records match the search or status.')).toBeTruthy();
    // The period typed after the load is not read until it is reconciled.
    expect(callsOf('listItcRecordsPage')).toEqual([
      ['c1', '062026', { search: null, match_status: null }, { cursor: null, limit: 50 }],
      ['c1', '062026', { search: null, match_status: null }, { cursor: 'after-1', limit: 50 }],
      ['c1', '062026', { search: null, match_status: 'DUPLICATE' }, { cursor: null, limit: 50 }],
      ['c1', '062026', { search: 'INV-9', match_status: 'DUPLICATE' }, { cursor: null, limit: 50 }],
    ]);
    expect(within(input('Match Status') as unknown as HTMLElement).getAllByRole('option').map((o) => o.textContent)).toEqual([
      'All',
      'EXACT_MATCH',
      'PROBABLE_MATCH',
      'VALUE_MISMATCH',
      'DATE_MISMATCH',
      'MISSING_IN_BOOKS',
      'DUPLICATE',
    ]);
  });

  it('exports the period in the field under its name', async () => {
    handlers.exportItcRecordsCsv = (_, period) => `csv of ${period}`;
    await renderReady();
    await load();
    fireEvent.change(input('Source Period (e.g. 062026)'), { target: { value: '072026' } });
    await act(async () => fireEvent.click(button('Export CSV')));
    expect(downloads).toEqual([['itc-reconciliation-072026.csv', 'b64:csv of 072026', 'text/csv']]);
  });

  it('imports the chosen file and says how many were stored', async () => {
    handlers.importItcRecords = () => ({ imported: 3, skipped_duplicates: 1 });
    await renderReady();
    const file = new File(['[1]'], '2b.json', { type: 'application/json' });
    await act(async () => fireEvent.change(input('File'), { target: { files: [file] } }));
    await vi.waitFor(() => expect(button('Import').disabled).toBe(false));
    expect(screen.getByText('2b.json')).toBeTruthy();
    fireEvent.change(input('Format'), { target: { value: 'CSV' } });
    await act(async () => fireEvent.click(button('Import')));
    expect(callsOf('importItcRecords')).toEqual([['c1', '062026', 'CSV', '[1]']]);
    expect(screen.getByText('Imported 3, skipped 1 duplicate(s).')).toBeTruthy();
  });
});

describe('the screen helpers', () => {
  it('turns tolerance text into a number, 0 when there is none', () => {
    expect([' ', '', '-', 'abc', '12', '-3', '1.5'].map(parseTolerance)).toEqual([0, 0, 0, 0, 12, -3, 1.5]);
  });

  it('colours the statuses', () => {
    expect(['EXACT_MATCH', 'PROBABLE_MATCH', 'DUPLICATE', 'MISSING_IN_BOOKS', 'OTHER'].map(itcStatusBadgeClasses)).toEqual([
      'badge',
      'badge badge-muted',
      'badge badge-danger',
      'badge badge-muted',
      'badge badge-muted',
    ]);
  });
});
