// The five ratios of the ratio screen, from the totals of existing reports.
// Every ratio is worked out from the integer paise in BigInt and rounded once,
// half up, to the places it is shown with: no floating point touches money.
// A ratio whose divisor is not usable is none, shown as "—".
import { roundHalfUp } from '../../shell/format';

export const NONE = '—';

export interface RatioInputs {
  grossMarginBasisPoints: number;
  incomePaise: number;
  profitOrLossPaise: number;
  totalLiabilitiesPaise: number;
  totalEquityPaise: number;
  outstandingPaise: number;
  cogsPaise: number;
  closingStockPaise: number;
  from: string;
  to: string;
}

export interface RatioFigures {
  grossProfit: string;
  netProfit: string;
  debtEquity: string;
  receivableDays: string;
  inventoryTurnover: string;
}

const big = (n: number) => BigInt(Math.trunc(n));

// Hundredths as text with two decimals: 150 -> "1.50", -5 -> "-0.05".
function hundredthsText(hundredths: number): string {
  const mag = Math.abs(hundredths);
  return `${hundredths < 0 ? '-' : ''}${Math.floor(mag / 100)}.${String(mag % 100).padStart(2, '0')}`;
}

export function percentFromBasisPoints(bp: number): string {
  return `${hundredthsText(bp)}%`;
}

// The whole days from one date to the other at midnight UTC; at least 1.
export function periodDays(from: string, to: string): number {
  const days = Math.round((Date.parse(`${to}T00:00:00Z`) - Date.parse(`${from}T00:00:00Z`)) / 86_400_000);
  return Number.isFinite(days) ? Math.max(1, days) : 1;
}

export function ratioFigures(r: RatioInputs): RatioFigures {
  const income = big(r.incomePaise);
  const equity = big(r.totalEquityPaise);
  const closing = big(r.closingStockPaise);
  // A multiple is kept in ten-thousandths, then shown with two decimals.
  const debtEquity = equity !== 0n ? roundHalfUp(big(r.totalLiabilitiesPaise) * 10_000n, equity) : null;
  return {
    grossProfit: percentFromBasisPoints(r.grossMarginBasisPoints),
    netProfit: income > 0n ? percentFromBasisPoints(roundHalfUp(big(r.profitOrLossPaise) * 10_000n, income)) : NONE,
    debtEquity: debtEquity === null ? NONE : `${hundredthsText(roundHalfUp(BigInt(debtEquity), 100n))}x`,
    receivableDays: income > 0n ? `${roundHalfUp(big(r.outstandingPaise) * BigInt(periodDays(r.from, r.to)), income)} days` : NONE,
    inventoryTurnover: closing > 0n ? `${hundredthsText(roundHalfUp(big(r.cogsPaise) * 100n, closing))}x` : NONE,
  };
}
