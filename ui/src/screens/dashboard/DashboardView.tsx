// The dashboard drawn from its figures: the period picker, the six summary
// cards, the receivables and payables ageing, the trends, the GST and profit
// cards, low stock, the Action Center and the recent vouchers. What it shows
// comes from useDashboardData for the period of useDashboardPeriod.
import type { CommandState } from '../../api/useCommand';
import { screenEntryById, type ScreenEntry } from '../../shell/navigation/screenRegistry';
import { formatDate, formatDateTime, formatQuantity, formatRupees } from '../../shell/format';
import { DateInput } from '../../shell/forms';
import { actionItems, asOfText, cashFlow, gstFigures, presets, recentActivity, salesPurchaseTrend, severityLabels, voucherScreenId } from './dashboardFigures';
import { Ageing, Bar, BarChart, Go, Retry, Widget } from './DashboardWidgets';
import { voucherTypeLabel } from '../reports/reportTabs';
import { DASHBOARD_MODULES, type DashboardData } from './useDashboardData';
import type { DashboardPeriod } from './useDashboardPeriod';

export interface DashboardViewProps {
  period: DashboardPeriod;
  data: DashboardData;
  // The company has no financial year yet.
  noYears: boolean;
  // Whether the role may read a report module; a widget it may not is left out.
  mayRead?: (module: string) => boolean;
  onNavigate: (entry: ScreenEntry) => void;
}

