// What the GST & CA hub's user has chosen: the financial year and the month
// or quarter in it, the confirmation or form that is open, and the Tally
// form's date range. The period falls back to the current month (or the
// first quarter) until one is picked, and a new year or period type starts
// from that default again.
import { useMemo, useState } from 'react';
import type { FinancialYear } from '../../api/records';
import { currentFinancialYear } from '../../shell/format';
import { currentMonthOfYear, financialYearMonths, financialYearQuarters, type Period } from './caHubFiles';

export type PeriodType = 'Month' | 'Quarter';
export type HubDialog = 'gstr1' | 'gstr3b' | 'tally' | 'ca' | null;

export function useGstCaHubState(financialYears: FinancialYear[]) {
  const [yearId, setYearId] = useState<string | null>(null);
  const [periodType, setPeriodType] = useState<PeriodType>('Month');
  const [periodIndex, setPeriodIndex] = useState<number | null>(null);
  const [dialog, setDialog] = useState<HubDialog>(null);
  const [tallyFrom, setTallyFrom] = useState('');
  const [tallyTo, setTallyTo] = useState('');

  const year = financialYears.find((y) => y.id === yearId) ?? currentFinancialYear(financialYears);
  const months = useMemo(() => (year ? financialYearMonths(year) : []), [year]);
  const periods: Period[] = useMemo(() => (periodType === 'Month' ? months : year ? financialYearQuarters(year) : []), [periodType, months, year]);
  const defaultIndex = periodType === 'Month' ? Math.max(0, months.indexOf(currentMonthOfYear(months)!)) : 0;
  const index = periodIndex !== null && periodIndex < periods.length ? periodIndex : defaultIndex;
  const period: Period | null = periods[index] ?? null;

  const chooseYear = (id: string) => {
    setYearId(id);
    setPeriodIndex(null);
  };

  const choosePeriodType = (value: PeriodType) => {
    setPeriodType(value);
    setPeriodIndex(null);
  };

  // The Tally form opens on the chosen period.
  const openTallyRange = (from: string, to: string) => {
    setTallyFrom(from);
    setTallyTo(to);
  };

  return {
    year,
    periodType,
    periods,
    index,
    period,
    chooseYear,
    choosePeriodType,
    choosePeriod: setPeriodIndex,
    dialog,
    setDialog,
    tallyFrom,
    tallyTo,
    setTallyFrom,
    setTallyTo,
    openTallyRange,
  };
}

export type GstCaHubState = ReturnType<typeof useGstCaHubState>;
