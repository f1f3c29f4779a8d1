// The hub's PDF summaries, drawn by the core from report models and answered
// as base64 ready to save or to put into a ZIP.
import type { Gstr1Working, Gstr3bWorking, GstRegisterRow, TrialBalance } from '../../api/records';
import { reportPdfBase64 } from '../../print/pdf/reportPdf';
import type { ReportCompanyHeaderData, ReportSection } from '../../print/report/reportModel';
import { formatRupees as rs } from '../../shell/format';
import { trialBalanceSections } from '../reports/trialBalanceTexts';
import { rowTax, sumOf, type HubCompany } from './caHubFiles';

// Name, the state as the address line, the GSTIN; nothing else.
function header(company: HubCompany): ReportCompanyHeaderData {
  return { name: company.name, address: company.state, gstin: company.gstin ?? undefined, logo: null };
}

function pdfBase64(companyId: string, company: HubCompany, title: string, context: string, sections: ReportSection[]): Promise<string> {
  return reportPdfBase64(companyId, { company: header(company), title, context, sections, orientation: 'portrait' });
}

export function gstr1SummaryPdf(companyId: string, company: HubCompany, w: Gstr1Working, context: string): Promise<string> {
  const line = (label: string, rows: GstRegisterRow[]) => [
    label,
    String(rows.length),
    rs(sumOf(rows, (r) => r.taxable_paise)),
    rs(sumOf(rows, rowTax)),
  ];
  return pdfBase64(companyId, company, 'GSTR-1 Summary', context, [
    {
      heading: 'Overview',
      columns: ['', 'Count', 'Taxable Value', 'Total Tax'],
      numericColumns: [1, 2, 3],
      rows: [line('B2B', w.b2b), line('B2C', w.b2c), line('Credit Notes', w.credit_notes), line('Debit Notes', w.debit_notes)],
    },
    {
      heading: 'HSN Summary',
      columns: ['HSN/SAC', 'Description', 'Taxable', 'CGST', 'SGST', 'IGST'],
      numericColumns: [2, 3, 4, 5],
      rows: w.hsn_summary.map((h) => [h.hsn_sac || '-', h.description, rs(h.taxable_paise), rs(h.cgst_paise), rs(h.sgst_paise), rs(h.igst_paise)]),
    },
  ]);
}

export function gstr3bSummaryPdf(companyId: string, company: HubCompany, w: Gstr3bWorking, context: string): Promise<string> {
  const taxRow = (label: string, c: number, s: number, i: number) => [label, rs(c), rs(s), rs(i)];
  return pdfBase64(companyId, company, 'GSTR-3B Summary', context, [
    {
      heading: 'Outward Supplies',
      columns: ['', 'Amount'],
      numericColumns: [1],
      rows: [
        ['Outward Intrastate Taxable', rs(w.outward_intrastate_taxable_paise)],
        ['Outward Interstate Taxable', rs(w.outward_interstate_taxable_paise)],
        ['Outward Nil Rated / Exempt', rs(w.outward_non_taxable_paise)],
      ],
    },
    {
      heading: 'Output Tax (Working)',
      columns: ['', 'CGST', 'SGST', 'IGST'],
      numericColumns: [1, 2, 3],
      boldLastRow: true,
      rows: [
        taxRow('Output (before adjustments)', w.output_cgst_paise, w.output_sgst_paise, w.output_igst_paise),
        taxRow('Less: Credit Note', w.credit_note_cgst_paise, w.credit_note_sgst_paise, w.credit_note_igst_paise),
        taxRow('Add: Debit Note', w.debit_note_output_cgst_paise, w.debit_note_output_sgst_paise, w.debit_note_output_igst_paise),
        taxRow('Net Output', w.net_output_cgst_paise, w.net_output_sgst_paise, w.net_output_igst_paise),
      ],
    },
    {
      heading: 'Input Tax (Working)',
      columns: ['', 'CGST', 'SGST', 'IGST'],
      numericColumns: [1, 2, 3],
      boldLastRow: true,
      rows: [
        taxRow('Input (before adjustments)', w.input_cgst_paise, w.input_sgst_paise, w.input_igst_paise),
        taxRow('Less: Debit Note', w.debit_note_input_cgst_paise, w.debit_note_input_sgst_paise, w.debit_note_input_igst_paise),
        taxRow('Net Input', w.net_input_cgst_paise, w.net_input_sgst_paise, w.net_input_igst_paise),
      ],
    },
  ]);
}

export function trialBalancePdf(companyId: string, company: HubCompany, tb: TrialBalance, context: string): Promise<string> {
  return pdfBase64(companyId, company, 'Trial Balance', context, trialBalanceSections(tb));
}
