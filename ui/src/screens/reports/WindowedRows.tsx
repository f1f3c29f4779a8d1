// A report table whose body draws only the rows in view once it grows long
// (a year's day book holds a hundred thousand vouchers). Rows keep one fixed
// height so that the scroll position alone says which rows are in view. The
// print host and the exports never use it: they hold every row.
import { useEffect, useRef, useState, type ReactNode } from 'react';

// Up to this many rows the table is drawn whole.
export const WINDOW_THRESHOLD = 200;
const ROW_HEIGHT = 32;
const VIEW_HEIGHT = 600;
const OVERSCAN = 10;

export interface WindowedTableProps {
  head: ReactNode;
  count: number;
  row: (index: number) => ReactNode;
  // A row drawn before the data rows (an opening balance).
  lead?: ReactNode;
  // Rows drawn after the data rows (a total), or the empty-state row.
  tail?: ReactNode;
  activeRow?: number | null;
  columns: number;
  className?: string;
}

export function WindowedTable({ head, count, row, lead, tail, activeRow = null, columns, className }: WindowedTableProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const windowed = count > WINDOW_THRESHOLD;

  // The keyboard's active row is brought into view.
  useEffect(() => {
    const box = scroller.current;
    if (!box || activeRow === null) return;
    if (windowed) {
      const top = activeRow * ROW_HEIGHT;
      if (top < box.scrollTop) box.scrollTop = top;
      else if (top + ROW_HEIGHT > box.scrollTop + VIEW_HEIGHT - ROW_HEIGHT) box.scrollTop = top - VIEW_HEIGHT + 2 * ROW_HEIGHT;
    } else {
      box.querySelector('tr.active-row')?.scrollIntoView?.({ block: 'nearest' });
    }
  }, [activeRow, windowed]);

  let body: ReactNode[];
  if (!windowed) {
    body = Array.from({ length: count }, (_, i) => row(i));
  } else {
    const first = Math.max(0, Math.floor(scrollTop / ROW_HEIGHT) - OVERSCAN);
    const last = Math.min(count, Math.ceil((scrollTop + VIEW_HEIGHT) / ROW_HEIGHT) + OVERSCAN);
    body = [];
    if (first > 0) body.push(<tr key="before" aria-hidden="true" style={{ height: first * ROW_HEIGHT }}><td colSpan={columns} /></tr>);
    for (let i = first; i < last; i++) body.push(row(i));
    if (last < count) body.push(<tr key="after" aria-hidden="true" style={{ height: (count - last) * ROW_HEIGHT }}><td colSpan={columns} /></tr>);
  }

  return (
    <div
      ref={scroller}
      className={`report-table-scroll${windowed ? ' windowed' : ''}`}
      style={windowed ? { maxHeight: VIEW_HEIGHT } : undefined}
      onScroll={windowed ? (e) => setScrollTop(e.currentTarget.scrollTop) : undefined}
    >
      <table className={className}>
        <thead>{head}</thead>
        <tbody>
          {lead}
          {body}
          {tail}
        </tbody>
      </table>
    </div>
  );
}
