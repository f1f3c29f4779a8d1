// The settings hub: a search over the settings catalogue, the eleven
// categories, and the selected category's section. Only that section is
// mounted, so a section reads its data afresh each time it is shown and
// loses unsaved edits when another category is chosen.
import { useEffect, useState, type ReactNode } from 'react';
import { categoryTitle, isSettingsCategory, searchSettings, settingsCategories, type SettingsCategoryId } from './catalogue';
import { ApplicationSettings } from './sections/ApplicationSettings';
import { BankingSettings } from './sections/BankingSettings';
import { DataBackupSettings } from './sections/DataBackupSettings';
import { GstTaxSettings } from './sections/GstTaxSettings';
import { IntegrationsSettings } from './sections/IntegrationsSettings';
import { ItemsInventorySettings } from './sections/ItemsInventorySettings';
import { NumberingSettings } from './sections/NumberingSettings';
import { BusinessProfileSettings, PartiesSettings, UsersPermissionsSettings } from './sections/SimpleSections';
import type { Navigate } from './SettingsParts';
import { PrintPdfSettings } from '../print/PrintPdfSettings';
import { useMenuKeys } from '../../shell/keys/useMenuKeys';
import './settings.css';

export interface SettingsCenterProps {
  onNavigate: Navigate;
  initialCategory?: string;
}

function section(category: SettingsCategoryId, onNavigate: Navigate): ReactNode {
  switch (category) {
    case 'business-profile':
      return <BusinessProfileSettings onNavigate={onNavigate} />;
    case 'numbering':
      return <NumberingSettings />;
    case 'gst-tax':
      return <GstTaxSettings onNavigate={onNavigate} />;
    case 'parties':
      return <PartiesSettings onNavigate={onNavigate} />;
    case 'items-inventory':
      return <ItemsInventorySettings onNavigate={onNavigate} />;
    case 'banking':
      return <BankingSettings onNavigate={onNavigate} />;
    case 'users-permissions':
      return <UsersPermissionsSettings onNavigate={onNavigate} />;
    case 'data-backup':
      return <DataBackupSettings onNavigate={onNavigate} />;
    case 'application':
      return <ApplicationSettings onNavigate={onNavigate} />;
    case 'print-pdf':
      return <PrintPdfSettings onNavigate={onNavigate} />;
    case 'integrations':
      return <IntegrationsSettings onNavigate={onNavigate} />;
  }
}

export function SettingsCenter({ onNavigate, initialCategory }: SettingsCenterProps) {
  const [selected, setSelected] = useState<SettingsCategoryId>(isSettingsCategory(initialCategory) ? initialCategory : 'business-profile');
  const [query, setQuery] = useState('');

  useEffect(() => {
    if (isSettingsCategory(initialCategory)) setSelected(initialCategory);
  }, [initialCategory]);

  const searching = query.trim() !== '';
  // Down from the field enters the matches; Escape empties the search.
  const searchKeys = useMenuKeys(searching, () => setQuery(''), { focusOnOpen: false });
  const matches = searching ? searchSettings(query) : [];

  return (
    <div className="settings-center">
      <h1>Settings</h1>
      <div ref={searchKeys.ref} className="settings-search" onKeyDown={searching ? searchKeys.onKeyDown : undefined}>
        <input
          type="search"
          placeholder="Search settings (e.g. invoice number, GST, backup, negative stock)"
          aria-label="Search settings"
          value={query}
          onChange={(event) => setQuery(event.target.value)}
        />
        {searching && (
          <div className="settings-search-results" role="listbox" aria-label="Matching settings">
            {matches.length === 0 && <p className="muted">No matching setting.</p>}
            {matches.map((match) => (
              <button
                key={match.id}
                type="button"
                role="option"
                aria-selected={false}
                onClick={() => {
                  setSelected(match.category);
                  setQuery('');
                }}
              >
                <span>{match.title}</span>
                <span className="muted small">{categoryTitle(match.category)}</span>
              </button>
            ))}
          </div>
        )}
      </div>
      <div className="settings-columns">
        <nav className="settings-categories" aria-label="Settings categories">
          {settingsCategories.map((category) => (
            <button
              key={category.id}
              type="button"
              className={category.id === selected ? 'active' : undefined}
              aria-current={category.id === selected ? 'page' : undefined}
              onClick={() => setSelected(category.id)}
            >
              {category.title}
            </button>
          ))}
        </nav>
        <div className="settings-section" key={selected}>
          {section(selected, onNavigate)}
        </div>
      </div>
    </div>
  );
}
