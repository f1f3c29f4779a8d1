// The ledger form of Accounting Masters and its conversions. Texts go as
// typed (null when empty); amounts are read by the one number module.
//
// Like the party form, an edit starts from the stored ledger and takes from
// the form only the fields the user changed: the form has no shipping
// address and no TDS/TCS flags, and those must survive an edit.
import type { AccountGroup, Ledger, NewLedgerInput, UpdateLedgerInput } from '../../api/records';
import { formatPaisePlain, isValidAmount, parseAmountPaise, pincodeError } from '../../shell/format';
import { overlayChanges, type FieldMap } from './editOverlay';
import { ledgerToUpdateInput } from './partyForm';

export interface LedgerForm {
  name: string;
  group_id: string;
  party_type: string;
  opening_balance_rupees: string;
  opening_balance_type: string;
  gst_registered: boolean;
  gstin: string;
  pan: string;
  address: string;
  city: string;
  state: string;
  pincode: string;
  phone: string;
  email: string;
  credit_days: string;
  credit_limit_rupees: string;
  status: string;
  whatsapp_notifications_enabled: boolean;
  email_notifications_enabled: boolean;
  payment_reminder_enabled: boolean;
}

export const partyTypes = ['NONE', 'CUSTOMER', 'SUPPLIER', 'BOTH'] as const;

export function emptyLedgerForm(groupId: string): LedgerForm {
  return {
    name: '',
    group_id: groupId,
    party_type: 'NONE',
    opening_balance_rupees: '0',
    opening_balance_type: 'DEBIT',
    gst_registered: false,
    gstin: '',
    pan: '',
    address: '',
    city: '',
    state: '',
    pincode: '',
    phone: '',
    email: '',
    credit_days: '',
    credit_limit_rupees: '',
    status: 'ACTIVE',
    whatsapp_notifications_enabled: true,
    email_notifications_enabled: true,
    payment_reminder_enabled: true,
  };
}

export function ledgerToForm(ledger: Ledger): LedgerForm {
  return {
    name: ledger.name,
    group_id: ledger.group_id,
    party_type: ledger.party_type,
    opening_balance_rupees: formatPaisePlain(ledger.opening_balance_paise),
    opening_balance_type: ledger.opening_balance_type,
    gst_registered: ledger.gst_registered,
    gstin: ledger.gstin ?? '',
    pan: ledger.pan ?? '',
    address: ledger.address ?? '',
    city: ledger.city ?? '',
    state: ledger.state ?? '',
    pincode: ledger.pincode ?? '',
    phone: ledger.phone ?? '',
    email: ledger.email ?? '',
    credit_days: ledger.credit_days === null ? '' : String(ledger.credit_days),
    credit_limit_rupees: ledger.credit_limit_paise === null ? '' : formatPaisePlain(ledger.credit_limit_paise),
    status: ledger.status,
    whatsapp_notifications_enabled: ledger.whatsapp_notifications_enabled,
    email_notifications_enabled: ledger.email_notifications_enabled,
    payment_reminder_enabled: ledger.payment_reminder_enabled,
  };
}

export function validateLedgerForm(form: LedgerForm): string | null {
  if (!isValidAmount(form.opening_balance_rupees)) return 'Opening balance must be a valid amount, e.g. 10000 or 10000.50';
  if (form.credit_limit_rupees !== '' && !isValidAmount(form.credit_limit_rupees)) return 'Credit limit must be a valid amount';
  const pincodeProblem = pincodeError(form.pincode);
  if (pincodeProblem) return pincodeProblem;
  return null;
}

const orNull = (text: string): string | null => (text === '' ? null : text);

// Call only with a form that passed validateLedgerForm. Credit days that do
// not read as a whole number go as none, as an unreadable number would.
export function ledgerFormToInput(form: LedgerForm): NewLedgerInput {
  const days = form.credit_days.trim();
  return {
    name: form.name,
    group_id: form.group_id,
    party_type: form.party_type,
    opening_balance_paise: parseAmountPaise(form.opening_balance_rupees),
    opening_balance_type: form.opening_balance_type,
    gst_registered: form.gst_registered,
    gstin: orNull(form.gstin),
    pan: orNull(form.pan),
    address: orNull(form.address),
    city: orNull(form.city),
    state: orNull(form.state),
    pincode: orNull(form.pincode),
    phone: orNull(form.phone),
    email: orNull(form.email),
    credit_days: /^\d+$/.test(days) ? Number(days) : null,
    credit_limit_paise: form.credit_limit_rupees === '' ? null : parseAmountPaise(form.credit_limit_rupees),
    whatsapp_notifications_enabled: form.whatsapp_notifications_enabled,
    email_notifications_enabled: form.email_notifications_enabled,
    payment_reminder_enabled: form.payment_reminder_enabled,
  };
}

// Every form field decides the record field of its own name (amounts and
// days under their record names).
const ledgerFieldMap: FieldMap<LedgerForm, UpdateLedgerInput> = [
  [['opening_balance_rupees'], ['opening_balance_paise']],
  [['credit_limit_rupees'], ['credit_limit_paise']],
  ...(
    [
      'name',
      'group_id',
      'party_type',
      'opening_balance_type',
      'gst_registered',
      'gstin',
      'pan',
      'address',
      'city',
      'state',
      'pincode',
      'phone',
      'email',
      'credit_days',
      'status',
      'whatsapp_notifications_enabled',
      'email_notifications_enabled',
      'payment_reminder_enabled',
    ] as const
  ).map((key): FieldMap<LedgerForm, UpdateLedgerInput>[number] => [[key], [key]]),
];

export function ledgerUpdateInput(ledger: Ledger, form: LedgerForm): UpdateLedgerInput {
  const converted: Partial<UpdateLedgerInput> = { ...ledgerFormToInput(form), status: form.status };
  return overlayChanges(ledgerToUpdateInput(ledger), converted, ledgerToForm(ledger), form, ledgerFieldMap);
}

// The group choices: one option group per root, listing its direct children
// in list order. Roots themselves and deeper groups are not offered.
export function groupChoices(groups: readonly AccountGroup[]): { root: AccountGroup; children: AccountGroup[] }[] {
  return groups.filter((g) => g.parent_id === null).map((root) => ({ root, children: groups.filter((g) => g.parent_id === root.id) }));
}
