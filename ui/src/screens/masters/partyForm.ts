// The party form: its empty state, its checks, and the conversions between
// the form and the ledger records of the core.
//
// An edit never rebuilds a party from the form alone: the form has no city,
// pincode, TDS/TCS flags, group or opening balance, and knows only the kinds
// customer and supplier. The update starts from the stored ledger and takes
// from the form only the fields the user changed, so a party of type "BOTH"
// stays "BOTH", and saving an untouched form writes back exactly what was
// stored (even a stored value the form would have normalised differently).
import type { Ledger, NewLedgerInput, UpdateLedgerInput } from '../../api/records';
import { formatPaisePlain, isValidAmount, paise, parseAmountPaise } from '../../shell/format';
import { overlayChanges, type FieldMap } from './editOverlay';

export type PartyKind = 'CUSTOMER' | 'SUPPLIER';

export interface PartyForm {
  name: string;
  gstRegistered: boolean;
  gstin: string;
  phone: string;
  email: string;
  state: string;
  address: string;
  shippingSameAsBilling: boolean;
  shippingAddress: string;
  pan: string;
  creditDays: string;
  creditLimit: string;
  openingBalance: string;
  openingBalanceType: 'DEBIT' | 'CREDIT';
  whatsappNotificationsEnabled: boolean;
  emailNotificationsEnabled: boolean;
  paymentReminderEnabled: boolean;
}

export const emptyPartyForm: Readonly<PartyForm> = {
  name: '',
  gstRegistered: false,
  gstin: '',
  phone: '',
  email: '',
  state: '',
  address: '',
  shippingSameAsBilling: true,
  shippingAddress: '',
  pan: '',
  creditDays: '',
  creditLimit: '',
  openingBalance: '0',
  openingBalanceType: 'DEBIT',
  whatsappNotificationsEnabled: true,
  emailNotificationsEnabled: true,
  paymentReminderEnabled: true,
};

// A new party's form: a supplier's opening balance is normally owed to them
// (Credit), a customer's owed by them (Debit).
export function newPartyForm(kind: PartyKind): PartyForm {
  return { ...emptyPartyForm, openingBalanceType: kind === 'SUPPLIER' ? 'CREDIT' : 'DEBIT' };
}

export const defaultPartyGroup: Record<PartyKind, string> = {
  CUSTOMER: 'Sundry Debtors',
  SUPPLIER: 'Sundry Creditors',
};

// The kind an existing party is edited as.
export function partyKindOf(ledger: Pick<Ledger, 'party_type'>): PartyKind {
  return ledger.party_type === 'SUPPLIER' ? 'SUPPLIER' : 'CUSTOMER';
}

const blankToNull = (text: string): string | null => (text.trim() === '' ? null : text.trim());

// The first failing check, in the order the user is told about them.
export function validatePartyForm(form: PartyForm, kind: PartyKind): string | null {
  if (form.name.trim() === '') return `Enter a ${kind.toLowerCase()} name.`;
  if (form.gstRegistered && form.gstin.trim() === '') return 'Enter a GSTIN, or turn off GST Registered.';
  if (form.openingBalance.trim() !== '' && !isValidAmount(form.openingBalance)) return 'Opening balance must be a valid amount.';
  if (form.creditLimit.trim() !== '' && !isValidAmount(form.creditLimit)) return 'Credit limit must be a valid amount.';
  if (form.creditDays.trim() !== '' && !/^\d+$/.test(form.creditDays.trim())) return 'Credit days must be a whole number.';
  return null;
}

const amountOrNull = (text: string) => (text.trim() !== '' && isValidAmount(text) ? parseAmountPaise(text) : null);

// A new party under the given group. Call only with a form that passed
// validatePartyForm.
export function partyFormToInput(form: PartyForm, groupId: string, kind: PartyKind): NewLedgerInput {
  const shipping = form.shippingSameAsBilling || form.shippingAddress.trim() === form.address.trim() ? null : blankToNull(form.shippingAddress);
  return {
    name: form.name.trim(),
    group_id: groupId,
    party_type: kind,
    opening_balance_paise: amountOrNull(form.openingBalance) ?? paise(0),
    opening_balance_type: form.openingBalanceType,
    gst_registered: form.gstRegistered,
    gstin: form.gstRegistered ? form.gstin.trim().toUpperCase() : null,
    pan: blankToNull(form.pan)?.toUpperCase() ?? null,
    address: blankToNull(form.address),
    state: form.state === '' ? null : form.state,
    pincode: null,
    shipping_address: shipping,
    phone: blankToNull(form.phone),
    email: blankToNull(form.email),
    credit_days: form.creditDays.trim() === '' ? null : Number(form.creditDays.trim()),
    credit_limit_paise: amountOrNull(form.creditLimit),
    whatsapp_notifications_enabled: form.whatsappNotificationsEnabled,
    email_notifications_enabled: form.emailNotificationsEnabled,
    payment_reminder_enabled: form.paymentReminderEnabled,
  };
}

