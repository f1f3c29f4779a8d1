import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ComplianceJob } from '../../api/records';
import { paise } from '../../shell/format';
import { callsOf, handlers, pagedVouchers, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));

const { ComplianceHistory } = await import('./ComplianceHistory');

const job = (id: string, compliance_type: string, status: string, extra: Partial<ComplianceJob> = {}): ComplianceJob => ({
  id,
  company_id: 'c1',
  source_voucher_id: `v-${id}`,
  compliance_type,
  status,
  attempt_count: 0,
  last_error_code: null,
  last_error_message: null,
  last_attempt_at: null,
  result_record_id: null,
  created_at: '2024-05-10T10:00:00Z',
  updated_at: '2024-05-10T10:00:00Z',
  ...extra,
});

const jobs = [
  job('q', 'EINVOICE', 'QUEUED'),
  job('f', 'EINVOICE', 'FAILED', { attempt_count: 1, last_error_message: 'Place of supply is missing', last_attempt_at: '2024-05-10T10:00:00Z' }),
  job('u', 'EINVOICE', 'UNKNOWN', { attempt_count: 1 }),
  job('g', 'EINVOICE', 'GENERATED', { attempt_count: 1 }),
  job('w', 'EWAYBILL', 'AWAITING_INPUT', { last_error_code: 'MISSING_TRANSPORT_DETAILS' }),
  job('e', 'EWAYBILL', 'QUEUED'),
];

const rowOf = (voucher: string) => within(screen.getByText(voucher).closest('tr') as HTMLElement);
const voucherColumn = () =>
  screen
    .getAllByRole('row')
    .slice(1)
    .map((r) => r.querySelector('td')?.textContent);

beforeEach(() => {
  resetCore();
  handlers.listComplianceJobsPage = () => ({ rows: jobs, next_cursor: null });
  // The sales vouchers name the jobs' vouchers by number.
  handlers.listSalesInvoicesPage = pagedVouchers(
    jobs.map((j) => ({ id: j.source_voucher_id, voucher_number: `INV/${j.id}`, voucher_date: '2024-05-10', customer_name: 'A', status: 'POSTED', taxable_paise: paise(0), gst_paise: paise(0), grand_total_paise: paise(1) })),
  );
});
afterEach(cleanup);

describe('the Compliance History tab', () => {
  it('shows each job with its type, badge, attempts and last error', async () => {
    render(<ComplianceHistory companyId="c1" canGenerate />);
    await screen.findByText('INV/q');
    expect(voucherColumn()).toEqual(['INV/q', 'INV/f', 'INV/u', 'INV/g', 'INV/w', 'INV/e']);
    expect(rowOf('INV/f').getByText('FAILED').className).toBe('badge badge-danger');
    expect(rowOf('INV/g').getByText('GENERATED').className).toBe('badge');
    expect(rowOf('INV/w').getByText('AWAITING_INPUT').className).toBe('badge badge-muted');
    expect(rowOf('INV/w').getByText('E-Way Bill')).toBeTruthy();
    expect(rowOf('INV/f').getByText('Place of supply is missing')).toBeTruthy();
    expect(rowOf('INV/q').getAllByText('—')).toHaveLength(2);
  });

  it('offers Generate Now only for e-Invoice jobs that can run again', async () => {
    render(<ComplianceHistory companyId="c1" canGenerate />);
    await screen.findByText('INV/q');
    const offered = voucherColumn().filter((v) => rowOf(v as string).queryByRole('button', { name: 'Generate Now' }));
    expect(offered).toEqual(['INV/q', 'INV/f', 'INV/u']);
  });

  it('hides the actions column without CREATE on e-Invoice', async () => {
    render(<ComplianceHistory companyId="c1" canGenerate={false} />);
    await screen.findByText('INV/q');
    expect(screen.queryByRole('columnheader', { name: 'Actions' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Generate Now' })).toBeNull();
  });

  it('asks the core for the search, type and status, each from the first page', async () => {
    render(<ComplianceHistory companyId="c1" canGenerate />);
    await screen.findByText('INV/q');
    const statuses = within(screen.getByLabelText('Status')).getAllByRole('option').map((o) => o.textContent);
    expect(statuses).toEqual(['All', 'QUEUED', 'AWAITING_INPUT', 'GENERATED', 'FAILED', 'UNKNOWN']);
    handlers.listComplianceJobsPage = () => ({ rows: [jobs[4]], next_cursor: null });
    await act(async () => fireEvent.change(screen.getByLabelText('Document Type'), { target: { value: 'EWAYBILL' } }));
    expect(voucherColumn()).toEqual(['INV/w']);
    handlers.listComplianceJobsPage = () => ({ rows: [], next_cursor: null });
    await act(async () => fireEvent.change(screen.getByLabelText('Status'), { target: { value: 'FAILED' } }));
    await act(async () => fireEvent.change(screen.getByLabelText('Voucher'), { target: { value: 'INV/9' } }));
    expect(voucherColumn()).toEqual(['No compliance activity yet.']);
    const first = { cursor: null, limit: 50 };
    expect(callsOf('listComplianceJobsPage')).toEqual([
      ['c1', { search: null, compliance_type: null, status: null }, first],
      ['c1', { search: null, compliance_type: 'EWAYBILL', status: null }, first],
      ['c1', { search: null, compliance_type: 'EWAYBILL', status: 'FAILED' }, first],
      ['c1', { search: 'INV/9', compliance_type: 'EWAYBILL', status: 'FAILED' }, first],
    ]);
  });

  it('reads the jobs a page at a time', async () => {
    handlers.listComplianceJobsPage = (_company, _filter, page) =>
      page.cursor === null ? { rows: jobs.slice(0, 2), next_cursor: 'after-f' } : { rows: jobs.slice(2), next_cursor: null };
    render(<ComplianceHistory companyId="c1" canGenerate />);
    await screen.findByText('INV/q');
    expect(voucherColumn()).toEqual(['INV/q', 'INV/f']);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Load more' })));
    expect(voucherColumn()).toEqual(['INV/q', 'INV/f', 'INV/u', 'INV/g', 'INV/w', 'INV/e']);
    expect(screen.getByText('Showing 6 rows (all)')).toBeTruthy();
    expect(callsOf('listComplianceJobsPage').map(([, , page]) => page)).toEqual([
      { cursor: null, limit: 50 },
      { cursor: 'after-f', limit: 50 },
    ]);
  });

  it('processes a job, reloads from the first page, and shows a refusal', async () => {
    handlers.processComplianceJob = () => {
      throw 'Compliance job not found';
    };
    render(<ComplianceHistory companyId="c1" canGenerate />);
    await screen.findByText('INV/q');
    await act(async () => fireEvent.click(rowOf('INV/q').getByRole('button', { name: 'Generate Now' })));
    expect(callsOf('processComplianceJob')).toEqual([['c1', 'q']]);
    expect(callsOf('listComplianceJobsPage')).toHaveLength(2);
    expect(screen.getByRole('alert').textContent).toBe('Compliance job not found');
  });
});
