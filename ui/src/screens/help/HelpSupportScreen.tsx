// Help & Support: file a support ticket (kept on this computer), see the
// tickets filed, and a few tips. Each tab starts afresh when shown; only the
// unsent text of a report outlives the screen, as a draft.
import { useEffect, useRef, useState, type ChangeEvent, type FormEvent } from 'react';
import { commandApi } from '../../api/commandApi.gen';
import { bytesToBase64 } from '../../api/fileTransfer';
import type { AppInfo, SupportTicket, SupportTicketDetail, TicketCreated } from '../../api/records';
import { useCommand } from '../../api/useCommand';
import { useAppData } from '../../shell/contexts/AppDataContext';
import { Field } from '../../shell/forms/Field';
import { formatDateTime } from '../../shell/format/dates';
import {
  ALLOWED_EXTENSIONS,
  BUILT_IN_CATEGORIES,
  MAX_ATTACHMENTS,
  MAX_ATTACHMENT_BYTES,
  extensionOf,
  formatFileSize,
  readDraft,
  removeDraft,
  saveDraft,
  ticketStatusLabel,
  type PickedFile,
} from './support';

type Tab = 'report' | 'tickets' | 'help';
const TABS: readonly [Tab, string][] = [
  ['report', 'Report an Issue'],
  ['tickets', 'My Tickets'],
  ['help', 'Help'],
];

export function HelpSupportScreen() {
  const [tab, setTab] = useState<Tab>('report');
  return (
    <div className="screen help-support">
      <h1>Help & Support</h1>
      <div className="actions" role="group" aria-label="Help & Support">
        {TABS.map(([id, label]) => (
          <button
            key={id}
            type="button"
            aria-pressed={tab === id}
            className={tab === id ? 'primary btn-primary' : 'btn-secondary'}
            onClick={() => setTab(id)}
          >
            {label}
          </button>
        ))}
      </div>
      {tab === 'report' && <ReportIssueForm onViewTickets={() => setTab('tickets')} />}
      {tab === 'tickets' && <MyTicketsView />}
      {tab === 'help' && <QuickHelpPanel />}
    </div>
  );
}

