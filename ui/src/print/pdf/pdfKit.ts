// What the voucher and report PDFs share: the page set-up in
// millimetres, text wrapping, room checks, images that may fail, the
// watermark, the closing zone, the per-page frame and the base64 of the
// finished file. Only jsPDF's standard fonts are used, so nothing is
// embedded and amounts read "Rs." (the fonts have no rupee sign).
import { jsPDF } from 'jspdf';
import { brandFooterText } from '../labels';
import { jsPdfPageFormat, type Orientation } from '../paper';
import type { InvoicePresentation, PrintImage } from '../preferences';

export interface PdfBuildOptions {
  template: string;
  presentation?: InvoicePresentation;
  paperSize: string;
  orientation: Orientation;
}

export function newPdf(options: PdfBuildOptions): jsPDF {
  return new jsPDF({ unit: 'mm', format: jsPdfPageFormat(options.paperSize), orientation: options.orientation });
}

export type Rgb = readonly [number, number, number];

export const MARGIN_X = 14;
// The page frame lies this far inside every edge.
export const FRAME_INSET = 7;

export function pageWidth(pdf: jsPDF): number {
  return pdf.internal.pageSize.getWidth();
}

export function pageHeight(pdf: jsPDF): number {
  return pdf.internal.pageSize.getHeight();
}

// Where the table last drawn by autoTable ended, on its last page.
export function tableEndY(pdf: jsPDF): number {
  return (pdf as unknown as { lastAutoTable?: { finalY?: number } }).lastAutoTable?.finalY ?? 0;
}

export function setColour(pdf: jsPDF, rgb: Rgb): void {
  pdf.setTextColor(rgb[0], rgb[1], rgb[2]);
}

export function wrap(pdf: jsPDF, text: string, width: number): string[] {
  return pdf.splitTextToSize(text, width) as string[];
}

// Lines of text from y, `step` mm apart; answers the y after the last one.
export function writeLines(pdf: jsPDF, lines: readonly string[], x: number, y: number, step: number): number {
  for (const line of lines) {
    pdf.text(line, x, y);
    y += step;
  }
  return y;
}

// A block that needs `need` mm starts a new page when it would run into the
// closing zone at the foot of the page.
export function ensureRoom(pdf: jsPDF, y: number, need: number): number {
  if (y + need > pageHeight(pdf) - 42) {
    pdf.addPage();
    return 18;
  }
  return y;
}

export function imageFormat(mime: string): string {
  if (mime === 'image/jpeg' || mime === 'image/jpg') return 'JPEG';
  if (mime === 'image/webp') return 'WEBP';
  return 'PNG';
}

// An image jsPDF cannot draw (damaged, an unsupported kind) is left out and
// the rest of the PDF is still made.
export function drawImage(pdf: jsPDF, image: PrintImage | null, x: number, y: number, w: number, h: number): boolean {
  if (image === null || image.data === '') return false;
  try {
    pdf.addImage(`data:${image.mime};base64,${image.data}`, imageFormat(image.mime), x, y, w, h);
    return true;
  } catch {
    return false;
  }
}

// "Label: value" items that are present, joined by three spaces.
export function joinItems(items: readonly [label: string, value: string | null | undefined][]): string {
  return items
    .filter(([, value]) => value != null && value !== '')
    .map(([label, value]) => `${label}${value}`)
    .join('   ');
}

export function oneLine(text: string): string {
  return text.split(/\r?\n/).map((part) => part.trim()).filter((part) => part !== '').join(', ');
}

// DRAFT or CANCELLED across the middle of the first page, under what is drawn later.
export function drawWatermark(pdf: jsPDF, status: string): void {
  if (status !== 'DRAFT' && status !== 'CANCELLED') return;
  pdf.saveGraphicsState();
  pdf.setFont('helvetica', 'bold');
  pdf.setFontSize(34);
  if (status === 'DRAFT') pdf.setTextColor(170, 170, 170);
  else pdf.setTextColor(200, 60, 60);
  pdf.text(status, pageWidth(pdf) / 2, 150, { align: 'center', angle: 30 });
  pdf.restoreGraphicsState();
  pdf.setTextColor(0, 0, 0);
}

export interface ClosingZone {
  font: string;
  companyName: string;
  signature: PrintImage | null;
  stamp: PrintImage | null;
  buyerSignature: boolean;
  footer: string;
}

// The seller's sign-off, the buyer's lines and the footer note on the last
// page, at fixed distances from its foot.
export function drawClosingZone(pdf: jsPDF, zone: ClosingZone): void {
  const W = pageWidth(pdf);
  const H = pageHeight(pdf);
  drawImage(pdf, zone.signature, W - 44, H - 30, 30, 12);
  drawImage(pdf, zone.stamp, W - 72, H - 31, 22, 16);
  pdf.setFont(zone.font, 'normal');
  pdf.setFontSize(8);
  pdf.setTextColor(0, 0, 0);
  pdf.text(`For ${zone.companyName}`, W - MARGIN_X, H - 34, { align: 'right' });
  pdf.text('Authorized Signatory', W - MARGIN_X, H - 16, { align: 'right' });
  if (zone.buyerSignature) {
    writeLines(
      pdf,
      ['For Buyer / Receiver', 'Name: __________________', 'Signature: ______________', 'Date: __________________',
        'Received By: ____________'],
      MARGIN_X, H - 34, 4,
    );
  }
  if (zone.footer !== '') {
    pdf.setFontSize(7);
    pdf.setTextColor(120, 120, 120);
    pdf.text(zone.footer, MARGIN_X, H - 10);
    pdf.setTextColor(0, 0, 0);
  }
}

// Drawn once the page count is known: the frame, "Page i of n" and the brand line.
export function drawPageFurniture(pdf: jsPDF, accent: Rgb, font: string): void {
  const W = pageWidth(pdf);
  const H = pageHeight(pdf);
  const n = pdf.getNumberOfPages();
  for (let i = 1; i <= n; i++) {
    pdf.setPage(i);
    pdf.setDrawColor(accent[0], accent[1], accent[2]);
    pdf.setLineWidth(0.35);
    pdf.rect(FRAME_INSET, FRAME_INSET, W - 2 * FRAME_INSET, H - 2 * FRAME_INSET, 'S');
    pdf.setFont(font, 'normal');
    pdf.setFontSize(7);
    pdf.setTextColor(0, 0, 0);
    pdf.text(`Page ${i} of ${n}`, MARGIN_X, 11);
    pdf.setTextColor(120, 120, 120);
    pdf.text(brandFooterText, W / 2, H - 8, { align: 'center' });
  }
  pdf.setTextColor(0, 0, 0);
}

// The file content as base64: the data URI without everything up to its first comma.
export function pdfToBase64(pdf: jsPDF): string {
  const uri = pdf.output('datauristring');
  const comma = uri.indexOf(',');
  return comma < 0 ? '' : uri.slice(comma + 1);
}
