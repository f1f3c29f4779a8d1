// One image of the print preferences (a stamp, a signature): PNG, JPEG or
// WebP of at most 750,000 bytes, kept as its type and base64 data. The
// images live in the page's local storage, whose room is small.
import { useRef, useState } from 'react';
import type { PrintImage } from '../../print/preferences';
import { imageSrc } from '../../print/PrintParts';

export const MAX_IMAGE_BYTES = 750_000;
const ACCEPTED = ['image/png', 'image/jpeg', 'image/webp'];

// The refusal for a chosen file, or null when it may be used.
export function imageFileProblem(file: { type: string; size: number }): string | null {
  if (!ACCEPTED.includes(file.type)) return 'Use PNG, JPEG, or WebP.';
  if (file.size > MAX_IMAGE_BYTES) return 'Image must be 750 KB or smaller.';
  return null;
}

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

export function ImageSlotPicker({ label, value, onChange }: { label: string; value: PrintImage | null; onChange: (image: PrintImage | null) => void }) {
  const input = useRef<HTMLInputElement>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const choose = async (file: File | undefined) => {
    if (!file) return;
    const refusal = imageFileProblem(file);
    setProblem(refusal);
    if (refusal) return;
    try {
      const url = await readAsDataUrl(file);
      onChange({ mime: file.type, data: url.slice(url.indexOf(',') + 1) });
    } catch {
      setProblem('Unable to read the image.');
    }
  };
  return (
    <div className="image-slot">
      <div className="image-slot-label">{label}</div>
      {value ? <img className="image-slot-preview" src={imageSrc(value)} alt={label} /> : <span className="muted">Not configured</span>}
      <input
        ref={input}
        type="file"
        accept="image/png,image/jpeg,image/webp"
        aria-label={`${label} file`}
        hidden
        onChange={(e) => {
          void choose(e.target.files?.[0]);
          e.target.value = '';
        }}
      />
      <button type="button" onClick={() => input.current?.click()}>{value ? 'Change' : 'Upload'}</button>
      {value && <button type="button" onClick={() => onChange(null)}>Remove</button>}
      {problem && <span className="error" role="alert">{problem}</span>}
    </div>
  );
}
