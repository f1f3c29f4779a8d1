// The item form: its defaults, its checks, and the conversions between the
// form and the item records of the core.
//
// Stock fields count only while stock is tracked (goods with "Track
// Inventory" on): otherwise the item goes with no tracking, no opening stock
// and no reorder level, whatever the hidden fields still hold. Quantities and
// rates are read as text by the one number module, never as floats.
//
// An edit starts from the stored item and takes from the form only the
// fields the user changed, so the minimum and maximum stock levels (which the
// form does not show) and any stored value the form would normalise stay as
// they were when the form is saved untouched.
import type { Item, NewItemInput, UpdateItemInput } from '../../api/records';
import { formatPaisePlain, formatQuantity, isValidAmount, isValidQuantity, lineAmountPaise, paise, parseAmountPaise, parseQuantityMilli } from '../../shell/format';
import { overlayChanges, type FieldMap } from './editOverlay';

export const itemTypes = ['GOODS', 'SERVICE'] as const;
export const gstRateTypes = ['TAXABLE', 'EXEMPT', 'NIL_RATED'] as const;
export const gstRates = [0, 25, 300, 500, 1200, 1800, 2800] as const;

export interface ItemForm {
  name: string;
  item_type: string;
  item_code: string;
  barcode: string;
  category: string;
  brand: string;
  hsn_sac: string;
  gst_rate_type: string;
  gst_rate_basis_points: number;
  unit_id: string;
  track_inventory: boolean;
  opening_qty: string;
  opening_rate_rupees: string;
  description: string;
  batch_tracking: boolean;
  expiry_tracking: boolean;
  reorder_level: string;
  status: string;
}

export function emptyItemForm(firstUnitId: string | undefined): ItemForm {
  return {
    name: '',
    item_type: 'GOODS',
    item_code: '',
    barcode: '',
    category: '',
    brand: '',
    hsn_sac: '',
    gst_rate_type: 'TAXABLE',
    gst_rate_basis_points: 1800,
    unit_id: firstUnitId ?? '',
    track_inventory: true,
    opening_qty: '0',
    opening_rate_rupees: '0',
    description: '',
    batch_tracking: false,
    expiry_tracking: false,
    reorder_level: '',
    status: 'ACTIVE',
  };
}

export function itemToForm(item: Item): ItemForm {
  return {
    name: item.name,
    item_type: item.item_type,
    item_code: item.item_code ?? '',
    barcode: item.barcode ?? '',
    category: item.category ?? '',
    brand: item.brand ?? '',
    hsn_sac: item.hsn_sac ?? '',
    gst_rate_type: item.gst_rate_type,
    gst_rate_basis_points: item.gst_rate_basis_points ?? 1800,
    unit_id: item.unit_id,
    track_inventory: item.track_inventory,
    opening_qty: formatQuantity(item.opening_qty_milli),
    opening_rate_rupees: formatPaisePlain(item.opening_rate_paise),
    description: item.description ?? '',
    batch_tracking: item.batch_tracking,
    expiry_tracking: item.expiry_tracking,
    reorder_level: item.reorder_level_milli === null ? '' : formatQuantity(item.reorder_level_milli),
    status: item.status,
  };
}

export function isStockTracked(form: Pick<ItemForm, 'item_type' | 'track_inventory'>): boolean {
  return form.item_type !== 'SERVICE' && form.track_inventory;
}

// The opening value the form shows, in paise, or null while it cannot be worked out.
export function openingValuePaise(form: ItemForm): number | null {
  if (!isStockTracked(form) || !isValidQuantity(form.opening_qty) || !isValidAmount(form.opening_rate_rupees)) return null;
  return lineAmountPaise(parseQuantityMilli(form.opening_qty), parseAmountPaise(form.opening_rate_rupees));
}

export function validateItemForm(form: ItemForm): string | null {
  if (!isStockTracked(form)) return null;
  if (!isValidQuantity(form.opening_qty)) return 'Opening quantity must be a valid number, e.g. 10 or 1.5 or 0.125';
  if (!isValidAmount(form.opening_rate_rupees)) return 'Opening rate must be a valid amount, e.g. 500 or 500.50';
  return null;
}

