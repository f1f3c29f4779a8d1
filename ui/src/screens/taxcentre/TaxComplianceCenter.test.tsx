import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { GstReconciliation, IncomeTaxAdjustment, ItcRecord, TaxFilingWork } from '../../api/records';
import { paise } from '../../shell/format';
import { callsOf, company, handlers, readyInstallation, resetCore, year } from '../../test/fakeCore';
import { work } from './testWorkings';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { PermissionsProvider } = await import('../../shell/contexts/PermissionsContext');
const { SessionProvider } = await import('../../shell/contexts/SessionContext');
const { TaxComplianceCenter } = await import('./TaxComplianceCenter');
await import('../register');
const { screenFor } = await import('../../shell/screens/registry');

const everything = [
  'GST_RETURN VIEW',
  'GST_RETURN CREATE',
  'GST_RETURN EDIT',
  'GST_RETURN EXPORT',
  'INCOME_TAX CREATE',
  'INCOME_TAX EDIT',
  'TDS_TCS CREATE',
  'TDS_TCS EDIT',
  'TAX_SETTINGS EDIT',
  'GST_FILE APPROVE',
];

function grant(pairs: string[]) {
  handlers.getMyCompanyRolePermissions = () =>
    pairs.map((pair) => {
      const [module, action] = pair.split(' ');
      return { module, action };
    });
}

const profile = {
  company_id: 'c1',
  legal_name: 'Acme Traders Pvt. Ltd.',
  trade_name: 'Acme',
  pan: null,
  gstin: '27AAACA1234A1Z5',
  tan: null,
  assessee_type: 'COMPANY',
  state: null,
  gst_registration: 'REGISTERED',
  gst_taxpayer_type: null,
  gst_return_frequency: 'MONTHLY',
  responsible_person: null,
  deductor_type: null,
  updated_at: '2026-04-01T00:00:00Z',
};

let workings: TaxFilingWork[];
const navigate = vi.fn();

function renderScreen() {
  return render(
    <SessionProvider>
      <AppDataProvider>
        <PermissionsProvider>
          <TaxComplianceCenter onNavigate={navigate} />
        </PermissionsProvider>
      </AppDataProvider>
    </SessionProvider>,
  );
}

// The lists and the grants are in.
async function opened(tab?: string) {
  renderScreen();
  await waitFor(() => expect(callsOf('listTaxFilingWork').length).toBeGreaterThan(0));
  await waitFor(() => expect(callsOf('getMyCompanyRolePermissions').length).toBeGreaterThan(0));
  await act(async () => {});
  if (tab) await act(async () => fireEvent.click(screen.getByRole('tab', { name: tab })));
  await act(async () => {});
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const field = (label: string) => screen.getByLabelText(label, { selector: 'input, select' }) as HTMLInputElement;
const press = (name: string) => act(async () => fireEvent.click(button(name)));
const type = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });

