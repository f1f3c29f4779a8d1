// "Print" and "Download PDF" for a simple business document (a sales order)
// that prints through the report model, with the hidden host the print
// dialog shows.
import { useState } from 'react';
import { saveBase64FileAs } from '../../api/fileTransfer';
import { sanitizeFileNamePart } from '../pdf/fileNames';
import { reportPdfBase64 } from '../pdf/reportPdf';
import { printWithTitle } from '../printWithTitle';
import type { ReportModel } from './reportModel';
import { ReportPrintHost } from './ReportPrintHost';

export function BusinessDocumentPrintActions({ companyId, model, documentNumber }: { companyId: string; model: ReportModel; documentNumber: string }) {
  const [error, setError] = useState<string | null>(null);
  const download = async () => {
    setError(null);
    let base64: string;
    try {
      base64 = await reportPdfBase64(companyId, model);
    } catch {
      setError('Unable to generate PDF.');
      return;
    }
    const result = await saveBase64FileAs(`${sanitizeFileNamePart(documentNumber)}.pdf`, 'PDF Document', ['pdf'], base64);
    if (result.status === 'error') setError(result.message);
  };
  return (
    <div className="business-document-print-actions">
      <button type="button" onClick={() => printWithTitle(documentNumber)}>Print</button>
      <button type="button" onClick={() => void download()}>Download PDF</button>
      {error && <span className="error" role="alert">{error}</span>}
      <ReportPrintHost model={model} />
    </div>
  );
}
