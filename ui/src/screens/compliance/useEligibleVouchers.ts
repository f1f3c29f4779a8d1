// The vouchers a compliance document can be made for, by number: the posted
// ones of the kinds the screen serves are offered in the picker, and every
// listed voucher names its number in the documents' list. Each kind is read
// with its own list command; a kind the user may not read is left out
// rather than failing the whole screen.
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import { formatDate, formatRupees } from '../../shell/format';
import type { PickerOption } from '../vouchers/kit/SearchableSelect';

export type EligibleKind = 'SALES' | 'CREDIT_NOTE' | 'PURCHASE';

export interface ListedVoucher {
  id: string;
  kind: EligibleKind;
  voucher_number: string;
  voucher_date: string;
  party: string | null;
  status: string;
  total_paise: number;
}

const KIND_NAMES: Record<EligibleKind, string> = { SALES: 'Sales Invoice', CREDIT_NOTE: 'Credit Note', PURCHASE: 'Purchase Invoice' };

async function listKind(companyId: string, kind: EligibleKind): Promise<ListedVoucher[]> {
  switch (kind) {
    case 'SALES':
      return (await commandApi.listSalesInvoices(companyId)).map((v) => ({
        id: v.id, kind, voucher_number: v.voucher_number, voucher_date: v.voucher_date, party: v.customer_name, status: v.status, total_paise: v.grand_total_paise,
      }));
    case 'PURCHASE':
      return (await commandApi.listPurchaseInvoices(companyId)).map((v) => ({
        id: v.id, kind, voucher_number: v.voucher_number, voucher_date: v.voucher_date, party: v.supplier_name, status: v.status, total_paise: v.grand_total_paise,
      }));
    case 'CREDIT_NOTE':
      return (await commandApi.listNotes(companyId, 'CREDIT_NOTE')).map((v) => ({
        id: v.id, kind, voucher_number: v.voucher_number, voucher_date: v.voucher_date, party: null, status: v.status, total_paise: v.total_paise,
      }));
  }
}

export async function listVouchersOfKinds(companyId: string, kinds: readonly EligibleKind[]): Promise<ListedVoucher[]> {
  const lists = await Promise.all(kinds.map((kind) => listKind(companyId, kind).catch(() => [])));
  return lists.flat();
}

// A posted voucher as a picker option: its number, then what it is.
export function voucherOption(v: ListedVoucher): PickerOption {
  const parts = [KIND_NAMES[v.kind], formatDate(v.voucher_date), ...(v.party ? [v.party] : []), formatRupees(v.total_paise)];
  return { id: v.id, label: v.voucher_number, sublabel: parts.join(' · ') };
}

export function useEligibleVouchers(companyId: string | null, kinds: readonly EligibleKind[]) {
  const key = kinds.join(',');
  const listed = useCommand(companyId ? () => listVouchersOfKinds(companyId, kinds) : null, [companyId, key]);
  const vouchers = listed.data ?? [];
  const options = vouchers.filter((v) => v.status === 'POSTED').map(voucherOption);
  const numberOf = (id: string) => vouchers.find((v) => v.id === id)?.voucher_number ?? '—';
  return { options, numberOf, reload: listed.reload };
}
