// The document templates: twenty layout structures, which of them each kind
// of document may use (the first is its default), and the template ids built
// from the two. A stored choice is always a full id ("credit-note__tax-summary-box"),
// never a bare structure, so a choice made for one kind of document can never
// silently apply to another.

export const documentTypes = [
  'SALES_INVOICE',
  'PURCHASE_INVOICE',
  'QUOTATION',
  'PURCHASE_ORDER',
  'CREDIT_NOTE',
  'DEBIT_NOTE',
  'DELIVERY_NOTE',
  'RECEIPT_NOTE',
  'PAYMENT',
  'RECEIPT',
  'CONTRA',
  'JOURNAL',
  'OTHER',
] as const;

export type DocumentType = (typeof documentTypes)[number];

export interface TemplateStructure {
  id: string;
  label: string;
  summary: string;
}

export const printTemplateStructures: readonly TemplateStructure[] = [
  { id: 'classic-business', label: 'Classic Business', summary: 'Traditional bordered trade invoice' },
  { id: 'modern-corporate', label: 'Modern Corporate', summary: 'Clean, spacious client-facing layout' },
  { id: 'compact-wholesale', label: 'Compact Wholesale', summary: 'High-density layout for long invoices' },
  { id: 'gst-professional', label: 'GST Professional', summary: 'GST-first compliance and tax summary' },
  { id: 'premium-branded', label: 'Premium Branded', summary: 'Prominent identity and refined sign-off' },
  { id: 'minimal-ledger', label: 'Minimal Ledger', summary: 'Unboxed, ruled-line ledger-style rows' },
  { id: 'boxed-tabular', label: 'Boxed Tabular', summary: 'Fully gridded, heavy-bordered formal layout' },
  { id: 'two-column-header', label: 'Two-Column Header', summary: 'Company and document details in separate boxed columns' },
  { id: 'letterhead-formal', label: 'Letterhead Formal', summary: 'Centered letterhead band above a formal body' },
  { id: 'banded-rows', label: 'Banded Rows', summary: 'Alternating row shading for easy line scanning' },
  { id: 'signature-emphasis', label: 'Signature Emphasis', summary: 'Large dual buyer/seller sign-off block' },
  { id: 'slim-compact', label: 'Slim Compact', summary: 'Reduced padding for maximum items per page' },
  { id: 'accent-sidebar', label: 'Accent Sidebar', summary: 'Vertical colour bar with sidebar-style totals' },
  { id: 'teal-outline', label: 'Teal Outline', summary: 'Soft outlined header cards, rounded corners' },
  { id: 'maroon-classic', label: 'Maroon Classic', summary: 'Bold double-rule borders, ledger-book aesthetic' },
  { id: 'corporate-grid', label: 'Corporate Grid', summary: 'Strict vertical column rules throughout' },
  { id: 'spacious-review', label: 'Spacious Review', summary: 'Extra whitespace for approval/review documents' },
  { id: 'tax-summary-box', label: 'Tax Summary Box', summary: 'Prominent boxed GST breakup panel' },
  { id: 'dispatch-focused', label: 'Dispatch Focused', summary: 'Shipping and dispatch fields given top billing' },
  { id: 'concise-note', label: 'Concise Note', summary: 'Lightweight, note-style layout for short documents' },
];

// The type's name in lower case with hyphens; also how the older
// one-template-for-everything preferences are carried over.
export const documentTypeSlugs: Readonly<Record<DocumentType, string>> = Object.fromEntries(
  documentTypes.map((type) => [type, type.toLowerCase().replaceAll('_', '-')]),
) as Record<DocumentType, string>;

const invoiceLike = ['classic-business', 'modern-corporate', 'compact-wholesale', 'gst-professional', 'premium-branded'];
const goodsNote = ['classic-business', 'modern-corporate', 'compact-wholesale', 'dispatch-focused', 'minimal-ledger'];
const accountingVoucher = ['classic-business', 'modern-corporate', 'minimal-ledger', 'concise-note', 'signature-emphasis'];

export const allowedStructuresByType: Readonly<Record<DocumentType, readonly string[]>> = {
  SALES_INVOICE: printTemplateStructures.map((s) => s.id),
  PURCHASE_INVOICE: invoiceLike,
  QUOTATION: [
    'classic-business', 'modern-corporate', 'minimal-ledger', 'letterhead-formal',
    'spacious-review', 'teal-outline', 'two-column-header', 'concise-note',
  ],
  PURCHASE_ORDER: [
    'classic-business', 'boxed-tabular', 'corporate-grid', 'dispatch-focused',
    'letterhead-formal', 'modern-corporate', 'maroon-classic', 'slim-compact',
  ],
  CREDIT_NOTE: [
    'classic-business', 'gst-professional', 'tax-summary-box', 'concise-note',
    'signature-emphasis', 'modern-corporate', 'banded-rows', 'accent-sidebar',
  ],
  DEBIT_NOTE: [
    'classic-business', 'gst-professional', 'tax-summary-box', 'concise-note',
    'signature-emphasis', 'boxed-tabular', 'compact-wholesale', 'maroon-classic',
  ],
  DELIVERY_NOTE: goodsNote,
  RECEIPT_NOTE: goodsNote,
  PAYMENT: accountingVoucher,
  RECEIPT: accountingVoucher,
  CONTRA: accountingVoucher,
  JOURNAL: accountingVoucher,
  OTHER: invoiceLike,
};

export interface PrintTemplate {
  id: string;
  documentType: DocumentType;
  structure: string;
  label: string;
  summary: string;
}

const structureById = new Map(printTemplateStructures.map((s) => [s.id, s]));

export const printTemplates: readonly PrintTemplate[] = documentTypes.flatMap((documentType) =>
  allowedStructuresByType[documentType].map((structure) => {
    const { label, summary } = structureById.get(structure)!;
    return { id: `${documentTypeSlugs[documentType]}__${structure}`, documentType, structure, label, summary };
  }),
);

const templateIndex = new Map(printTemplates.map((t) => [t.id, t]));

export function templatesForDocumentType(type: DocumentType): PrintTemplate[] {
  return printTemplates.filter((t) => t.documentType === type);
}

export function defaultTemplateFor(type: DocumentType): string {
  return `${documentTypeSlugs[type]}__${allowedStructuresByType[type][0]}`;
}

export function templateById(id: string): PrintTemplate | undefined {
  return templateIndex.get(id);
}

export function isTemplateFor(id: string, type?: DocumentType): boolean {
  const template = templateIndex.get(id);
  return template !== undefined && (type === undefined || template.documentType === type);
}
