// One company of the selector: its year, where its data lives and when it was
// last opened. A company whose data file cannot be found cannot be opened.
import { useEffect } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import type { FinancialYear } from '../../api/records';
import type { AccessibleCompany } from '../../shell/contexts/AppDataContext';
import { revealInFolder } from '../../shell/externalLinks';
import { useCopyText } from '../../shell/useCopyText';
import { currentFinancialYear, formatDateTime } from '../../shell/format';

export interface CompanyEntryProps {
  company: AccessibleCompany;
  highlighted: boolean;
  opening: boolean;
  anyOpening: boolean;
  onUnavailable: () => void;
  onOpen: () => void;
  onMessage: (message: string) => void;
}

// "FY 2024-25" from the year's start and end dates.
export function selectorYearLabel(year: Pick<FinancialYear, 'start_date' | 'end_date'>): string {
  return `FY ${year.start_date.slice(0, 4)}-${year.end_date.slice(2, 4)}`;
}

type DataFile = { state: 'checking' } | { state: 'found'; path: string } | { state: 'unavailable' };

export function CompanyEntry({ company, highlighted, opening, anyOpening, onUnavailable, onOpen, onMessage }: CompanyEntryProps) {
  const { copied, copy: copyText } = useCopyText();
  // Both are asked once per company shown.
  const years = useCommand(() => commandApi.listFinancialYears(company.id), [company.id]).data;
  const year = years ? currentFinancialYear(years) : null;
  const yearLabel = year ? selectorYearLabel(year) : null;
  const storage = useCommand(() => commandApi.getDataStorageInfo(company.id), [company.id]);
  const path = storage.data?.company_db_path;
  const dataFile: DataFile = path ? { state: 'found', path } : storage.data || storage.error !== null ? { state: 'unavailable' } : { state: 'checking' };

  // The callback changes on every render; the company is marked once it is known to be missing.
  const unavailable = dataFile.state === 'unavailable';
  useEffect(() => {
    if (unavailable) onUnavailable();
  }, [unavailable]);

  const copy = async (path: string) => {
    if (!(await copyText(path))) onMessage('Unable to copy to clipboard.');
  };

  return (
    <li className={`selector-entry${highlighted ? ' highlighted' : ''}`} aria-current={highlighted ? 'true' : undefined}>
      <div className="selector-entry-main">
        <strong>{company.name}</strong>
        {yearLabel && <span> · {yearLabel}</span>}
        <div className="muted small">
          {dataFile.state === 'checking' && 'Checking…'}
          {dataFile.state === 'unavailable' && 'Data file unavailable'}
          {dataFile.state === 'found' && (
            <>
              Data: {dataFile.path}{' '}
              <button type="button" className="link-button" onClick={() => void copy(dataFile.path)}>
                {copied ? 'Copied' : 'Copy Path'}
              </button>{' '}
              <button
                type="button"
                className="link-button"
                onClick={() => revealInFolder(dataFile.path).catch(() => onMessage('Unable to open that folder.'))}
              >
                Open Data Folder
              </button>
            </>
          )}
        </div>
        <div className="muted small">Last Opened: {formatDateTime(company.last_opened_at)}</div>
      </div>
      <button type="button" className="primary" disabled={anyOpening || dataFile.state === 'unavailable'} onClick={onOpen}>
        {opening ? 'Opening...' : 'Open Company'}
      </button>
    </li>
  );
}
