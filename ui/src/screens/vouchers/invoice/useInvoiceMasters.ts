// The masters an invoice-like form picks from: the parties of its kind and
// those of both kinds, the active items, and (for the freight) the ledgers
// that are not parties, each read a page at a time (masterRecords.ts). A
// party or item added on the spot is offered at once. A screen that lists
// through a voucher data source passes it; the others read the local commands.
import { useMemo, useRef } from 'react';
import type { Item, Ledger } from '../../../api/records';
import type { PartyKind } from '../../masters/partyForm';
import { localSource } from '../dataSource';
import { itemReader, ledgerReader, partyReader, useMasterRecords, type MasterSource } from '../kit/masterRecords';

export function useInvoiceMasters(
  companyId: string | null,
  partyType: PartyKind,
  withLedgers: boolean,
  onError: (message: string) => void,
  source: MasterSource = localSource,
) {
  const partyMaster = useMasterRecords<Ledger>(companyId ? partyReader(companyId, partyType, source) : null, [companyId, partyType, source], onError);
  const itemMaster = useMasterRecords<Item>(companyId ? itemReader(companyId, source) : null, [companyId, source], onError);
  const readLedgers = useMemo(() => (companyId && withLedgers ? ledgerReader(companyId, source, undefined, 'NONE') : null), [companyId, withLedgers, source]);
  const ledgerMaster = useMasterRecords<Ledger>(readLedgers, [readLedgers], onError);
  const parties = partyMaster.records;
  // For handlers that run after a dialog added a party, before the next render.
  const partiesNow = useRef(parties);
  partiesNow.current = parties;
  return {
    partyMaster,
    itemMaster,
    ledgerMaster,
    parties,
    partiesNow,
    items: itemMaster.records,
    loading: partyMaster.loading || itemMaster.loading || ledgerMaster.loading,
    reload: async () => {
      await Promise.all([partyMaster.reload(), itemMaster.reload(), ledgerMaster.reload()]);
    },
    addParty: (ledger: Ledger) => {
      partiesNow.current = [...partiesNow.current, ledger];
      partyMaster.add(ledger);
    },
    addItem: async (item: Item) => itemMaster.add(item),
    // The party, items and freight ledger of a stored voucher opened for an edit.
    ensure: async (form: { partyId: string; lines: readonly { item_id: string }[]; freight?: { ledgerId: string } }) => {
      await Promise.all([
        partyMaster.ensure([form.partyId]),
        itemMaster.ensure(form.lines.map((l) => l.item_id)),
        ledgerMaster.ensure(form.freight ? [form.freight.ledgerId] : []),
      ]);
    },
  };
}
