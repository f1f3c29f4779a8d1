// Monthly sales and purchase figures, gross profit by the chosen valuation
// method and marketplace-sourced sales, printable, savable as PDF and with the
// sales figures exportable as CSV.
//
// The four calls settle each on its own: the profitability report needs the
// profit and loss permission while the lists need only the company, so a
// refused or failed call shows its text in the error line and the others
// still show.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand, type CommandState } from '../../api/useCommand';
import { downloadCsvRows, saveBase64FileAs } from '../../api/fileTransfer';
import type { MisPeriodRow } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { formatRupees, todayIso } from '../../shell/format';
import { DateInput, Field, SaveNoteLine, saveNoteOf, type SaveNote } from '../../shell/forms';
import { companyPrintHeader, hasReportRows, useCompanyLogo } from '../../print/report/reportModel';
import { ReportPrintHost } from '../../print/report/ReportPrintHost';
import { printWithTitle } from '../../print/printWithTitle';
import { reportPdfBase64 } from '../../print/pdf/reportPdf';
import { cogsTitle, MIS_NOTE, misPdfName, misReportModel, salesCsvName, salesCsvRows } from './misReport';
import { percentFromBasisPoints } from './ratios';

const noRows: MisPeriodRow[] = [];

// The first of April of the local calendar year; in January to March this
// lies after today, as kept.
export function defaultMisFrom(today: string): string {
  return `${today.slice(0, 4)}-04-01`;
}

