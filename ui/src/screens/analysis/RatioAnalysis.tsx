// A few ratios from the totals of existing reports: profit and loss, the
// balance sheet, receivables, the profitability report and the stock
// valuation, asked for together. Any one failing leaves no figure shown,
// since a ratio from a half-loaded set would be wrong.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { currentFinancialYear, formatDateRange, todayIso } from '../../shell/format';
import { DateInput, Field } from '../../shell/forms';
import { ratioFigures, type RatioFigures } from './ratios';
import { sumPaise } from '../dashboard/dashboardFigures';

const LABELS: readonly [keyof RatioFigures, string][] = [
  ['grossProfit', 'Gross Profit % (Gross Profit ÷ Revenue)'],
  ['netProfit', 'Net Profit % (Profit or Loss ÷ Income)'],
  ['debtEquity', 'Debt / Equity (Total Liabilities ÷ Total Equity)'],
  ['receivableDays', 'Receivable Days (Outstanding ÷ Income × Period Days)'],
  ['inventoryTurnover', 'Inventory Turnover (COGS ÷ Closing Stock Value)'],
];

export const RATIO_NOTE =
  'Current Ratio and Quick Ratio are not shown — the Balance Sheet report does not separate current from non-current assets/liabilities, so there is no reliable existing figure to compute them from.';

const METHOD = 'WEIGHTED_AVERAGE';

export function RatioAnalysis() {
  const { activeCompany, financialYears } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [from, setFrom] = useState(() => currentFinancialYear(financialYears)?.start_date ?? '2026-04-01');
  const [to, setTo] = useState(() => todayIso());

  const complete = companyId !== null && from !== '' && to !== '';
  const loaded = useCommand(
    complete
      ? () =>
          Promise.all([
            commandApi.getProfitAndLoss(companyId, from, to),
            commandApi.getBalanceSheet(companyId, to, from),
            commandApi.getReceivablesPage(companyId, to, {}, { cursor: null, limit: 1 }),
            commandApi.getProfitabilityReport(companyId, METHOD, from, to),
            commandApi.getStockValuationReport(companyId, METHOD, to),
          ])
      : null,
    [companyId, from, to],
  );

  if (!activeCompany || !companyId) {
    return (
      <div className="screen">
        <h1>Ratio Analysis</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  let figures: RatioFigures | null = null;
  if (loaded.data && loaded.error === null) {
    const [pl, bs, receivables, profitability, valuation] = loaded.data;
    figures = ratioFigures({
      grossMarginBasisPoints: profitability.gross_margin_basis_points,
      incomePaise: pl.income_paise,
      profitOrLossPaise: pl.profit_or_loss_paise,
      totalLiabilitiesPaise: bs.total_liabilities_paise,
      totalEquityPaise: bs.total_equity_paise,
      outstandingPaise: receivables.totals.outstanding_paise,
      cogsPaise: profitability.cogs_paise,
      closingStockPaise: sumPaise(valuation.map((r) => r.valuation_paise)),
      from,
      to,
    });
  }

  return (
    <div className="screen">
      <h1>Ratio Analysis</h1>
      <p className="muted">
        {activeCompany.name} · {formatDateRange(from, to)}
      </p>
      <div className="card">
        <div className="form-grid">
          <Field label="From">
            <DateInput value={from} onChange={setFrom} />
          </Field>
          <Field label="To">
            <DateInput value={to} onChange={setTo} />
          </Field>
        </div>
        <div className="actions">
          <button type="button" onClick={() => void loaded.reload()}>
            Refresh
          </button>
        </div>
      </div>
      <section className="card" aria-label="Ratios" aria-busy={loaded.loading}>
        {loaded.loading ? (
          <p className="muted">Loading...</p>
        ) : loaded.error !== null ? (
          <>
            <p className="error">Unable to load this report.</p>
            <button type="button" onClick={() => void loaded.reload()}>
              Retry
            </button>
          </>
        ) : figures ? (
          <table className="data-table" aria-label="Financial ratios">
            <tbody>
              {LABELS.map(([key, label]) => (
                <tr key={key}>
                  <th scope="row">{label}</th>
                  <td className="num">{figures[key]}</td>
                </tr>
              ))}
            </tbody>
          </table>
        ) : null}
      </section>
      <p className="muted small">{RATIO_NOTE}</p>
    </div>
  );
}
