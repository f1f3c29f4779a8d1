// The masters an invoice-like form picks from: the parties of its kind and
// those of both kinds, the active items, and (for the freight) all ledgers.
// A party added on the spot is offered at once, before the list is read again.
// A screen that lists through a voucher data source passes it; the others
// read the local commands.
import { useMemo, useRef, useState } from 'react';
import type { Item, Ledger } from '../../../api/records';
import { useCommand } from '../../../api/useCommand';
import type { PartyKind } from '../../masters/partyForm';
import { localSource, type VoucherDataSource } from '../dataSource';

type MasterLists = Pick<VoucherDataSource, 'listLedgers' | 'listItems'>;

const noItems: Item[] = [];
const noLedgers: Ledger[] = [];

export function useInvoiceMasters(
  companyId: string | null,
  partyType: PartyKind,
  withLedgers: boolean,
  onError: (message: string) => void,
  source: () => Promise<MasterLists> = localSource,
) {
  const masters = useCommand(
    companyId
      ? async () => {
          const lists = await source();
          const [own, both, items, ledgers] = await Promise.all([
            lists.listLedgers(companyId, { party_type: partyType }),
            lists.listLedgers(companyId, { party_type: 'BOTH' }),
            lists.listItems(companyId, {}),
            withLedgers ? lists.listLedgers(companyId, {}) : Promise.resolve(noLedgers),
          ]);
          return { parties: [...own, ...both], items: items.filter((i) => i.status === 'ACTIVE'), ledgers };
        }
      : null,
    [companyId, partyType, withLedgers, source],
    { onError },
  );
  const [added, setAdded] = useState<Ledger[]>([]);
  const listed = masters.data?.parties ?? noLedgers;
  const parties = useMemo(() => [...listed, ...added.filter((a) => !listed.some((p) => p.id === a.id))], [listed, added]);
  // For handlers that run after a dialog added a party, before the next render.
  const partiesNow = useRef(parties);
  partiesNow.current = parties;
  return {
    parties,
    partiesNow,
    items: masters.data?.items ?? noItems,
    ledgers: masters.data?.ledgers ?? noLedgers,
    loading: masters.loading,
    reload: masters.reload,
    addParty: (ledger: Ledger) => {
      partiesNow.current = [...partiesNow.current, ledger];
      setAdded((a) => [...a, ledger]);
      void masters.reload();
    },
  };
}
