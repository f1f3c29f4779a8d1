import { beforeEach, describe, expect, it, vi } from 'vitest';

const calls: Array<[string, Record<string, unknown>]> = [];
vi.mock('../host/invoke', () => ({
  invoke: vi.fn(async (name: string, args: Record<string, unknown>) => {
    calls.push([name, JSON.parse(JSON.stringify(args))]);
    return null;
  }),
}));

const { commandApi } = await import('./commandApi.gen');
type AnyMethod = (...args: unknown[]) => Promise<unknown>;
const api = commandApi as unknown as Record<string, AnyMethod>;

async function sent(method: string, ...args: unknown[]) {
  calls.length = 0;
  await api[method](...args);
  return calls[0];
}

describe('commandApi', () => {
  beforeEach(() => {
    calls.length = 0;
  });

  it('has one method for each command the interface calls', () => {
    expect(Object.keys(commandApi)).toHaveLength(353);
    for (const hidden of ['applyHsnRepair', 'previewHsnRepair', 'getGstCreditNotes', 'getGstDebitNotes', 'applyCompanyMetadataRepair'])
      expect(api[hidden]).toBeUndefined();
  });

  it('names methods in lower camel case, with the three named departures', async () => {
    expect((await sent('getGstr3bWorking', 'c', '2025-04'))[0]).toBe('get_gstr3b_working');
    expect((await sent('getCostCentreReport', 'c', '2025-04-01', '2026-03-31'))[0]).toBe('cost_centre_report');
    expect((await sent('listWhatsAppTemplateMapping', 'c'))[0]).toBe('list_whatsapp_template_mapping');
    expect((await sent('setWhatsAppTemplateMapping', 'c', {}))[0]).toBe('set_whatsapp_template_mapping');
  });

  it('sends arguments under their keys, leaving out what the caller left out', async () => {
    expect(await sent('getSessionInfo')).toEqual(['get_session_info', {}]);
    expect(await sent('login', 'owner', 'secret1')).toEqual(['login', { identifier: 'owner', password: 'secret1' }]);
    expect(await sent('getTrialBalance', 'c')).toEqual(['get_trial_balance', { companyId: 'c', asOfDate: null }]);
    expect(await sent('getStockMovementReport', 'c', 'i')).toEqual([
      'get_stock_movement_report',
      { companyId: 'c', itemId: 'i', godownId: null, batchId: null, fromDate: null, toDate: null },
    ]);
    expect(await sent('setDefaultBankLedger', 'c')).toEqual(['set_default_bank_ledger', { companyId: 'c' }]);
    // A progress channel travels as the numeric id the page's createChannel gave.
    expect(await sent('importFullTallyCompanyAsNewCompany', '<x/>', '', 7)).toEqual([
      'import_full_tally_company_as_new_company',
      { xml: '<x/>', newCompanyName: '', progress: 7 },
    ]);
  });

  it('turns empty optional texts into null only where the departures say so', async () => {
    expect((await sent('approveTaxWork', 'c', 'f', ''))[1]).toEqual({ companyId: 'c', filingId: 'f', reviewNote: null });
    expect((await sent('reconcileItc', 'c', 'p', 'a', 'b', 0))[1]).toMatchObject({ tolerancePaise: 0 });
    expect((await sent('bootstrapOwner', 'A', 'a@b.in', '9876543210', 'pass1234', ''))[1]).toMatchObject({ designation: null });
    expect((await sent('getDayBook', 'c', 'a', 'b', ''))[1]).toMatchObject({ voucherType: '' });
  });
});
