import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import type { FullTallyImportResult, TallyImportSummary } from '../../api/records';
import { paise } from '../../shell/format/numbers';
import { ProgressCard, ResultCard } from './TallyCards';
import type { TallyImportProgress } from './tallyExchange';

afterEach(cleanup);

const fill = () => document.querySelector<HTMLElement>('.import-progress-fill')!.style.width;

describe('the progress card', () => {
  it('starts at nothing before the first record', () => {
    render(<ProgressCard progress={null} />);
    expect(screen.getByText('Starting…')).toBeTruthy();
    expect(screen.getByText('0%')).toBeTruthy();
    expect(screen.getByText('Processed: 0 / — · Remaining: — · Recovered: 0 · Warnings: 0')).toBeTruthy();
    expect(fill()).toBe('0%');
    expect(screen.queryByText(/Vouchers imported/)).toBeNull();
  });

  it('shows the voucher counters only while vouchers are imported', () => {
    const record: TallyImportProgress = {
      stage: 'VOUCHERS', stage_label: 'Importing Vouchers', stage_processed: 3, stage_total: 10, overall_processed: 40,
      overall_total: 64, percent: 62.5, remaining: 24, recovered: 37, warnings: 2, errors: 1, vouchers_imported: 2, vouchers_failed: null,
    };
    const { rerender } = render(<ProgressCard progress={record} />);
    expect(screen.getByText('Importing Vouchers')).toBeTruthy();
    expect(screen.getByText('63%')).toBeTruthy();
    expect(fill()).toBe('62.5%');
    expect(screen.getByText('Processed: 40 / 64 · Remaining: 24 · Recovered: 37 · Warnings: 2')).toBeTruthy();
    expect(screen.getByText('Vouchers imported: 2 · Vouchers failed: 0')).toBeTruthy();
    rerender(<ProgressCard progress={{ ...record, stage: 'RECONCILIATION', stage_label: 'Finalizing / Reconciliation', vouchers_imported: null }} />);
    expect(screen.queryByText(/Vouchers imported/)).toBeNull();
  });
});

const summary: TallyImportSummary = {
  groups_created: 1, units_created: 2, ledgers_created: 3, items_created: 4, godowns_created: 5, vouchers_created: 8, vouchers_skipped: 0,
  vouchers_cancelled_preserved: 1, vouchers_unsupported_preserved: 2, vouchers_failed_explicit: 0, vouchers_already_imported: 0,
  vouchers_missing_bill_allocations: 0, vouchers_missing_bank_allocations: 0, skipped: 0, warnings: [],
};

function result(extra: Partial<FullTallyImportResult> = {}, s: Partial<TallyImportSummary> = {}): FullTallyImportResult {
  return {
    company_id: 'c9', company_name: 'Sharma Traders', fy_start_date: '2024-04-01', fy_end_date: '2025-03-31', import: { ...summary, ...s },
    sqlite_integrity_ok: true, trial_balance_balanced: true, voucher_posting_net_paise: paise(0), source_opening_balance_diff_paise: paise(0),
    integrity_issues: [], status: 'SUCCESS', ...extra,
  };
}

const show = (r: FullTallyImportResult) =>
  render(<ResultCard result={r} busy={false} detailsShown={false} onToggleDetails={() => {}} onSwitch={() => {}} onAgain={() => {}} />);

describe('the result card', () => {
  it.each([
    ['SUCCESS', 'Import completed successfully.', false],
    ['SUCCESS_WITH_WARNINGS', 'Import completed with warnings.', false],
    ['PARTIAL', 'Import completed with unresolved issues — some records were not imported.', true],
  ])('heads %s with its text', (status, text, asError) => {
    show(result({ status }));
    expect(screen.getByRole('heading', { name: text }).classList.contains('error')).toBe(asError);
  });

  it('writes a net and a difference that are not zero as grouped rupees', () => {
    show(result({ voucher_posting_net_paise: paise(12_345), source_opening_balance_diff_paise: paise(-4_405_000) }, { vouchers_failed_explicit: 2 }));
    expect(screen.getByText('NOT ZERO (net ₹123.45)').classList.contains('error')).toBe(true);
    expect(screen.getByText('-₹44,050.00')).toBeTruthy();
    expect(screen.getByText(/inherited from the source Tally data as entered/)).toBeTruthy();
    expect(screen.getByText(/^2 voucher\(s\) failed to import/)).toBeTruthy();
    expect(screen.getByText(/^Company:/).textContent).toBe('Company: Sharma Traders · Financial Year 01-04-2024 to 31-03-2025');
  });

  it('shows PASS and no note for a zero difference', () => {
    show(result());
    expect(screen.getByText('PASS')).toBeTruthy();
    expect(screen.getByText('₹0.00')).toBeTruthy();
    expect(screen.queryByText(/inherited from the source/)).toBeNull();
    expect(screen.queryByText(/Warnings \(/)).toBeNull();
  });

  it('lists the warning categories and unfolds the warnings', () => {
    const warnings = ['Item X has negative opening stock', 'Bill allocation of voucher 1 not kept', 'Something else'];
    let shown = false;
    const { rerender } = render(
      <ResultCard result={result({}, { warnings })} busy={false} detailsShown={shown} onToggleDetails={() => (shown = !shown)} onSwitch={() => {}} onAgain={() => {}} />,
    );
    expect(screen.getByText('Warnings (3):')).toBeTruthy();
    expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      'Historical Negative Opening Stock (preserved as-is): 1',
      'Bill-wise Details Not Reconstructed: 1',
      'Other Warnings: 1',
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'View Details' }));
    rerender(
      <ResultCard result={result({}, { warnings })} busy={false} detailsShown={shown} onToggleDetails={() => (shown = !shown)} onSwitch={() => {}} onAgain={() => {}} />,
    );
    expect(screen.getByRole('button', { name: 'Hide Details' })).toBeTruthy();
    expect(screen.getByRole('list', { name: 'Warnings' }).textContent).toContain('Something else');
  });
});
