// The on-screen view of each report tab: tables in scrollable cards, summary
// lines and the balance sheet's two columns. Amounts are ₹ here; the printed
// and exported forms are the sections of reportSections.ts.
import type { ReactNode } from 'react';
import type { BalanceSheet, BalanceSheetLine, DayBookRow, GstRegisterRow, LedgerStatement, TrialBalance, Gstr1Working, Gstr3bWorking, GstValidationWarning } from '../../api/records';
import { formatDate, formatDateRange, formatDrCr, formatRupees } from '../../shell/format';
import { VoucherListActions } from '../vouchers/kit/VoucherListActions';
import {
  balanceSheetGroups,
  balanceSheetLedgerLabel,
  balanceSheetNotes,
  formatSideBalance,
  OUT_OF_BALANCE_NOTE,
  reconciliationRows,
  type Side,
} from './balanceSheetTexts';
import { gstr1Summary, issueCountText } from './reportSections';
import { gstr1Tables, gstr3bTables } from './gstrReturnTables';
import { OPENING_DIFFERENCE_LABEL, openingDifferenceNote, openingDifferenceSides } from './trialBalanceTexts';
import type { ReportSection } from '../../print/report/reportModel';
import {
  ageingSummary,
  basisPointsText,
  quantityText,
  voucherTypeLabel,
  type AnyReportResult,
  type OpenBillsResult,
} from './reportTabs';
import { WindowedTable } from './WindowedRows';
import { LoadMore } from '../../shell/LoadMore';

const rs = formatRupees;
const sum = <T,>(rows: readonly T[], pick: (row: T) => number) => rows.reduce((t, r) => t + pick(r), 0);

export interface ViewActions {
  activeRow: number | null;
  ledgerName: string | null;
  openVoucher: (voucherId: string, voucherType: string) => void;
  openLedger: (ledgerId: string) => void;
  openItem: (itemId: string) => void;
  onDeleted: () => void;
  onError: () => void;
  onTableCsv: () => void;
  // The next page of a list read a page at a time, and whether it is on its way.
  loadMore: () => Promise<void>;
  loadingMore: boolean;
}

function TableCsvButton({ onClick }: { onClick: () => void }) {
  return (
    <div className="report-table-actions">
      <button type="button" onClick={onClick}>
        Export CSV
      </button>
    </div>
  );
}

function EmptyRow({ columns, text }: { columns: number; text: string }) {
  return (
    <tr>
      <td colSpan={columns} className="muted report-empty">
        {text}
      </td>
    </tr>
  );
}

const rowClass = (active: boolean) => (active ? 'active-row' : undefined);

// The year-end carry belongs to no voucher screen and is never edited or
// deleted by hand (reopening the year takes it away): it is only viewed.
const YEAR_END_CARRY = 'OPENING';

function DayBookView({ rows, a }: { rows: DayBookRow[]; a: ViewActions }) {
  return (
    <div className="card report-card">
      <TableCsvButton onClick={a.onTableCsv} />
      <WindowedTable
        columns={8}
        count={rows.length}
        activeRow={a.activeRow}
        head={<tr>{['Date', 'Voucher No', 'Type', 'Party', 'Reference', 'Debit', 'Credit', 'Actions'].map((c) => <th key={c}>{c}</th>)}</tr>}
        row={(i) => {
          const r = rows[i];
          return (
            <tr key={r.voucher_id + i} className={rowClass(a.activeRow === i)}>
              <td>{formatDate(r.voucher_date)}</td>
              <td>{r.voucher_number}</td>
              <td>{voucherTypeLabel(r.voucher_type)}</td>
              <td>{r.party_ledger_name}</td>
              <td>{r.reference_number || '-'}</td>
              <td className="num">{rs(r.debit_paise)}</td>
              <td className="num">{rs(r.credit_paise)}</td>
              <td>
                {r.voucher_type === YEAR_END_CARRY ? (
                  <span className="actions-cell">
                    <button type="button" onClick={() => a.openVoucher(r.voucher_id, r.voucher_type)}>
                      View
                    </button>
                  </span>
                ) : (
                  <VoucherListActions voucherId={r.voucher_id} voucherNumber={r.voucher_number} voucherType={r.voucher_type}
                    onView={() => a.openVoucher(r.voucher_id, r.voucher_type)} onDeleted={a.onDeleted} onError={a.onError} />
                )}
              </td>
            </tr>
          );
        }}
        tail={rows.length === 0 ? <EmptyRow columns={8} text="No transactions found for this period." /> : (
          <tr className="report-total-row">
            <td colSpan={5}>Total</td>
            <td className="num">{rs(sum(rows, (r) => r.debit_paise))}</td>
            <td className="num">{rs(sum(rows, (r) => r.credit_paise))}</td>
            <td />
          </tr>
        )}
      />
    </div>
  );
}

