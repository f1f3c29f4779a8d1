// The document the core assembles for printing, member for member as the
// core writes it: absent optional values arrive as null, money in paise,
// quantities in thousandths, rates in basis points, dates as "YYYY-MM-DD".
// Printing only lays this record out; it never computes a figure of its own
// beyond adding what the record already holds.

export interface PrintTemplateSettings {
  bank_name: string | null;
  bank_account_number: string | null;
  bank_ifsc: string | null;
  bank_branch: string | null;
  show_bank_details: boolean;
  terms_and_conditions: string | null;
  footer_note: string | null;
}

export interface PrintableCompany {
  name: string;
  address: string | null;
  state: string | null;
  gstin: string | null;
  pan: string | null;
  phone: string | null;
  email: string | null;
  logo_base64: string | null;
  logo_mime: string | null;
  signature_base64: string | null;
  signature_mime: string | null;
}

export interface PrintableParty {
  name: string;
  address: string | null;
  state: string | null;
  gstin: string | null;
  state_code: string | null;
  phone: string | null;
  email: string | null;
  shipping_address: string | null;
}

export interface PrintableLine {
  description: string;
  hsn_sac: string | null;
  quantity_scaled: number;
  unit_code: string;
  rate_paise: number;
  discount_paise: number;
  taxable_paise: number;
  gst_rate_basis_points: number;
}

export interface PrintableEntry {
  ledger_name: string;
  debit_paise: number;
  credit_paise: number;
  cost_centre_name: string | null;
}

export interface PrintableTotals {
  taxable_paise: number;
  discount_paise: number;
  cgst_paise: number;
  sgst_paise: number;
  igst_paise: number;
  grand_total_paise: number;
  amount_before_round_off_paise: number;
  round_off_paise: number;
  shipping_freight_paise: number;
  shipping_gst_paise: number;
}

export interface PrintableDocument {
  voucher_type: string;
  document_type: string;
  document_title: string;
  document_number: string;
  document_date: string;
  status: string;
  reference_number: string | null;
  reference_date: string | null;
  buyer_order_number: string | null;
  buyer_order_date: string | null;
  delivery_note_number: string | null;
  dispatch_doc_number: string | null;
  dispatched_through: string | null;
  destination: string | null;
  payment_terms: string | null;
  credit_period: string | null;
  due_date: string | null;
  delivery_terms: string | null;
  other_reference: string | null;
  place_of_supply: string | null;
  interstate: boolean;
  company: PrintableCompany;
  party: PrintableParty | null;
  lines: PrintableLine[];
  entries: PrintableEntry[];
  totals: PrintableTotals;
  balance_due_paise: number | null;
  narration: string | null;
  document_terms: string | null;
  settings: PrintTemplateSettings;
}

// A value counts as given only when it is there and not the empty text.
export function present(value: string | null | undefined): value is string {
  return value != null && value !== '';
}
