// The read-only analysis screens: MIS, the report explorer and the ratios.
import type { ScreenTable } from '../../shell/screens/screenTable';
import { MisReports } from './MisReports';
import { RatioAnalysis } from './RatioAnalysis';
import { ReportExplorer } from './ReportExplorer';
import './analysis.css';

export const analysisScreens: ScreenTable = {
  'mis-reports': { render: () => <MisReports /> },
  'report-explorer': { render: ({ onNavigate }) => <ReportExplorer onNavigate={onNavigate} /> },
  'ratio-analysis': { render: () => <RatioAnalysis /> },
};