beforeEach(() => {
  resetCore();
  readyInstallation();
  navigate.mockReset();
  const acme = company('c1', 'Acme Traders Pvt. Ltd.');
  handlers.listCompanies = () => [acme];
  handlers.getActiveCompany = () => acme;
  handlers.listFinancialYears = () => [year('c1', '2024-04-01', '2025-03-31', false), year('c1', '2025-04-01', '2026-03-31', true)];
  grant(everything);
  workings = [];
  handlers.getTaxProfile = () => profile;
  handlers.listTaxReturnRegistry = () => [
    { tax_type: 'GST', return_form: 'GSTR-1/IFF', version: 'GSTR1-2025' },
    { tax_type: 'INCOME_TAX', return_form: 'ITR-1/ITR-4', version: 'AY-WORKING-1' },
  ];
  handlers.listTaxFilingWork = () => workings;
  handlers.getGstPortalSchemaStatus = () => ({ status: 'SCHEMA_VERIFICATION_REQUIRED', referenced_api_version: 'v4.0' });
  handlers.listIncomeTaxAdjustments = () => [];
  handlers.getTaxableIncomeWorking = () => ({
    book_profit_paise: paise(100000),
    additions_paise: paise(5000),
    deductions_paise: paise(0),
    taxable_income_working_paise: paise(105000),
    review_status: 'REVIEW_REQUIRED',
    adjustments: [],
  });
  handlers.listTaxChallans = () => [];
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('the tax compliance centre', () => {
  it('is the screen registered for its tab', () => {
    const registered = screenFor('tax-compliance-center');
    expect(registered).toBeDefined();
    const drawn = registered!.render({ onNavigate: navigate } as never) as { type: unknown; props: { onNavigate: unknown } };
    expect(drawn.type).toBe(TaxComplianceCenter);
    expect(drawn.props.onNavigate).toBe(navigate);
  });

  it('shows the fixed note and the six tabs, GST first, and loads its lists for the company', async () => {
    await opened();
    expect(screen.getByRole('heading', { name: 'Tax & Compliance Center' })).toBeTruthy();
    expect(
      screen.getByText(
        'Books remain the source of truth. KORVA prepares and exports GST/tax return working data for offline validation — it does not submit any return to GSTN/ERI/TDS-CPC. Validate exported data using the official GST Offline Tool/Portal before filing.',
      ),
    ).toBeTruthy();
    const tabs = screen.getAllByRole('tab');
    expect(tabs.map((t) => [t.textContent, t.className])).toEqual([
      ['GST', 'nav-item active'],
      ['Income Tax', 'nav-item'],
      ['TDS / TCS', 'nav-item'],
      ['Filing History', 'nav-item'],
      ['Tax Profile', 'nav-item'],
      ['CA / Tax Professional Export', 'nav-item'],
    ]);
    expect(callsOf('getTaxProfile')).toEqual([['c1']]);
    expect(callsOf('listTaxReturnRegistry')).toEqual([[]]);
    expect(callsOf('getGstPortalSchemaStatus')).toEqual([['c1']]);
    expect(screen.getByText(/GST Portal JSON: the official schema is not verified yet \(official API version referenced: v4\.0; schema artifact not verified\)/)).toBeTruthy();
  });

  it('shows a failed load in the header and leaves the profile tab empty', async () => {
    handlers.getTaxProfile = () => {
      throw 'Permission denied: TAX_SETTINGS VIEW';
    };
    await opened('Tax Profile');
    expect(screen.getByRole('alert').textContent).toBe('Permission denied: TAX_SETTINGS VIEW');
    expect(screen.queryByRole('heading', { name: 'Company Tax Profile' })).toBeNull();
  });

  describe('on the GST tab', () => {
    it('counts informational warnings without listing them and opens the screen that fixes a warning', async () => {
      handlers.getGstrValidationWarnings = () => [
        { voucher_id: 'v1', voucher_number: 'INV/1', severity: 'ERROR', issue: 'Missing GSTIN for B2B', detail: 'Party has no GSTIN' },
        { voucher_id: 'v2', voucher_number: '', severity: 'WARNING', issue: 'HSN missing', detail: 'Item without HSN' },
        { voucher_id: 'v3', voucher_number: 'INV/3', severity: 'INFO', issue: 'Nil-rated supply', detail: 'Informational' },
      ];
      await opened();
      await press('Check Exceptions');
      expect(callsOf('getGstrValidationWarnings')).toEqual([['c1', '2025-04-01', '2026-03-31']]);
      expect(screen.getByText('2 transaction(s) need attention (plus 1 informational note(s)).')).toBeTruthy();
      expect(screen.queryByText('Nil-rated supply')).toBeNull();
      expect(screen.getByText('ERROR').className).toBe('badge badge-error');
      expect(screen.getByText('WARNING').className).toBe('badge badge-muted');
      expect(screen.getByText('—')).toBeTruthy();
      const opens = screen.getAllByRole('button', { name: 'Open' });
      fireEvent.click(opens[0]);
      fireEvent.click(opens[1]);
      expect(navigate.mock.calls.map(([entry]) => (entry as { id: string }).id)).toEqual(['parties', 'items']);
    });

    it('prepares a working with the labels, dates and registry version, and puts it first', async () => {
      workings = [work('old', 'GSTR-3B')];
      handlers.prepareTaxWork = () =>
        work('new', 'GSTR-1', {
          form_version: 'GSTR1-2025',
          status: 'VALIDATION_FAILED',
          validation_issues: [{ code: 'X', tax_type: 'GST', return_form: 'GSTR-1', field_section: null, message: 'No GSTIN', source_reference: null, severity: 'ERROR' }],
        });
      await opened();
      expect(field('Version').value).toBe('GSTR1-2025');
      type('Return / Working', 'GSTR-3B');
      expect(field('Version').value).toBe('WORKING-1');
      type('Return / Working', 'GSTR-1');
      type('Period / Quarter', '2026-04');
      await press('Prepare Working Return');
      expect(callsOf('prepareTaxWork')).toEqual([
        [
          'c1',
          {
            tax_type: 'GST',
            return_form: 'GSTR-1',
            financial_year: '2025-26',
            assessment_year: null,
            period: '2026-04',
            form_version: 'GSTR1-2025',
            source_from: '2025-04-01',
            source_to: '2026-03-31',
            statement_kind: 'ORIGINAL',
          },
        ],
      ]);
      expect(screen.getByText('Prepared: GSTR-1 (GSTR1-2025), status Validation failed — 1 validation issue(s). See it under the Filing History tab.')).toBeTruthy();
      expect(screen.getByText('GSTR-1 working prepared. No filing occurred.')).toBeTruthy();
      await act(async () => fireEvent.click(screen.getByRole('tab', { name: 'Filing History' })));
      const rows = within(screen.getByRole('table', { name: 'Filing history' })).getAllByRole('row');
      expect(rows.slice(1).map((r) => r.querySelector('td:nth-child(3)')?.firstChild?.textContent)).toEqual(['GSTR-1', 'GSTR-3B']);
    });

    it('reconciles the GSTR-1 working over its own window with the GSTR-3B of that window, and reviews a 2B record', async () => {
      const april = { source_from: '2025-04-01', source_to: '2025-04-30' };
      workings = [
        work('g1-stale', 'GSTR-1', { source_data_changed: true }),
        work('g1', 'GSTR-1', april),
        work('g3-year', 'GSTR-3B'),
        work('g3-april', 'GSTR-3B', april),
      ];
      const reconciliation: GstReconciliation = {
        metrics: [
          { metric: 'IGST', books_paise: paise(1000), gstr1_paise: paise(1000), gstr3b_paise: paise(900), difference_paise: paise(100), status: 'MISMATCH' },
          { metric: 'CESS', books_paise: paise(0), gstr1_paise: null, gstr3b_paise: paise(0), difference_paise: null, status: 'MISSING_SOURCE' },
        ],
        drilldown: [
          {
            voucher_id: 'v1',
            voucher_number: 'INV/1',
            voucher_date: '2025-04-05',
            party_name: 'Mehta',
            taxable_paise: paise(5000),
            igst_paise: paise(900),
            cgst_paise: paise(0),
            sgst_paise: paise(0),
            source_section: 'B2B',
          },
        ],
        validation_issues: [
          { code: 'GST_GSTR1_3B_IGST_MISMATCH', tax_type: 'GST', return_form: 'GSTR-1', field_section: null, message: 'IGST differs across books and prepared returns', source_reference: null, severity: 'ERROR' },
        ],
      };
      handlers.reconcileGstr1Gstr3b = () => reconciliation;
      let reviewed = false;
      const record: ItcRecord = {
        id: 'r1',
        supplier_gstin: '29AAA',
        invoice_number: 'S/9',
        invoice_date: '2025-04-02',
        taxable_value_paise: paise(2000),
        igst_paise: paise(360),
        cgst_paise: paise(0),
        sgst_paise: paise(0),
        cess_paise: paise(0),
        document_type: 'INVOICE',
        source_period: '2025-04',
        match_status: 'MISMATCH',
        matched_voucher_id: null,
        linked_voucher_id: 'pv7',
        reviewed: false,
        review_note: null,
        ignored_reason: null,
        missing_reason: null,
        mismatch_reason: 'Value differs',
      };
      handlers.getItcPeriodStatus = () => ({
        status: reviewed ? 'IMPORTED' : 'REVIEW_REQUIRED',
        imported_at: null,
        document_count: 1,
        matched_count: 0,
        unmatched_count: 1,
        reviewed_count: reviewed ? 1 : 0,
        book_itc_paise: paise(100),
        itc_2b_paise: paise(200),
        matched_itc_paise: paise(0),
        readiness_warnings: ['Unresolved 2B value/date mismatch requires review'],
        records: [{ ...record, reviewed }],
      });
      handlers.reviewTaxCenterItcRecord = () => {
        reviewed = true;
        return null;
      };
      await opened();
      expect(screen.getByText(/Prepared GSTR-1: available · Prepared GSTR-3B: available\./)).toBeTruthy();
      type('2B Source Period', '2025-04');
      await press('Run Reconciliation');
      expect(callsOf('reconcileGstr1Gstr3b')).toEqual([['c1', 'g1', 'g3-april', '2025-04-01', '2025-04-30']]);
      expect(callsOf('getItcPeriodStatus')).toEqual([['c1', '2025-04', '2025-04-01', '2026-03-31']]);
      const metrics = within(screen.getByRole('table', { name: 'Books vs GSTR-1 vs GSTR-3B' })).getAllByRole('row');
      expect(metrics.slice(1).map((r) => [...r.querySelectorAll('td')].map((c) => c.textContent))).toEqual([
        ['IGST', '₹10.00', '₹10.00', '₹9.00', '₹1.00', 'MISMATCH'],
        ['CESS', '₹0.00', 'Missing', '₹0.00', '—', 'MISSING_SOURCE'],
      ]);
      expect(screen.getByText('ERROR: IGST differs across books and prepared returns')).toBeTruthy();
      expect(screen.getByText('Mismatch voucher drill-down (1)')).toBeTruthy();
      expect(screen.getByText('GSTR-2B Reconciliation — REVIEW_REQUIRED')).toBeTruthy();
      expect(screen.getByText(/Imported: Not imported · Documents 1 · Matched 0 · Unmatched 1 · Reviewed 0/)).toBeTruthy();
      expect(screen.getByText('REVIEW REQUIRED: Unresolved 2B value/date mismatch requires review')).toBeTruthy();
      expect(screen.getByText('pv7')).toBeTruthy();
      type('2B Source Period', '2025-05');
      await press('Mark Reviewed');
      expect(callsOf('reviewTaxCenterItcRecord')).toEqual([['c1', 'r1']]);
      expect(callsOf('getItcPeriodStatus')[1]).toEqual(['c1', '2025-04', '2025-04-01', '2026-03-31']);
      expect(screen.getByText('GSTR-2B Reconciliation — IMPORTED')).toBeTruthy();
      expect(screen.getByText(/MISMATCH · Reviewed/)).toBeTruthy();
      expect(screen.queryByRole('button', { name: 'Mark Reviewed' })).toBeNull();
    });

    it('says "missing" for a GSTR-3B of another window and runs only the 2B status then', async () => {
      workings = [work('g1', 'GSTR-1', { source_from: '2025-04-01', source_to: '2025-04-30' }), work('g3', 'GSTR-3B')];
      handlers.getItcPeriodStatus = () => ({
        status: 'NOT_IMPORTED',
        imported_at: null,
        book_itc_paise: paise(0),
        itc_2b_paise: paise(0),
        matched_itc_paise: paise(0),
        readiness_warnings: ['2B not imported/reconciled for this period'],
        records: [],
      });
      await opened();
      expect(screen.getByText(/Prepared GSTR-1: available · Prepared GSTR-3B: missing\./)).toBeTruthy();
      expect(button('Run Reconciliation').disabled).toBe(true);
      type('2B Source Period', '2025-04');
      await press('Run Reconciliation');
      expect(callsOf('reconcileGstr1Gstr3b')).toEqual([]);
      expect(callsOf('getItcPeriodStatus')).toHaveLength(1);
      expect(screen.getByText('GSTR-2B Reconciliation — NOT_IMPORTED')).toBeTruthy();
    });

    it('offers the GSTR-1 preview only for an unchanged GSTR-1 working, with the export permission', async () => {
      workings = [work('stale', 'GSTR-1', { source_data_changed: true }), work('g1', 'GSTR-1')];
      handlers.previewGstr1PortalExport = () => ({
        return_type: 'GSTR1',
        gstin: '27AAACA1234A1Z5',
        period: '042025',
        b2b_count: 2,
        b2b_taxable_paise: paise(10000),
        b2b_tax_paise: paise(1800),
        b2c_count: 1,
        b2c_taxable_paise: paise(500),
        b2c_tax_paise: paise(90),
        errors: ['B2B invoice without GSTIN'],
        review_required: ['HSN summary'],
      });
      await opened();
      expect(button('Download GST Portal JSON').disabled).toBe(true);
      expect(button('Download GST Portal JSON').title).toBe('Official schema artifact must be verified and bundled before portal JSON generation');
      await press('Preview GSTR-1');
      expect(callsOf('previewGstr1PortalExport')).toEqual([['c1', 'g1']]);
      expect(screen.getByText('Return: GSTR1 · GSTIN: 27AAACA1234A1Z5 · Period: 042025')).toBeTruthy();
      expect(screen.getByText('ERROR: B2B invoice without GSTIN')).toBeTruthy();
      expect(screen.getByText('REVIEW REQUIRED: HSN summary')).toBeTruthy();
      cleanup();
      workings = [work('stale', 'GSTR-1', { source_data_changed: true })];
      await opened();
      expect(button('Preview GSTR-1').disabled).toBe(true);
    });
  });

  describe('on the Income Tax tab', () => {
    const adjustment = (extra: Partial<IncomeTaxAdjustment> = {}): IncomeTaxAdjustment => ({
      id: 'a1',
      company_id: 'c1',
      financial_year: '2025-26',
      assessment_year: '2026-27',
      category: 'DISALLOWABLE_EXPENSE',
      amount_paise: paise(150050),
      direction: 'ADD',
      reason: 'Penalty',
      source_reference: null,
      source: 'MANUAL',
      is_manual: true,
      review_status: 'REVIEW_REQUIRED',
      created_at: '',
      updated_at: '',
      ...extra,
    });

    it('loads the year labels and adds, edits, reviews and removes an adjustment, reloading after each', async () => {
      let list = [adjustment()];
      handlers.listIncomeTaxAdjustments = () => list;
      handlers.createIncomeTaxAdjustment = () => adjustment();
      handlers.updateIncomeTaxAdjustment = () => adjustment();
      handlers.reviewIncomeTaxAdjustment = () => adjustment({ review_status: 'REVIEWED' });
      handlers.deleteIncomeTaxAdjustment = () => null;
      await opened('Income Tax');
      expect(callsOf('listIncomeTaxAdjustments')).toEqual([['c1', '2025-26', '2026-27']]);
      expect(callsOf('getTaxableIncomeWorking')).toEqual([['c1', '2025-26', '2026-27', '2025-04-01', '2026-03-31']]);
      expect(screen.getByText('Book Profit: ₹1,000.00 + Additions: ₹50.00 − Deductions: ₹0.00 = Taxable Income Working: ₹1,050.00 · REVIEW_REQUIRED')).toBeTruthy();
      expect(field('Assessment Year').value).toBe('2026-27');
      expect(screen.getByText('Manual')).toBeTruthy();

      type('Direction', 'DEDUCT');
      type('Category', 'ALLOWABLE_DEDUCTION');
      type('Amount (₹)', '2500.75');
      type('Reason', 'Section 80G');
      await press('Add Adjustment');
      expect(callsOf('createIncomeTaxAdjustment')).toEqual([
        [
          'c1',
          {
            financial_year: '2025-26',
            assessment_year: '2026-27',
            category: 'ALLOWABLE_DEDUCTION',
            amount_paise: 250075,
            direction: 'DEDUCT',
            reason: 'Section 80G',
            source_reference: null,
          },
        ],
      ]);
      expect([field('Direction').value, field('Category').value, field('Amount (₹)').value, field('Reason').value]).toEqual([
        'DEDUCT',
        'ALLOWABLE_DEDUCTION',
        '',
        '',
      ]);
      expect(callsOf('listIncomeTaxAdjustments')).toHaveLength(2);

      await press('Edit');
      expect(field('Amount (₹)').value).toBe('1500.50');
      type('Amount (₹)', 'lots');
      type('Source Reference (optional)', 'JV/12');
      await press('Update Adjustment');
      expect(callsOf('updateIncomeTaxAdjustment')).toEqual([
        ['c1', 'a1', { financial_year: '2025-26', assessment_year: '2026-27', category: 'DISALLOWABLE_EXPENSE', amount_paise: null, direction: 'ADD', reason: 'Penalty', source_reference: 'JV/12' }],
      ]);

      await press('Mark Reviewed');
      expect(callsOf('reviewIncomeTaxAdjustment')).toEqual([['c1', 'a1']]);
      handlers.deleteIncomeTaxAdjustment = () => {
        throw 'Adjustment is reviewed';
      };
      await press('Remove');
      expect(screen.getByRole('alert').textContent).toBe('Adjustment is reviewed');
      list = [adjustment({ review_status: 'REVIEWED' })];
      await act(async () => fireEvent.click(screen.getByRole('tab', { name: 'GST' })));
      await act(async () => fireEvent.click(screen.getByRole('tab', { name: 'Income Tax' })));
      expect(screen.queryByRole('button', { name: 'Remove' })).toBeNull();
      expect(screen.getByRole('button', { name: 'Edit' })).toBeTruthy();
    });
  });

  describe('on the TDS / TCS tab', () => {
    it('lists, adds and allocates challans for the type and quarter, and prepares the Q4 statement over January to March', async () => {
      handlers.listTaxChallans = (_c, _fy, quarter, taxType) =>
        quarter === 'Q4' && taxType === 'TCS'
          ? [{ id: 'ch1', challan_reference: 'CH-9', bsr_code: '0510308', payment_date: '2026-01-07', amount_paise: paise(50000), allocated_paise: paise(0), status: 'OPEN' }]
          : [];
      handlers.createTaxChallan = () => ({ id: 'ch2' });
      handlers.allocateTaxChallan = () => ({ id: 'ch1' });
      handlers.prepareTdsStatement = () => ({
        status: 'REVIEW_REQUIRED',
        form_status: 'FVU_PENDING',
        deduction_count: 3,
        unallocated_deductions: 1,
        validation_issues: ['TAN missing in tax profile'],
      });
      await opened('TDS / TCS');
      expect(callsOf('listTaxChallans')).toEqual([['c1', '2025-26', 'Q1', 'TDS']]);
      type('Type', 'TCS');
      type('Quarter', 'Q4');
      await act(async () => {});
      expect(callsOf('listTaxChallans').at(-1)).toEqual(['c1', '2025-26', 'Q4', 'TCS']);
      expect(within(screen.getByRole('table', { name: 'Challans' })).getByText('CH-9')).toBeTruthy();

      type('Challan Reference', 'CH-10');
      type('Amount / Tax (₹)', '1200.5');
      const date = field('Payment Date');
      fireEvent.change(date, { target: { value: '15-01-2026' } });
      fireEvent.blur(date);
      await press('Add Challan Working');
      expect(callsOf('createTaxChallan')).toEqual([
        [
          'c1',
          {
            tax_type: 'TCS',
            challan_reference: 'CH-10',
            bsr_code: null,
            payment_date: '2026-01-15',
            amount_paise: 120050,
            tax_paise: 120050,
            interest_paise: 0,
            fee_paise: 0,
            other_paise: 0,
            financial_year: '2025-26',
            quarter: 'Q4',
          },
        ],
      ]);
      expect(field('Challan Reference').value).toBe('');

      type('Challan', 'ch1');
      type('Deduction ID', 'd-42');
      type('Allocate (₹)', '300');
      await press('Allocate Deduction');
      expect(callsOf('allocateTaxChallan')).toEqual([['c1', 'ch1', 'd-42', 30000]]);
      expect(field('Deduction ID').value).toBe('d-42');

      await press('Prepare Quarterly Statement');
      expect(callsOf('prepareTdsStatement')).toEqual([['c1', 'TCS', '2025-26', 'Q4', '2026-01-01', '2026-03-31']]);
      expect(screen.getByText(/· FVU_PENDING · 3 deductions · 1 unallocated/)).toBeTruthy();
      expect(screen.getByText('TAN missing in tax profile')).toBeTruthy();
    });

    it('prepares a TCS working as TCS and says a statement working was prepared', async () => {
      handlers.prepareTaxWork = () => work('t1', 'TCS');
      await opened('TDS / TCS');
      type('Return / Working', 'TCS');
      await press('Prepare Working Return');
      expect(callsOf('prepareTaxWork')[0][1]).toMatchObject({ tax_type: 'TCS', return_form: 'TCS', form_version: 'WORKING-1', assessment_year: null });
      expect(screen.getByText('Statement working prepared; FVU schema integration remains pending.')).toBeTruthy();
    });
  });

  describe('on the Filing History tab', () => {
    it('marks blocked workings, offers approval only on unchanged ones not ready to file, and reloads after approving', async () => {
      workings = [
        work('changed', 'GSTR-1', { source_data_changed: true, status: 'SOURCE_DATA_CHANGED_REPREPARE_REQUIRED' }),
        work('ready', 'GSTR-3B', { status: 'READY_TO_FILE', filed_at: '2026-04-20', acknowledgement_reference: 'AA2704' }),
        work('itr', 'ITR', { tax_type: 'INCOME_TAX', assessment_year: '2026-27', status: 'PREPARED' }),
      ];
      handlers.approveTaxWork = () => work('itr', 'ITR');
      await opened('Filing History');
      const rows = within(screen.getByRole('table', { name: 'Filing history' })).getAllByRole('row').slice(1);
      expect(rows.map((r) => r.querySelector('.badge')?.className)).toEqual(['badge badge-error', 'badge badge-muted', 'badge badge-muted']);
      expect(rows.map((r) => within(r).queryByRole('button', { name: 'Approve' }) !== null)).toEqual([false, false, true]);
      expect(within(rows[1]).getByText('Filed: 20-04-2026')).toBeTruthy();
      expect(within(rows[1]).getByRole('button', { name: 'Update Filing Record' })).toBeTruthy();
      expect(within(rows[2]).getByText('2025-26 / 2026-27')).toBeTruthy();
      expect(within(rows[2]).getByText('Not recorded')).toBeTruthy();
      await act(async () => fireEvent.click(within(rows[2]).getByRole('button', { name: 'Approve' })));
      expect(callsOf('approveTaxWork')).toEqual([['c1', 'itr', 'Reviewed in Tax & Compliance Center']]);
      expect(callsOf('listTaxFilingWork')).toHaveLength(2);
    });

    it('records a filing through two prompts, sending nothing when either is cancelled', async () => {
      workings = [work('w1', 'GSTR-1', { acknowledgement_reference: 'OLD' })];
      handlers.recordManualTaxFiling = () => work('w1', 'GSTR-1');
      const prompt = vi.spyOn(window, 'prompt');
      await opened('Filing History');
      const record = () => act(async () => fireEvent.click(button('Update Filing Record')));

      prompt.mockReturnValueOnce(null);
      await record();
      expect(prompt).toHaveBeenCalledTimes(1);
      expect(prompt.mock.calls[0]).toEqual(['Acknowledgement Reference / ARN (leave blank if only recording a filed date):', 'OLD']);

      prompt.mockReturnValueOnce('ARN1').mockReturnValueOnce(null);
      await record();
      expect(prompt.mock.calls[2]).toEqual(['Filed date, YYYY-MM-DD (leave blank if only recording an ARN):', '']);
      expect(callsOf('recordManualTaxFiling')).toEqual([]);

      prompt.mockReturnValueOnce('  AA27040000001  ').mockReturnValueOnce(' 2026-04-20 ');
      await record();
      prompt.mockReturnValueOnce('   ').mockReturnValueOnce('');
      await record();
      expect(callsOf('recordManualTaxFiling')).toEqual([
        ['c1', 'w1', 'AA27040000001', '2026-04-20'],
        ['c1', 'w1', null, null],
      ]);
      expect(callsOf('listTaxFilingWork')).toHaveLength(3);
    });

    it('says so when there is no working yet', async () => {
      await opened('Filing History');
      expect(screen.getByText('No prepared tax working yet.')).toBeTruthy();
    });
  });

  it('saves the tax profile with blanks as null and says so', async () => {
    handlers.saveTaxProfile = (_c, input) => ({ ...profile, ...input, legal_name: 'Acme Traders Private Limited' });
    await opened('Tax Profile');
    expect(field('GSTIN').value).toBe('27AAACA1234A1Z5');
    type('Legal Name', 'Acme Traders Private Limited');
    type('Trade Name', '');
    type('TAN', 'MUMA12345B');
    type('Return Frequency', '');
    await press('Save Tax Profile');
    const [[companyId, input]] = callsOf('saveTaxProfile') as [[string, Record<string, unknown>]];
    expect(companyId).toBe('c1');
    expect(Object.entries(input)).toEqual([
      ['legal_name', 'Acme Traders Private Limited'],
      ['trade_name', null],
      ['pan', null],
      ['gstin', '27AAACA1234A1Z5'],
      ['tan', 'MUMA12345B'],
      ['assessee_type', 'COMPANY'],
      ['state', null],
      ['gst_registration', 'REGISTERED'],
      ['gst_taxpayer_type', null],
      ['gst_return_frequency', null],
      ['responsible_person', null],
      ['deductor_type', null],
    ]);
    expect(screen.getByText('Tax profile saved.')).toBeTruthy();
  });

  describe('the working export', () => {
    let blobs: Blob[];
    let clicked: string[];
    beforeEach(() => {
      blobs = [];
      clicked = [];
      URL.createObjectURL = vi.fn((blob: Blob) => {
        blobs.push(blob);
        return 'blob:1';
      });
      URL.revokeObjectURL = vi.fn();
      vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
        clicked.push(this.download);
      });
    });

    const text = (blob: Blob) =>
      new Promise<string>((resolve) => {
        const reader = new FileReader();
        reader.onload = () => resolve(reader.result as string);
        reader.readAsText(blob);
      });

    it('downloads the file named after the company with the paired reconciliation and the eight challan lists', async () => {
      vi.useFakeTimers({ toFake: ['Date'] });
      vi.setSystemTime(new Date('2026-04-15T09:30:00.123Z'));
      const april = { source_from: '2025-04-01', source_to: '2025-04-30' };
      workings = [work('g1', 'GSTR-1', april), work('g3', 'GSTR-3B', april)];
      handlers.listTaxChallans = (_c, _fy, quarter, taxType) => [{ id: `${quarter}-${taxType}` }];
      handlers.reconcileGstr1Gstr3b = () => ({ metrics: [], drilldown: [], validation_issues: [] });
      await opened('CA / Tax Professional Export');
      await press('Export Working JSON');
      vi.useRealTimers();
      expect(clicked).toEqual(['Acme-Traders-Pvt-Ltd--tax-working.json']);
      expect(blobs[0].type).toBe('application/json');
      expect(callsOf('reconcileGstr1Gstr3b')).toEqual([['c1', 'g1', 'g3', '2025-04-01', '2025-04-30']]);
      const file = JSON.parse(await text(blobs[0])) as Record<string, unknown> & { filings: Record<string, unknown>[]; tds_tcs_challans: { id: string }[] };
      expect(file.label).toBe('KORVA TAX WORKING EXPORT');
      expect(file.company).toBe('Acme Traders Pvt. Ltd.');
      expect(file.created_at).toBe('2026-04-15T09:30:00.123Z');
      expect(file.direct_filing).toBe('NOT_CONFIGURED');
      expect(file.gst_reconciliation).toEqual({ metrics: [], drilldown: [], validation_issues: [] });
      expect(file.tds_tcs_challans.map((c) => c.id)).toEqual(['Q1-TDS', 'Q1-TCS', 'Q2-TDS', 'Q2-TCS', 'Q3-TDS', 'Q3-TCS', 'Q4-TDS', 'Q4-TCS']);
      expect(file.filings.map((f) => [f.id, 'summary_json' in f, f.working_summary])).toEqual([
        ['g1', false, { b: 1, a: [2] }],
        ['g3', false, { b: 1, a: [2] }],
      ]);
    });

    it('is not offered without workings, and reports a failed call without a file', async () => {
      await opened('CA / Tax Professional Export');
      expect(button('Export Working JSON').disabled).toBe(true);
      cleanup();
      workings = [work('g1', 'GSTR-1')];
      handlers.listTaxChallans = () => {
        throw 'Permission denied';
      };
      await opened('CA / Tax Professional Export');
      await press('Export Working JSON');
      expect(callsOf('reconcileGstr1Gstr3b')).toEqual([]);
      expect(screen.getByRole('alert').textContent).toBe('Export failed: Permission denied');
      expect(clicked).toEqual([]);
    });
  });

  it('shows a viewer every tab without editing controls, leaving the checks the core decides on offered', async () => {
    grant(['GST_RETURN VIEW']);
    workings = [work('g1', 'GSTR-1'), work('g3', 'GSTR-3B')];
    const editing = [
      'Prepare Working Return',
      'Save Tax Profile',
      'Add Adjustment',
      'Add Challan Working',
      'Allocate Deduction',
      'Approve',
      'Record Filing',
      'Mark Reviewed',
    ];
    const offered: Record<string, string[]> = {
      GST: ['Check Exceptions', 'Run Reconciliation'],
      'Income Tax': [],
      'TDS / TCS': ['Prepare Quarterly Statement'],
      'Filing History': [],
      'Tax Profile': [],
      'CA / Tax Professional Export': ['Export Working JSON'],
    };
    handlers.listIncomeTaxAdjustments = () => [{ id: 'a1', review_status: 'REVIEW_REQUIRED', amount_paise: paise(1), source_reference: null }];
    await opened();
    for (const [tab, buttons] of Object.entries(offered)) {
      await act(async () => fireEvent.click(screen.getByRole('tab', { name: tab })));
      for (const name of editing) expect(screen.queryByRole('button', { name }), `${tab}: ${name}`).toBeNull();
      for (const name of buttons) expect(button(name).disabled, `${tab}: ${name}`).toBe(false);
    }
    expect(screen.queryByRole('columnheader', { name: 'Action' })).toBeNull();
    await act(async () => fireEvent.click(screen.getByRole('tab', { name: 'GST' })));
    expect(button('Preview GSTR-1').disabled).toBe(true);
    await act(async () => fireEvent.click(screen.getByRole('tab', { name: 'Tax Profile' })));
    expect(field('Legal Name').disabled).toBe(true);
    expect(field('Assessee Type').disabled).toBe(true);
    await act(async () => fireEvent.click(screen.getByRole('tab', { name: 'Income Tax' })));
    expect(screen.queryByRole('columnheader', { name: 'Actions' })).toBeNull();
    expect(screen.queryByLabelText('Amount (₹)')).toBeNull();
  });
});
