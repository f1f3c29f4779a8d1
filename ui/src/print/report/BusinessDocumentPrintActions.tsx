// "Print" and "Download PDF" for a simple business document (a sales order)
// that prints through the report model, with the hidden host the print
// dialog shows.
import { useState } from 'react';
import { saveBase64FileAs } from '../../api/fileTransfer';
import { SaveNoteLine, saveNoteOf, type SaveNote } from '../../shell/forms';
import { sanitizeFileNamePart } from '../pdf/fileNames';
import { reportPdfBase64 } from '../pdf/reportPdf';
import { printWithTitle } from '../printWithTitle';
import type { ReportModel } from './reportModel';
import { ReportPrintHost } from './ReportPrintHost';

export function BusinessDocumentPrintActions({ companyId, model, documentNumber }: { companyId: string; model: ReportModel; documentNumber: string }) {
  const [note, setNote] = useState<SaveNote | null>(null);
  const download = async () => {
    setNote(null);
    let base64: string;
    try {
      base64 = await reportPdfBase64(companyId, model);
    } catch {
      setNote({ text: 'Unable to generate PDF.', failed: true });
      return;
    }
    setNote(saveNoteOf(await saveBase64FileAs(`${sanitizeFileNamePart(documentNumber)}.pdf`, 'PDF Document', ['pdf'], base64), 'PDF'));
  };
  return (
    <div className="business-document-print-actions">
      <button type="button" onClick={() => printWithTitle(documentNumber)}>Print</button>
      <button type="button" onClick={() => void download()}>Download PDF</button>
      <SaveNoteLine note={note} />
      <ReportPrintHost model={model} />
    </div>
  );
}
