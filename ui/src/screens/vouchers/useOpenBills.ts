// The bills a receipt or payment may be set against: the party's open bills
// and, while a posted voucher is edited, the bills it settled itself. What
// the voucher set against a bill counts as still open in the panel (the edit
// takes its old settlements back before it records the new ones), so a bill
// it settled in full is listed too, with the allocated text filled in.
import { useEffect, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { formatPaisePlain } from '../../shell/format';
import { localSource, type VoucherDataSource } from './dataSource';

export interface PanelBill {
  bill_id: string;
  bill_reference: string;
  due_date: string | null;
  outstanding_paise: number;
}

interface OpenBillRow {
  bill_id: string;
  bill_reference: string;
  due_date?: string | null;
  outstanding_paise: number;
}

interface OwnAllocation {
  against_bill_id?: string | null;
  bill_reference?: string | null;
  amount_paise: number;
  reference_type: string;
}

export interface OpenBills {
  bills: PanelBill[];
  // Why the open bills could not be read, when they could not.
  note: string | null;
  // The edited voucher's own allocation texts by bill; a new object on every load.
  ownTexts: Record<string, string>;
}

const none: OpenBills = { bills: [], note: null, ownTexts: {} };

export function mergeOwnSettlements(open: readonly OpenBillRow[], own: readonly OwnAllocation[]): { bills: PanelBill[]; ownTexts: Record<string, string> } {
  const mine = new Map<string, { reference: string; amount: number }>();
  for (const a of own) {
    if (a.reference_type !== 'AGAINST_REF' || !a.against_bill_id) continue;
    const had = mine.get(a.against_bill_id);
    mine.set(a.against_bill_id, { reference: a.bill_reference ?? had?.reference ?? '', amount: (had?.amount ?? 0) + a.amount_paise });
  }
  const bills: PanelBill[] = open.map((b) => ({
    bill_id: b.bill_id,
    bill_reference: b.bill_reference,
    due_date: b.due_date ?? null,
    outstanding_paise: b.outstanding_paise + (mine.get(b.bill_id)?.amount ?? 0),
  }));
  for (const [id, m] of mine) {
    if (!bills.some((b) => b.bill_id === id)) bills.push({ bill_id: id, bill_reference: m.reference, due_date: null, outstanding_paise: m.amount });
  }
  const ownTexts: Record<string, string> = {};
  for (const [id, m] of mine) ownTexts[id] = formatPaisePlain(m.amount);
  return { bills, ownTexts };
}

export function useOpenBills(
  companyId: string | null,
  partyLedgerId: string,
  editedVoucherId: string | null,
  source: () => Promise<Pick<VoucherDataSource, 'outstandingBills'>> = localSource,
): OpenBills {
  const [state, setState] = useState<OpenBills>(none);
  useEffect(() => {
    if (!companyId || partyLedgerId === '') {
      setState({ ...none, ownTexts: {} });
      return;
    }
    let live = true;
    const open = source()
      .then((s) => s.outstandingBills(companyId, partyLedgerId))
      .then(
      (rows) => ({ rows: rows as unknown as OpenBillRow[], note: null as string | null }),
      (e) => ({ rows: [] as OpenBillRow[], note: String(e) }),
    );
    // A failed read of the voucher's own allocations leaves the texts blank.
    const own = editedVoucherId
      ? commandApi.getVoucherAllocations(companyId, editedVoucherId).then(
          (rows) => rows as OwnAllocation[],
          () => [] as OwnAllocation[],
        )
      : Promise.resolve([] as OwnAllocation[]);
    void Promise.all([open, own]).then(([o, mine]) => {
      if (!live) return;
      const merged = mergeOwnSettlements(o.rows, mine);
      setState({ bills: merged.bills, note: merged.bills.length === 0 ? o.note : null, ownTexts: merged.ownTexts });
    });
    return () => {
      live = false;
    };
  }, [companyId, partyLedgerId, editedVoucherId, source]);
  return state;
}
