// Items & Inventory: this workstation's default valuation method (kept in
// the preferences record, never sent to the core), the company's default
// godown and negative-stock switch, and the ways to the inventory screens.
import { useState } from 'react';
import { commandApi } from '../../../api/commandApi.gen';
import { useCommand } from '../../../api/useCommand';
import { useAppData } from '../../../shell/contexts/AppDataContext';
import { readUiPreferences, saveUiPreferences } from '../../../shell/preferences';
import { SettingsCard, SettingsLinkRow, SettingsRow, type Navigate } from '../SettingsParts';

const LINKS: readonly [string, string, string][] = [
  ['Items', 'Item master, HSN/SAC, GST rate.', 'items'],
  ['Batch / Expiry / Reorder', 'Configure batch tracking and reorder levels.', 'batch'],
  ['BOM / Manufacturing', 'Bill of materials.', 'manufacturing'],
  ['Barcode / POS', 'Barcode lookup and fast sale entry.', 'pos'],
];

export function ItemsInventorySettings({ onNavigate }: { onNavigate: Navigate }) {
  const { activeCompany, refreshCompanies } = useAppData();
  const companyId = activeCompany?.id ?? null;
  const [method, setMethod] = useState(() => String(readUiPreferences().defaultValuationMethod));
  const [saved, setSaved] = useState(false);
  const [switching, setSwitching] = useState(false);
  const godowns = useCommand(companyId ? () => commandApi.listGodowns(companyId) : null, [companyId]);
  const godown = godowns.data?.find((g) => g.is_system)?.name;

  if (!activeCompany || !companyId) {
    return (
      <SettingsCard title="Items & Inventory">
        <p className="muted">Select a company first.</p>
      </SettingsCard>
    );
  }

  const saveMethod = () => {
    saveUiPreferences({ ...readUiPreferences(), defaultValuationMethod: method });
    setSaved(true);
  };

  // A refusal leaves the button as it was, without a message.
  const flipNegativeStock = async () => {
    setSwitching(true);
    try {
      await commandApi.setAllowNegativeStock(companyId, !activeCompany.allow_negative_stock);
      await refreshCompanies();
    } catch {
      // The button keeps its former reading.
    } finally {
      setSwitching(false);
    }
  };

  return (
    <SettingsCard title="Items & Inventory">
      <SettingsRow title="Default Stock Valuation Method">
        <select
          aria-label="Default Stock Valuation Method"
          value={method}
          onChange={(e) => {
            setMethod(e.target.value);
            setSaved(false);
          }}
        >
          <option value="WEIGHTED_AVERAGE">Weighted Average</option>
          <option value="FIFO">FIFO</option>
        </select>
        <button type="button" onClick={saveMethod}>
          Save
        </button>
        {saved && <span className="muted small">Saved successfully.</span>}
      </SettingsRow>
      <SettingsRow title="Default Godown">
        <input
          aria-label="Default Godown"
          readOnly
          value={godown ?? 'Loading...'}
          title="The single default godown used when none is specified — not changeable in this phase"
        />
      </SettingsRow>
      <SettingsRow title="Prevent Negative Stock" description="When ON, a sale/adjustment that would take stock below zero is blocked.">
        <button type="button" disabled={switching} onClick={() => void flipNegativeStock()}>
          {activeCompany.allow_negative_stock ? 'OFF (negative stock allowed)' : 'ON (blocked)'}
        </button>
      </SettingsRow>
      {LINKS.map(([title, description, target]) => (
        <SettingsLinkRow key={target} title={title} description={description} targetId={target} onNavigate={onNavigate} />
      ))}
    </SettingsCard>
  );
}
