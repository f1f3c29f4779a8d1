import type { jsPDF } from 'jspdf';

export interface ReadPdf {
  text: string;
  pages: string[];
  pageCount: number;
  /** Width and height of the first page in points. */
  size: [number, number];
  fonts: string;
  /** The file as jsPDF wrote it (uncompressed content streams). */
  raw: string;
}

export function readPdf(pdf: jsPDF): ReadPdf;
export function squeeze(text: string): string;
