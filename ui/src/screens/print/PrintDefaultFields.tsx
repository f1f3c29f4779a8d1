// The default template, paper and orientation choices that both the Print
// Template screen and the "Print & PDF" settings section edit.
import { Field } from '../../shell/forms';
import { paperSizeKeys, paperSizes, type PaperSizeKey } from '../../print/paper';
import type { PrintPreferences } from '../../print/preferences';
import { templatesForDocumentType, type DocumentType } from '../../print/templates';

interface Props {
  prefs: PrintPreferences;
  onChange: (next: PrintPreferences) => void;
}

export function DefaultTemplateField({ prefs, onChange, type, label }: Props & { type: DocumentType; label: string }) {
  return (
    <Field label={label}>
      <select value={prefs.templates[type]} onChange={(e) => onChange({ ...prefs, templates: { ...prefs.templates, [type]: e.target.value } })}>
        {templatesForDocumentType(type).map((t) => (
          <option key={t.id} value={t.id}>
            {t.label}
          </option>
        ))}
      </select>
    </Field>
  );
}

export function PaperAndOrientationFields({ prefs, onChange, paperLabel }: Props & { paperLabel: string }) {
  return (
    <>
      <Field label={paperLabel}>
        <select value={prefs.paperSize} onChange={(e) => onChange({ ...prefs, paperSize: e.target.value as PaperSizeKey })}>
          {paperSizeKeys.map((key) => (
            <option key={key} value={key}>
              {paperSizes[key].label}
            </option>
          ))}
        </select>
      </Field>
      <Field label="Default Orientation">
        <select value={prefs.orientation} onChange={(e) => onChange({ ...prefs, orientation: e.target.value === 'landscape' ? 'landscape' : 'portrait' })}>
          <option value="portrait">Portrait</option>
          <option value="landscape">Landscape</option>
        </select>
      </Field>
    </>
  );
}
