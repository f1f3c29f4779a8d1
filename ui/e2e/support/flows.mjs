// Steps that many browser tests share: a fresh installation taken through
// the first-run wizard to an open company, and the login screen.
import assert from 'node:assert/strict';
import { openPage } from './browser.mjs';

export const OWNER = { name: 'Asha Rao', email: 'Asha@Example.in', mobile: '98765 43210', password: 'secret123' };
// Mid-June in India: the first financial year offered starts in April 2025.
export const TODAY = new Date('2025-06-15T10:00:00+05:30');

// A page on the korva's address with the clock fixed at TODAY.
export async function open(browser, korva) {
  const session = await openPage(browser);
  await session.context.clock.setFixedTime(TODAY);
  await session.page.goto(korva.url);
  return session;
}

// A field whose label starts with `text` (a label may go on with a hint or a
// select's choice).
export const label = (scope, text) => scope.getByLabel(new RegExp(`^${text.replace(/[*()/]/g, '\\$&')}`));

export async function fill(page, label, value) {
  await page.getByLabel(label, { exact: true }).fill(value);
}

// Fresh installation: welcome and owner, up to the company's details.
export async function toCompanyDetails(page) {
  await toCompanyChoice(page);
  await page.getByRole('button', { name: 'Create New Company' }).click();
  await page.getByText('Company Details').waitFor();
}

// Fresh installation: welcome and owner, up to the choice of a new or a restored company.
export async function toCompanyChoice(page) {
  await page.getByRole('button', { name: 'Get Started' }).click();
  await page.getByText('Create Owner Account').waitFor();
  await fill(page, 'Full Name *', OWNER.name);
  await fill(page, 'Email Address *', OWNER.email);
  await fill(page, 'Mobile Number *', OWNER.mobile);
  await fill(page, 'Password *', OWNER.password);
  await fill(page, 'Confirm Password *', OWNER.password);
  await page.getByRole('button', { name: 'Continue' }).click();
  await page.getByText('Set Up Your Company').waitFor();
}

// Fresh installation to the company selector: welcome, owner, company, review.
export async function firstRun(page, companyName) {
  await toCompanyDetails(page);
  assert.equal(await page.getByLabel('Financial Year Starts (Year)').inputValue(), '2025');
  assert.equal(await page.getByLabel('Books Beginning From').inputValue(), '01-04-2025');
  await fill(page, 'Company Name *', companyName);
  await page.getByLabel('GST Registered').check();
  await fill(page, 'GSTIN', '27aaaca1234a1z5');
  await page.getByRole('button', { name: 'Use this' }).click();
  await page.getByRole('button', { name: 'Continue' }).click();
  await page.getByRole('heading', { name: 'Review' }).waitFor();
  await page.getByText('01-04-2025 — 31-03-2026').waitFor();
  await page.getByRole('button', { name: 'Complete Setup' }).click();
  await page.getByText('Setup Complete').waitFor();
  await page.getByRole('button', { name: 'Continue' }).click();
  await page.getByRole('heading', { name: 'Select Company' }).waitFor();
}

export async function openCompany(page, companyName) {
  await page.getByText(companyName, { exact: true }).waitFor();
  await page.getByRole('button', { name: 'Open Company' }).click();
  await page.getByText('Business overview for This Month').waitFor();
}

export async function login(page, identifier, password) {
  await page.getByText('Sign in to KORVA ERP').waitFor();
  await fill(page, 'Local User / Email / Mobile', identifier);
  await page.getByLabel('Password', { exact: true }).fill(password);
  await page.getByRole('button', { name: 'Login' }).click();
}

// Opens a screen by its title through Quick Find.
export async function openScreen(page, title) {
  await page.getByRole('button', { name: /Search screens, reports, tools/ }).click();
  await page.getByPlaceholder('Search screens, reports, tools…').fill(title);
  await page.keyboard.press('Enter');
}

// Quick Find does not offer a screen by that title; the panel is closed again.
// Until the role's permissions arrive every screen is offered (the core
// refuses what the role lacks in any case), and on a busy machine they may
// arrive after the dashboard: the row must go once they have.
export async function notOffered(page, title) {
  await page.getByRole('button', { name: /Search screens, reports, tools/ }).click();
  await page.getByPlaceholder('Search screens, reports, tools…').fill(title);
  const list = page.getByRole('listbox', { name: 'Screens' });
  await list.waitFor();
  const rows = list.getByRole('option').filter({ has: page.getByText(title, { exact: true }) });
  await until(async () => (await rows.count()) === 0, title);
  await page.keyboard.press('Escape');
}

// How long a wait for something that will come may last: Playwright's own
// default. The waits are for the event; on a busy machine it comes late,
// and only a fault makes it never come.
export const EVENTUALLY_MS = 30_000;

// Waits for a check to come true, polling; fails when it never does.
export async function until(check, message) {
  const end = Date.now() + EVENTUALLY_MS;
  while (!(await check()) && Date.now() < end) await new Promise((r) => setTimeout(r, 25));
  assert.equal(await check(), true, message);
}

