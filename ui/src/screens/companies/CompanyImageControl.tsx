// One of the company's two pictures (logo, authorised signature): shows the
// stored image, uploads a chosen file in its place, or removes it. Each
// change hands the company the core returned to the screen.
import { useRef, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { bytesToBase64 } from '../../api/fileTransfer';
import type { Company } from '../../api/records';
import { useCommand } from '../../api/useCommand';
import { ErrorLine } from '../../shell/forms';
import { ACCEPTED_IMAGE_TYPES, checkImageFile, imageMimeType, type ImageKind } from './companyImages';

export interface CompanyImageControlProps {
  company: Company;
  kind: ImageKind;
  label: string;
  onChanged: (company: Company) => void;
}

export function CompanyImageControl({ company, kind, label, onChanged }: CompanyImageControlProps) {
  const stored = kind === 'logo' ? company.logo_asset : company.signature_asset;
  // Asked again whenever the stored file changes; nothing is asked without one.
  const image = useCommand(stored ? () => commandApi.getCompanyImage(company.id, kind) : null, [company.id, kind, stored]);
  const source = stored && image.data && image.error === null ? `data:${imageMimeType(stored)};base64,${image.data}` : null;
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const picker = useRef<HTMLInputElement>(null);

  const run = async (call: () => Promise<Company>) => {
    setBusy(true);
    setError(null);
    try {
      onChanged(await call());
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };

  const upload = async (file: File) => {
    const checked = checkImageFile(file);
    if ('problem' in checked) {
      setError(checked.problem);
      return;
    }
    const content = bytesToBase64(await file.arrayBuffer());
    await run(() => commandApi.uploadCompanyImage(company.id, kind, content, checked.extension));
  };

  return (
    <div className="field company-image" role="group" aria-label={label}>
      <span>{label}</span>
      <div className="company-image-frame">
        {source ? <img src={source} alt={label} /> : <span className="muted small">No {label.toLowerCase()}</span>}
      </div>
      <input
        ref={picker}
        type="file"
        hidden
        accept={ACCEPTED_IMAGE_TYPES}
        aria-label={`${label} file`}
        onChange={(e) => {
          const file = e.target.files?.[0];
          // Cleared at once, so that choosing the same file again is a new choice.
          e.target.value = '';
          if (file) void upload(file);
        }}
      />
      <div className="actions">
        <button type="button" disabled={busy} onClick={() => picker.current?.click()}>
          {source ? 'Replace' : 'Upload'}
        </button>
        {source && (
          <button type="button" disabled={busy} onClick={() => void run(() => commandApi.removeCompanyImage(company.id, kind))}>
            Remove
          </button>
        )}
      </div>
      <ErrorLine error={error} />
    </div>
  );
}
