// Pieces the document view and the voucher view share: the page element,
// the status watermark, the logo, the seller's sign-off and the brand line.
// Text that users typed (names, addresses, terms, narration) is always given
// to React as text, never as markup, and keeps its line breaks.
import type { ReactNode } from 'react';
import { brandFooterText } from './labels';
import type { InvoicePresentation, PrintImage } from './preferences';
import { present, type PrintableCompany } from './printableDocument';

export function imageSrc(image: PrintImage): string {
  return `data:${image.mime};base64,${image.data}`;
}

// The presentation's own signature wins over the company's.
export function signatureImage(company: PrintableCompany, presentation: InvoicePresentation): PrintImage | null {
  if (presentation.authorizedSignature) return presentation.authorizedSignature;
  if (present(company.signature_base64) && present(company.signature_mime)) {
    return { mime: company.signature_mime, data: company.signature_base64 };
  }
  return null;
}

export function PrintPage({ template, short, children }: { template: string; short: boolean; children: ReactNode }) {
  const className = `print-doc print-doc-${template} ${short ? 'print-doc-short' : 'print-doc-long'}`;
  return (
    <article id="print-target" className={className}>
      {children}
    </article>
  );
}

export function Watermark({ status }: { status: string }) {
  if (status !== 'DRAFT' && status !== 'CANCELLED') return null;
  return (
    <div className={`print-watermark print-watermark-${status.toLowerCase()}`} aria-hidden="true">
      {status}
    </div>
  );
}

export function UserText({ text, className }: { text: string; className?: string }) {
  return <div className={className ? `print-user-text ${className}` : 'print-user-text'}>{text}</div>;
}

// "GSTIN: 27AAB…" items on one line; an item without a value is left out.
export function ItemLine({ items }: { items: [label: string, value: string | null | undefined][] }) {
  const shown = items.filter(([, value]) => present(value));
  if (shown.length === 0) return null;
  return (
    <div className="print-item-line">
      {shown.map(([label, value]) => (
        <span key={label} className="print-item">
          <b>{label}</b> {value}
        </span>
      ))}
    </div>
  );
}

export function LogoBox({ company, presentation }: { company: PrintableCompany; presentation: InvoicePresentation }) {
  if (!presentation.showLogo || !present(company.logo_base64) || !present(company.logo_mime)) return null;
  return (
    <div className="print-logo-box">
      <img className="print-logo" src={imageSrc({ mime: company.logo_mime, data: company.logo_base64 })} alt="Company logo" />
    </div>
  );
}

export function SellerSignature({ company, presentation }: { company: PrintableCompany; presentation: InvoicePresentation }) {
  const signature = presentation.showAuthorizedSignature ? signatureImage(company, presentation) : null;
  const stamp = presentation.showSellerStamp ? presentation.stamp : null;
  return (
    <div className="print-seller-signature">
      <div className="print-seller-for">
        For <b>{company.name}</b>
      </div>
      <div className="print-sign-images">
        {stamp && <img className="print-stamp" src={imageSrc(stamp)} alt="Company stamp" />}
        {signature && <img className="print-signature" src={imageSrc(signature)} alt="Authorized signature" />}
      </div>
      <div className="print-signatory">Authorized Signatory</div>
    </div>
  );
}

export function FooterBand({ text, shown }: { text: string; shown: boolean }) {
  if (!shown || text === '') return null;
  return <UserText className="print-footer-band" text={text} />;
}

export function BrandLine() {
  return <div className="korva-brand-footer">{brandFooterText}</div>;
}
