import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CompanyNotificationSettings, NotificationJob } from '../../api/records';
import { callsOf, deferred, handlers, readyInstallation, resetCore } from '../../test/fakeCore';

vi.mock('../../api/commandApi.gen', async () => ({ commandApi: (await import('../../test/fakeCore')).fakeApi }));
vi.mock('../../host/invoke', () => ({ invoke: () => Promise.reject('no host'), launchToken: () => 'x' }));

const { AppDataProvider } = await import('../../shell/contexts/AppDataContext');
const { PermissionsProvider } = await import('../../shell/contexts/PermissionsContext');
const { SessionProvider } = await import('../../shell/contexts/SessionContext');
const { NotificationsScreen } = await import('./NotificationsScreen');
const { JOB_EVENTS, JOB_STATUSES, maskRecipient, scheduledText } = await import('./NotificationHistoryTab');

const defaults = (): CompanyNotificationSettings => ({
  company_id: 'c1',
  whatsapp_mode: 'DISABLED',
  email_mode: 'DISABLED',
  invoice_posted_whatsapp: false,
  invoice_posted_email: false,
  payment_due_whatsapp: false,
  payment_due_email: false,
  payment_overdue_whatsapp: false,
  payment_overdue_email: false,
  payment_received_whatsapp: false,
  payment_received_email: false,
  credit_debit_note_whatsapp: false,
  credit_debit_note_email: false,
  reminder_before_due_days: 3,
  reminder_on_due_date: false,
  reminder_after_due_interval_days: null,
  reminder_max_count: 3,
  quiet_hours_enabled: false,
  quiet_hours_start: null,
  quiet_hours_end: null,
});

const job = (id: string, event_type: string, channel: string, status: string, extra: Partial<NotificationJob> = {}): NotificationJob => ({
  id,
  company_id: 'c1',
  event_type,
  reference_id: `ref-${id}`,
  voucher_id: null,
  party_id: 'p1',
  channel,
  recipient: channel === 'EMAIL' ? 'abhay@example.com' : '+919876543210',
  status,
  scheduled_at: '2025-06-15T04:30:00Z',
  attempt_count: 0,
  last_attempt_at: null,
  provider_reference: null,
  last_error_code: null,
  last_error_message: null,
  created_at: '2025-06-15T04:30:00Z',
  updated_at: '2025-06-15T04:30:00Z',
  ...extra,
});

function grant(...pairs: string[]) {
  handlers.getMyCompanyRolePermissions = () => pairs.map((p) => ({ module: p.split(' ')[0], action: p.split(' ')[1] }));
}
const ALL = ['NOTIFICATIONS VIEW', 'NOTIFICATIONS CREATE', 'NOTIFICATION_SETTINGS VIEW', 'NOTIFICATION_SETTINGS EDIT'];

let stored: CompanyNotificationSettings;
let jobs: NotificationJob[];

beforeEach(() => {
  resetCore();
  readyInstallation();
  grant(...ALL);
  stored = defaults();
  jobs = [];
  handlers.getNotificationSettings = () => stored;
  handlers.updateNotificationSettings = (input) => (stored = { ...input });
  handlers.listNotificationJobsPage = () => ({ rows: jobs, next_cursor: null });
  handlers.listProviderRegistry = () => [];
  handlers.getProviderConfig = (companyId, provider_type) => ({
    company_id: companyId,
    provider_type,
    provider_id: 'PRODUCTION_PROVIDER_NOT_SELECTED',
    environment: 'DISABLED',
    secret_reference_present: false,
    status: 'NOT_CONFIGURED',
  });
  handlers.listWhatsAppTemplateMapping = () => [];
});
afterEach(cleanup);

