// The dashboard's period: the preset the user picked (this month at first),
// the dates of a custom period, and the dates and label they come to. The
// period is worked out afresh on every redraw from the local date, so the
// first redraw after midnight moves the "today"-based periods.
import { useState } from 'react';
import type { FinancialYear } from '../../api/records';
import { todayIso } from '../../shell/format';
import { presetPeriod, type PresetKey } from './dashboardFigures';

export function useDashboardPeriod(financialYears: readonly FinancialYear[]) {
  const [preset, setPreset] = useState<PresetKey>('month');
  const [customFrom, setCustomFrom] = useState(() => todayIso());
  const [customTo, setCustomTo] = useState(() => todayIso());

  const now = new Date();
  const today = todayIso(now);
  const { from, to, label } = presetPeriod(preset, { now, years: financialYears, customFrom, customTo });
  return { preset, setPreset, customFrom, setCustomFrom, customTo, setCustomTo, now, today, from, to, label };
}

export type DashboardPeriod = ReturnType<typeof useDashboardPeriod>;