function LedgerView({ s, a }: { s: LedgerStatement; a: ViewActions }) {
  const rows = s.rows;
  return (
    <div className="card report-card">
      <p>
        <strong>{a.ledgerName ?? 'Ledger'}</strong> · Opening Balance: {formatDrCr(s.opening_balance_paise)}
      </p>
      <WindowedTable
        columns={7}
        count={rows.length}
        activeRow={a.activeRow}
        head={<tr>{['Date', 'Voucher Type', 'Voucher No', 'Debit', 'Credit', 'Running Balance', 'Actions'].map((c) => <th key={c}>{c}</th>)}</tr>}
        row={(i) => {
          const r = rows[i];
          return (
            <tr key={r.voucher_id + i} className={rowClass(a.activeRow === i)}>
              <td>{formatDate(r.voucher_date)}</td>
              <td>{voucherTypeLabel(r.particulars)}</td>
              <td>{r.voucher_number}</td>
              <td className="num">{rs(r.debit_paise)}</td>
              <td className="num">{rs(r.credit_paise)}</td>
              <td className="num">{formatDrCr(r.running_balance_paise)}</td>
              <td>
                <VoucherListActions voucherId={r.voucher_id} voucherNumber={r.voucher_number} voucherType={r.particulars}
                  onView={() => a.openVoucher(r.voucher_id, r.particulars)} onDeleted={a.onDeleted} onError={a.onError} />
              </td>
            </tr>
          );
        }}
        tail={rows.length === 0 ? <EmptyRow columns={7} text="No transactions found for this period." /> : (
          <tr className="report-total-row">
            <td colSpan={3}>Total</td>
            <td className="num">{rs(sum(rows, (r) => r.debit_paise))}</td>
            <td className="num">{rs(sum(rows, (r) => r.credit_paise))}</td>
            <td colSpan={2} />
          </tr>
        )}
      />
      <p>Closing Balance: {formatDrCr(s.closing_balance_paise)}</p>
    </div>
  );
}

export function trialBalanceWarning(tb: TrialBalance): string {
  return `Accounting integrity warning: Trial Balance does not balance (Debit ${rs(tb.total_debit_paise)} vs Credit ${rs(tb.total_credit_paise)}). ` +
    'This can happen if opening ledger balances were entered without an offsetting entry.';
}

function TrialBalanceView({ tb, a }: { tb: TrialBalance; a: ViewActions }) {
  const dash = (p: number) => (p === 0 ? '-' : rs(p));
  const opening = openingDifferenceSides(tb);
  const openingNote = openingDifferenceNote(tb);
  return (
    <div className="card report-card">
      <TableCsvButton onClick={a.onTableCsv} />
      {!tb.is_balanced && <p className="error">{trialBalanceWarning(tb)}</p>}
      <WindowedTable
        columns={5}
        count={tb.rows.length}
        activeRow={a.activeRow}
        head={<tr>{['Ledger', 'Group', 'Debit', 'Credit', 'Actions'].map((c) => <th key={c}>{c}</th>)}</tr>}
        row={(i) => {
          const r = tb.rows[i];
          return (
            <tr key={r.ledger_id} className={rowClass(a.activeRow === i)}>
              <td>{r.ledger_name}</td>
              <td>{r.group_name}</td>
              <td className="num">{dash(r.debit_paise)}</td>
              <td className="num">{dash(r.credit_paise)}</td>
              <td>
                <button type="button" onClick={() => a.openLedger(r.ledger_id)}>
                  Open Ledger
                </button>
              </td>
            </tr>
          );
        }}
        tail={
          <>
            <tr className="report-total-row">
              <td colSpan={2}>Total</td>
              <td className="num">{rs(tb.total_debit_paise)}</td>
              <td className="num">{rs(tb.total_credit_paise)}</td>
              <td />
            </tr>
            {opening && (
              <tr>
                <td colSpan={2}>{OPENING_DIFFERENCE_LABEL}</td>
                <td className="num">{dash(opening[0])}</td>
                <td className="num">{dash(opening[1])}</td>
                <td />
              </tr>
            )}
          </>
        }
      />
      {openingNote && <p className="error">{openingNote}</p>}
    </div>
  );
}

