// A report model as an A4 PDF, drawn by the core (`get_report_pdf`) with the
// faces the documents use, so amounts print with "₹" and names in Indian
// scripts come out shaped: the company block, the title and its context, each
// section as a table whose header row repeats on every page, a running header
// from the second page on, and the title with "Page i of n" at every foot.
// The rows go as the model has them, already formatted.
import { commandApi } from '../../api/commandApi.gen';
import type { Rec } from '../../api/records';
import type { ReportModel, ReportSection } from '../report/reportModel';

export const NO_DATA_TEXT = 'No data for this period.';

function coreSection(section: ReportSection): Rec<'ReportPdfSection'> {
  const widths: number[] = [];
  for (const [column, mm] of Object.entries(section.columnWidths ?? {})) widths[Number(column)] = Math.round(mm);
  return {
    heading: section.heading ?? null,
    columns: section.columns ?? [],
    rows: section.rows,
    numeric_columns: section.numericColumns ?? [],
    column_widths_mm: Array.from(widths, (mm) => mm ?? 0),
    font_size_tenths: Math.round((section.fontSize ?? 8) * 10),
    bold_last_row: section.boldLastRow === true,
  };
}

// The model as the core's report command reads it.
export function coreReport(model: ReportModel): Rec<'ReportPdfInput'> {
  const c = model.company;
  return {
    company: {
      name: c.name,
      address: c.address,
      gstin: c.gstin ?? null,
      phone: c.phone ?? null,
      email: c.email ?? null,
      website: c.website ?? null,
      logo: c.logo,
    },
    title: model.title,
    context: model.context,
    subject_lines: model.subjectLines ?? [],
    sections: model.sections.map(coreSection),
    orientation: model.orientation ?? 'portrait',
    notice: model.notice ?? '',
    sign_off: model.signOff === true,
  };
}

// The report's PDF from the core, as base64.
export function reportPdfBase64(companyId: string, model: ReportModel): Promise<string> {
  return commandApi.getReportPdf(companyId, coreReport(model));
}