const emptyToNull = (text: string): string | null => (text === '' ? null : text);

// The record of a new item. Call only with a form that passed validateItemForm.
// A reorder level that is not a quantity is dropped without a word; no
// minimum or maximum level is sent.
export function itemFormToInput(form: ItemForm): NewItemInput {
  const tracked = isStockTracked(form);
  return {
    name: form.name,
    item_type: form.item_type,
    item_code: emptyToNull(form.item_code),
    barcode: emptyToNull(form.barcode),
    hsn_sac: emptyToNull(form.hsn_sac),
    gst_rate_type: form.gst_rate_type,
    gst_rate_basis_points: form.gst_rate_type === 'TAXABLE' ? form.gst_rate_basis_points : null,
    unit_id: form.unit_id,
    category: emptyToNull(form.category),
    brand: emptyToNull(form.brand),
    description: emptyToNull(form.description),
    track_inventory: tracked,
    opening_qty_milli: tracked ? parseQuantityMilli(form.opening_qty) : 0,
    opening_rate_paise: tracked ? parseAmountPaise(form.opening_rate_rupees) : paise(0),
    batch_tracking: tracked && form.batch_tracking,
    expiry_tracking: tracked && form.expiry_tracking,
    reorder_level_milli: tracked && form.reorder_level !== '' && isValidQuantity(form.reorder_level) ? parseQuantityMilli(form.reorder_level) : null,
  };
}

// Every field of a stored item, as the update takes them.
export function itemToUpdateInput(item: Item): UpdateItemInput {
  return {
    id: item.id,
    status: item.status,
    name: item.name,
    item_type: item.item_type,
    item_code: item.item_code,
    barcode: item.barcode,
    hsn_sac: item.hsn_sac,
    gst_rate_type: item.gst_rate_type,
    gst_rate_basis_points: item.gst_rate_basis_points,
    unit_id: item.unit_id,
    category: item.category,
    brand: item.brand,
    description: item.description,
    track_inventory: item.track_inventory,
    opening_qty_milli: item.opening_qty_milli,
    opening_rate_paise: item.opening_rate_paise,
    batch_tracking: item.batch_tracking,
    expiry_tracking: item.expiry_tracking,
    reorder_level_milli: item.reorder_level_milli,
    minimum_stock_milli: item.minimum_stock_milli,
    maximum_stock_milli: item.maximum_stock_milli,
  };
}

// The stock fields hang together: a change of type or tracking decides them all.
const stockForm: (keyof ItemForm)[] = ['item_type', 'track_inventory', 'opening_qty', 'opening_rate_rupees', 'batch_tracking', 'expiry_tracking', 'reorder_level'];
const stockRecord: (keyof UpdateItemInput)[] = [
  'track_inventory',
  'opening_qty_milli',
  'opening_rate_paise',
  'batch_tracking',
  'expiry_tracking',
  'reorder_level_milli',
];

const itemFieldMap: FieldMap<ItemForm, UpdateItemInput> = [
  [['name'], ['name']],
  [['item_type'], ['item_type']],
  [['item_code'], ['item_code']],
  [['barcode'], ['barcode']],
  [['hsn_sac'], ['hsn_sac']],
  [['category'], ['category']],
  [['brand'], ['brand']],
  [['description'], ['description']],
  [['gst_rate_type', 'gst_rate_basis_points'], ['gst_rate_type', 'gst_rate_basis_points']],
  [['unit_id'], ['unit_id']],
  [stockForm, stockRecord],
  [['status'], ['status']],
];

// The update of an edited item. Call only with a form that passed validateItemForm.
export function itemUpdateInput(item: Item, form: ItemForm): UpdateItemInput {
  const converted: Partial<UpdateItemInput> = { ...itemFormToInput(form), status: form.status };
  return overlayChanges(itemToUpdateInput(item), converted, itemToForm(item), form, itemFieldMap);
}
