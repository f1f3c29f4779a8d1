// Accounting Masters: every ledger of the chart of accounts, with filters, a
// create/edit form and deletion of ledgers that are not system ledgers.
//
// The groups and the filtered list are asked together whenever a filter
// changes; an answer to an older filter is dropped by the data hook.
import { useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import { usePagedList } from '../../api/usePagedList';
import { LoadMore } from '../../shell/LoadMore';
import type { AccountGroup, Ledger } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { formatRupees, panAfterGstinChange, stateAfterGstinChange } from '../../shell/format';
import { ErrorLine, Field, MoneyInput, StateSelect, firstFieldRef, submitOnSaveKeys } from '../../shell/forms';
import { emptyLedgerForm, groupChoices, ledgerFormToInput, ledgerToForm, ledgerUpdateInput, partyTypes, validateLedgerForm, type LedgerForm } from './ledgerForm';
import { usePermissions } from '../../shell/contexts/PermissionsContext';
import { mayDo } from '../../shell/navigation/visibility';

const noGroups: AccountGroup[] = [];

function GroupOptions({ groups }: { groups: readonly AccountGroup[] }) {
  return (
    <>
      {groupChoices(groups).map(({ root, children }) => (
        <optgroup key={root.id} label={root.name}>
          {children.map((g) => (
            <option key={g.id} value={g.id}>
              {g.name}
            </option>
          ))}
        </optgroup>
      ))}
    </>
  );
}

export function Ledgers() {
  const permissions = usePermissions();
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [error, setError] = useState<string | null>(null);
  const [filter, setFilter] = useState({ search: '', group_id: '', party_type: '', status: '' });
  const groupList = useCommand(companyId ? () => commandApi.listAccountGroups(companyId) : null, [companyId], { onError: setError });
  const groups = groupList.data ?? noGroups;
  // The ledgers a page at a time, in the core's name order, under the filter.
  const list = usePagedList(
    companyId
      ? (page) =>
          commandApi.listLedgersPage(
            companyId,
            {
              search: filter.search === '' ? null : filter.search,
              group_id: filter.group_id === '' ? null : filter.group_id,
              party_type: filter.party_type === '' ? null : filter.party_type,
              status: filter.status === '' ? null : filter.status,
            },
            page,
          )
      : null,
    [companyId, filter],
    { onError: setError },
  );
  const ledgers = list.rows;
  const reload = () => Promise.all([groupList.reload(), list.reload()]);

  // Closed, new (no ledger), or one ledger being edited.
  const [editing, setEditing] = useState<{ ledger: Ledger | null } | null>(null);
  const [form, setForm] = useState<LedgerForm>(() => emptyLedgerForm(''));
  const [formError, setFormError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  if (!activeCompany || !companyId) {
    return (
      <div className="screen">
        <h1>Accounting Masters</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  const openNew = () => {
    const first = groupChoices(groups)[0]?.children[0];
    setForm(emptyLedgerForm(first?.id ?? ''));
    setFormError(null);
    setEditing({ ledger: null });
  };
  const openEdit = (ledger: Ledger) => {
    setForm(ledgerToForm(ledger));
    setFormError(null);
    setEditing({ ledger });
  };
  const set = <K extends keyof LedgerForm>(key: K, value: LedgerForm[K]) => setForm((f) => ({ ...f, [key]: value }));
  const setGstin = (gstin: string) =>
    setForm((f) => ({ ...f, gstin, pan: panAfterGstinChange(f.pan, f.gstin, gstin), state: stateAfterGstinChange(f.state, f.gstin, gstin) }));

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (!editing) return;
    const invalid = validateLedgerForm(form);
    if (invalid) {
      setFormError(invalid);
      return;
    }
    setFormError(null);
    setSaving(true);
    try {
      if (editing.ledger) await commandApi.updateLedger(companyId, ledgerUpdateInput(editing.ledger, form));
      else await commandApi.createLedger(companyId, ledgerFormToInput(form));
      setEditing(null);
      await reload();
    } catch (e) {
      setFormError(String(e));
    } finally {
      setSaving(false);
    }
  };

  const remove = async (ledger: Ledger) => {
    if (!window.confirm(`Delete ledger "${ledger.name}"? This cannot be undone.`)) return;
    try {
      await commandApi.deleteLedger(companyId, ledger.id);
      await reload();
    } catch (e) {
      setError(String(e));
    }
  };

  const isParty = form.party_type !== 'NONE';

  return (
    <div className="screen">
      <div className="screen-header">
        <h1>Accounting Masters</h1>
        {(editing || mayDo(permissions, 'PARTIES', 'CREATE')) && (
          <button type="button" onClick={() => (editing ? setEditing(null) : openNew())}>
            {editing ? 'Cancel' : '+ New Ledger'}
          </button>
        )}
      </div>
      <p className="muted small">
        The full chart of accounts — every ledger, including Cash/Bank, Sales/Purchase, and GST/tax ledgers. For a customer or supplier's own statement, use
        Parties instead.
      </p>

      {editing && (
        <form
          ref={firstFieldRef}
          className="card form-grid"
          onSubmit={save}
          onKeyDown={submitOnSaveKeys}
          aria-label={editing.ledger ? 'Edit Ledger' : 'New Ledger'}
        >
          <Field label="Ledger Name *">
            <input value={form.name} required onChange={(e) => set('name', e.target.value)} />
          </Field>
          <Field label="Group *">
            <select value={form.group_id} required onChange={(e) => set('group_id', e.target.value)}>
              <option value="" disabled>
                Select a group
              </option>
              <GroupOptions groups={groups} />
            </select>
          </Field>
          <Field label="Party Type">
            <select value={form.party_type} onChange={(e) => set('party_type', e.target.value)}>
              {partyTypes.map((t) => (
                <option key={t} value={t}>
                  {t}
                </option>
              ))}
            </select>
          </Field>
          <Field label="Opening Balance (₹)">
            <MoneyInput value={form.opening_balance_rupees} onChange={(text) => set('opening_balance_rupees', text)} />
          </Field>
          <Field label="Balance Type">
            <select value={form.opening_balance_type} onChange={(e) => set('opening_balance_type', e.target.value)}>
              <option value="DEBIT">DEBIT</option>
              <option value="CREDIT">CREDIT</option>
            </select>
          </Field>
          {editing.ledger && (
            <Field label="Status">
              <select value={form.status} onChange={(e) => set('status', e.target.value)}>
                <option value="ACTIVE">ACTIVE</option>
                <option value="INACTIVE">INACTIVE</option>
              </select>
            </Field>
          )}
          {isParty && (
            <>
              <Field label="GST Registered" className="checkbox">
                <input type="checkbox" checked={form.gst_registered} onChange={(e) => set('gst_registered', e.target.checked)} />
              </Field>
              {form.gst_registered && (
                <>
                  <Field label="GSTIN">
                    <input value={form.gstin} placeholder="27ABCDE1234F1Z5" maxLength={15} onChange={(e) => setGstin(e.target.value.toUpperCase())} />
                  </Field>
                  <Field label="PAN">
                    <input value={form.pan} maxLength={10} onChange={(e) => set('pan', e.target.value.toUpperCase())} />
                  </Field>
                </>
              )}
              <Field label="Address" className="wide">
                <input value={form.address} onChange={(e) => set('address', e.target.value)} />
              </Field>
              <Field label="City">
                <input value={form.city} onChange={(e) => set('city', e.target.value)} />
              </Field>
              <Field label="State">
                <StateSelect value={form.state} onChange={(state) => set('state', state)} blankLabel="Select state" />
              </Field>
              <Field label="Pincode">
                <input value={form.pincode} maxLength={6} onChange={(e) => set('pincode', e.target.value)} />
              </Field>
              <Field label="Phone">
                <input value={form.phone} onChange={(e) => set('phone', e.target.value)} />
              </Field>
              <Field label="Email">
                <input value={form.email} onChange={(e) => set('email', e.target.value)} />
              </Field>
              <Field label="Credit Days">
                <input inputMode="numeric" value={form.credit_days} onChange={(e) => set('credit_days', e.target.value)} />
              </Field>
              <Field label="Credit Limit (₹)">
                <MoneyInput value={form.credit_limit_rupees} onChange={(text) => set('credit_limit_rupees', text)} />
              </Field>
            </>
          )}
          <div className="wide">
            <ErrorLine error={formError} />
          </div>
          <div className="actions wide">
            <button type="submit" className="primary" disabled={saving}>
              {saving ? 'Saving...' : editing.ledger ? 'Save Ledger' : 'Create Ledger'}
            </button>
          </div>
        </form>
      )}

      <ErrorLine error={error} />
      <div className="filter-row">
        <input
          type="search"
          placeholder="Search ledger name..."
          aria-label="Search ledgers"
          value={filter.search}
          onChange={(e) => setFilter({ ...filter, search: e.target.value })}
        />
        <select aria-label="Group filter" value={filter.group_id} onChange={(e) => setFilter({ ...filter, group_id: e.target.value })}>
          <option value="">All Groups</option>
          <GroupOptions groups={groups} />
        </select>
        <select aria-label="Party type filter" value={filter.party_type} onChange={(e) => setFilter({ ...filter, party_type: e.target.value })}>
          <option value="">All Party Types</option>
          {partyTypes.map((t) => (
            <option key={t} value={t}>
              {t}
            </option>
          ))}
        </select>
        <select aria-label="Status filter" value={filter.status} onChange={(e) => setFilter({ ...filter, status: e.target.value })}>
          <option value="">All Statuses</option>
          <option value="ACTIVE">ACTIVE</option>
          <option value="INACTIVE">INACTIVE</option>
        </select>
      </div>

      <table className="data-table">
        <thead>
          <tr>
            <th>Ledger Name</th>
            <th>Group</th>
            <th>Party Type</th>
            <th>Opening Balance</th>
            <th>GSTIN</th>
            <th>State</th>
            <th>Status</th>
            <th>Actions</th>
          </tr>
        </thead>
        <tbody>
          {ledgers.length === 0 ? (
            <tr>
              <td colSpan={8} className="muted">
                No ledgers found.
              </td>
            </tr>
          ) : (
            ledgers.map((l) => (
              <tr key={l.id}>
                <td>{l.name}</td>
                <td>{l.group_name}</td>
                <td>{l.party_type}</td>
                <td>
                  {formatRupees(l.opening_balance_paise)} {l.opening_balance_type}
                </td>
                <td>{l.gstin ?? ''}</td>
                <td>{l.state ?? ''}</td>
                <td>{l.status}</td>
                <td className="actions-cell">
                  <button type="button" onClick={() => openEdit(l)}>
                    Edit
                  </button>
                  {/* A built-in ledger is marked beside its actions, not in its name. */}
                  {l.is_system ? (
                    <span className="badge muted" title="Built-in ledgers cannot be deleted">
                      Built-in
                    </span>
                  ) : (
                    <button type="button" onClick={() => void remove(l)}>
                      Delete
                    </button>
                  )}
                </td>
              </tr>
            ))
          )}
        </tbody>
      </table>
      <LoadMore list={list} />
    </div>
  );
}