async function openScreen(tab: 'Settings' | 'Notification History' = 'Settings') {
  render(
    <SessionProvider>
      <AppDataProvider>
        <PermissionsProvider>
          <NotificationsScreen />
        </PermissionsProvider>
      </AppDataProvider>
    </SessionProvider>,
  );
  await screen.findByText('Settings › Communications & Notifications');
  // What the screen allows is read once the grants have arrived.
  await waitFor(() => expect(callsOf('getMyCompanyRolePermissions').length).toBeGreaterThan(0));
  await act(async () => {});
  if (tab !== 'Settings') fireEvent.click(screen.getByRole('tab', { name: tab }));
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
// The settings' own Save (the template rows have theirs).
const saveButton = () => within(screen.getByRole('heading', { name: 'Reminder Schedule' }).closest('section')!).getByRole('button', { name: /^Sav/ }) as HTMLButtonElement;
const save = () => act(async () => fireEvent.click(saveButton()));
// A status as its badge in the job table (the Status filter offers it too).
const status = (text: string) => screen.findByText(text, { selector: '.badge' });

describe('the notifications screen', () => {
  it('asks for a company when none is open', async () => {
    handlers.getActiveCompany = () => null;
    render(
      <AppDataProvider>
        <NotificationsScreen />
      </AppDataProvider>,
    );
    expect(await screen.findByText('Select or create a company first.')).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'Communications & Notifications' })).toBeTruthy();
    expect(callsOf('getNotificationSettings')).toEqual([]);
  });

  it('opens on Settings with the provider cards before the channels', async () => {
    await openScreen();
    expect(screen.getAllByRole('tab').map((t) => [t.textContent, t.getAttribute('aria-selected')])).toEqual([
      ['Settings', 'true'],
      ['Notification History', 'false'],
    ]);
    await screen.findByRole('heading', { name: 'Channels' });
    const headings = screen.getAllByRole('heading', { level: 3 }).map((h) => h.textContent?.replace(/ (Disabled|Mock\/Sandbox)$/, ''));
    expect(headings).toEqual(['WhatsApp Provider', 'Email Provider', 'WhatsApp Template Mapping', 'Channels', 'Reminder Schedule']);
    expect(callsOf('getNotificationSettings')).toEqual([['c1']]);
  });
});

