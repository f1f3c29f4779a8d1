// The Print Template screen: the company's own print settings kept by the
// core (bank details, terms, footer note; the same on every workstation)
// beside this workstation's print preferences (default templates, paper,
// stamp and signature images, what shows on an invoice). "Save" stores the
// core's part first and the preferences only when that succeeded.
import { useEffect, useState, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { ErrorLine, Field } from '../../shell/forms';
import { readPrintPreferences, savePrintPreferences, type InvoicePresentation, type PrintPreferences } from '../../print/preferences';
import type { PrintTemplateSettings } from '../../print/printableDocument';
import type { DocumentType } from '../../print/templates';
import { ImageSlotPicker } from './ImageSlotPicker';
import { DefaultTemplateField, PaperAndOrientationFields } from './PrintDefaultFields';
import './print-settings.css';

export const PREFERENCES_NOT_SAVED = 'Unable to save the print preferences on this computer.';

const emptySettings: PrintTemplateSettings = {
  bank_name: null,
  bank_account_number: null,
  bank_ifsc: null,
  bank_branch: null,
  show_bank_details: false,
  terms_and_conditions: null,
  footer_note: null,
};

export const defaultTemplateChoices: [DocumentType, string][] = [
  ['SALES_INVOICE', 'Sales Invoice Template'],
  ['QUOTATION', 'Quotation Template'],
  ['PURCHASE_ORDER', 'Purchase Order Template'],
  ['CREDIT_NOTE', 'Credit Note Template'],
  ['DEBIT_NOTE', 'Debit Note Template'],
];

const visibility: [keyof InvoicePresentation, string][] = [
  ['showLogo', 'Show Logo'],
  ['showBillTo', 'Show Bill To'],
  ['showShipTo', 'Show Ship To'],
  ['showOrderDetails', 'Show Order Details'],
  ['showShippingDetails', 'Show Shipping Details'],
  ['showPaymentTerms', 'Show Payment Terms'],
  ['showBankDetails', 'Show Bank Details'],
  ['showTerms', 'Show Terms & Conditions'],
  ['showDeclaration', 'Show Declaration'],
  ['showSellerStamp', 'Show Seller Stamp'],
  ['showAuthorizedSignature', 'Show Authorized Signature'],
  ['showBuyerSignature', 'Show Buyer Signature'],
  ['showFooter', 'Show Footer'],
];

type TextKey = 'bank_name' | 'bank_account_number' | 'bank_ifsc' | 'bank_branch' | 'terms_and_conditions' | 'footer_note';

// A text field left empty is no value at all.
function nullIfEmpty(text: string): string | null {
  return text.trim() === '' ? null : text;
}

export function PrintTemplateScreen() {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [settings, setSettings] = useState<PrintTemplateSettings>(emptySettings);
  const [prefs, setPrefs] = useState<PrintPreferences | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);

  useEffect(() => {
    if (!companyId) return undefined;
    let current = true;
    setPrefs(readPrintPreferences(companyId));
    setSettings(emptySettings);
    setError(null);
    setSaved(false);
    setLoading(true);
    commandApi.getPrintTemplateSettings(companyId).then(
      (loaded) => {
        if (!current) return;
        setSettings(loaded as unknown as PrintTemplateSettings);
        setLoading(false);
      },
      (e: unknown) => {
        if (!current) return;
        setError(String(e));
        setLoading(false);
      },
    );
    return () => {
      current = false;
    };
  }, [companyId]);

  if (!companyId || !prefs) {
    return (
      <div className="print-settings">
        <h1>Print Template</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  const changePrefs = (next: PrintPreferences) => {
    setPrefs(next);
    setSaved(false);
  };
  const changeInvoice = (changes: Partial<InvoicePresentation>) => changePrefs({ ...prefs, invoice: { ...prefs.invoice, ...changes } });
  const changeSettings = (changes: Partial<PrintTemplateSettings>) => {
    setSettings({ ...settings, ...changes });
    setSaved(false);
  };
  const text = (key: TextKey) => ({
    value: settings[key] ?? '',
    onChange: (e: { target: { value: string } }) => changeSettings({ [key]: e.target.value }),
  });

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setSaving(true);
    setError(null);
    setSaved(false);
    try {
      const input: PrintTemplateSettings = {
        ...settings,
        bank_name: nullIfEmpty(settings.bank_name ?? ''),
        bank_account_number: nullIfEmpty(settings.bank_account_number ?? ''),
        bank_ifsc: nullIfEmpty(settings.bank_ifsc ?? ''),
        bank_branch: nullIfEmpty(settings.bank_branch ?? ''),
        terms_and_conditions: nullIfEmpty(settings.terms_and_conditions ?? ''),
        footer_note: nullIfEmpty(settings.footer_note ?? ''),
      };
      const stored = await commandApi.setPrintTemplateSettings(companyId, input as never);
      setSettings(stored as unknown as PrintTemplateSettings);
      if (savePrintPreferences(companyId, prefs)) setSaved(true);
      else setError(PREFERENCES_NOT_SAVED);
    } catch (e) {
      setError(String(e));
    } finally {
      setSaving(false);
    }
  };

  return (
    <form className="print-settings" onSubmit={(e) => void submit(e)}>
      <h1>Print &amp; Documents › Invoice Templates</h1>
      <p className="muted">
        These details appear on printed Sales/Purchase Invoices and other documents. Company name, address, GSTIN and state
        come from Company setup and cannot be edited here.
      </p>
      {loading && <p className="muted">Loading...</p>}

      <section className="card">
        <h2>Default Templates</h2>
        <div className="form-grid">
          {defaultTemplateChoices.map(([type, label]) => (
            <DefaultTemplateField key={type} prefs={prefs} onChange={changePrefs} type={type} label={label} />
          ))}
          <PaperAndOrientationFields prefs={prefs} onChange={changePrefs} paperLabel="Default Paper Size" />
        </div>
      </section>

      <section className="card">
        <h2>Branding &amp; signatures</h2>
        <p className="muted">
          Company Logo and the primary Authorized Signature are stored in app-controlled company storage under Business
          Profile. Upload, change, preview, or remove them there. Invoice visibility is controlled below.
        </p>
        <ImageSlotPicker label="Company Stamp / Seal" value={prefs.invoice.stamp} onChange={(stamp) => changeInvoice({ stamp })} />
        <ImageSlotPicker
          label="Invoice Signature Override"
          value={prefs.invoice.authorizedSignature}
          onChange={(authorizedSignature) => changeInvoice({ authorizedSignature })}
        />
        <div className="print-settings-checks">
          {visibility.map(([key, label]) => (
            <label key={key} className="print-check">
              <input type="checkbox" checked={prefs.invoice[key] === true} onChange={(e) => changeInvoice({ [key]: e.target.checked })} />
              {label}
            </label>
          ))}
        </div>
        <div className="form-grid">
          <Field label="Invoice Terms & Conditions" className="wide">
            <textarea rows={8} value={prefs.invoice.terms} onChange={(e) => changeInvoice({ terms: e.target.value })} />
          </Field>
          <Field label="Declaration" className="wide">
            <textarea rows={3} value={prefs.invoice.declaration} onChange={(e) => changeInvoice({ declaration: e.target.value })} />
          </Field>
          <Field label="Jurisdiction City">
            <input value={prefs.invoice.jurisdictionCity} onChange={(e) => changeInvoice({ jurisdictionCity: e.target.value })} />
          </Field>
          <Field label="Jurisdiction State">
            <input value={prefs.invoice.jurisdictionState} onChange={(e) => changeInvoice({ jurisdictionState: e.target.value })} />
          </Field>
          <Field label="Editable Jurisdiction Clause" className="wide">
            <input
              placeholder="Optional; configure explicitly. This is not legal advice."
              value={prefs.invoice.jurisdictionClause}
              onChange={(e) => changeInvoice({ jurisdictionClause: e.target.value })}
            />
          </Field>
          <Field label="Footer Text" className="wide">
            <input value={prefs.invoice.footer} onChange={(e) => changeInvoice({ footer: e.target.value })} />
          </Field>
        </div>
      </section>

      <section className="card">
        <h2>Bank Details, Terms &amp; Footer</h2>
        <label className="print-check">
          <input
            type="checkbox"
            checked={settings.show_bank_details}
            onChange={(e) => changeSettings({ show_bank_details: e.target.checked })}
          />
          Show bank details on printed invoices
        </label>
        <div className="form-grid">
          <Field label="Bank Name"><input {...text('bank_name')} /></Field>
          <Field label="Account Number"><input {...text('bank_account_number')} /></Field>
          <Field label="IFSC"><input {...text('bank_ifsc')} /></Field>
          <Field label="Branch"><input {...text('bank_branch')} /></Field>
          <Field label="Terms & Conditions" className="wide"><textarea rows={4} {...text('terms_and_conditions')} /></Field>
          <Field label="Footer Note" className="wide"><input {...text('footer_note')} /></Field>
        </div>
      </section>

      <ErrorLine error={error} />
      <div className="print-settings-actions">
        <button type="submit" disabled={saving}>{saving ? 'Saving...' : 'Save'}</button>
        {saved && <span className="print-settings-saved" role="status">Saved.</span>}
      </div>
    </form>
  );
}
