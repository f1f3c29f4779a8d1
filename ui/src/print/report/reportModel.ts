// The one model every printed report is laid out from: the company header,
// the title and its context line, and sections of rows already formatted as
// text. Report screens, the MIS screens and simple business documents build
// it; the report PDF (drawn by the core) and the HTML print host only lay it out.
import { useEffect, useState } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import type { PrintImage } from '../preferences';

export interface ReportCompanyHeaderData {
  name: string;
  address: string | null;
  gstin?: string;
  phone?: string;
  email?: string;
  website?: string;
  logo: PrintImage | null;
}

export interface ReportSection {
  heading?: string;
  columns?: string[];
  rows: string[][];
  numericColumns?: number[];
  // Column index to width in millimetres; the PDF only.
  columnWidths?: Record<number, number>;
  fontSize?: number;
  boldLastRow?: boolean;
}

export type ReportOrientation = 'portrait' | 'landscape';

export interface ReportModel {
  company: ReportCompanyHeaderData;
  title: string;
  context: string;
  subjectLines?: string[];
  sections: ReportSection[];
  orientation?: ReportOrientation;
  // A closing note in small print, and "For <company>" with a signatory line
  // (a statement sent to a party); the PDF only.
  notice?: string;
  signOff?: boolean;
}

export function joinPresent(parts: readonly (string | null | undefined)[], separator = ', '): string | null {
  const kept = parts.map((part) => (part ?? '').trim()).filter((part) => part !== '');
  return kept.length > 0 ? kept.join(separator) : null;
}

export interface CompanyForHeader {
  name: string;
  address?: string | null;
  state?: string | null;
  pincode?: string | null;
  gstin?: string | null;
  phone?: string | null;
  email?: string | null;
  website?: string | null;
}

function given(text: string | null | undefined): string | undefined {
  return text != null && text.trim() !== '' ? text : undefined;
}

export function companyPrintHeader(company: CompanyForHeader, logo: PrintImage | null): ReportCompanyHeaderData {
  return {
    name: company.name,
    address: joinPresent([company.address, company.state, company.pincode]),
    gstin: given(company.gstin),
    phone: given(company.phone),
    email: given(company.email),
    website: given(company.website),
    logo,
  };
}

export function imageMimeFromFileName(fileName: string): string {
  const dot = fileName.lastIndexOf('.');
  const extension = dot < 0 ? 'png' : fileName.slice(dot + 1).toLowerCase();
  if (extension === 'jpg' || extension === 'jpeg') return 'image/jpeg';
  if (extension === 'webp') return 'image/webp';
  return 'image/png';
}

export function hasReportRows(model: ReportModel | null | undefined): boolean {
  return model != null && model.sections.some((section) => section.rows.length > 0);
}

// The company's logo for report headers; nothing while it loads, when there
// is none, or when it cannot be read. An answer for a company that is no
// longer the current one is dropped.
export function useCompanyLogo(company: { id: string; logo_asset?: string | null } | null): PrintImage | null {
  const [logo, setLogo] = useState<{ key: string; image: PrintImage | null } | null>(null);
  const asset = company?.logo_asset ?? null;
  const key = company && asset ? `${company.id}/${asset}` : '';
  useEffect(() => {
    if (!company || !asset) return undefined;
    let current = true;
    commandApi.getCompanyImage(company.id, 'logo').then(
      (data) => {
        if (current && typeof data === 'string' && data !== '') setLogo({ key, image: { mime: imageMimeFromFileName(asset), data } });
      },
      () => {
        if (current) setLogo({ key, image: null });
      },
    );
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  return logo !== null && logo.key === key ? logo.image : null;
}