describe('the settings tab', () => {
  it('sends the whole record with the edits: modes, switches, emptied counts and quiet hours', async () => {
    await openScreen();
    await screen.findByRole('heading', { name: 'Channels' });
    fireEvent.change(field('WhatsApp'), { target: { value: 'MOCK' } });
    expect(within(field('WhatsApp') as unknown as HTMLElement).getAllByRole('option').map((o) => o.textContent)).toEqual([
      'Disabled',
      'Test / Mock (no real messages sent)',
      'Production',
    ]);
    fireEvent.click(field('Invoice Posted on WhatsApp'));
    fireEvent.click(field('Payment Overdue Reminder by Email'));
    // An emptied day count is "none"; an emptied maximum is 0.
    fireEvent.change(field('Remind Before Due Date (days)'), { target: { value: '' } });
    fireEvent.change(field('Repeat After Due Date (every N days)'), { target: { value: '7' } });
    fireEvent.change(field('Maximum Reminders Per Bill'), { target: { value: '' } });
    fireEvent.click(field('Remind On Due Date'));
    await save();
    expect(callsOf('updateNotificationSettings')).toEqual([
      [
        {
          ...defaults(),
          whatsapp_mode: 'MOCK',
          invoice_posted_whatsapp: true,
          payment_overdue_email: true,
          reminder_before_due_days: null,
          reminder_after_due_interval_days: 7,
          reminder_max_count: 0,
          reminder_on_due_date: true,
        },
      ],
    ]);
    expect(field('Remind Before Due Date (days)').value).toBe('');
    expect(field('Maximum Reminders Per Bill').value).toBe('0');
  });

  it('shows the production note as soon as either channel is Production', async () => {
    await openScreen();
    await screen.findByRole('heading', { name: 'Channels' });
    const note = /^Production credentials are not configured in this build/;
    expect(screen.queryByText(note)).toBeNull();
    fireEvent.change(field('Email'), { target: { value: 'PRODUCTION' } });
    expect(screen.getByText(note)).toBeTruthy();
    fireEvent.change(field('Email'), { target: { value: 'MOCK' } });
    expect(screen.queryByText(note)).toBeNull();
  });

  it('keeps quiet-hour times while hidden, and sends a cleared time as empty text', async () => {
    stored = { ...defaults(), quiet_hours_enabled: true, quiet_hours_start: '22:00', quiet_hours_end: '07:00' };
    await openScreen();
    await screen.findByDisplayValue('22:00');
    expect(screen.getByText('Messages due during quiet hours are sent later, never discarded.')).toBeTruthy();
    fireEvent.click(field('Enable Quiet Hours'));
    expect(screen.queryByLabelText('Start')).toBeNull();
    fireEvent.click(field('Enable Quiet Hours'));
    expect(field('End').value).toBe('07:00');
    fireEvent.change(field('Start'), { target: { value: '' } });
    await save();
    expect(callsOf('updateNotificationSettings')[0][0]).toMatchObject({ quiet_hours_enabled: true, quiet_hours_start: '', quiet_hours_end: '07:00' });
  });

  it('shows the core\'s refusal, keeps the edits, and shows "Saving..." meanwhile', async () => {
    const answer = deferred<CompanyNotificationSettings>();
    handlers.updateNotificationSettings = () => answer.promise;
    await openScreen();
    await screen.findByRole('heading', { name: 'Channels' });
    fireEvent.change(field('Maximum Reminders Per Bill'), { target: { value: '25' } });
    fireEvent.click(saveButton());
    expect(saveButton().textContent).toBe('Saving...');
    expect(saveButton().disabled).toBe(true);
    await act(async () => answer.reject('Maximum reminder count must be between 0 and 20 — do not spam customers indefinitely'));
    expect(screen.getByRole('alert').textContent).toBe('Maximum reminder count must be between 0 and 20 — do not spam customers indefinitely');
    expect(field('Maximum Reminders Per Bill').value).toBe('25');
    expect(saveButton().textContent).toBe('Save');
  });

  it('shows a failed first load instead of a lasting "Loading..."', async () => {
    handlers.getNotificationSettings = () => {
      throw 'You do not have permission to VIEW NOTIFICATION_SETTINGS.';
    };
    await openScreen();
    await waitFor(() => expect(screen.getAllByRole('alert').length).toBeGreaterThan(0));
    expect(screen.getAllByRole('alert')[0].textContent).toBe('You do not have permission to VIEW NOTIFICATION_SETTINGS.');
    expect(screen.queryByText('Loading...')).toBeNull();
  });

  it('without NOTIFICATION_SETTINGS EDIT disables every setting and offers no Save', async () => {
    grant('NOTIFICATIONS VIEW', 'NOTIFICATION_SETTINGS VIEW');
    await openScreen();
    await screen.findByRole('heading', { name: 'Channels' });
    await screen.findByRole('heading', { name: /^Email Provider/ });
    const controls = [...screen.getAllByRole('combobox'), ...screen.getAllByRole('checkbox'), ...screen.getAllByRole('spinbutton'), ...screen.getAllByRole('textbox')];
    expect(controls.length).toBeGreaterThan(20);
    for (const control of controls) expect((control as HTMLInputElement).disabled).toBe(true);
    // The tab strip is all there is to press.
    expect(screen.queryAllByRole('button')).toEqual([]);
  });
});

