// Paper for documents: the sizes offered, their measures and the named page of the print style sheet (print.css declares
// one for every size and orientation, with its margin).

export type PaperSizeKey = 'A4' | 'A5' | 'LETTER' | 'LEGAL';
export type Orientation = 'portrait' | 'landscape';

export interface PaperSize {
  key: PaperSizeKey;
  label: string;
  widthMm: number;
  heightMm: number;
}

// Portrait measures in whole millimetres.
export const paperSizes: Readonly<Record<PaperSizeKey, PaperSize>> = {
  A4: { key: 'A4', label: 'A4', widthMm: 210, heightMm: 297 },
  A5: { key: 'A5', label: 'A5', widthMm: 148, heightMm: 210 },
  LETTER: { key: 'LETTER', label: 'Letter', widthMm: 216, heightMm: 279 },
  LEGAL: { key: 'LEGAL', label: 'Legal', widthMm: 216, heightMm: 356 },
};

export const paperSizeKeys: readonly PaperSizeKey[] = ['A4', 'A5', 'LETTER', 'LEGAL'];

export function paperDimensions(size: PaperSizeKey, orientation: Orientation): { widthMm: number; heightMm: number } {
  const { widthMm, heightMm } = paperSizes[size];
  return orientation === 'landscape' ? { widthMm: heightMm, heightMm: widthMm } : { widthMm, heightMm };
}

export function printPageName(size: PaperSizeKey, orientation: Orientation): string {
  return `doc-${size.toLowerCase()}-${orientation}`;
}
