// What the dashboard is drawn from: a widget's frame, the stand-in for
// a figure on its way, the retry button, a button to a registry screen, the
// bar meters and charts, and the ageing widget.
import type { ReactNode } from 'react';
import type { CommandState } from '../../api/useCommand';
import { screenEntryById, type ScreenEntry } from '../../shell/navigation/screenRegistry';
import { formatDate, formatRupees } from '../../shell/format';
import { ageingBuckets, barPercent } from './dashboardFigures';
import type { OpenBillTotals } from '../../api/records';

// A stand-in for a figure that is still on its way.
export function Bar() {
  return <span className="dash-placeholder" aria-hidden="true" />;
}

export function Widget({ title, busy, children, className }: { title: string; busy: boolean; children: ReactNode; className?: string }) {
  return (
    <section className={`card dash-widget${className ? ` ${className}` : ''}`} aria-label={title} aria-busy={busy}>
      {children}
    </section>
  );
}

export function Retry({ onRetry }: { onRetry: () => void }) {
  return (
    <button type="button" onClick={onRetry}>
      Retry
    </button>
  );
}

// A button to a registry screen; disabled when the registry has no such screen.
export function Go({ to, onNavigate, children, className }: { to: string; onNavigate: (e: ScreenEntry) => void; children: ReactNode; className?: string }) {
  const entry = screenEntryById(to);
  return (
    <button type="button" className={className} disabled={!entry} onClick={() => entry && onNavigate(entry)}>
      {children}
    </button>
  );
}

export function Meter({ value, of, title }: { value: number; of: readonly number[]; title?: string }) {
  return (
    <span className="dash-meter" title={title}>
      <span className="dash-meter-fill" style={{ width: `${barPercent(value, of)}%` }} />
    </span>
  );
}

export function Ageing({ title, target, asOf, state, onNavigate }: {
  title: string;
  target: string;
  asOf: string;
  state: CommandState<OpenBillTotals>;
  onNavigate: (e: ScreenEntry) => void;
}) {
  const busy = state.loading;
  const totals = state.error === null ? state.data : undefined;
  const buckets = totals ? ageingBuckets(totals) : [];
  const amounts = buckets.map((b) => b.amountPaise);
  let body: ReactNode;
  if (busy) body = <Bar />;
  else if (state.error !== null) body = <p className="muted">Unable to load {title.toLowerCase()}.</p>;
  else if (!totals || totals.bill_count === 0) body = <p className="muted">No outstanding {title.toLowerCase()}.</p>;
  else {
    body = (
      <>
        <p className="muted small">As of {formatDate(asOf)}</p>
        <table className="dash-ageing">
          <tbody>
            {buckets.map((b) => (
              <tr key={b.label}>
                <th scope="row">{b.label} days</th>
                <td>
                  <Meter value={b.amountPaise} of={amounts} />
                </td>
                <td className="num">{formatRupees(b.amountPaise)}</td>
              </tr>
            ))}
            <tr className="dash-total">
              <th scope="row">Total Outstanding</th>
              <td />
              <td className="num">{formatRupees(totals.outstanding_paise)}</td>
            </tr>
          </tbody>
        </table>
      </>
    );
  }
  return (
    <Widget title={title} busy={busy}>
      <h2>{title}</h2>
      {body}
      <Go to={target} onNavigate={onNavigate}>
        Open Full Report
      </Go>
    </Widget>
  );
}

export function BarChart({ rows }: { rows: { label: string; bars: { name: string; value: number }[] }[] }) {
  const all = rows.flatMap((r) => r.bars.map((b) => b.value));
  return (
    <table className="dash-chart">
      <tbody>
        {rows.map((r) => (
          <tr key={r.label}>
            <th scope="row">{r.label}</th>
            <td>
              {r.bars.map((b) => (
                <Meter key={b.name} value={b.value} of={all} title={`${b.name}: ${formatRupees(b.value)}`} />
              ))}
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}
