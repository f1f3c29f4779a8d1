// The print centre: one document fetched from the core, previewed on paper of
// the chosen size, printed through the web view or saved as a PDF. The
// choices (template per kind of document, paper, orientation, optional
// sections) are the workstation's preferences for the company: they are read
// on opening and written back on the first display and on every change, so
// the next document of the kind opens the same way. Those writes are silent.
import { useEffect, useMemo, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { saveBase64FileAs, saveResultMessage } from '../../api/fileTransfer';
import { useCommand } from '../../api/useCommand';
import { DocumentPrintView, type HiddenSections } from '../../print/DocumentPrintView';
import { paperDimensions, paperSizeKeys, paperSizes, printPageName, type Orientation, type PaperSizeKey } from '../../print/paper';
import { pdfFileName } from '../../print/pdf/fileNames';
import { readPrintPreferences, savePrintPreferences, type InvoicePresentation } from '../../print/preferences';
import type { PrintableDocument } from '../../print/printableDocument';
import { printWithTitle } from '../../print/printWithTitle';
import {
  allowedStructuresByType, documentTypes, templateById, templatesForDocumentType, type DocumentType,
} from '../../print/templates';
import { printsAsVoucher, VoucherPrintView } from '../../print/VoucherPrintView';
import './print-center.css';

export interface PrintCenterProps {
  companyId: string;
  documentType: string;
  voucherId?: string;
  documentId?: string;
  partyLedgerId?: string;
  onBack: () => void;
}

function knownType(type: string): DocumentType {
  return (documentTypes as readonly string[]).includes(type) ? (type as DocumentType) : 'OTHER';
}

function knownPaper(size: string): PaperSizeKey {
  return (paperSizeKeys as readonly string[]).includes(size) ? (size as PaperSizeKey) : 'A4';
}

function fetchDocument(props: PrintCenterProps): Promise<PrintableDocument> {
  const { companyId, documentType, documentId, voucherId, partyLedgerId } = props;
  const answer = documentId && documentType === 'QUOTATION'
    ? commandApi.getQuotationPrintableDocument(companyId, documentId)
    : documentId && documentType === 'PURCHASE_ORDER'
      ? commandApi.getPurchaseOrderPrintableDocument(companyId, documentId)
      : commandApi.getPrintableDocument(companyId, voucherId ?? '', partyLedgerId ?? null);
  return answer as unknown as Promise<PrintableDocument>;
}

// The structure a template id draws with; an id that is not (or no longer)
// one of the type's templates draws as the type's first structure.
export function structureFor(templateId: string, type: DocumentType): string {
  const template = templateById(templateId);
  return template && template.documentType === type ? template.structure : allowedStructuresByType[type][0];
}

const hideSwitches: [key: keyof HiddenSections, label: string][] = [
  ['bank', 'Bank Details'],
  ['terms', 'Terms & Conditions'],
  ['narration', 'Narration'],
];

const presentationSwitches: [key: keyof InvoicePresentation, label: string][] = [
  ['showDeclaration', 'Declaration'],
  ['showSellerStamp', 'Seller Stamp'],
  ['showAuthorizedSignature', 'Authorized Signature'],
  ['showBuyerSignature', 'Buyer Signature'],
  ['showShippingDetails', 'Shipping Details'],
  ['showOrderDetails', 'Order Details'],
];

type SaveState = { kind: 'idle' } | { kind: 'saving' } | { kind: 'saved'; message: string } | { kind: 'error'; message: string };

export function PrintCenter(props: PrintCenterProps) {
  const { companyId, onBack } = props;
  const type = knownType(props.documentType);
  const [initial] = useState(() => readPrintPreferences(companyId));
  const [templateId, setTemplateId] = useState(initial.templates[type]);
  const [paperSize, setPaperSize] = useState<PaperSizeKey>(knownPaper(initial.paperSize));
  const [orientation, setOrientation] = useState<Orientation>(initial.orientation === 'landscape' ? 'landscape' : 'portrait');
  const [hidden, setHidden] = useState<Required<HiddenSections>>({
    bank: initial.hideBank, terms: initial.hideTerms, narration: initial.hideNarration,
  });
  const [presentation, setPresentation] = useState<InvoicePresentation>(initial.invoice);
  const [save, setSave] = useState<SaveState>({ kind: 'idle' });

  const loaded = useCommand(() => fetchDocument(props), [companyId, props.documentType, props.voucherId, props.documentId, props.partyLedgerId]);
  const doc = loaded.data;
  const structure = structureFor(templateId, type);

  useEffect(() => {
    const stored = readPrintPreferences(companyId);
    savePrintPreferences(companyId, {
      ...stored,
      templates: { ...stored.templates, [type]: templateId },
      paperSize,
      orientation,
      hideBank: hidden.bank,
      hideTerms: hidden.terms,
      hideNarration: hidden.narration,
      invoice: presentation,
    });
  }, [companyId, type, templateId, paperSize, orientation, hidden, presentation]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && !event.defaultPrevented) onBack();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onBack]);

  const templates = useMemo(() => templatesForDocumentType(type), [type]);
  const size = paperDimensions(paperSize, orientation);
  const asVoucher = doc !== undefined && printsAsVoucher(doc.document_type);

  const savePdf = async () => {
    if (!doc) return;
    setSave({ kind: 'saving' });
    let base64: string;
    try {
      const options = { template: structure, presentation, paperSize, orientation };
      const { documentPdfBase64 } = await import('../../print/pdf/documentPdf');
      base64 = await documentPdfBase64(props, { ...options, hidden });
    } catch {
      setSave({ kind: 'error', message: 'Unable to generate PDF.' });
      return;
    }
    const result = await saveBase64FileAs(pdfFileName(doc.voucher_type, doc.document_number, doc.party?.name), 'PDF Document', ['pdf'], base64);
    if (result.status === 'saved') setSave({ kind: 'saved', message: saveResultMessage(result, 'PDF') ?? '' });
    else if (result.status === 'error') setSave({ kind: 'error', message: result.message });
    else setSave({ kind: 'idle' });
  };

  return (
    <div className="print-center">
      <header className="print-center-header">
        <button type="button" onClick={onBack}>← Back</button>
        <h1>Print Center</h1>
        <div className="print-center-actions">
          <button type="button" disabled={!doc} onClick={() => doc && printWithTitle(`${doc.document_title} ${doc.document_number}`)}>
            Print
          </button>
          <button type="button" disabled={!doc || save.kind === 'saving'} onClick={() => void savePdf()}>
            {save.kind === 'saving' ? 'Saving...' : 'Save PDF'}
          </button>
        </div>
      </header>
      {save.kind === 'saved' && <p className="print-center-saved" role="status">{save.message}</p>}
      {save.kind === 'error' && (
        <div className="card print-center-error">
          <p className="error" role="alert">{save.message}</p>
          <button type="button" onClick={() => void savePdf()}>Try Again</button>
        </div>
      )}
      <div className="print-center-body">
        <div className="print-center-preview">
          {doc ? (
            <div
              className={`print-sheet ${printPageName(paperSize, orientation)}`}
              style={{ width: `${size.widthMm}mm`, minHeight: `${size.heightMm}mm` }}
            >
              {asVoucher ? (
                <VoucherPrintView doc={doc} template={structure} presentation={presentation} />
              ) : (
                <DocumentPrintView doc={doc} template={structure} hidden={hidden} presentation={presentation} />
              )}
            </div>
          ) : loaded.error !== null && !loaded.loading ? (
            <div className="card">
              <p className="error" role="alert">Unable to load this document.</p>
              <button type="button" onClick={() => void loaded.reload()}>Retry</button>
            </div>
          ) : (
            <p className="muted">Loading...</p>
          )}
        </div>
        <aside className="print-center-settings" aria-label="Settings">
          <h2>Settings</h2>
          <h3>Template</h3>
          <div className="print-template-cards" role="radiogroup" aria-label="Template">
            {templates.map((t) => (
              <button
                key={t.id}
                type="button"
                role="radio"
                aria-checked={t.structure === structure}
                className={`print-template-card${t.structure === structure ? ' active' : ''}`}
                onClick={() => setTemplateId(t.id)}
              >
                <span className={`print-thumb print-thumb-${t.structure}`} aria-hidden="true">
                  <i /><i /><i />
                </span>
                <span className="print-template-label">{t.label}</span>
                <span className="muted small">{t.summary}</span>
              </button>
            ))}
          </div>
          <label className="field">
            <span>Paper Size</span>
            <select value={paperSize} onChange={(e) => setPaperSize(knownPaper(e.target.value))}>
              {paperSizeKeys.map((key) => <option key={key} value={key}>{paperSizes[key].label}</option>)}
            </select>
          </label>
          <label className="field">
            <span>Orientation</span>
            <select value={orientation} onChange={(e) => setOrientation(e.target.value === 'landscape' ? 'landscape' : 'portrait')}>
              <option value="portrait">Portrait</option>
              <option value="landscape">Landscape</option>
            </select>
          </label>
          <h3>Optional Sections</h3>
          {hideSwitches.map(([key, label]) => (
            <label key={key} className="print-check">
              <input type="checkbox" checked={!hidden[key]} onChange={(e) => setHidden({ ...hidden, [key]: !e.target.checked })} />
              {label}
            </label>
          ))}
          {presentationSwitches.map(([key, label]) => (
            <label key={key} className="print-check">
              <input
                type="checkbox"
                checked={presentation[key] === true}
                onChange={(e) => setPresentation({ ...presentation, [key]: e.target.checked })}
              />
              {label}
            </label>
          ))}
        </aside>
      </div>
    </div>
  );
}
