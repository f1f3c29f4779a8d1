// The workstation's print preferences, one record per company in the page's
// local storage. They never reach the core: bank details, terms and the
// footer note that belong to the company live in its own print settings.
// Whatever is stored, reading gives a usable record: a template choice that
// no longer fits its kind of document falls back to that kind's default, and
// unreadable storage gives the defaults (the next save replaces it).
import { readStored, writeStored } from '../shell/storage';
import type { Orientation, PaperSizeKey } from './paper';
import { defaultTemplateFor, documentTypes, documentTypeSlugs, isTemplateFor, type DocumentType } from './templates';

export interface PrintImage {
  mime: string;
  data: string;
}

export interface InvoicePresentation {
  showLogo: boolean;
  showBillTo: boolean;
  showShipTo: boolean;
  showOrderDetails: boolean;
  showShippingDetails: boolean;
  showPaymentTerms: boolean;
  showBankDetails: boolean;
  showTerms: boolean;
  showDeclaration: boolean;
  showSellerStamp: boolean;
  showAuthorizedSignature: boolean;
  showBuyerSignature: boolean;
  showFooter: boolean;
  stamp: PrintImage | null;
  authorizedSignature: PrintImage | null;
  declaration: string;
  jurisdictionCity: string;
  jurisdictionState: string;
  jurisdictionClause: string;
  terms: string;
  footer: string;
}

export const defaultInvoicePresentation: Readonly<InvoicePresentation> = {
  showLogo: true,
  showBillTo: true,
  showShipTo: true,
  showOrderDetails: true,
  showShippingDetails: true,
  showPaymentTerms: true,
  showBankDetails: true,
  showTerms: true,
  showDeclaration: false,
  showSellerStamp: true,
  showAuthorizedSignature: true,
  showBuyerSignature: false,
  showFooter: true,
  stamp: null,
  authorizedSignature: null,
  declaration: '',
  jurisdictionCity: '',
  jurisdictionState: '',
  jurisdictionClause: '',
  terms: '',
  footer: '',
};

export interface PrintPreferences {
  templates: Record<DocumentType, string>;
  paperSize: PaperSizeKey;
  orientation: Orientation;
  hideBank: boolean;
  hideTerms: boolean;
  hideNarration: boolean;
  invoice: InvoicePresentation;
}

export function printPreferencesKey(companyId: string): string {
  return `korva.print-preferences.v1.${companyId}`;
}

function defaultTemplates(): Record<DocumentType, string> {
  return Object.fromEntries(documentTypes.map((type) => [type, defaultTemplateFor(type)])) as Record<DocumentType, string>;
}

export function defaultPrintPreferences(): PrintPreferences {
  return {
    templates: defaultTemplates(),
    paperSize: 'A4',
    orientation: 'portrait',
    hideBank: false,
    hideTerms: false,
    hideNarration: false,
    invoice: { ...defaultInvoicePresentation },
  };
}

type Stored = Record<string, unknown>;

function isObject(value: unknown): value is Stored {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// The older form held one structure for every kind of document.
function storedTemplates(stored: Stored): Stored {
  if ('template' in stored && !('templates' in stored)) {
    return Object.fromEntries(documentTypes.map((type) => [type, `${documentTypeSlugs[type]}__${String(stored.template)}`]));
  }
  return isObject(stored.templates) ? stored.templates : {};
}

export function readPrintPreferences(companyId: string): PrintPreferences {
  const text = readStored(printPreferencesKey(companyId));
  if (text === null) return defaultPrintPreferences();
  try {
    const stored: unknown = JSON.parse(text);
    if (!isObject(stored)) return defaultPrintPreferences();
    const chosen = storedTemplates(stored);
    const templates = defaultTemplates();
    for (const type of documentTypes) {
      const id = chosen[type];
      if (typeof id === 'string' && isTemplateFor(id, type)) templates[type] = id;
    }
    const invoice = { ...defaultInvoicePresentation, ...(isObject(stored.invoice) ? stored.invoice : {}) };
    return { ...defaultPrintPreferences(), ...stored, templates, invoice } as PrintPreferences;
  } catch {
    return defaultPrintPreferences();
  }
}

// Whether the record is now what storage holds for the company, so that a
// screen can say the save failed instead of "Saved.".
export function savePrintPreferences(companyId: string, preferences: PrintPreferences): boolean {
  const key = printPreferencesKey(companyId);
  const text = JSON.stringify(preferences);
  writeStored(key, text);
  return readStored(key) === text;
}
