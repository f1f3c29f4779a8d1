import { describe, expect, it } from 'vitest';
import type { ReportModel } from '../report/reportModel';
import { coreReport } from './reportPdf';

const model: ReportModel = {
  company: { name: 'ಶ್ರೀ ಗಣೇಶ ಟ್ರೇಡರ್ಸ್', address: 'Mysuru, Karnataka', gstin: '29AABCS1234F1Z5', logo: { mime: 'image/png', data: 'iVBOR' } },
  title: 'Day Book',
  context: 'Period: 01-04-2025 to 30-06-2025',
  sections: [
    { heading: 'Entries', columns: ['Date', 'Particulars', 'Amount'], rows: [['01-04-2025', 'Sales', '₹1,180.00']], numericColumns: [2], columnWidths: { 0: 22, 2: 30 }, fontSize: 7.5 },
    { rows: [['Closing Balance: ₹0.00 Dr']] },
  ],
};

describe('the report as the core draws it', () => {
  it('sends the rows as shown, the widths by column and the defaults spelt out', () => {
    const r = coreReport(model);
    expect(r.company).toEqual({ name: 'ಶ್ರೀ ಗಣೇಶ ಟ್ರೇಡರ್ಸ್', address: 'Mysuru, Karnataka', gstin: '29AABCS1234F1Z5', phone: null, email: null, website: null, logo: { mime: 'image/png', data: 'iVBOR' } });
    expect([r.title, r.context, r.orientation, r.subject_lines, r.notice, r.sign_off]).toEqual(['Day Book', 'Period: 01-04-2025 to 30-06-2025', 'portrait', [], '', false]);
    expect(r.sections[0]).toEqual({
      heading: 'Entries',
      columns: ['Date', 'Particulars', 'Amount'],
      rows: [['01-04-2025', 'Sales', '₹1,180.00']],
      numeric_columns: [2],
      column_widths_mm: [22, 0, 30],
      font_size_tenths: 75,
      bold_last_row: false,
    });
    expect(r.sections[1]).toEqual({ heading: null, columns: [], rows: [['Closing Balance: ₹0.00 Dr']], numeric_columns: [], column_widths_mm: [], font_size_tenths: 80, bold_last_row: false });
  });
});
