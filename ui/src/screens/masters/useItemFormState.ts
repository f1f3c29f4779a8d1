// The state of the item form: closed, a new item, or one stored item being
// edited; the form's fields, its error and the save in flight.
import { useState } from 'react';
import type { Item } from '../../api/records';
import { emptyItemForm, itemToForm, type ItemForm } from './itemForm';

export function useItemFormState() {
  // Closed, new (no item), or one item being edited.
  const [editing, setEditing] = useState<{ item: Item | null } | null>(null);
  const [form, setForm] = useState<ItemForm>(() => emptyItemForm(undefined));
  const [formError, setFormError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  // A new item starts with the first unit.
  const openNew = (firstUnitId: string | undefined) => {
    setForm(emptyItemForm(firstUnitId));
    setFormError(null);
    setEditing({ item: null });
  };
  const openEdit = (item: Item) => {
    setForm(itemToForm(item));
    setFormError(null);
    setEditing({ item });
  };
  const close = () => setEditing(null);
  const set = <K extends keyof ItemForm>(key: K, value: ItemForm[K]) => setForm((f) => ({ ...f, [key]: value }));

  return { editing, form, set, formError, setFormError, saving, setSaving, openNew, openEdit, close };
}

export type ItemFormState = ReturnType<typeof useItemFormState>;