function ProfitAndLossView({ data }: { data: Extract<AnyReportResult, { tab: 'pl' }>['data'] }) {
  const { pl, profitability: g } = data;
  const p = pl.profit_or_loss_paise;
  return (
    <div className="card report-card">
      <p className="muted">Profit &amp; Loss ({formatDateRange(pl.from_date, pl.to_date)}) — Total Income and Total Expenses across every posted ledger, with the stock held at the start and at the end (weighted average).</p>
      <p>Total Income: {rs(pl.income_paise)}</p>
      <p>Total Expenses: {rs(pl.expense_paise)}</p>
      <p>Opening Stock: {rs(pl.opening_stock_paise)}</p>
      <p>Closing Stock: {rs(pl.closing_stock_paise)}</p>
      {g && (
        <>
          <p className="muted">
            Gross Profit ({g.method === 'FIFO' ? 'FIFO' : 'Weighted Average'} costing) — Revenue is every ledger under the Sales Accounts group, not a single hardcoded ledger name.
            {g.has_estimated_cogs && ' Some cost movements are estimated; treat as indicative.'}
            {g.has_negative_stock_movements && ' COGS includes item(s) sold beyond recorded stock history — cost capped at actual purchase value, not extrapolated.'}
          </p>
          <p>
            Revenue: {rs(g.revenue_paise)} · COGS: {rs(g.cogs_paise)} ·{' '}
            <strong>Gross Profit: {rs(g.gross_profit_paise)} ({basisPointsText(g.gross_margin_basis_points)}%)</strong>
          </p>
        </>
      )}
      <p>
        <strong>Net {p >= 0 ? 'Profit' : 'Loss'}: {rs(Math.abs(p))}</strong>
      </p>
    </div>
  );
}

function SideColumn({ heading, total, totalLabel, lines, side, notes }: { heading: string; total: number; totalLabel: string; lines: BalanceSheetLine[]; side: Side; notes: boolean }) {
  return (
    <div className="balance-sheet-side">
      <h3>{heading}</h3>
      <p>
        {totalLabel}: {formatSideBalance(total, side, rs)}
      </p>
      {balanceSheetGroups(lines).map((group) => (
        <div key={group.name} className="balance-sheet-group">
          <div className="balance-sheet-group-line">
            <strong>{group.name}</strong> — {formatSideBalance(group.subtotal, side, rs)}
          </div>
          {group.lines.map((line) => (
            <div key={line.ledger_id} className="balance-sheet-ledger">
              {balanceSheetLedgerLabel(line)}: {formatSideBalance(line.balance_paise, side, rs)}
            </div>
          ))}
        </div>
      ))}
      {notes && balanceSheetNotes(lines).map((note) => <p key={note} className="muted small">{note}</p>)}
    </div>
  );
}