describe('the history tab', () => {
  it('lists the jobs with masked recipients, badges and Resend on failed ones only', async () => {
    jobs = [
      job('1', 'PAYMENT_DUE', 'WHATSAPP', 'FAILED', { scheduled_at: '2025-06-15', attempt_count: 1, last_error_message: 'WhatsApp is DISABLED for this company' }),
      job('2', 'INVOICE_POSTED', 'EMAIL', 'SENT', { attempt_count: 1 }),
      job('3', 'INVOICE_POSTED', 'WHATSAPP', 'SKIPPED_INVALID_RECIPIENT', { recipient: null }),
    ];
    await openScreen('Notification History');
    await screen.findByText('ref-1');
    const table = screen.getByRole('table', { name: 'Notification jobs' });
    expect(within(table).getAllByRole('columnheader').map((h) => h.textContent)).toEqual([
      'Scheduled', 'Event', 'Reference', 'Channel', 'Recipient', 'Status', 'Attempts', 'Last Error', 'Actions',
    ]);
    const rows = within(table).getAllByRole('row').slice(1).map((r) => within(r).getAllByRole('cell').map((c) => c.textContent));
    expect(rows).toEqual([
      ['15-06-2025', 'PAYMENT_DUE', 'ref-1', 'WhatsApp', '*********3210', 'FAILED', '1', 'WhatsApp is DISABLED for this company', 'Resend'],
      ['15-06-2025 10:00', 'INVOICE_POSTED', 'ref-2', 'Email', 'ab***@example.com', 'SENT', '1', '—', ''],
      ['15-06-2025 10:00', 'INVOICE_POSTED', 'ref-3', 'WhatsApp', '—', 'SKIPPED_INVALID_RECIPIENT', '0', '—', ''],
    ]);
    expect(within(table).getByText('FAILED').className).toBe('badge badge-error');
    expect(within(table).getByText('SENT').className).toBe('badge');
    expect(within(table).getByText('SKIPPED_INVALID_RECIPIENT').className).toBe('badge badge-muted');
  });

  it('asks the core for the search, event, channel and status, each from the first page', async () => {
    jobs = [job('1', 'PAYMENT_RECEIVED', 'WHATSAPP', 'SENT'), job('2', 'INVOICE_POSTED', 'EMAIL', 'PENDING')];
    await openScreen('Notification History');
    await screen.findByText('ref-1');
    const optionsOf = (label: string) => within(field(label) as unknown as HTMLElement).getAllByRole('option').map((o) => o.textContent);
    expect(optionsOf('Event')).toEqual(['All', ...JOB_EVENTS]);
    expect(optionsOf('Status')).toEqual(['All', ...JOB_STATUSES]);
    expect(optionsOf('Channel')).toEqual(['All', 'WhatsApp', 'Email']);
    const references = () => screen.getAllByText(/^ref-/).map((c) => c.textContent);
    handlers.listNotificationJobsPage = () => ({ rows: [jobs[1]], next_cursor: null });
    await act(async () => fireEvent.change(field('Event'), { target: { value: 'INVOICE_POSTED' } }));
    expect(references()).toEqual(['ref-2']);
    handlers.listNotificationJobsPage = () => ({ rows: [], next_cursor: null });
    await act(async () => fireEvent.change(field('Channel'), { target: { value: 'WHATSAPP' } }));
    await act(async () => fireEvent.change(field('Status'), { target: { value: 'PENDING' } }));
    await act(async () => fireEvent.change(field('Search'), { target: { value: 'SAL/9' } }));
    expect(screen.getByRole('cell', { name: 'No notification activity yet.' }).getAttribute('colspan')).toBe('9');
    const first = { cursor: null, limit: 50 };
    expect(callsOf('listNotificationJobsPage')).toEqual([
      ['c1', { search: null, event_type: null, channel: null, status: null }, first],
      ['c1', { search: null, event_type: 'INVOICE_POSTED', channel: null, status: null }, first],
      ['c1', { search: null, event_type: 'INVOICE_POSTED', channel: 'WHATSAPP', status: null }, first],
      ['c1', { search: null, event_type: 'INVOICE_POSTED', channel: 'WHATSAPP', status: 'PENDING' }, first],
      ['c1', { search: 'SAL/9', event_type: 'INVOICE_POSTED', channel: 'WHATSAPP', status: 'PENDING' }, first],
    ]);
  });

  it('reads the jobs a page at a time', async () => {
    const all = [job('1', 'INVOICE_POSTED', 'WHATSAPP', 'SENT'), job('2', 'INVOICE_POSTED', 'EMAIL', 'SENT'), job('3', 'PAYMENT_DUE', 'EMAIL', 'SENT')];
    handlers.listNotificationJobsPage = (_company, _filter, page) =>
      page.cursor === null ? { rows: all.slice(0, 2), next_cursor: 'after-2' } : { rows: all.slice(2), next_cursor: null };
    await openScreen('Notification History');
    await screen.findByText('ref-1');
    expect(screen.queryByText('ref-3')).toBeNull();
    expect(screen.getByText('Showing 2 rows')).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Load more' })));
    expect(screen.getAllByText(/^ref-/).map((c) => c.textContent)).toEqual(['ref-1', 'ref-2', 'ref-3']);
    expect(screen.getByText('Showing 3 rows (all)')).toBeTruthy();
    expect(callsOf('listNotificationJobsPage').map(([, , page]) => page)).toEqual([
      { cursor: null, limit: 50 },
      { cursor: 'after-2', limit: 50 },
    ]);
  });

  it('runs the scheduler ("Running..." meanwhile) and shows the reloaded list', async () => {
    jobs = [job('1', 'INVOICE_POSTED', 'WHATSAPP', 'PENDING')];
    const run = deferred<NotificationJob[]>();
    handlers.runDueNotificationJobs = () => run.promise;
    await openScreen('Notification History');
    await status('PENDING');
    expect(screen.getByText(/^Scans for due\/overdue reminders and sends anything currently pending\./)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Run Reminder Scheduler Now' }));
    expect((screen.getByRole('button', { name: 'Running...' }) as HTMLButtonElement).disabled).toBe(true);
    jobs = [job('1', 'INVOICE_POSTED', 'WHATSAPP', 'SENT', { attempt_count: 1 })];
    await act(async () => run.resolve(jobs));
    expect(await status('SENT')).toBeTruthy();
    expect(callsOf('runDueNotificationJobs')).toEqual([['c1']]);
    expect(screen.getByRole('button', { name: 'Run Reminder Scheduler Now' })).toBeTruthy();
  });

  it('resends a failed job and shows its new status; a refusal is shown and the list still reloads', async () => {
    jobs = [job('1', 'INVOICE_POSTED', 'WHATSAPP', 'FAILED', { attempt_count: 1 })];
    handlers.retryNotificationJob = (_, id) => {
      jobs = [job(id, 'INVOICE_POSTED', 'WHATSAPP', 'SENT', { attempt_count: 2 })];
      return jobs[0];
    };
    await openScreen('Notification History');
    const resend = await screen.findByRole('button', { name: 'Resend' });
    await act(async () => fireEvent.click(resend));
    expect(callsOf('retryNotificationJob')).toEqual([['c1', '1']]);
    expect(await status('SENT')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Resend' })).toBeNull();

    handlers.runDueNotificationJobs = () => {
      throw 'You do not have permission to CREATE NOTIFICATIONS.';
    };
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Run Reminder Scheduler Now' })));
    expect(screen.getByRole('alert').textContent).toBe('You do not have permission to CREATE NOTIFICATIONS.');
    expect(callsOf('listNotificationJobsPage')).toHaveLength(3);
  });

  it('without NOTIFICATIONS CREATE offers no run and no Actions column', async () => {
    grant('NOTIFICATIONS VIEW');
    jobs = [job('1', 'INVOICE_POSTED', 'WHATSAPP', 'FAILED')];
    await openScreen('Notification History');
    await status('FAILED');
    expect(screen.queryByRole('button', { name: 'Run Reminder Scheduler Now' })).toBeNull();
    expect(screen.queryByRole('columnheader', { name: 'Actions' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Resend' })).toBeNull();
    expect(screen.getAllByRole('row')[1].children).toHaveLength(8);
  });

  it('shows a failed load', async () => {
    handlers.listNotificationJobsPage = () => {
      throw 'You do not have permission to VIEW NOTIFICATIONS.';
    };
    await openScreen('Notification History');
    expect((await screen.findByRole('alert')).textContent).toBe('You do not have permission to VIEW NOTIFICATIONS.');
    expect(screen.getByRole('cell', { name: 'No notification activity yet.' })).toBeTruthy();
  });
});

describe('maskRecipient', () => {
  it.each([
    ['+919876543210', 'WHATSAPP', '*********3210'],
    ['12345', 'WHATSAPP', '*2345'],
    ['1234', 'WHATSAPP', '***'],
    ['91', 'WHATSAPP', '***'],
    [null, 'WHATSAPP', '—'],
    ['', 'EMAIL', '—'],
    ['abhay@example.com', 'EMAIL', 'ab***@example.com'],
    ['a@example.com', 'EMAIL', 'a***@example.com'],
    ['odd@one@two', 'EMAIL', 'od***@one'],
    ['no-at-sign', 'EMAIL', '***'],
    ['name@', 'EMAIL', '***'],
  ])('masks %j on %s as %s', (recipient, channel, shown) => {
    expect(maskRecipient(recipient, channel)).toBe(shown);
  });

  it('shows a reminder\'s day as the day and a moment in local time', () => {
    expect(scheduledText('2025-04-07')).toBe('07-04-2025');
    expect(scheduledText('2025-04-07T18:30:00Z')).toBe('08-04-2025 00:00');
  });
});