export function ledgerToPartyForm(ledger: Ledger): PartyForm {
  return {
    name: ledger.name,
    gstRegistered: ledger.gst_registered,
    gstin: ledger.gstin ?? '',
    phone: ledger.phone ?? '',
    email: ledger.email ?? '',
    state: ledger.state ?? '',
    address: ledger.address ?? '',
    shippingSameAsBilling: ledger.shipping_address === null,
    shippingAddress: ledger.shipping_address ?? '',
    pan: ledger.pan ?? '',
    creditDays: ledger.credit_days === null ? '' : String(ledger.credit_days),
    creditLimit: ledger.credit_limit_paise === null ? '' : formatPaisePlain(ledger.credit_limit_paise),
    openingBalance: formatPaisePlain(ledger.opening_balance_paise),
    openingBalanceType: ledger.opening_balance_type === 'CREDIT' ? 'CREDIT' : 'DEBIT',
    whatsappNotificationsEnabled: ledger.whatsapp_notifications_enabled,
    emailNotificationsEnabled: ledger.email_notifications_enabled,
    paymentReminderEnabled: ledger.payment_reminder_enabled,
  };
}

// Every particular of a stored ledger, as the update takes them: the base of
// every edit, and by itself the input that changes nothing.
export function ledgerToUpdateInput(ledger: Ledger): UpdateLedgerInput {
  return {
    id: ledger.id,
    status: ledger.status,
    name: ledger.name,
    group_id: ledger.group_id,
    party_type: ledger.party_type,
    opening_balance_paise: ledger.opening_balance_paise,
    opening_balance_type: ledger.opening_balance_type,
    gst_registered: ledger.gst_registered,
    gstin: ledger.gstin,
    pan: ledger.pan,
    address: ledger.address,
    city: ledger.city,
    state: ledger.state,
    pincode: ledger.pincode,
    shipping_address: ledger.shipping_address,
    phone: ledger.phone,
    email: ledger.email,
    credit_days: ledger.credit_days,
    credit_limit_paise: ledger.credit_limit_paise,
    tds_applicable: ledger.tds_applicable,
    tcs_applicable: ledger.tcs_applicable,
    whatsapp_notifications_enabled: ledger.whatsapp_notifications_enabled,
    email_notifications_enabled: ledger.email_notifications_enabled,
    payment_reminder_enabled: ledger.payment_reminder_enabled,
  };
}

// Which fields of the record each group of form fields decides. The GSTIN
// depends on the registration tick, the shipping address on the billing one.
const partyFieldMap: FieldMap<PartyForm, UpdateLedgerInput> = [
  [['name'], ['name']],
  [['gstRegistered', 'gstin'], ['gst_registered', 'gstin']],
  [['phone'], ['phone']],
  [['email'], ['email']],
  [['state'], ['state']],
  [['address'], ['address']],
  [['shippingSameAsBilling', 'shippingAddress', 'address'], ['shipping_address']],
  [['pan'], ['pan']],
  [['creditDays'], ['credit_days']],
  [['creditLimit'], ['credit_limit_paise']],
  [['whatsappNotificationsEnabled'], ['whatsapp_notifications_enabled']],
  [['emailNotificationsEnabled'], ['email_notifications_enabled']],
  [['paymentReminderEnabled'], ['payment_reminder_enabled']],
];

// The update of an edited party. Call only with a form that passed
// validatePartyForm.
export function partyUpdateInput(ledger: Ledger, form: PartyForm): UpdateLedgerInput {
  const converted = partyFormToInput(form, ledger.group_id, partyKindOf(ledger));
  return overlayChanges(ledgerToUpdateInput(ledger), converted, ledgerToPartyForm(ledger), form, partyFieldMap);
}
