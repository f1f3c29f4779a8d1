import { describe, expect, it } from 'vitest';
import { companyPrintHeader, hasReportRows, imageMimeFromFileName, joinPresent } from './reportModel';

describe('report model helpers', () => {
  it('joins the present parts', () => {
    expect(joinPresent(['  ', 'Gujarat', '380001'])).toBe('Gujarat, 380001');
    expect(joinPresent([null, undefined, ' '])).toBeNull();
    expect(joinPresent([' a ', 'b'], ' | ')).toBe('a | b');
  });

  it.each([
    ['logo.JPG', 'image/jpeg'],
    ['logo.jpeg', 'image/jpeg'],
    ['a.b.WebP', 'image/webp'],
    ['logo.png', 'image/png'],
    ['logo.gif', 'image/png'],
    ['logo', 'image/png'],
  ])('labels %s as %s', (name, mime) => {
    expect(imageMimeFromFileName(name)).toBe(mime);
  });

  it('builds the header from the company record', () => {
    expect(companyPrintHeader(
      { name: 'Acme', address: '  ', state: 'Gujarat', pincode: '380001', gstin: '24AAACA1111A1Z1', phone: '', email: null },
      null,
    )).toEqual({ name: 'Acme', address: 'Gujarat, 380001', gstin: '24AAACA1111A1Z1', phone: undefined, email: undefined,
      website: undefined, logo: null });
  });

  it('knows when a model has rows', () => {
    const company = { name: 'A', address: null, logo: null };
    expect(hasReportRows(null)).toBe(false);
    expect(hasReportRows({ company, title: 't', context: 'c', sections: [{ rows: [] }, { rows: [] }] })).toBe(false);
    expect(hasReportRows({ company, title: 't', context: 'c', sections: [{ rows: [] }, { rows: [['x']] }] })).toBe(true);
  });
});