function BalanceSheetView({ sheet }: { sheet: BalanceSheet }) {
  const rows = reconciliationRows(sheet, rs);
  return (
    <div className="card report-card">
      <p>Balance sheet as of {formatDate(sheet.as_of_date)}, grouped by account head.</p>
      {!sheet.is_balanced && (
        <p className="error">Out of Balance: Assets do not equal Liabilities + Equity. Difference: {rs(Math.abs(sheet.balance_difference_paise))}</p>
      )}
      <div className="balance-sheet-columns">
        <SideColumn heading="ASSETS" totalLabel="Total Assets" total={sheet.total_assets_paise} lines={sheet.assets} side="DEBIT" notes />
        <div>
          <SideColumn heading="LIABILITIES" totalLabel="Total Liabilities" total={sheet.total_liabilities_paise} lines={sheet.liabilities} side="CREDIT" notes={false} />
          <SideColumn heading="EQUITY" totalLabel="Total Equity" total={sheet.total_equity_including_current_period_paise} lines={sheet.equity} side="CREDIT" notes />
        </div>
      </div>
      <div className="card">
        <h3>Reconciliation</h3>
        {rows.map(([label, value], i) => (
          <p key={label}>{i === rows.length - 1 ? <strong>{label}: {value}</strong> : `${label}: ${value}`}</p>
        ))}
        {!sheet.is_balanced && <p><em>{OUT_OF_BALANCE_NOTE}</em></p>}
      </div>
    </div>
  );
}

function StockSummaryView({ data, a }: { data: Extract<AnyReportResult, { tab: 'stock-summary' }>['data']; a: ViewActions }) {
  const { rows, valuation } = data;
  const valueOf = new Map((valuation ?? []).map((v) => [v.item_id, v.valuation_paise]));
  return (
    <div className="card report-card">
      <TableCsvButton onClick={a.onTableCsv} />
      {valuation && (
        <p>
          Total Stock Value: {rs(sum(valuation, (v) => v.valuation_paise))}
          {valuation.some((v) => v.has_estimated_cost_movements) && <span className="muted"> (includes estimated cost movements)</span>}
        </p>
      )}
      <WindowedTable
        columns={9}
        count={rows.length}
        head={<tr>{['Item', 'Opening Qty', 'Purchase In', 'Sales Out', 'Sales Return In', 'Purchase Return Out', 'Adjustment', 'Closing Qty', 'Value'].map((c) => <th key={c}>{c}</th>)}</tr>}
        row={(i) => {
          const r = rows[i];
          const value = valueOf.get(r.item_id);
          return (
            <tr key={r.item_id}>
              <td>
                <button type="button" className="link-button" title="View Stock Movement for this item" onClick={() => a.openItem(r.item_id)}>
                  {r.item_name}
                </button>
              </td>
              {[r.opening_qty_scaled, r.purchase_in, r.sales_out, r.sales_return_in, r.purchase_return_out, r.adjustment_net, r.closing_qty_scaled].map((q, k) => (
                <td key={k} className="num">{quantityText(q)}</td>
              ))}
              <td className="num">{value === undefined ? '-' : rs(value)}</td>
            </tr>
          );
        }}
        tail={rows.length === 0 ? <EmptyRow columns={9} text="No stock-tracked items found." /> : null}
      />
    </div>
  );
}

function StockMovementView({ data, a }: { data: Extract<AnyReportResult, { tab: 'stock-movement' }>['data']; a: ViewActions }) {
  const rows = data.rows;
  const dashZero = (q: number) => (q === 0 ? '-' : quantityText(q));
  return (
    <div className="card report-card">
      <WindowedTable
        columns={12}
        count={rows.length}
        lead={
          <tr className="muted">
            <td colSpan={8}>Opening Balance</td>
            <td className="num">{quantityText(data.opening_qty_scaled)}</td>
            <td>-</td>
            <td>-</td>
            <td>-</td>
          </tr>
        }
        head={<tr>{['Date', 'Voucher Type', 'Voucher No', 'Particular', 'Godown', 'Batch', 'In Qty', 'Out Qty', 'Running Stock', 'Rate', 'Value', 'Reference'].map((c) => <th key={c}>{c}</th>)}</tr>}
        row={(i) => {
          const r = rows[i];
          return (
            <tr key={`${r.voucher_id}-${i}`}>
              <td>{formatDate(r.movement_date)}</td>
              <td>{voucherTypeLabel(r.voucher_type)}</td>
              <td>
                <button type="button" className="link-button" title="Open this voucher" onClick={() => a.openVoucher(r.voucher_id, r.voucher_type)}>
                  {r.voucher_number}
                </button>
              </td>
              <td>{r.particular || '-'}</td>
              <td>{r.godown_name}</td>
              <td>{r.batch_number ?? '-'}</td>
              <td className="num">{dashZero(r.in_qty)}</td>
              <td className="num">{dashZero(r.out_qty)}</td>
              <td className="num">{quantityText(r.running_qty)}</td>
              <td className="num">{r.rate_paise === null ? '-' : rs(r.rate_paise)}</td>
              <td className="num">{r.value_paise === null ? '-' : rs(r.value_paise)}</td>
              <td>{r.reference || '-'}</td>
            </tr>
          );
        }}
        tail={rows.length === 0 ? <EmptyRow columns={12} text="No stock movements found for the selected period." /> : null}
      />
    </div>
  );
}

