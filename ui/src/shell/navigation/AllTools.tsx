// The complete directory of the screens the user may use, grouped by area.
import { useState } from 'react';
import { usePermissions } from '../contexts/PermissionsContext';
import { screenCategories, screenRegistry, type ScreenEntry } from './screenRegistry';
import { screensInCategory, searchScreens } from './search';
import { isOffered } from './visibility';

export function AllTools({ onNavigate }: { onNavigate: (entry: ScreenEntry) => void }) {
  const [query, setQuery] = useState('');
  const permissions = usePermissions();
  const matches = searchScreens(query, screenRegistry.filter((entry) => isOffered(entry, permissions)));
  const sections = screenCategories
    .map((category) => ({ category, entries: screensInCategory(category, matches) }))
    .filter((section) => section.entries.length > 0);

  return (
    <div className="all-tools">
      <h1>All Tools</h1>
      <p className="muted">
        Every screen in the application, grouped by area. Daily-use screens stay in the sidebar; this is the complete
        directory.
      </p>
      <input
        className="all-tools-search"
        placeholder="Search all tools…"
        aria-label="Search all tools…"
        autoFocus
        value={query}
        onChange={(event) => setQuery(event.target.value)}
      />
      {sections.length === 0 && <p className="muted">No tools match your search.</p>}
      {sections.map(({ category, entries }) => (
        <section key={category} className="all-tools-section">
          <h2>{category}</h2>
          <div className="all-tools-grid">
            {entries.map((entry) => (
              <button key={entry.id} type="button" className="tool-card" onClick={() => onNavigate(entry)}>
                <span className="tool-card-title">{entry.title}</span>
                {entry.advanced && <span className="badge">Advanced</span>}
              </button>
            ))}
          </div>
        </section>
      ))}
    </div>
  );
}
