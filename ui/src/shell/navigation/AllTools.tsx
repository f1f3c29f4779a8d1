// The complete directory of screens, grouped by area, whatever the user's
// permissions; a screen the user may not view opens "Access Restricted".
import { useState } from 'react';
import { screenCategories, type ScreenEntry } from './screenRegistry';
import { screensInCategory, searchScreens } from './search';

export function AllTools({ onNavigate }: { onNavigate: (entry: ScreenEntry) => void }) {
  const [query, setQuery] = useState('');
  const matches = searchScreens(query);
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