function OutstandingView({ bills, a }: { bills: OpenBillsResult; a: ViewActions }) {
  const { rows, totals } = bills;
  const buckets = ageingSummary(totals);
  const largest = Math.max(1, ...buckets.map((b) => b.amount));
  const total = totals.outstanding_paise;
  return (
    <>
      {totals.bill_count > 0 && (
        <div className="card report-card">
          <h3>Ageing Summary</h3>
          {buckets.map((b) => (
            <div key={b.bucket} className="ageing-row">
              <span className="ageing-label">{b.bucket} days</span>
              <span className="ageing-bar"><span style={{ width: `${(b.amount / largest) * 100}%` }} /></span>
              <span className="num">{rs(b.amount)}</span>
            </div>
          ))}
          <p>
            <strong>Total Outstanding</strong> {rs(total)}
          </p>
        </div>
      )}
      <div className="card report-card">
        <TableCsvButton onClick={a.onTableCsv} />
        <WindowedTable
          columns={10}
          count={rows.length}
          head={<tr>{['Party', 'Bill No', 'Bill Date', 'Due Date', 'Original', 'Paid/Adjusted', 'Outstanding', 'Days Outstanding', 'Ageing', 'Actions'].map((c) => <th key={c}>{c}</th>)}</tr>}
          row={(i) => {
            const r = rows[i];
            return (
              <tr key={r.bill_id}>
                <td>{r.party_name}</td>
                <td>{r.bill_reference}</td>
                <td>{formatDate(r.bill_date)}</td>
                <td>{formatDate(r.due_date)}</td>
                <td className="num">{rs(r.original_amount_paise)}</td>
                <td className="num">{rs(r.settled_paise)}</td>
                <td className="num">{rs(r.outstanding_paise)}</td>
                <td className="num">{r.days_outstanding}</td>
                <td>{r.ageing_bucket}</td>
                <td>
                  <button type="button" onClick={() => a.openLedger(r.party_ledger_id)}>
                    Open Ledger
                  </button>
                </td>
              </tr>
            );
          }}
          tail={rows.length === 0 ? <EmptyRow columns={10} text="No outstanding bills found for this period." /> : (
            <tr className="report-total-row">
              <td colSpan={6}>Total Outstanding</td>
              <td className="num">{rs(total)}</td>
              <td colSpan={3} />
            </tr>
          )}
        />
        <LoadMore list={{ rows, hasMore: bills.nextCursor !== null, loading: a.loadingMore, loadMore: a.loadMore }} />
      </div>
    </>
  );
}

