// The catalogue of every report: a search box whose result list is driven by
// the keys, the company's favourites and recently used reports, and the
// catalogue by category with a star on each report. Opening a report
// navigates to its screen; the shell records it as recently used.
import { useState, type KeyboardEvent } from 'react';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { screenEntryById, type ScreenEntry } from '../../shell/navigation/screenRegistry';
import { readRecentReports } from '../../shell/recentReports';
import {
  categoryTitle,
  entriesOf,
  moveHighlight,
  readFavoriteReports,
  reportCatalogue,
  searchReports,
  shownCategories,
  toggleFavoriteReport,
  type CatalogueEntry,
} from './reportCatalogue';

export interface ReportExplorerProps {
  onNavigate: (entry: ScreenEntry) => void;
}

const RECENT_SHOWN = 8;

function ReportCard({ entry, favorite, onOpen, onToggle }: { entry: CatalogueEntry; favorite: boolean; onOpen: () => void; onToggle: () => void }) {
  return (
    <div className="card report-entry">
      <button type="button" className="report-entry-open" onClick={onOpen}>
        <strong>{entry.title}</strong>
        <span className="muted small">{entry.description}</span>
      </button>
      <button
        type="button"
        className="report-star"
        title={favorite ? 'Remove from Favorites' : 'Add to Favorites'}
        aria-label={`${favorite ? 'Remove from Favorites' : 'Add to Favorites'}: ${entry.title}`}
        aria-pressed={favorite}
        onClick={onToggle}
      >
        {favorite ? '★' : '☆'}
      </button>
    </div>
  );
}

export function ReportExplorer({ onNavigate }: ReportExplorerProps) {
  const { activeCompany } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [query, setQuery] = useState('');
  const [highlight, setHighlight] = useState<number | null>(null);
  const [category, setCategory] = useState<string | null>(null);
  // Redrawn after a star is toggled, so the lists are read afresh.
  const [, setVersion] = useState(0);

  if (!companyId) {
    return (
      <div className="screen">
        <h1>Reports</h1>
        <p className="muted">Select or create a company first.</p>
      </div>
    );
  }

  const favorites = readFavoriteReports(companyId);
  const recent = entriesOf(readRecentReports(companyId)).slice(0, RECENT_SHOWN);
  const results = searchReports(query);
  const searching = query.trim() !== '';

  const open = (entry: CatalogueEntry) => {
    const screen = screenEntryById(entry.id);
    setQuery('');
    setHighlight(null);
    if (screen) onNavigate(screen);
  };
  const toggle = (entry: CatalogueEntry) => {
    toggleFavoriteReport(companyId, entry.id);
    setVersion((v) => v + 1);
  };
  const card = (entry: CatalogueEntry) => (
    <ReportCard key={entry.id} entry={entry} favorite={favorites.includes(entry.id)} onOpen={() => open(entry)} onToggle={() => toggle(entry)} />
  );

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.nativeEvent.isComposing || results.length === 0) return;
    if (e.key === 'Enter') {
      e.preventDefault();
      open(results[highlight ?? 0]);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      setQuery('');
      setHighlight(null);
    } else {
      const next = moveHighlight(e.key, highlight, results.length);
      if (next !== null) {
        e.preventDefault();
        setHighlight(next);
      }
    }
  };

  const categories = shownCategories();
  const listed = reportCatalogue.filter((entry) => category === null || entry.category === category);

  return (
    <div className="screen report-explorer">
      <h1>Reports</h1>
      <div className="report-search">
        <input
          type="search"
          aria-label="Search reports"
          placeholder="Search reports (e.g. trial balance, profit, stock, customer outstanding, GST, HSN, bank, ageing)"
          value={query}
          role="combobox"
          aria-expanded={searching}
          aria-controls="report-search-results"
          aria-activedescendant={highlight !== null && results[highlight] ? `report-result-${results[highlight].id}` : undefined}
          onChange={(e) => {
            setQuery(e.target.value);
            setHighlight(null);
          }}
          onKeyDown={onKeyDown}
        />
        {searching &&
          (results.length === 0 ? (
            <p className="muted">No matching report.</p>
          ) : (
            <ul className="report-results" id="report-search-results" role="listbox" aria-label="Matching reports">
              {results.map((entry, i) => (
                <li
                  key={entry.id}
                  id={`report-result-${entry.id}`}
                  role="option"
                  aria-selected={i === highlight}
                  className={i === highlight ? 'highlighted' : undefined}
                  onMouseEnter={() => setHighlight(i)}
                  onMouseDown={(e) => e.preventDefault()}
                  onClick={() => open(entry)}
                >
                  <span>{entry.title}</span>
                  <span className="muted small">{categoryTitle(entry.category)}</span>
                </li>
              ))}
            </ul>
          ))}
      </div>

      {favorites.length > 0 && entriesOf(favorites).length > 0 && (
        <section aria-label="Favorites">
          <h2>Favorites</h2>
          <div className="report-grid">{entriesOf(favorites).map(card)}</div>
        </section>
      )}
      {recent.length > 0 && (
        <section aria-label="Recently Used">
          <h2>Recently Used</h2>
          <div className="report-grid">{recent.map(card)}</div>
        </section>
      )}

      <div className="report-browse">
        <nav className="report-categories" aria-label="Report categories">
          <button type="button" aria-pressed={category === null} className={category === null ? 'active' : undefined} onClick={() => setCategory(null)}>
            All Reports
          </button>
          {categories.map((c) => (
            <button key={c.id} type="button" aria-pressed={category === c.id} className={category === c.id ? 'active' : undefined} onClick={() => setCategory(c.id)}>
              {c.title}
            </button>
          ))}
        </nav>
        <section className="report-grid" aria-label="All reports">
          {listed.map(card)}
        </section>
      </div>
    </div>
  );
}
