import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ComplianceJob } from '../../api/records';
import { callsOf, handlers, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));

const { ComplianceHistory, statusOptions } = await import('./ComplianceHistory');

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
  handlers.listComplianceJobs = () => jobs;
});
afterEach(cleanup);

describe('the Compliance History tab', () => {
  it('shows each job with its type, badge, attempts and last error', async () => {
    render(<ComplianceHistory companyId="c1" canGenerate />);
    await screen.findByText('v-q');
    expect(voucherColumn()).toEqual(['v-q', 'v-f', 'v-u', 'v-g', 'v-w', 'v-e']);
    expect(rowOf('v-f').getByText('FAILED').className).toBe('badge badge-danger');
    expect(rowOf('v-g').getByText('GENERATED').className).toBe('badge');
    expect(rowOf('v-w').getByText('AWAITING_INPUT').className).toBe('badge badge-muted');
    expect(rowOf('v-w').getByText('E-Way Bill')).toBeTruthy();
    expect(rowOf('v-f').getByText('Place of supply is missing')).toBeTruthy();
    expect(rowOf('v-q').getAllByText('—')).toHaveLength(2);
  });

  it('offers Generate Now only for e-Invoice jobs that can run again', async () => {
    render(<ComplianceHistory companyId="c1" canGenerate />);
    await screen.findByText('v-q');
    const offered = voucherColumn().filter((v) => rowOf(v as string).queryByRole('button', { name: 'Generate Now' }));
    expect(offered).toEqual(['v-q', 'v-f', 'v-u']);
  });

  it('hides the actions column without CREATE on e-Invoice', async () => {
    render(<ComplianceHistory companyId="c1" canGenerate={false} />);
    await screen.findByText('v-q');
    expect(screen.queryByRole('columnheader', { name: 'Actions' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Generate Now' })).toBeNull();
  });

  it('filters the loaded list by type and status without asking again', async () => {
    render(<ComplianceHistory companyId="c1" canGenerate />);
    await screen.findByText('v-q');
    const statuses = within(screen.getByLabelText('Status')).getAllByRole('option').map((o) => o.textContent);
    expect(statuses).toEqual(['All', 'AWAITING_INPUT', 'FAILED', 'GENERATED', 'QUEUED', 'UNKNOWN']);
    fireEvent.change(screen.getByLabelText('Document Type'), { target: { value: 'EWAYBILL' } });
    expect(voucherColumn()).toEqual(['v-w', 'v-e']);
    fireEvent.change(screen.getByLabelText('Status'), { target: { value: 'FAILED' } });
    expect(voucherColumn()).toEqual(['No compliance activity yet.']);
    expect(callsOf('listComplianceJobs')).toHaveLength(1);
  });

  it('processes a job, reloads, and shows a refusal', async () => {
    handlers.processComplianceJob = () => {
      throw 'Compliance job not found';
    };
    render(<ComplianceHistory companyId="c1" canGenerate />);
    await screen.findByText('v-q');
    await act(async () => fireEvent.click(rowOf('v-q').getByRole('button', { name: 'Generate Now' })));
    expect(callsOf('processComplianceJob')).toEqual([['c1', 'q']]);
    expect(callsOf('listComplianceJobs')).toHaveLength(2);
    expect(screen.getByRole('alert').textContent).toBe('Compliance job not found');
  });

  it('lists the statuses present, sorted', () => {
    expect(statusOptions([job('a', 'EINVOICE', 'QUEUED'), job('b', 'EINVOICE', 'FAILED'), job('c', 'EWAYBILL', 'QUEUED')])).toEqual(['FAILED', 'QUEUED']);
  });
});
