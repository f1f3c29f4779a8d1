import { describe, expect, it } from 'vitest';
import { defaultInvoicePresentation } from '../preferences';
import { corePdfOptions } from './documentPdf';

describe('corePdfOptions', () => {
  it('sends the template colour and face, the paper, the hidden sections and the presentation', () => {
    const stamp = { mime: 'image/png', data: 'AAAA' };
    const options = corePdfOptions({
      template: 'maroon-classic', paperSize: 'LEGAL', orientation: 'landscape', hidden: { bank: true },
      presentation: { ...defaultInvoicePresentation, showBuyerSignature: true, stamp, jurisdictionCity: 'Pune' },
    });
    expect(options).toMatchObject({
      paper_size: 'LEGAL', orientation: 'landscape', accent: '#6e1923', serif: true,
      hide_bank: true, hide_terms: false, hide_narration: false,
      show_buyer_signature: true, show_declaration: false, stamp, authorized_signature: null, jurisdiction_city: 'Pune',
    });
    expect(corePdfOptions({ template: 'modern-corporate', paperSize: 'A4', orientation: 'portrait' }))
      .toMatchObject({ accent: '#1f4e79', serif: false, show_logo: true });
  });
});
