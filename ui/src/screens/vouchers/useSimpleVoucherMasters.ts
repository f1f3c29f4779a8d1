// The masters a simple voucher picks from: the active ledgers and, for a
// journal, the cost centres.
import { commandApi } from '../../api/commandApi.gen';
import type { CostCentre, Ledger } from '../../api/records';
import { useCommand } from '../../api/useCommand';
import type { SimpleVoucherType } from './simpleVoucher';

const noLedgers: Ledger[] = [];
const noCentres: CostCentre[] = [];

export function useSimpleVoucherMasters(companyId: string | null, voucherType: SimpleVoucherType, onError: (message: string) => void) {
  const masters = useCommand(
    companyId
      ? () =>
          Promise.all([commandApi.listLedgers(companyId, {}), voucherType === 'JOURNAL' ? commandApi.listCostCentres(companyId) : Promise.resolve(noCentres)])
      : null,
    [companyId, voucherType],
    { onError },
  );
  return {
    ledgers: (masters.data?.[0] ?? noLedgers).filter((l) => l.status === 'ACTIVE'),
    centres: masters.data?.[1] ?? noCentres,
    loaded: masters.data !== undefined,
    loading: masters.loading,
    reload: masters.reload,
  };
}
