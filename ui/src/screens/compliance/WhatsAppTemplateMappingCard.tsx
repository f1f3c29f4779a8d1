// The provider's WhatsApp template identifier for each event that can be
// mapped, saved one row at a time. The identifier goes exactly as typed
// (spaces included); the core refuses one that is only white space.
// Drawn afresh for each company (its list keys it by the company).
import { useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { useCommand } from '../../api/useCommand';
import { ErrorLine } from '../../shell/forms';

export const MAPPABLE_EVENTS: readonly { type: string; label: string }[] = [
  { type: 'INVOICE_POSTED', label: 'Invoice Posted' },
  { type: 'PAYMENT_DUE', label: 'Payment Due' },
  { type: 'PAYMENT_OVERDUE', label: 'Payment Overdue' },
  { type: 'PAYMENT_RECEIVED', label: 'Payment Received' },
  { type: 'PARTIAL_PAYMENT_RECEIVED', label: 'Partial Payment Received' },
];

interface Props {
  companyId: string;
  canEdit: boolean;
}

export function WhatsAppTemplateMappingCard({ companyId, canEdit }: Props) {
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState<ReadonlySet<string>>(new Set());
  const list = useCommand(() => commandApi.listWhatsAppTemplateMapping(companyId), [companyId], { onError: setError });
  // What the rows hold: the listed identifiers, under what was typed or saved
  // since (so typing before the list arrives is kept).
  const [edits, setEdits] = useState<Record<string, string>>({});
  const listed = Object.fromEntries((list.data ?? []).map((m) => [m.event_type, m.provider_template_id]));
  const valueOf = (eventType: string) => edits[eventType] ?? listed[eventType] ?? '';
  const edit = (eventType: string, id: string) => setEdits((e) => ({ ...e, [eventType]: id }));

  const save = async (eventType: string) => {
    setError(null);
    setSaving((s) => new Set(s).add(eventType));
    try {
      const stored = await commandApi.setWhatsAppTemplateMapping(companyId, { event_type: eventType, provider_template_id: valueOf(eventType) });
      edit(stored.event_type, stored.provider_template_id);
    } catch (e) {
      setError(String(e));
    } finally {
      setSaving((s) => {
        const next = new Set(s);
        next.delete(eventType);
        return next;
      });
    }
  };

  return (
    <section className="card provider-card">
      <h3>WhatsApp Template Mapping</h3>
      <p className="muted">Enter identifiers issued by the selected provider. No real template IDs are built into the app.</p>
      <ErrorLine error={error} />
      <table className="template-mapping">
        <tbody>
          {MAPPABLE_EVENTS.map(({ type, label }) => {
            const value = valueOf(type);
            const busy = saving.has(type);
            return (
              <tr key={type}>
                <th scope="row">{label}</th>
                <td>
                  <input
                    aria-label={`${label} template ID`}
                    placeholder="Provider template ID"
                    value={value}
                    disabled={!canEdit}
                    onChange={(e) => edit(type, e.target.value)}
                  />
                </td>
                {canEdit && (
                  <td>
                    <button type="button" disabled={busy || value.trim() === ''} onClick={() => void save(type)}>
                      {busy ? 'Saving...' : 'Save'}
                    </button>
                  </td>
                )}
              </tr>
            );
          })}
        </tbody>
      </table>
    </section>
  );
}
