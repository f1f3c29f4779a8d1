// The items screen: the company's items with filters, current stock and
// low-stock marks, and the form that creates and edits an item.
//
// The screen puts together what it reads (useItemsData), the form's state
// (useItemFormState), the form (ItemEntryForm) and the list (ItemsList); the
// checks, the saves, the status change and the deletion are here. Every
// change of an item reads the list and the stock again.
import { LoadMore } from '../../shell/LoadMore';
import { useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { Item } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { useSession } from '../../shell/contexts/SessionContext';
import { ErrorLine } from '../../shell/forms';
import { ItemEntryForm } from './ItemEntryForm';
import { itemFormToInput, itemToUpdateInput, itemUpdateInput, validateItemForm } from './itemForm';
import { ItemsList } from './ItemsList';
import { useItemFormState } from './useItemFormState';
import { noItemsFilter, useItemAdvancedSummary, useItemsData, type ItemsFilter } from './useItemsData';
import { usePermissions } from '../../shell/contexts/PermissionsContext';
import { mayDo } from '../../shell/navigation/visibility';

export function Items() {
  const permissions = usePermissions();
  const { activeCompany } = useAppData();
  const { session } = useSession();
  const companyId = activeCompany?.id ?? null;
  const role = session?.logged_in ? session.user?.role : undefined;
  const mayDelete = role === 'OWNER' || role === 'ADMIN';

  const [error, setError] = useState<string | null>(null);
  const [filter, setFilter] = useState<ItemsFilter>(noItemsFilter);
  const [lowOnly, setLowOnly] = useState(false);
  const [batchOnly, setBatchOnly] = useState(false);

  const data = useItemsData(companyId, filter, setError);
  const edit = useItemFormState();
  const { editing, form } = edit;
  const summary = useItemAdvancedSummary(companyId, editing?.item?.id ?? null);

  if (!activeCompany || !companyId) {
    return (
      <div className="screen">
        <h1>Items</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  // A new filter starts with a clear error line.
  const changeFilter = (next: ItemsFilter) => {
    setError(null);
    setFilter(next);
  };

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (!editing) return;
    edit.setFormError(null);
    const invalid = validateItemForm(form);
    if (invalid) {
      edit.setFormError(invalid);
      return;
    }
    edit.setSaving(true);
    try {
      if (editing.item) await commandApi.updateItem(companyId, itemUpdateInput(editing.item, form));
      else await commandApi.createItem(companyId, itemFormToInput(form));
      edit.close();
      await data.reloadAll();
    } catch (e) {
      edit.setFormError(String(e));
    } finally {
      edit.setSaving(false);
    }
  };

  const flipStatus = async (item: Item) => {
    try {
      await commandApi.updateItem(companyId, { ...itemToUpdateInput(item), status: item.status === 'ACTIVE' ? 'INACTIVE' : 'ACTIVE' });
      await data.reloadAll();
    } catch (e) {
      setError(String(e));
    }
  };

  const remove = async (item: Item) => {
    const question = `Delete item ${item.name}?\n\nOnly unused items can be permanently deleted. This action will be recorded in the audit trail.`;
    if (!window.confirm(question)) return;
    setError(null);
    try {
      await commandApi.deleteItem(companyId, item.id);
      await data.reloadAll();
    } catch (e) {
      setError(String(e));
    }
  };

  return (
    <div className="screen">
      <div className="screen-header">
        <h1>Masters › Items</h1>
        {(editing || mayDo(permissions, 'ITEMS', 'CREATE')) && (
          <button type="button" onClick={() => (editing ? edit.close() : edit.openNew(data.units[0]?.id))}>
            {editing ? 'Cancel' : '+ New Item'}
          </button>
        )}
      </div>
      <ErrorLine error={error} />

      {editing && (
        <ItemEntryForm
          editing={editing}
          form={form}
          set={edit.set}
          units={data.units}
          summary={summary}
          formError={edit.formError}
          saving={edit.saving}
          onSave={(event) => void save(event)}
        />
      )}

      <ItemsList
        filter={filter}
        onFilter={changeFilter}
        lowOnly={lowOnly}
        onLowOnly={setLowOnly}
        batchOnly={batchOnly}
        onBatchOnly={setBatchOnly}
        items={data.items}
        loading={data.loading}
        more={<LoadMore list={data.list} />}
        stock={data.stock}
        mayDelete={mayDelete}
        onEdit={edit.openEdit}
        onFlipStatus={(item) => void flipStatus(item)}
        onRemove={(item) => void remove(item)}
      />
    </div>
  );
}
