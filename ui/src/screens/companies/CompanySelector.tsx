// After login, until a company is open: the companies this user may open,
// each with its year, data file and last opening, and the ways to create,
// import or restore one instead.
import { useEffect, useMemo, useRef, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { useSession } from '../../shell/contexts/SessionContext';
import { Modal } from '../../shell/Modal';
import { RestoreBackupDialog } from '../backup/RestoreBackupDialog';
import { CompanyEntry } from './CompanyEntry';
import './companies.css';
import { ErrorLine } from '../../shell/forms';
import { stepIndex } from '../../shell/keys/useMenuKeys';
import { takeReopenedCompany } from '../../shell/navigation/reopen';

export interface CompanySelectorProps {
  onOpened: () => void;
  onCreateCompany: () => void;
  onImportCompany: () => void;
}

const SEARCH_FROM = 7;

export function openFailedMessage(name: string): string {
  return `Unable to open company data for "${name}". Data file unavailable.`;
}

export function CompanySelector({ onOpened, onCreateCompany, onImportCompany }: CompanySelectorProps) {
  const { session, refresh } = useSession();
  const { accessibleCompanies, loading, error, selectCompany } = useAppData();
  const [query, setQuery] = useState('');
  const [highlighted, setHighlighted] = useState(0);
  const [opening, setOpening] = useState<string | null>(null);
  const [unavailable, setUnavailable] = useState<ReadonlySet<string>>(new Set());
  const [message, setMessage] = useState<string | null>(null);
  const [restoreOpen, setRestoreOpen] = useState(false);
  // Shown when known; nothing is said when it cannot be read.
  const dataDir = useCommand(() => commandApi.getDataDir(), []).data ?? null;

  const shown = useMemo(() => {
    const q = query.trim().toLowerCase();
    return accessibleCompanies.filter((c) => q === '' || c.name.toLowerCase().includes(q));
  }, [accessibleCompanies, query]);

  const open = async (companyId: string) => {
    const company = accessibleCompanies.find((c) => c.id === companyId);
    if (!company || opening) return;
    setOpening(companyId);
    setMessage(null);
    try {
      await commandApi.listFinancialYears(companyId);
      await selectCompany(companyId);
      onOpened();
    } catch {
      setMessage(openFailedMessage(company.name));
      setOpening(null);
    }
  };

  const logout = async () => {
    try {
      await commandApi.logout();
    } catch (e) {
      setMessage(String(e));
      return;
    }
    await refresh();
  };

  // The arrow keys move the highlight and Enter opens it, wherever the focus
  // is, except in other fields and on a focused button (whose Enter is its own).
  useEffect(() => {
    if (restoreOpen) return;
    const onKeyDown = (event: KeyboardEvent) => {
      const target = event.target;
      if (target instanceof HTMLButtonElement || target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return;
      if (target instanceof HTMLInputElement && target.type !== 'search') return;
      const next = event.key === 'ArrowDown' || event.key === 'ArrowUp' ? stepIndex(event.key, highlighted, shown.length) : null;
      if (next !== null) setHighlighted(next);
      else if (event.key === 'Enter' && shown[highlighted] && !unavailable.has(shown[highlighted].id)) void open(shown[highlighted].id);
      else return;
      event.preventDefault();
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  });

  // A page that reloaded itself (a Team Mode setting) opens the company it had open.
  const reopened = useRef<string | null | undefined>(undefined);
  useEffect(() => {
    if (loading || reopened.current !== undefined) return;
    reopened.current = takeReopenedCompany();
    if (reopened.current !== null && accessibleCompanies.some((c) => c.id === reopened.current)) void open(reopened.current);
  }, [loading, accessibleCompanies]);

  const markUnavailable = (id: string) => setUnavailable((prev) => new Set(prev).add(id));

  return (
    <main className="gate-page">
      <section className="gate-card selector" aria-label="Select Company">
        <img src="/korva-logo.jpg" alt="KORVA ERP" className="gate-logo" />
        <h1>KORVA ERP</h1>
        <p>Welcome, {session?.user?.display_name ?? 'User'}</p>
        <h2>Select Company</h2>
        {loading && <p className="muted">Loading...</p>}
        {error && <p className="error">{error}</p>}
        {!loading && accessibleCompanies.length === 0 && (
          <div className="selector-empty">
            <p>No Companies Found</p>
            <div className="actions">
              <button type="button" className="primary" onClick={onCreateCompany}>
                Create New Company
              </button>
              <button type="button" onClick={onImportCompany}>
                Import Company
              </button>
              <button type="button" onClick={() => setRestoreOpen(true)}>
                Restore Backup
              </button>
            </div>
          </div>
        )}
        {accessibleCompanies.length >= SEARCH_FROM && (
          <input
            type="search"
            className="selector-search"
            placeholder="Search company..."
            aria-label="Search company..."
            value={query}
            onChange={(e) => {
              setQuery(e.target.value);
              setHighlighted(0);
            }}
          />
        )}
        {accessibleCompanies.length > 0 && shown.length === 0 && <p className="muted">No companies match your search.</p>}
        <ul className="selector-list">
          {shown.map((company, index) => (
            <CompanyEntry
              key={company.id}
              company={company}
              highlighted={index === highlighted}
              opening={opening === company.id}
              anyOpening={opening !== null}
              onUnavailable={() => markUnavailable(company.id)}
              onOpen={() => void open(company.id)}
              onMessage={setMessage}
            />
          ))}
        </ul>
        <ErrorLine error={message} />
        <div className="actions selector-actions">
          <button type="button" onClick={onCreateCompany}>
            Create Company
          </button>
          <button type="button" onClick={onImportCompany}>
            Import Company
          </button>
          <button type="button" onClick={() => setRestoreOpen(true)}>
            Restore Backup
          </button>
          <button type="button" onClick={() => void logout()}>
            Logout
          </button>
        </div>
        <div className="data-location">
          <strong>Data Location</strong>
          <p className="muted">App Data Location: {dataDir ?? '—'}</p>
        </div>
      </section>
      {restoreOpen && (
        <Modal label="Restore KORVA Backup" onClose={() => setRestoreOpen(false)} wide>
          <RestoreBackupDialog currentDataExists={accessibleCompanies.length > 0} onCancel={() => setRestoreOpen(false)} />
        </Modal>
      )}
    </main>
  );
}
