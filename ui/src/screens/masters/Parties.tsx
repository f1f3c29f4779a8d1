// The parties screen: customers and suppliers with what they owe or are owed,
// a detail card, and the add/edit form.
//
// The list is the core's party list by name, read a page at a time with the
// screen's search and filters applied by the core. Each party's outstanding
// (its receivable and payable rows together) is asked for the parties shown,
// as their pages arrive; until it is known the column shows "-" rather than a
// zero that would be a claim.
import { useRef, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import { usePagedList } from '../../api/usePagedList';
import type { Ledger, PartyListFilter } from '../../api/records';
import { LoadMore } from '../../shell/LoadMore';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { formatRupees, todayIso } from '../../shell/format';
import { ErrorLine } from '../../shell/forms';
import { screenEntryById, type ScreenEntry } from '../../shell/navigation/screenRegistry';
import { PartyForm } from './PartyForm';
import { ledgerToUpdateInput, partyKindOf, type PartyKind } from './partyForm';
import { usePermissions } from '../../shell/contexts/PermissionsContext';
import { mayDo } from '../../shell/navigation/visibility';

type View = { kind: 'list' } | { kind: 'add'; party: PartyKind } | { kind: 'detail'; id: string } | { kind: 'edit'; id: string };
type Tab = 'ALL' | 'CUSTOMERS' | 'SUPPLIERS';
type GstFilter = 'ALL' | 'REGISTERED' | 'UNREGISTERED';

// The parties of the company that pass the filter, by name, a page at a time.
export function useParties(companyId: string | null, filter: PartyListFilter, onError: (message: string) => void) {
  return usePagedList(companyId ? (page) => commandApi.listPartiesPage(companyId, filter, page) : null, [companyId, JSON.stringify(filter)], { onError });
}

// The most parties the core answers the outstanding of at once.
export const outstandingBatch = 200;

// The outstanding of the parties shown, as of today, by party id: asked only
// for the parties not yet known (a page's worth as the pages arrive, never
// more than the core takes at once), kept for the company until a reload. A
// party asked for without a row owes nothing.
export function usePartyOutstanding(companyId: string | null, ids: readonly string[]) {
  const known = useRef<{ companyId: string | null; owed: Map<string, number> }>({ companyId: null, owed: new Map() });
  const state = useCommand(
    companyId
      ? async () => {
          if (known.current.companyId !== companyId) known.current = { companyId, owed: new Map() };
          const owed = new Map(known.current.owed);
          const missing = ids.filter((id) => !owed.has(id));
          const asOf = todayIso();
          for (let from = 0; from < missing.length; from += outstandingBatch) {
            const batch = missing.slice(from, from + outstandingBatch);
            const rows = await commandApi.getPartyOutstanding(companyId, asOf, batch);
            for (const id of batch) owed.set(id, 0);
            for (const row of rows) owed.set(row.party_ledger_id, row.outstanding_paise);
          }
          known.current = { companyId, owed };
          return owed;
        }
      : null,
    [companyId, ids.join(',')],
  );
  const reload = async () => {
    known.current = { companyId, owed: new Map() };
    await state.reload();
  };
  return { data: state.data, reload };
}

// The core's filter for the screen's controls: a customer tab holds the
// parties of both kinds too, as does the supplier tab; the search looks in the
// name, GSTIN and phone.
export function partyFilter(tab: Tab, gst: GstFilter, showInactive: boolean, search: string): PartyListFilter {
  return {
    search: search.trim() === '' ? null : search,
    kind: tab === 'ALL' ? null : tab,
    gst_registered: gst === 'ALL' ? null : gst === 'REGISTERED',
    status: showInactive ? null : 'ACTIVE',
  };
}

function StatusBadge({ status }: { status: string }) {
  return <span className={status === 'ACTIVE' ? 'badge' : 'badge muted'}>{status}</span>;
}

export function Parties({ onNavigate }: { onNavigate: (entry: ScreenEntry) => void }) {
  const permissions = usePermissions();
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [error, setError] = useState<string | null>(null);
  const [view, setView] = useState<View>({ kind: 'list' });
  const [tab, setTab] = useState<Tab>('ALL');
  const [gst, setGst] = useState<GstFilter>('ALL');
  const [showInactive, setShowInactive] = useState(false);
  const [search, setSearch] = useState('');
  const filter = partyFilter(tab, gst, showInactive, search);
  const list = useParties(companyId, filter, setError);
  const { rows: parties, loading, reload, answered } = list;
  // An empty list under the filters may still hide inactive parties: one row
  // of the unfiltered list tells "none yet" from "none match".
  const emptyShown = companyId !== null && answered && !loading && parties.length === 0;
  const anyParty = useCommand(
    emptyShown ? () => commandApi.listPartiesPage(companyId, {}, { cursor: null, limit: 1 }).then((page) => page.rows.length > 0) : null,
    [companyId, emptyShown],
  );
  const outstanding = usePartyOutstanding(companyId, parties.map((p) => p.id));
  const owed = (id: string) => {
    const paise = outstanding.data?.get(id);
    return paise === undefined ? '-' : formatRupees(paise);
  };

  if (!activeCompany || !companyId) {
    return (
      <div className="screen">
        <h1>Parties</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  const go = (id: string, params?: Record<string, string>) => {
    const entry = screenEntryById(id);
    if (entry) onNavigate(params ? { ...entry, params: { ...entry.params, ...params } } : entry);
  };
  const partyOf = (id: string) => parties.find((p) => p.id === id);

  const reloadAll = async () => {
    await reload();
    await outstanding.reload();
  };

  const flipStatus = async (party: Ledger) => {
    try {
      await commandApi.updateLedger(companyId, { ...ledgerToUpdateInput(party), status: party.status === 'ACTIVE' ? 'INACTIVE' : 'ACTIVE' });
      await reload();
      setView({ kind: 'list' });
    } catch (e) {
      setError(String(e));
    }
  };

  const mayCreate = mayDo(permissions, 'PARTIES', 'CREATE');
  const mayEdit = mayDo(permissions, 'PARTIES', 'EDIT');
  const header = (
    <div className="screen-header">
      <h1>Parties</h1>
      {view.kind === 'list' && mayCreate && (
        <div className="actions">
          <button type="button" onClick={() => setView({ kind: 'add', party: 'CUSTOMER' })}>
            + Add Customer
          </button>
          <button type="button" onClick={() => setView({ kind: 'add', party: 'SUPPLIER' })}>
            + Add Supplier
          </button>
        </div>
      )}
    </div>
  );

  if (view.kind === 'add') {
    return (
      <div className="screen">
        {header}
        <ErrorLine error={error} />
        <PartyForm
          key={`add-${view.party}`}
          companyId={companyId}
          kind={view.party}
          onCancel={() => setView({ kind: 'list' })}
          onSaved={async (_, again) => {
            await reloadAll();
            if (!again) setView({ kind: 'list' });
          }}
        />
      </div>
    );
  }

  const selected = view.kind === 'detail' || view.kind === 'edit' ? partyOf(view.id) : undefined;
  if (view.kind === 'edit' && selected) {
    return (
      <div className="screen">
        {header}
        <ErrorLine error={error} />
        <PartyForm
          key={`edit-${selected.id}`}
          companyId={companyId}
          kind={partyKindOf(selected)}
          ledger={selected}
          onCancel={() => setView({ kind: 'detail', id: selected.id })}
          onSaved={async (id) => {
            await reloadAll();
            setView({ kind: 'detail', id });
          }}
        />
      </div>
    );
  }

  if (view.kind === 'detail' && selected) {
    const p = selected;
    const sells = p.party_type !== 'SUPPLIER';
    const buys = p.party_type === 'SUPPLIER' || p.party_type === 'BOTH';
    return (
      <div className="screen">
        {header}
        <ErrorLine error={error} />
        <section className="card party-detail" aria-label={p.name}>
          <div className="screen-header">
            <h2>{p.name}</h2>
            <button type="button" onClick={() => setView({ kind: 'list' })}>
              Close
            </button>
          </div>
          <p>
            {p.party_type === 'SUPPLIER' ? 'Money to Pay' : 'Money to Receive'}: <strong>{owed(p.id)}</strong>
          </p>
          {p.gstin && <p>GSTIN: {p.gstin}</p>}
          {p.phone && <p>Phone: {p.phone}</p>}
          {p.state && <p>State: {p.state}</p>}
          {p.credit_limit_paise !== null && <p>Credit Limit: {formatRupees(p.credit_limit_paise)}</p>}
          <StatusBadge status={p.status} />
          <div className="actions">
            {mayEdit && (
              <button type="button" onClick={() => setView({ kind: 'edit', id: p.id })}>
                Edit
              </button>
            )}
            {sells && mayDo(permissions, 'SALES', 'CREATE') && (
              <button type="button" onClick={() => go('sales-invoice')}>
                New Sale
              </button>
            )}
            {buys && mayDo(permissions, 'PURCHASE', 'CREATE') && (
              <button type="button" onClick={() => go('purchase-invoice')}>
                New Purchase
              </button>
            )}
            <button type="button" onClick={() => go('ledger-report', { ledgerId: p.id })}>
              View Ledger
            </button>
            <button type="button" onClick={() => go(p.party_type === 'SUPPLIER' ? 'payables' : 'receivables')}>
              View Outstanding
            </button>
            {mayEdit && (
              <button type="button" onClick={() => void flipStatus(p)}>
                {p.status === 'ACTIVE' ? 'Deactivate' : 'Reactivate'}
              </button>
            )}
          </div>
        </section>
      </div>
    );
  }

  const tabs: [Tab, string][] = [
    ['ALL', 'All'],
    ['CUSTOMERS', 'Customers'],
    ['SUPPLIERS', 'Suppliers'],
  ];

  return (
    <div className="screen">
      {header}
      <ErrorLine error={error} />
      <div className="filter-row" role="group" aria-label="Party filters">
        <div role="tablist" aria-label="Party kinds" className="party-tabs">
          {tabs.map(([id, label]) => (
            <button key={id} type="button" role="tab" aria-selected={tab === id} className={tab === id ? 'active' : undefined} onClick={() => setTab(id)}>
              {label}
            </button>
          ))}
        </div>
        <input type="search" placeholder="Search name, GSTIN, or phone" aria-label="Search parties" value={search} onChange={(e) => setSearch(e.target.value)} />
        <select aria-label="GST status" value={gst} onChange={(e) => setGst(e.target.value as GstFilter)}>
          <option value="ALL">All GST status</option>
          <option value="REGISTERED">Registered</option>
          <option value="UNREGISTERED">Unregistered</option>
        </select>
        <label className="field checkbox">
          <span>Show inactive</span>
          <input type="checkbox" checked={showInactive} onChange={(e) => setShowInactive(e.target.checked)} />
        </label>
      </div>
      {((!answered && list.error === null) || loading || anyParty.loading) && parties.length === 0 ? (
        <p className="muted">Loading...</p>
      ) : parties.length === 0 && anyParty.data === false ? (
        <div className="card">
          <p className="muted">No parties yet.</p>
          <div className="actions">
            <button type="button" onClick={() => setView({ kind: 'add', party: 'CUSTOMER' })}>
              Add Customer
            </button>
            <button type="button" onClick={() => setView({ kind: 'add', party: 'SUPPLIER' })}>
              Add Supplier
            </button>
            <button type="button" onClick={() => go('import-data')}>
              Import Parties
            </button>
          </div>
        </div>
      ) : parties.length === 0 ? (
        <p className="muted">No parties match this search/filter.</p>
      ) : (
        <table className="data-table">
          <thead>
            <tr>
              <th>Party Name</th>
              <th>Type</th>
              <th>GSTIN</th>
              <th>Phone</th>
              <th>State</th>
              <th>Outstanding</th>
              <th>Status</th>
              <th>Actions</th>
            </tr>
          </thead>
          <tbody>
            {parties.map((p) => (
              <tr
                key={p.id}
                className="clickable"
                tabIndex={0}
                onClick={() => setView({ kind: 'detail', id: p.id })}
                onKeyDown={(e) => {
                  if (e.key === 'Enter' && e.target === e.currentTarget) setView({ kind: 'detail', id: p.id });
                }}
              >
                <td>{p.name}</td>
                <td>{p.party_type}</td>
                <td>{p.gstin ?? '-'}</td>
                <td>{p.phone ?? '-'}</td>
                <td>{p.state ?? '-'}</td>
                <td>{owed(p.id)}</td>
                <td>
                  <StatusBadge status={p.status} />
                </td>
                <td className="actions-cell">
                  {mayEdit && (
                    <button
                      type="button"
                      onClick={(e) => {
                        e.stopPropagation();
                        setView({ kind: 'edit', id: p.id });
                      }}
                    >
                      Edit
                    </button>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <LoadMore list={list} />
    </div>
  );
}