export function DashboardView({ period, data, noYears, onNavigate, mayRead = () => true }: DashboardViewProps) {
  const shows = (widget: keyof typeof DASHBOARD_MODULES) => mayRead(DASHBOARD_MODULES[widget]);
  const { summary, dayBook, mis, receivables, payables, reorder, expiry, integrity, integrityScan, backups, gst, profit } = data;
  const { preset, setPreset, customFrom, setCustomFrom, customTo, setCustomTo, now, to, label } = period;

  // An answer counts only while its call has not since failed.
  const ok = <T,>(s: CommandState<T>): T | undefined => (s.error === null && !s.loading ? s.data : undefined);
  const actionGroup = [receivables, payables, reorder, expiry, integrity, backups];
  // A left-out call counts neither as busy nor as failed.
  const counted = (state: CommandState<unknown>, widget: keyof typeof DASHBOARD_MODULES) => (shows(widget) ? [state] : []);
  const actionBusy = actionGroup.some((s) => s.loading);
  const retryActions = () => actionGroup.forEach((s) => void s.reload());
  const items = actionItems({
    nowMs: now.getTime(),
    receivables: ok(receivables),
    payables: ok(payables),
    reorder: ok(reorder),
    expiry: ok(expiry),
    integrity: ok(integrity),
    backups: ok(backups),
  }).filter((item) => screenEntryById(item.target) !== undefined);
  // The payables call is not counted: it alone failing still leaves alerts to show.
  const actionsFailed = [...counted(receivables, 'receivables'), reorder, expiry, integrity, backups].every((s) => s.error !== null);

  const s = summary.error === null ? summary.data : undefined;
  const cards: { title: string; value: number | undefined; target: string; context: string; extra?: string }[] = [
    { title: 'Sales', value: s?.total_sales_paise, target: 'gst-sales-register', context: label },
    { title: 'Purchases', value: s?.total_purchases_paise, target: 'gst-purchase-register', context: label },
    { title: 'Money to Receive', value: s?.receivables_paise, target: 'receivables', context: asOfText(s?.period_to ?? to) },
    { title: 'Money to Pay', value: s?.payables_paise, target: 'payables', context: asOfText(s?.period_to ?? to) },
    { title: 'Cash & Bank', value: s?.cash_and_bank_paise, target: 'bank-reconciliation', context: asOfText(s?.period_to ?? to) },
    {
      title: 'Stock Value', value: s?.stock_value_paise, target: 'stock-summary', context: asOfText(s?.period_to ?? to),
      extra:
        (s?.stock_value_items_being_completed ?? 0) > 0
          ? `Being completed: ${s?.stock_value_items_being_completed} items still being valued`
          : s?.stock_value_has_estimates
            ? 'Includes estimated cost'
            : undefined,
    },
  ];

  const [sales, purchases] = mis.error === null && mis.data ? mis.data : [[], []];
  const trend = salesPurchaseTrend(sales, purchases);
  const dayRows = dayBook.error === null ? (dayBook.data ?? []) : [];
  const cash = cashFlow(dayRows);
  const recent = recentActivity(dayRows);
  const reorderRows = ok(reorder) ?? [];
  const openVoucher = (type: string) => {
    const entry = screenEntryById(voucherScreenId(type));
    if (entry) onNavigate(entry);
  };

  return (
    <div className="screen dashboard">
      <div className="dash-header">
        <div>
          <h1>Dashboard</h1>
          <p className="muted">Business overview for {label}</p>
          {noYears && <p className="muted">Create a financial year under Settings to start posting vouchers.</p>}
        </div>
        <div className="dash-periods" role="group" aria-label="Period">
          {presets.map((p) => (
            <button key={p.key} type="button" className={p.key === preset ? 'active' : undefined} aria-pressed={p.key === preset} onClick={() => setPreset(p.key)}>
              {p.label}
            </button>
          ))}
          {preset === 'custom' && (
            <span className="dash-custom">
              <DateInput aria-label="Custom period start date" value={customFrom} onChange={setCustomFrom} />
              <span>to</span>
              <DateInput aria-label="Custom period end date" value={customTo} onChange={setCustomTo} />
            </span>
          )}
        </div>
      </div>

      <section aria-label="Business summary" aria-busy={summary.loading}>
        {summary.error !== null && !summary.loading ? (
          <div className="card">
            <p className="error">Unable to load business summary.</p>
            <Retry onRetry={() => void summary.reload()} />
          </div>
        ) : (
          <div className="dash-cards">
            {cards.map((c) => (
              <Go key={c.title} to={c.target} onNavigate={onNavigate} className="card dash-card">
                <span className="dash-card-title">{c.title}</span>
                <span className="dash-card-value">{summary.loading || c.value === undefined ? <Bar /> : formatRupees(c.value)}</span>
                <span className="muted small">{c.context}</span>
                {c.extra && <span className="muted small">{c.extra}</span>}
              </Go>
            ))}
          </div>
        )}
      </section>

      <div className="dash-grid">
        {shows('receivables') && <Ageing title="Receivables Ageing" target="receivables" asOf={to} state={receivables} onNavigate={onNavigate} />}
        {shows('payables') && <Ageing title="Payables Ageing" target="payables" asOf={to} state={payables} onNavigate={onNavigate} />}

        <Widget title="Sales vs Purchases Trend" busy={mis.loading}>
          <h2>Sales vs Purchases Trend</h2>
          <p className="muted small">{label} · Sales / Purchases</p>
          {mis.loading ? (
            <Bar />
          ) : trend.length === 0 ? (
            <p className="muted">No posted sales or purchases in this period.</p>
          ) : (
            <BarChart
              rows={trend.map((t) => ({
                label: t.month,
                bars: [{ name: 'Sales', value: t.salesPaise }, { name: 'Purchases', value: t.purchasesPaise }],
              }))}
            />
          )}
        </Widget>

        {shows('dayBook') && (
          <Widget title="Cash Inflow vs Outflow" busy={dayBook.loading}>
            <h2>Cash Inflow vs Outflow</h2>
            <p className="muted small">{label} · Receipts / Payments</p>
            {dayBook.loading ? (
              <Bar />
            ) : (
              <BarChart
                rows={[
                  { label: 'Cash In', bars: [{ name: 'Cash In', value: cash.inPaise }] },
                  { label: 'Cash Out', bars: [{ name: 'Cash Out', value: cash.outPaise }] },
                ]}
              />
            )}
          </Widget>
        )}

        {shows('gst') && (
          <Widget title="GST Summary" busy={gst.loading}>
            <Go to="gst-liability" onNavigate={onNavigate} className="dash-open">
              <h2>GST Summary</h2>
            </Go>
            <p className="muted small">{label}</p>
            {gst.loading ? (
              <Bar />
            ) : gst.error !== null || !gst.data ? (
              <p className="muted">Unable to load GST summary.</p>
            ) : (
              (() => {
                const g = gstFigures(gst.data);
                return (
                  <dl className="dash-figures">
                    <dt>Output GST</dt>
                    <dd>{formatRupees(g.outputPaise)}</dd>
                    <dt>Input GST</dt>
                    <dd>{formatRupees(g.inputPaise)}</dd>
                    <dt className="dash-total">{g.netLabel}</dt>
                    <dd className="dash-total">{formatRupees(g.netPaise)}</dd>
                  </dl>
                );
              })()
            )}
          </Widget>
        )}

        {shows('profit') && (
          <Widget title="Profit" busy={profit.loading}>
            {(() => {
              const p = profit.error === null ? profit.data : undefined;
              const title = p && p.profit_or_loss_paise < 0 ? 'Net Loss' : 'Net Profit';
              return (
                <>
                  <Go to="profit-and-loss" onNavigate={onNavigate} className="dash-open">
                    <h2>{title}</h2>
                  </Go>
                  <p className="muted small">{label}</p>
                  {profit.loading ? (
                    <Bar />
                  ) : !p ? (
                    <p className="muted">Unable to load profit &amp; loss.</p>
                  ) : (
                    <dl className="dash-figures">
                      <dt>Income</dt>
                      <dd>{formatRupees(p.income_paise)}</dd>
                      <dt>Expenses</dt>
                      <dd>{formatRupees(p.expense_paise)}</dd>
                      <dt className="dash-total">{title}</dt>
                      <dd className="dash-total">{formatRupees(Math.abs(p.profit_or_loss_paise))}</dd>
                    </dl>
                  )}
                </>
              );
            })()}
          </Widget>
        )}

        <Widget title="Low Stock Items" busy={reorder.loading}>
          <h2>
            Low Stock Items{reorderRows.length > 5 && <span className="muted small"> {reorderRows.length} total</span>}
          </h2>
          {reorder.loading ? (
            <Bar />
          ) : reorder.error !== null ? (
            <p className="muted">Unable to load stock levels.</p>
          ) : reorderRows.length === 0 ? (
            <p className="muted">No items are below their reorder level.</p>
          ) : (
            <ul className="dash-list">
              {reorderRows.slice(0, 5).map((r) => (
                <li key={r.item_id}>
                  <strong>{r.item_name}</strong>
                  <span className="muted small">
                    {formatQuantity(r.closing_qty_scaled)} on hand · reorder at {formatQuantity(r.reorder_level_milli)}
                  </span>
                </li>
              ))}
            </ul>
          )}
          <Go to="batch" onNavigate={onNavigate}>
            Review Stock
          </Go>
        </Widget>

        <Widget title="Action Center" busy={actionBusy} className="dash-actions">
          <h2>Action Center</h2>
          {integrityScan.checkedAt !== null ? (
            <p className="muted small">Last checked {formatDateTime(integrityScan.checkedAt)}</p>
          ) : (
            integrityScan.checking && <p className="muted small">Checking data integrity…</p>
          )}
          {actionBusy ? (
            <Bar />
          ) : actionsFailed ? (
            <>
              <p className="muted">Unable to load items needing attention.</p>
              <Retry onRetry={retryActions} />
            </>
          ) : items.length === 0 ? (
            <>
              <p>Nothing needs immediate attention.</p>
              <p className="muted small">Your current books have no dashboard alerts for this period.</p>
            </>
          ) : (
            <ul className="dash-list" aria-label="Items needing attention">
              {items.map((item) => (
                <li key={item.id} className={`dash-item dash-${item.severity.toLowerCase()}`}>
                  <span className="dash-dot" aria-hidden="true" />
                  <span className="dash-item-text">
                    <strong>
                      <span className="visually-hidden">{severityLabels[item.severity]}</span>
                      {item.headline}
                    </strong>
                    <span className="muted small">{item.detail}</span>
                  </span>
                  <Go to={item.target} onNavigate={onNavigate}>
                    {item.actionLabel}
                  </Go>
                </li>
              ))}
            </ul>
          )}
        </Widget>
      </div>

      {shows('dayBook') && (
        <Widget title="Recent Activity" busy={dayBook.loading}>
          <div className="dash-heading-row">
            <h2>Recent Activity</h2>
            <Go to="day-book" onNavigate={onNavigate}>
              View Day Book
            </Go>
          </div>
          {dayBook.error !== null && !dayBook.loading ? (
            <>
              <p className="muted">Unable to load recent activity.</p>
              <Retry onRetry={() => void dayBook.reload()} />
            </>
          ) : !dayBook.loading && recent.length === 0 ? (
            <p className="muted">No recent activity yet.</p>
          ) : (
            <table className="data-table" aria-label="Recent vouchers">
              <thead>
                <tr>
                  <th>Date</th>
                  <th>Type</th>
                  <th>Voucher No.</th>
                  <th>Party</th>
                  <th className="num">Amount</th>
                </tr>
              </thead>
              <tbody>
                {dayBook.loading
                  ? [0, 1, 2].map((i) => (
                      <tr key={i}>
                        <td colSpan={5}>
                          <Bar />
                        </td>
                      </tr>
                    ))
                  : recent.map(({ row, amountPaise }) => (
                      <tr
                        key={row.voucher_id}
                        tabIndex={0}
                        className="dash-row"
                        onClick={() => openVoucher(row.voucher_type)}
                        onKeyDown={(e) => {
                          if (e.key === 'Enter' || e.key === ' ') {
                            e.preventDefault();
                            openVoucher(row.voucher_type);
                          }
                        }}
                      >
                        <td>{formatDate(row.voucher_date)}</td>
                        <td>{voucherTypeLabel(row.voucher_type)}</td>
                        <td>{row.voucher_number}</td>
                        <td>{row.party_ledger_name || '—'}</td>
                        <td className="num">{formatRupees(amountPaise)}</td>
                      </tr>
                    ))}
              </tbody>
            </table>
          )}
        </Widget>
      )}
    </div>
  );
}
