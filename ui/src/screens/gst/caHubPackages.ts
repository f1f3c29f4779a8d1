// The two ZIP packages of the GST & CA hub, assembled from the core's
// answers. Each answers the file name and the ZIP as base64, or throws the
// text to show.
import JSZip from 'jszip';
import { commandApi } from '../../api/commandApi.gen';
import type { ExportOptions, FinancialYear, TallyExportResult } from '../../api/records';
import { sanitizeFileNamePart } from '../../print/pdf/fileNames';
import { formatDate, todayIso } from '../../shell/format';
import {
  caExportSummary,
  creditDebitNotesCsv,
  gstr1WorkingCsv,
  gstr3bWorkingCsv,
  gstRegisterCsv,
  hsnSummaryCsv,
  ledgerSummaryCsv,
  periodFileNamePart,
  receiptsPaymentsCsv,
  shortMonthYear,
  tallyPackageReadme,
  type HubCompany,
  type Period,
} from './caHubFiles';
import { gstr3bSummaryPdf, trialBalancePdf } from './caHubPdf';

export const NO_ACCOUNTING_DATA = 'No accounting data is available for the selected period.';

// The packages always carry everything the books hold.
export const ALL_EXPORT_OPTIONS: Required<Omit<ExportOptions, 'all_masters'>> = {
  accounting_masters: true,
  inventory_masters: true,
  opening_balances: true,
  sales: true,
  purchase: true,
  credit_notes: true,
  debit_notes: true,
  receipts: true,
  payments: true,
  contra: true,
  journal: true,
  inventory_transactions: true,
};

export interface HubContext {
  companyId: string;
  company: HubCompany;
  year: Pick<FinancialYear, 'start_date' | 'end_date'> | null;
}

export interface TallyPackage {
  fileName: string;
  base64: string;
  summary: TallyExportResult['summary'];
  warningCount: number;
}

export function tallyPackageFileName(companyName: string, from: string): string {
  const name = shortMonthYear(Number(from.slice(0, 4)), Number(from.slice(5, 7)));
  return `${sanitizeFileNamePart(companyName)}_${sanitizeFileNamePart(name)}_Tally.zip`;
}

export async function buildTallyPackage(ctx: HubContext, from: string, to: string): Promise<TallyPackage> {
  const validation = await commandApi.validateTallyExport(ctx.companyId, from, to);
  if (!validation.ready) throw new Error(`Tally export blocked: ${validation.errors.join('; ')}`);
  const [result, gstr1, gstr3b, purchases] = await Promise.all([
    commandApi.generateTallyExport(ctx.companyId, from, to, ALL_EXPORT_OPTIONS),
    commandApi.getGstr1Working(ctx.companyId, from, to),
    commandApi.getGstr3bWorking(ctx.companyId, from, to),
    commandApi.getGstPurchaseRegister(ctx.companyId, from, to),
  ]);
  if (result.summary.vouchers_count === 0) throw new Error(NO_ACCOUNTING_DATA);
  const readme = tallyPackageReadme({
    company: ctx.company,
    year: ctx.year,
    from,
    to,
    generatedAt: new Date().toISOString(),
    summary: result.summary,
    gstr1,
    gstr3b,
    purchaseRegister: purchases,
    warningCount: validation.warnings.length,
  });
  const zip = new JSZip();
  zip.file('01_Masters.xml', result.masters_xml);
  zip.file('02_Transactions.xml', result.transactions_xml);
  zip.file('README.txt', readme);
  return {
    fileName: tallyPackageFileName(ctx.company.name, from),
    base64: await zip.generateAsync({ type: 'base64' }),
    summary: result.summary,
    warningCount: validation.warnings.length,
  };
}

export interface CaPackage {
  fileName: string;
  base64: string;
  vouchersCount: number;
}

export async function buildCaPackage(ctx: HubContext, period: Period): Promise<CaPackage> {
  const { companyId, company } = ctx;
  const { from, to } = period;
  const [gstr1, gstr3b, sales, purchases, trialBalance, dayBook, tally] = await Promise.all([
    commandApi.getGstr1Working(companyId, from, to),
    commandApi.getGstr3bWorking(companyId, from, to),
    commandApi.getGstSalesRegister(companyId, from, to),
    commandApi.getGstPurchaseRegister(companyId, from, to),
    commandApi.getTrialBalance(companyId, to),
    commandApi.getDayBook(companyId, from, to, null),
    commandApi.generateTallyExport(companyId, from, to, ALL_EXPORT_OPTIONS),
  ]);
  if (dayBook.length === 0) throw new Error(NO_ACCOUNTING_DATA);
  const baseName = `${sanitizeFileNamePart(company.name)}_${periodFileNamePart(period.label)}`;
  const tallyXmlName = `${baseName}_Tally.xml`;
  const [summaryPdf, trialBalancePdfText] = await Promise.all([
    gstr3bSummaryPdf(companyId, company, gstr3b, period.label),
    trialBalancePdf(companyId, company, trialBalance, `as of ${formatDate(to)}`),
  ]);
  const zip = new JSZip();
  zip.file('01_GST_Summary.pdf', summaryPdf, { base64: true });
  zip.file('02_GSTR1_Summary.csv', gstr1WorkingCsv(gstr1));
  zip.file('03_GSTR3B_Summary.csv', gstr3bWorkingCsv(gstr3b));
  zip.file('04_HSN_Summary.csv', hsnSummaryCsv(gstr1.hsn_summary));
  zip.file('05_Sales_Register.csv', gstRegisterCsv(sales));
  zip.file('06_Purchase_Register.csv', gstRegisterCsv(purchases));
  zip.file('07_Credit_Debit_Notes.csv', creditDebitNotesCsv(gstr1.credit_notes, gstr1.debit_notes));
  zip.file('08_Receipts_Payments.csv', receiptsPaymentsCsv(dayBook));
  zip.file('09_Trial_Balance.pdf', trialBalancePdfText, { base64: true });
  zip.file('10_Ledger_Summary.csv', ledgerSummaryCsv(trialBalance));
  zip.file(tallyXmlName, tally.xml);
  zip.file(
    'Export_Summary.txt',
    caExportSummary({
      company,
      year: ctx.year,
      period,
      exportDate: todayIso(),
      gstr1,
      gstr3b,
      purchaseRegister: purchases,
      dayBook,
      tallyXmlName,
    }),
  );
  return {
    fileName: `${baseName}_CA-Package.zip`,
    base64: await zip.generateAsync({ type: 'base64' }),
    vouchersCount: tally.summary.vouchers_count,
  };
}