function MisTable({ title, rows, empty }: { title: string; rows: readonly MisPeriodRow[]; empty: string }) {
  return (
    <section className="card" aria-label={title}>
      <h2>{title}</h2>
      {rows.length === 0 ? (
        <p className="muted">{empty}</p>
      ) : (
        <table className="data-table">
          <thead>
            <tr>
              <th>Month</th>
              <th className="num">Taxable</th>
              <th className="num">Tax</th>
              <th className="num">Total</th>
              <th className="num">Vouchers</th>
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => (
              <tr key={r.period}>
                <td>{r.period}</td>
                <td className="num">{formatRupees(r.taxable_paise)}</td>
                <td className="num">{formatRupees(r.tax_paise)}</td>
                <td className="num">{formatRupees(r.total_paise)}</td>
                <td className="num">{r.voucher_count}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}

export function MisReports() {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const logo = useCompanyLogo(activeCompany);
  const [from, setFrom] = useState(() => defaultMisFrom(todayIso()));
  const [to, setTo] = useState(() => todayIso());
  const [method, setMethod] = useState('WEIGHTED_AVERAGE');
  const [saveNote, setSaveNote] = useState<SaveNote | null>(null);

  const ready = companyId !== null && from !== '' && to !== '';
  const deps = [companyId, from, to, method];
  const ask = <T,>(call: (id: string) => Promise<T>) => (ready ? () => call(companyId) : null);
  const sales = useCommand(ask((id) => commandApi.getSalesMis(id, from, to)), deps);
  const purchases = useCommand(ask((id) => commandApi.getPurchaseMis(id, from, to)), deps);
  const profitability = useCommand(ask((id) => commandApi.getProfitabilityReport(id, method, from, to)), deps);
  const marketplace = useCommand(ask((id) => commandApi.getMarketplaceSalesSummary(id, from, to)), deps);

  if (!activeCompany || !companyId) {
    return (
      <div className="screen">
        <h1>MIS Reports</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  const calls: CommandState<unknown>[] = [sales, purchases, profitability, marketplace];
  const loading = calls.some((c) => c.loading);
  const errors = [...new Set(calls.map((c) => c.error).filter((e): e is string => e !== null))];
  const refresh = () => {
    setSaveNote(null);
    calls.forEach((c) => void c.reload());
  };

  const data = {
    sales: sales.data,
    purchases: purchases.data,
    profitability: profitability.data,
    marketplace: marketplace.data,
  };
  const model = misReportModel(companyPrintHeader(activeCompany, logo), from, to, method, data);
  const printable = hasReportRows(model);
  const p = profitability.data;

  const savePdf = async () => {
    setSaveNote(null);
    let base64: string;
    try {
      base64 = await reportPdfBase64(activeCompany.id, model);
    } catch {
      setSaveNote({ text: 'Unable to generate PDF.', failed: true });
      return;
    }
    setSaveNote(saveNoteOf(await saveBase64FileAs(misPdfName(from, to), 'PDF Document', ['pdf'], base64), 'PDF'));
  };

  return (
    <div className="screen mis-reports">
      <h1>Reports › MIS</h1>
      <p className="muted">{MIS_NOTE}</p>
      <div className="card">
        <div className="form-grid">
          <Field label="From">
            <DateInput value={from} onChange={setFrom} />
          </Field>
          <Field label="To">
            <DateInput value={to} onChange={setTo} />
          </Field>
          <Field label="Valuation Method">
            <select value={method} onChange={(e) => setMethod(e.target.value)}>
              <option value="WEIGHTED_AVERAGE">Weighted Average</option>
              <option value="FIFO">FIFO</option>
            </select>
          </Field>
        </div>
        <div className="actions">
          <button type="button" onClick={refresh}>
            Refresh
          </button>
          <button type="button" disabled={!printable} onClick={() => printWithTitle('MIS Reports')}>
            Print
          </button>
          <button type="button" disabled={!printable} onClick={() => void savePdf()}>
            Save PDF
          </button>
          <button type="button" onClick={() => downloadCsvRows(salesCsvName(from, to), salesCsvRows(sales.data ?? noRows))}>
            Export Sales CSV
          </button>
        </div>
      </div>
      {errors.map((message) => (
        <p key={message} className="error" role="alert">
          {message}
        </p>
      ))}
      <SaveNoteLine note={saveNote} />
      {loading && <p className="muted">Loading...</p>}
      {!printable && !loading && <p className="muted">No report data is available for the selected period.</p>}
      {printable && <ReportPrintHost model={model} />}

      {p && (
        <div className="mis-cards">
          <div className="card">
            <span className="muted small">Revenue</span>
            <strong>{formatRupees(p.revenue_paise)}</strong>
          </div>
          <div className="card">
            <span className="muted small">{cogsTitle(method)}</span>
            <strong>{formatRupees(p.cogs_paise)}</strong>
            {p.has_estimated_cogs && <span className="muted small">Includes estimated cost</span>}
            {p.has_negative_stock_movements && <span className="muted small">Includes item(s) sold beyond recorded stock history</span>}
          </div>
          <div className="card">
            <span className="muted small">Gross Profit</span>
            <strong>{formatRupees(p.gross_profit_paise)}</strong>
          </div>
          <div className="card">
            <span className="muted small">Gross Margin</span>
            <strong>{percentFromBasisPoints(p.gross_margin_basis_points)}</strong>
          </div>
        </div>
      )}

      <MisTable title="Sales MIS (by month)" rows={sales.data ?? noRows} empty="No sales in this period." />
      <MisTable title="Purchase MIS (by month)" rows={purchases.data ?? noRows} empty="No purchases in this period." />

      <section className="card" aria-label="Sales by Marketplace Source">
        <h2>Sales by Marketplace Source</h2>
        <p className="muted small">
          Grouped from real posted Sales Invoices reconciled to a marketplace order (Amazon/Flipkart import), not from the marketplace's own reported
          figures.
        </p>
        {(marketplace.data ?? []).length === 0 ? (
          <p className="muted">No marketplace-linked sales in this period.</p>
        ) : (
          <table className="data-table">
            <thead>
              <tr>
                <th>Source</th>
                <th className="num">Orders</th>
                <th className="num">Total (posted)</th>
              </tr>
            </thead>
            <tbody>
              {(marketplace.data ?? []).map((r) => (
                <tr key={r.source}>
                  <td>{r.source}</td>
                  <td className="num">{r.order_count}</td>
                  <td className="num">{formatRupees(r.total_paise)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </section>
    </div>
  );
}