function RegisterView({ rows, a }: { rows: GstRegisterRow[]; a: ViewActions }) {
  const keys = ['taxable_paise', 'cgst_paise', 'sgst_paise', 'igst_paise', 'total_paise'] as const;
  return (
    <div className="card report-card">
      <TableCsvButton onClick={a.onTableCsv} />
      <WindowedTable
        columns={11}
        count={rows.length}
        head={<tr>{['Invoice', 'Date', 'Party', 'GSTIN', 'Place of Supply', 'Type', 'Taxable', 'CGST', 'SGST', 'IGST', 'Total'].map((c) => <th key={c}>{c}</th>)}</tr>}
        row={(i) => {
          const r = rows[i];
          return (
            <tr key={`${r.voucher_id}-${i}`}>
              <td>{r.voucher_number}</td>
              <td>{formatDate(r.voucher_date)}</td>
              <td>{r.party_name}</td>
              <td>{r.gstin ?? '-'}</td>
              <td>{r.place_of_supply ?? '-'}</td>
              <td>{r.classification}</td>
              {keys.map((k) => <td key={k} className="num">{rs(r[k])}</td>)}
            </tr>
          );
        }}
        tail={rows.length === 0 ? <EmptyRow columns={11} text="No transactions found for this period." /> : (
          <tr className="report-total-row">
            <td colSpan={6}>Total</td>
            {keys.map((k) => <td key={k} className="num">{rs(sum(rows, (r) => r[k]))}</td>)}
          </tr>
        )}
      />
    </div>
  );
}

function HsnView({ rows, a }: { rows: Extract<AnyReportResult, { tab: 'hsn-summary' }>['data']; a: ViewActions }) {
  return (
    <div className="card report-card">
      <TableCsvButton onClick={a.onTableCsv} />
      <WindowedTable
        columns={10}
        count={rows.length}
        head={<tr>{['HSN/SAC', 'Description', 'Unit', 'Qty', 'Taxable', 'GST Rate', 'CGST', 'SGST', 'IGST', 'Total'].map((c) => <th key={c}>{c}</th>)}</tr>}
        row={(i) => {
          const r = rows[i];
          return (
            <tr key={`${r.hsn_sac}-${i}`}>
              <td>{r.hsn_sac || '-'}</td>
              <td>{r.description}</td>
              <td>{r.unit_code}</td>
              <td className="num">{quantityText(r.quantity_scaled)}</td>
              <td className="num">{rs(r.taxable_paise)}</td>
              <td className="num">{r.gst_rate_basis_points / 100}%</td>
              <td className="num">{rs(r.cgst_paise)}</td>
              <td className="num">{rs(r.sgst_paise)}</td>
              <td className="num">{rs(r.igst_paise)}</td>
              <td className="num">{rs(r.total_paise)}</td>
            </tr>
          );
        }}
        tail={
          rows.length === 0 ? (
            <EmptyRow columns={10} text="No transactions found for this period." />
          ) : (
            // Quantities of different units do not add up, so Qty has no total.
            <tr className="report-total-row">
              <td colSpan={4}>Total</td>
              <td className="num">{rs(sum(rows, (r) => r.taxable_paise))}</td>
              <td />
              {(['cgst_paise', 'sgst_paise', 'igst_paise', 'total_paise'] as const).map((k) => (
                <td key={k} className="num">
                  {rs(sum(rows, (r) => r[k]))}
                </td>
              ))}
            </tr>
          )
        }
      />
    </div>
  );
}

function taxLine(label: string, c: number, s: number, i: number): string {
  return `${label}${rs(c)} · SGST ${rs(s)} · IGST ${rs(i)}`;
}

function LiabilityView({ l }: { l: Extract<AnyReportResult, { tab: 'gst-liability' }>['data'] }) {
  return (
    <div className="card report-card">
      <p className="muted">Working summary ({formatDateRange(l.from_date, l.to_date)}) — not a statutory ITC-utilization calculation.</p>
      <p>{taxLine('Output: CGST ', l.output_cgst_paise, l.output_sgst_paise, l.output_igst_paise)}</p>
      <p>{taxLine('Input: CGST ', l.input_cgst_paise, l.input_sgst_paise, l.input_igst_paise)}</p>
      <p><strong>Net Indicative Liability: {rs(l.net_liability_paise)}</strong></p>
    </div>
  );
}