// A command called straight on the core (to set up or check what a screen
// did); anything but success fails the test with the core's reply.
export async function ok(korva, name, args) {
  const reply = await korva.call(name, args);
  assert.equal(reply.status, 200, `${name}: ${JSON.stringify(reply.body)}`);
  return reply.body;
}

// Chooses a voucher in a searchable picker by typing its number.
export async function pickVoucher(page, label, number) {
  const box = page.getByRole('combobox', { name: label });
  await box.fill(number);
  await page.getByRole('option', { name: new RegExp(`^${number.replace(/[/.]/g, '\\$&')} ·`) }).click();
}

// The names a searchable picker of parties, ledgers or items offers with
// nothing typed, once its first page is in (an option reads "name" or
// "name · details").
export async function offeredRecords(page, box) {
  await box.fill('');
  await box.focus();
  const list = page.getByRole('listbox', { name: await box.getAttribute('aria-label'), exact: true });
  await until(async () => (await list.getByRole('option').count()) > 0);
  const names = (await list.getByRole('option').allTextContents()).map((text) => text.split(' · ')[0]);
  await page.keyboard.press('Escape');
  return names;
}

// Chooses a record in a searchable picker of parties, ledgers or items by
// typing its name.
export async function pickRecord(page, box, name) {
  await box.fill(name);
  const list = page.getByRole('listbox', { name: await box.getAttribute('aria-label'), exact: true });
  await list.getByRole('option', { name: new RegExp(`^${name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}( ·|$)`) }).click();
}

// ---- keyboard entry on the voucher screens ----

// Waits until the control holds the focus.
export const focused = (locator) => until(() => locator.evaluate((el) => el === document.activeElement));

// Types into the focused picker, takes the first match with Enter at once,
// as a user does, and waits for the focus to move on (it moves after the
// choice has applied) to `next`. On a busy machine the answer for the typed
// text comes after the Enter: the picker waits for it, not the test.
export async function pick(page, text, next) {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
  if (next) await focused(next);
}

// Chooses an option of a picker by the mouse, from the picker's open list.
// The choice moves the focus on after its click (so the form's state from it
// applies first): the wait lets that happen before the test focuses another
// field, which the move would otherwise take back on a busy machine.
export async function clickOption(page, box, name) {
  await box.focus();
  await page.getByRole('option', { name }).click();
  await until(() => box.evaluate((el) => el !== document.activeElement));
}

// Replaces what the focused field holds, by keys.
export async function retype(page, text) {
  await page.keyboard.press('End');
  await page.keyboard.press('Shift+Home');
  await page.keyboard.type(text);
}

// Posts the open voucher with Ctrl+Enter and waits for the screen to say so.
export async function post(page, saved) {
  await page.keyboard.press('Control+Enter');
  await page.getByText(saved, { exact: true }).waitFor();
}

// Types a day-first date into the open voucher's date field (F2 takes the
// focus there) and leaves the focus on `next`.
export async function keyDate(page, text, next) {
  await page.keyboard.press('F2');
  await until(() => page.evaluate(() => document.activeElement?.getAttribute('placeholder') === 'DD-MM-YYYY'));
  await retype(page, text);
  await page.keyboard.press('Enter');
  await next.focus();
  await focused(next);
}

// A card of a settings page, by its heading.
export const card = (page, heading) => page.locator('section.card').filter({ has: page.getByRole('heading', { name: heading }) });

// A table row holding a cell of exactly this text.
export const row = (page, name) => page.getByRole('row').filter({ has: page.getByRole('cell', { name, exact: true }) });

// Switches e-Invoice and e-Way Bill on from the GST & Compliance settings
// page and makes e-Invoices applicable, as a user does; done when the core
// holds it.
export async function switchOnEinvoiceAndEwayBill(page, korva, companyId) {
  await openScreen(page, 'GST & Compliance Settings');
  const switches = page.getByRole('region', { name: 'Company switches' });
  await switches.getByRole('button', { name: 'Enable e-Invoice' }).click();
  await switches.getByRole('button', { name: 'Disable e-Invoice' }).waitFor();
  await switches.getByRole('button', { name: 'Enable e-Way Bill' }).click();
  await switches.getByRole('button', { name: 'Disable e-Way Bill' }).waitFor();
  await page.getByRole('region', { name: 'e-Invoice' }).getByLabel('Applicability').selectOption({ label: 'Applicable' });
  await page.getByRole('button', { name: 'Save', exact: true }).click();
  await until(async () => (await ok(korva, 'get_compliance_settings', { companyId })).einvoice_status === 'APPLICABLE');
}

// A plain ledger under the account group of that name, made through the core.
export async function createLedger(korva, companyId, name, group) {
  const groups = await ok(korva, 'list_account_groups', { companyId });
  return ok(korva, 'create_ledger', {
    companyId,
    input: { name, group_id: groups.find((g) => g.name === group).id, party_type: 'NONE', opening_balance_paise: 0, opening_balance_type: 'DEBIT', gst_registered: false },
  });
}
