// The HTML that the web view prints for a report: the company header, the
// centred title band, each section as a full-width table, and a footer row.
// It stays hidden on screen; the print style sheet shows it alone, on the
// named page of its orientation.
import { brandFooterText } from '../labels';
import { imageSrc } from '../PrintParts';
import type { ReportCompanyHeaderData, ReportModel, ReportSection } from './reportModel';
import './report-print.css';

function items(pairs: [label: string, value: string | undefined][]): string[] {
  return pairs.filter(([, value]) => value !== undefined && value !== '').map(([label, value]) => `${label}${value}`);
}

export function ReportCompanyHeader({ company }: { company: ReportCompanyHeaderData }) {
  const contact = items([['GSTIN: ', company.gstin], ['Phone: ', company.phone]]);
  const online = items([['Email: ', company.email], ['Web: ', company.website]]);
  return (
    <header className="report-company-header">
      {company.logo && <img className="report-company-logo" src={imageSrc(company.logo)} alt="" />}
      <div>
        <div className="report-company-name">{company.name}</div>
        {company.address && <div>{company.address}</div>}
        {contact.length > 0 && <div className="report-company-items">{contact.map((t) => <span key={t}>{t}</span>)}</div>}
        {online.length > 0 && <div className="report-company-items">{online.map((t) => <span key={t}>{t}</span>)}</div>}
      </div>
    </header>
  );
}

function SectionTable({ section }: { section: ReportSection }) {
  const numeric = new Set(section.numericColumns ?? []);
  const span = Math.max(1, section.columns?.length ?? section.rows[0]?.length ?? 1);
  const last = section.rows.length - 1;
  return (
    <section className="report-print-section">
      {section.heading && <h2>{section.heading}</h2>}
      <table>
        {section.columns && (
          <thead>
            <tr>{section.columns.map((c, i) => <th key={i} className={numeric.has(i) ? 'num' : undefined}>{c}</th>)}</tr>
          </thead>
        )}
        <tbody>
          {section.rows.length === 0 ? (
            <tr><td colSpan={span}>No data for this period.</td></tr>
          ) : (
            section.rows.map((row, r) => (
              <tr key={r} className={section.boldLastRow && r === last ? 'report-total-row' : undefined}>
                {row.map((cell, i) => <td key={i} className={numeric.has(i) ? 'num' : undefined}>{cell}</td>)}
              </tr>
            ))
          )}
        </tbody>
      </table>
    </section>
  );
}

export function ReportPrintHost({ model }: { model: ReportModel }) {
  const orientation = model.orientation ?? 'portrait';
  return (
    <div className="report-print-host">
      <article id="print-document" className={`report-print-document report-print-${orientation}`}>
        <ReportCompanyHeader company={model.company} />
        <div className="report-title-band">
          <h1>{model.title}</h1>
          <div className="report-context">{model.context}</div>
          {(model.subjectLines ?? []).map((line, i) => <div key={i} className="report-subject">{line}</div>)}
        </div>
        {model.sections.map((section, i) => <SectionTable key={i} section={section} />)}
        <footer className="report-print-footer">
          <span>Generated accounting report</span>
          <span>{brandFooterText}</span>
          <span>Page</span>
        </footer>
      </article>
    </div>
  );
}
