// The stock valuation and the cost of goods sold side by side, by the chosen
// method, with the valuation exported as CSV. Both lists are asked for
// together whenever the method or a date changes; there is no apply step.
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import { downloadCsvRows } from '../../api/fileTransfer';
import type { CogsItemRow, StockValuationRow } from '../../api/records';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { formatDateRange, formatPaisePlain, formatRupees, todayIso } from '../../shell/format';
import { DateInput, ErrorLine, Field } from '../../shell/forms';
import { LongText } from '../../shell/LongText';
import { plainQuantity } from './quantity';
import { readUiPreferences } from '../../shell/preferences';

const noValuation: StockValuationRow[] = [];
const noCogs: CogsItemRow[] = [];

export const ESTIMATE_NOTE =
  'Some rows include stock adjustments with no discoverable purchase cost — those are valued at the running average cost at the time and marked "Estimated" below.';

// The name of the exported file: the method and the as-of date tell exports apart.
export function valuationCsvName(method: string, asOf: string): string {
  return `stock-valuation-${method}-${asOf}.csv`;
}

// The exported rows: valuation comes before the average cost, unlike the table.
export function valuationCsvRows(rows: readonly StockValuationRow[]): string[][] {
  return [
    ['Item', 'Unit', 'Qty on Hand', 'Valuation', 'Avg Cost/Unit'],
    ...rows.map((r) => [
      r.item_name,
      r.unit_code,
      plainQuantity(r.quantity_on_hand_scaled),
      formatPaisePlain(r.valuation_paise),
      formatPaisePlain(r.average_cost_paise_per_unit),
    ]),
  ];
}

function EstimatedBadge({ shown }: { shown: boolean }) {
  return <td>{shown && <span className="badge muted">Estimated</span>}</td>;
}

export function StockValuation() {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  // "Today" and the first of its month are the workstation's local dates.
  const [today] = useState(() => todayIso());
  const [method, setMethod] = useState(() => String(readUiPreferences().defaultValuationMethod));
  const [asOf, setAsOf] = useState(today);
  const [from, setFrom] = useState(() => `${today.slice(0, 8)}01`);
  const [to, setTo] = useState(today);

  // A date being typed is empty until it reads as one; nothing is asked meanwhile.
  const complete = companyId !== null && asOf !== '' && from !== '' && to !== '';
  const reports = useCommand(
    complete
      ? () => Promise.all([commandApi.getStockValuationReport(companyId, method, asOf), commandApi.getCogsReport(companyId, method, from, to)])
      : null,
    [companyId, method, asOf, from, to],
  );

  if (!activeCompany || !companyId) {
    return (
      <div className="screen">
        <h1>Stock Valuation</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  const [valuation, cogs] = reports.data ?? [noValuation, noCogs];
  const estimated = valuation.some((r) => r.has_estimated_cost_movements) || cogs.some((r) => r.has_estimated_cost_movements);
  const total = valuation.reduce((sum, r) => sum + r.valuation_paise, 0);

  return (
    <div className="screen">
      <h1>Reports › Stock Valuation</h1>
      <p className="muted">
        Computed by replaying the existing immutable stock movement history — never a separate/duplicated quantity engine. COGS here is an
        analytical report only; it never posts an accounting voucher.
      </p>
      <ErrorLine error={reports.error} />

      <div className="card">
        <div className="form-grid">
          <Field label="Method">
            <select value={method} onChange={(e) => setMethod(e.target.value)}>
              <option value="WEIGHTED_AVERAGE">Weighted Average</option>
              <option value="FIFO">FIFO</option>
            </select>
          </Field>
          <Field label="Valuation as of">
            <DateInput value={asOf} onChange={setAsOf} />
          </Field>
          <Field label="COGS From">
            <DateInput value={from} onChange={setFrom} />
          </Field>
          <Field label="COGS To">
            <DateInput value={to} onChange={setTo} />
          </Field>
        </div>
        <div className="actions">
          <button type="button" onClick={() => void reports.reload()}>
            Refresh
          </button>
          <button type="button" onClick={() => downloadCsvRows(valuationCsvName(method, asOf), valuationCsvRows(valuation))}>
            Export CSV
          </button>
        </div>
      </div>

      {estimated && <p className="muted">{ESTIMATE_NOTE}</p>}

      <section className="card">
        {reports.loading ? (
          <p className="muted">Loading...</p>
        ) : (
          <table aria-label="Stock Valuation">
            <thead>
              <tr>
                <th>Item</th>
                <th>Unit</th>
                <th>Qty on Hand</th>
                <th>Avg Cost/Unit</th>
                <th>Valuation</th>
                <th />
              </tr>
            </thead>
            <tbody>
              {valuation.length === 0 ? (
                <tr>
                  <td colSpan={6} className="muted">
                    No stock-tracked items.
                  </td>
                </tr>
              ) : (
                valuation.map((r) => (
                  <tr key={r.item_id}>
                    <td>
                      <LongText text={r.item_name} />
                    </td>
                    <td>{r.unit_code}</td>
                    <td>{plainQuantity(r.quantity_on_hand_scaled)}</td>
                    <td>{formatRupees(r.average_cost_paise_per_unit)}</td>
                    <td>{formatRupees(r.valuation_paise)}</td>
                    <EstimatedBadge shown={r.has_estimated_cost_movements} />
                  </tr>
                ))
              )}
            </tbody>
            {valuation.length > 0 && (
              <tfoot>
                <tr>
                  <th colSpan={4}>Total Stock Value</th>
                  <th>{formatRupees(total)}</th>
                  <th />
                </tr>
              </tfoot>
            )}
          </table>
        )}
      </section>

      <section className="card">
        <h2>Cost of Goods Sold ({formatDateRange(from, to)})</h2>
        <table aria-label="Cost of Goods Sold">
          <thead>
            <tr>
              <th>Item</th>
              <th>COGS</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {cogs.length === 0 ? (
              <tr>
                <td colSpan={3} className="muted">
                  No sales in this range.
                </td>
              </tr>
            ) : (
              cogs.map((r) => (
                <tr key={r.item_id}>
                  <td>
                    <LongText text={r.item_name} />
                  </td>
                  <td>{formatRupees(r.cogs_paise)}</td>
                  <EstimatedBadge shown={r.has_estimated_cost_movements} />
                </tr>
              ))
            )}
          </tbody>
        </table>
      </section>
    </div>
  );
}