function ReportIssueForm({ onViewTickets }: { onViewTickets: () => void }) {
  const { activeCompany } = useAppData();
  const [draft] = useState(readDraft);
  const [categories, setCategories] = useState<string[]>(BUILT_IN_CATEGORIES);
  const [appInfo, setAppInfo] = useState<AppInfo | null>(null);
  const [category, setCategory] = useState(draft?.category ?? '');
  const [subject, setSubject] = useState(draft?.subject ?? '');
  const [description, setDescription] = useState(draft?.description ?? '');
  const [picked, setPicked] = useState<PickedFile[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [submitting, setSubmitting] = useState(false);
  const [result, setResult] = useState<TicketCreated | null>(null);
  const picker = useRef<HTMLInputElement>(null);

  useEffect(() => {
    let live = true;
    commandApi.supportCategories().then(
      (list) => live && setCategories(list),
      () => {},
    );
    commandApi.getAppInfo().then(
      (info) => live && setAppInfo(info),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    if (category || subject || description) saveDraft({ category, subject, description });
  }, [category, subject, description]);

  async function pick(e: ChangeEvent<HTMLInputElement>) {
    const input = e.currentTarget;
    const files = Array.from(input.files ?? []);
    setError(null);
    try {
      if (picked.length + files.length > MAX_ATTACHMENTS) {
        setError(`A maximum of ${MAX_ATTACHMENTS} attachments is allowed.`);
        return;
      }
      const added: PickedFile[] = [];
      for (const file of files) {
        const ext = extensionOf(file.name);
        if (!ext || !ALLOWED_EXTENSIONS.includes(ext)) {
          setError(`"${file.name}" is not a supported file type (PNG, JPG/JPEG, PDF, TXT, LOG only).`);
          break;
        }
        if (file.size > MAX_ATTACHMENT_BYTES) {
          setError(`"${file.name}" is larger than 10 MB.`);
          break;
        }
        const content = bytesToBase64(await file.arrayBuffer());
        added.push({ attachment: { file_name: file.name, content_base64: content, extension: ext }, size: file.size });
      }
      if (added.length) setPicked((p) => [...p, ...added]);
    } finally {
      input.value = '';
    }
  }

  async function submit(e: FormEvent) {
    e.preventDefault();
    setError(null);
    if (!category) return setError('Please choose an issue category.');
    if (!subject.trim()) return setError('Subject is required.');
    if (!description.trim()) return setError('Description is required.');
    setSubmitting(true);
    try {
      const created = await commandApi.createSupportTicket({
        category,
        subject: subject.trim(),
        description: description.trim(),
        company_id: activeCompany?.id ?? null,
        company_name: activeCompany?.name ?? null,
        app_version: appInfo?.version ?? null,
        os_platform: 'linux',
        current_screen: null,
        error_reference: null,
        attachments: picked.map((p) => p.attachment),
      });
      setResult(created);
      removeDraft();
      setCategory('');
      setSubject('');
      setDescription('');
      setPicked([]);
    } catch (err) {
      setError(String(err));
    } finally {
      setSubmitting(false);
    }
  }

  if (result) {
    return (
      <section className="card" aria-label="Ticket Submitted">
        <h2>Ticket Submitted</h2>
        <p>
          Ticket ID: <strong>{result.ticket_id}</strong>
        </p>
        <p>Status: {ticketStatusLabel(result.status)}</p>
        <p className="muted">{result.message}</p>
        <div className="actions">
          <button type="button" className="primary" onClick={() => setResult(null)}>
            Report Another Issue
          </button>
          <button type="button" onClick={onViewTickets}>
            View My Tickets
          </button>
        </div>
      </section>
    );
  }

  return (
    <form className="card form-grid" aria-label="Report an Issue" onSubmit={submit} noValidate>
      {error && (
        <p className="error wide" role="alert">
          {error}
        </p>
      )}
      <Field label="Issue Category *" className="wide">
        <select value={category} onChange={(e) => setCategory(e.target.value)}>
          <option value="" disabled>
            Select a category
          </option>
          {categories.map((c) => (
            <option key={c} value={c}>
              {c}
            </option>
          ))}
        </select>
      </Field>
      <Field label="Subject *" className="wide">
        <input value={subject} placeholder="Short summary of the issue" onChange={(e) => setSubject(e.target.value)} />
      </Field>
      <Field label="Description *" className="wide">
        <textarea
          rows={6}
          value={description}
          placeholder="What happened, what you expected, and steps to reproduce if known."
          onChange={(e) => setDescription(e.target.value)}
        />
      </Field>
      <Field label="Attachment(s) — optional" className="wide">
        <input ref={picker} type="file" multiple accept=".png,.jpg,.jpeg,.pdf,.txt,.log" onChange={pick} />
        <span className="muted">Max {MAX_ATTACHMENTS} files, 10 MB each. PNG, JPG/JPEG, PDF, TXT, or LOG only.</span>
      </Field>
      {picked.length > 0 && (
        <ul className="wide" aria-label="Attachments">
          {picked.map((p, i) => (
            <li key={i}>
              {p.attachment.file_name} <small className="muted">({formatFileSize(p.size)})</small>{' '}
              <button type="button" className="link-button" onClick={() => setPicked((all) => all.filter((_, j) => j !== i))}>
                Remove
              </button>
            </li>
          ))}
        </ul>
      )}
      <div className="wide">
        <small>
          Included automatically with this report:
          <br />
          Current Company: {activeCompany?.name ?? 'None selected'} · App Version: {appInfo?.version ?? '—'} · OS: Linux
          <br />
          No accounting data, database files, or backups are attached unless you attach them yourself.
        </small>
      </div>
      <div className="actions wide">
        <button type="submit" className="primary" disabled={submitting}>
          {submitting ? 'Submitting...' : 'Submit'}
        </button>
      </div>
    </form>
  );
}

function MyTicketsView() {
  const { data: tickets, error, loading } = useCommand(() => commandApi.listSupportTickets(), []);
  const [detail, setDetail] = useState<SupportTicketDetail | null>(null);
  const [openError, setOpenError] = useState<string | null>(null);

  async function open(t: SupportTicket) {
    setOpenError(null);
    try {
      setDetail(await commandApi.getSupportTicket(t.id));
    } catch (e) {
      setOpenError(String(e));
    }
  }

  if (detail) {
    const t = detail.ticket;
    return (
      <section className="card" aria-label={`Ticket ${t.id}`}>
        <div className="actions">
          <strong>{t.id}</strong>
          <button type="button" onClick={() => setDetail(null)}>
            Back
          </button>
        </div>
        <p>Created: {formatDateTime(t.created_at)}</p>
        <p>Category: {t.category}</p>
        <p>Subject: {t.subject}</p>
        <p>Description: {t.description}</p>
        <p>Status: {ticketStatusLabel(t.status)}</p>
        <p>Last Updated: {formatDateTime(t.updated_at)}</p>
        {detail.attachments.length > 0 && (
          <>
            <p>Attachments:</p>
            <ul>
              {detail.attachments.map((a) => (
                <li key={a.id}>
                  {a.file_name} ({formatFileSize(a.size_bytes)})
                </li>
              ))}
            </ul>
          </>
        )}
      </section>
    );
  }

  if (loading && !tickets) return <p className="muted">Loading...</p>;
  return (
    <div>
      {openError && <p className="error">{openError}</p>}
      {error && <p className="error">{error}</p>}
      {!tickets?.length ? (
        <p className="muted">No support tickets yet.</p>
      ) : (
        <table aria-label="My Tickets">
          <thead>
            <tr>
              <th>Ticket ID</th>
              <th>Date</th>
              <th>Category</th>
              <th>Subject</th>
              <th>Status</th>
            </tr>
          </thead>
          <tbody>
            {tickets.map((t) => (
              <tr key={t.id} style={{ cursor: 'pointer' }} onClick={() => void open(t)}>
                <td>{t.id}</td>
                <td>{formatDateTime(t.created_at)}</td>
                <td>{t.category}</td>
                <td>{t.subject}</td>
                <td>{ticketStatusLabel(t.status)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}

function QuickHelpPanel() {
  return (
    <section className="card" aria-label="Quick Help">
      <h2>Quick Help</h2>
      <ul>
        <li>Your accounting data stays on this PC — see Settings &gt; Backup for the real database and backup paths.</li>
        <li>Press Ctrl+K anywhere to search screens, reports, and tools.</li>
        <li>Amazon MTR Import and Tally Import/Export are under the Data &amp; Tally section of the sidebar.</li>
        <li>Use "Switch Company" from the company menu in the top bar to move between companies without logging out.</li>
        <li>For anything not covered here, use Report an Issue above.</li>
      </ul>
    </section>
  );
}
