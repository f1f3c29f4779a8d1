// The masters a simple voucher picks from: the active ledgers and, for a
// journal, the cost centres. The ledgers come from the screen's data source
// (the team server's in Team Mode); the cost centres stay local.
import { commandApi } from '../../api/commandApi.gen';
import type { CostCentre, Ledger } from '../../api/records';
import { useCommand } from '../../api/useCommand';
import { localSource, type VoucherDataSource } from './dataSource';
import type { SimpleVoucherType } from './simpleVoucher';

const noLedgers: Ledger[] = [];
const noCentres: CostCentre[] = [];

export function useSimpleVoucherMasters(
  companyId: string | null,
  voucherType: SimpleVoucherType,
  onError: (message: string) => void,
  source: () => Promise<Pick<VoucherDataSource, 'listLedgers'>> = localSource,
) {
  const masters = useCommand(
    companyId
      ? () =>
          Promise.all([
            source().then((s) => s.listLedgers(companyId, {})),
            voucherType === 'JOURNAL' ? commandApi.listCostCentres(companyId) : Promise.resolve(noCentres),
          ])
      : null,
    [companyId, voucherType, source],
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