// Tables drawn from printable sections: the heading, the column titles and
// the bold closing row of each, amounts right-aligned.
function SectionTables({ sections }: { sections: readonly ReportSection[] }) {
  return (
    <>
      {sections.map((section, k) => (
        <div key={section.heading ?? k} className="report-section">
          {section.heading && <h3>{section.heading}</h3>}
          <div className="report-table-scroll">
            <table>
              {section.columns && (
                <thead>
                  <tr>{section.columns.map((c, i) => <th key={i} className={section.numericColumns?.includes(i) ? 'num' : undefined}>{c}</th>)}</tr>
                </thead>
              )}
              <tbody>
                {section.rows.map((row, r) => {
                  const total = section.boldLastRow && r === section.rows.length - 1;
                  const single = row.length === 1 && (section.columns?.length ?? 1) > 1;
                  return (
                    <tr key={r} className={total ? 'report-total-row' : undefined}>
                      {row.map((cell, i) => (
                        <td key={i} colSpan={single ? section.columns?.length : undefined} className={section.numericColumns?.includes(i) ? 'num' : row.length === 1 ? 'muted' : undefined}>
                          {cell}
                        </td>
                      ))}
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        </div>
      ))}
    </>
  );
}

function Gstr1View({ w }: { w: Gstr1Working }) {
  return (
    <div className="card report-card">
      <p className="muted">GSTR-1 Working Report ({formatDateRange(w.from_date, w.to_date)}) — local working figures, not a GSTN-schema file.</p>
      <SectionTables sections={[gstr1Summary(w, rs), ...gstr1Tables(w, rs)]} />
    </div>
  );
}

function Gstr3bView({ w }: { w: Gstr3bWorking }) {
  return (
    <div className="card report-card">
      <p className="muted">GSTR-3B Working ({formatDateRange(w.from_date, w.to_date)}) — prepared from local accounting data only.</p>
      <SectionTables sections={gstr3bTables(w, rs)} />
    </div>
  );
}

function ValidationView({ rows }: { rows: GstValidationWarning[] }) {
  const issues = rows.filter((r) => r.severity !== 'INFO').length;
  return (
    <div className="card report-card">
      <p><strong>{issueCountText(issues)}</strong></p>
      <WindowedTable
        columns={4}
        count={rows.length}
        head={<tr>{['Severity', 'Voucher', 'Issue', 'Detail'].map((c) => <th key={c}>{c}</th>)}</tr>}
        row={(i) => {
          const r = rows[i];
          return (
            <tr key={`${r.voucher_id}-${i}`}>
              <td><span className={r.severity === 'ERROR' ? 'badge badge-error' : 'badge muted'}>{r.severity}</span></td>
              <td>{r.voucher_number}</td>
              <td>{r.issue}</td>
              <td>{r.detail}</td>
            </tr>
          );
        }}
        tail={rows.length === 0 ? <EmptyRow columns={4} text="No issues found in this period." /> : null}
      />
    </div>
  );
}

export function ReportView({ result, actions }: { result: AnyReportResult; actions: ViewActions }): ReactNode {
  switch (result.tab) {
    case 'daybook':
      return <DayBookView rows={result.data} a={actions} />;
    case 'ledger':
      return <LedgerView s={result.data} a={actions} />;
    case 'trial-balance':
      return <TrialBalanceView tb={result.data} a={actions} />;
    case 'pl':
      return <ProfitAndLossView data={result.data} />;
    case 'balance-sheet':
      return <BalanceSheetView sheet={result.data} />;
    case 'stock-summary':
      return <StockSummaryView data={result.data} a={actions} />;
    case 'stock-movement':
      return <StockMovementView data={result.data} a={actions} />;
    case 'receivables':
    case 'payables':
      return <OutstandingView bills={result.data} a={actions} />;
    case 'gst-sales':
    case 'gst-purchase':
      return <RegisterView rows={result.data} a={actions} />;
    case 'hsn-summary':
      return <HsnView rows={result.data} a={actions} />;
    case 'gst-liability':
      return <LiabilityView l={result.data} />;
    case 'gstr1':
      return <Gstr1View w={result.data} />;
    case 'gstr3b':
      return <Gstr3bView w={result.data} />;
    case 'gst-validation':
      return <ValidationView rows={result.data} />;
  }
}
