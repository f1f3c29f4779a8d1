// States and union territories are sent to the core by name, never by code.
// The GST state code (the first two characters of a GSTIN) names one of them.

export const indianStates: readonly string[] = [
  'Andhra Pradesh',
  'Arunachal Pradesh',
  'Assam',
  'Bihar',
  'Chhattisgarh',
  'Goa',
  'Gujarat',
  'Haryana',
  'Himachal Pradesh',
  'Jharkhand',
  'Karnataka',
  'Kerala',
  'Madhya Pradesh',
  'Maharashtra',
  'Manipur',
  'Meghalaya',
  'Mizoram',
  'Nagaland',
  'Odisha',
  'Punjab',
  'Rajasthan',
  'Sikkim',
  'Tamil Nadu',
  'Telangana',
  'Tripura',
  'Uttar Pradesh',
  'Uttarakhand',
  'West Bengal',
  'Andaman and Nicobar Islands',
  'Chandigarh',
  'Dadra and Nagar Haveli and Daman and Diu',
  'Delhi',
  'Jammu and Kashmir',
  'Ladakh',
  'Lakshadweep',
  'Puducherry',
];

// Codes 25 and 28 are retired and have no entry.
export const gstStateCodes: Readonly<Record<string, string>> = {
  '01': 'Jammu and Kashmir',
  '02': 'Himachal Pradesh',
  '03': 'Punjab',
  '04': 'Chandigarh',
  '05': 'Uttarakhand',
  '06': 'Haryana',
  '07': 'Delhi',
  '08': 'Rajasthan',
  '09': 'Uttar Pradesh',
  '10': 'Bihar',
  '11': 'Sikkim',
  '12': 'Arunachal Pradesh',
  '13': 'Nagaland',
  '14': 'Manipur',
  '15': 'Mizoram',
  '16': 'Tripura',
  '17': 'Meghalaya',
  '18': 'Assam',
  '19': 'West Bengal',
  '20': 'Jharkhand',
  '21': 'Odisha',
  '22': 'Chhattisgarh',
  '23': 'Madhya Pradesh',
  '24': 'Gujarat',
  '26': 'Dadra and Nagar Haveli and Daman and Diu',
  '27': 'Maharashtra',
  '29': 'Karnataka',
  '30': 'Goa',
  '31': 'Lakshadweep',
  '32': 'Kerala',
  '33': 'Tamil Nadu',
  '34': 'Puducherry',
  '35': 'Andaman and Nicobar Islands',
  '36': 'Telangana',
  '37': 'Andhra Pradesh',
  '38': 'Ladakh',
};

export function stateFromGstin(gstin: string): string | undefined {
  const code = gstin.trim().slice(0, 2);
  return Object.hasOwn(gstStateCodes, code) ? gstStateCodes[code] : undefined;
}

// The state a GSTIN names when the chosen state is another one (or none is
// chosen yet); undefined while they agree or the GSTIN names no state. The
// core takes both as given: this is a warning, never a refusal.
export function gstinStateConflict(gstin: string, state: string): string | undefined {
  const named = stateFromGstin(gstin);
  return named !== undefined && named !== state.trim() ? named : undefined;
}

const PAN = /^[A-Z]{5}\d{4}[A-Z]$/;

// The PAN a GSTIN carries in its third to twelfth characters, when they read
// as one.
export function panFromGstin(gstin: string): string | undefined {
  const inner = gstin.trim().toUpperCase().slice(2, 12);
  return PAN.test(inner) ? inner : undefined;
}

// The PAN field after the GSTIN changed from `before` to `after`. An empty PAN,
// or the one the old GSTIN gave, follows the new GSTIN; a PAN the user typed
// that differs from it is never overwritten.
export function panAfterGstinChange(pan: string, before: string, after: string): string {
  const typed = pan.trim();
  if (typed !== '' && typed.toUpperCase() !== panFromGstin(before)) return pan;
  return panFromGstin(after) ?? (typed === '' ? pan : '');
}

// The State field after the GSTIN changed from `before` to `after`, as the
// PAN follows it: a blank State, or the one the old GSTIN named, takes the
// state the new GSTIN names; a State the user chose otherwise is kept (the
// warning under the GSTIN offers "Use this").
export function stateAfterGstinChange(state: string, before: string, after: string): string {
  const chosen = state.trim();
  if (chosen !== '' && chosen !== stateFromGstin(before)) return state;
  return stateFromGstin(after) ?? state;
}

// The refusal of a pincode: empty is allowed, else it is six digits.
export function pincodeError(pincode: string): string | null {
  const text = pincode.trim();
  return text === '' || /^\d{6}$/.test(text) ? null : 'Pincode must be 6 digits';
}
