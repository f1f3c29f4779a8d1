// The masters a simple voucher picks from: the active ledgers, the cash and
// bank ledgers (each read a page at a time, masterRecords.ts) and, for a
// journal, the cost centres. The ledgers come from the screen's data source
// (the team server's in Team Mode); the cost centres stay local.
import { useMemo } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { CostCentre, Ledger, Voucher } from '../../api/records';
import { useCommand } from '../../api/useCommand';
import { localSource } from './dataSource';
import { ledgerReader, useMasterRecords, type MasterSource } from './kit/masterRecords';
import { cashBankGroupNames, type SimpleVoucherType } from './simpleVoucher';

const noCentres: CostCentre[] = [];

export function useSimpleVoucherMasters(
  companyId: string | null,
  voucherType: SimpleVoucherType,
  onError: (message: string) => void,
  source: MasterSource = localSource,
) {
  const readAll = useMemo(() => (companyId ? ledgerReader(companyId, source) : null), [companyId, source]);
  const readCashBank = useMemo(() => (companyId ? ledgerReader(companyId, source, cashBankGroupNames) : null), [companyId, source]);
  const ledgers = useMasterRecords<Ledger>(readAll, [readAll], onError);
  const cashBank = useMasterRecords<Ledger>(readCashBank, [readCashBank], onError);
  const centres = useCommand(companyId && voucherType === 'JOURNAL' ? () => commandApi.listCostCentres(companyId) : null, [companyId, voucherType], { onError });
  return {
    ledgers,
    cashBank,
    centres: centres.data ?? noCentres,
    loaded: ledgers.loaded && cashBank.loaded,
    loading: ledgers.loading || cashBank.loading || centres.loading,
    // After a bank ledger was added on the spot.
    addBank: (ledger: Ledger) => {
      ledgers.add(ledger);
      cashBank.add(ledger);
    },
    // The ledgers of a stored voucher, for its edit.
    ensure: async (voucher: Pick<Voucher, 'entries'>) => {
      const ids = voucher.entries.map((e) => e.ledger_id);
      // A cash or bank ledger is an active ledger too: the cash and bank
      // ledgers are read whole, and only the others are looked for beyond.
      await cashBank.ensure(ids);
      await ledgers.ensure(ids.filter((id) => !cashBank.records.some((l) => l.id === id)));
    },
  };
}
