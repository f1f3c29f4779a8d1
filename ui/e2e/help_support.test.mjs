// Help & Support and About against a real korva, as a user works: the report
// form's own checks, picking and removing attachments, the draft kept while
// away, a ticket filed and found again under My Tickets, the tips; the About
// card from the sidebar and from Settings › Application.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { ok, openScreen, until } from './support/flows.mjs';
import { installation, openShell } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const png = (size) => Buffer.concat([Buffer.from(PNG_SIGNATURE), Buffer.alloc(size - 8, 0x42)]);
const jpeg = (size) => Buffer.concat([Buffer.from([0xff, 0xd8, 0xff]), Buffer.alloc(size - 3, 0x11)]);
const file = (name, buffer = Buffer.from('x')) => ({ name, mimeType: 'application/octet-stream', buffer });

async function fromSidebar(page, title) {
  const nav = page.getByRole('navigation', { name: 'Main navigation' });
  const item = nav.getByRole('button', { name: title, exact: true });
  if (!(await item.isVisible())) await nav.getByRole('button', { name: /^Help/ }).first().click();
  await item.click();
}

test('a user reports an issue with attachments and finds the ticket again', async () => {
  const korva = await startKorva();
  try {
    await installation(korva);
    const { page, context } = await openShell(browser, korva);
    await fromSidebar(page, 'Help & Support');
    await page.getByRole('heading', { name: 'Help & Support' }).waitFor();
    const form = page.getByRole('form', { name: 'Report an Issue' });
    const alert = form.getByRole('alert');
    const submit = form.getByRole('button', { name: 'Submit' });

    // The form's own checks, in order.
    await submit.click();
    await alert.getByText('Please choose an issue category.').waitFor();
    await form.getByLabel('Issue Category *').selectOption('Reports');
    await submit.click();
    await alert.getByText('Subject is required.').waitFor();
    await form.getByLabel('Subject *').fill('Totals do not match');
    await submit.click();
    await alert.getByText('Description is required.').waitFor();
    await form.getByLabel('Description *').fill('The trial balance total differs from the ledger.');
    await form.getByText('Current Company: Acme Traders · App Version: 0.1.13 · OS: Linux').waitFor();

    // Picked files are not part of the draft: away and back, the text stays.
    const picker = form.getByLabel('Attachment(s) — optional');
    const listed = form.getByRole('list', { name: 'Attachments' }).getByRole('listitem');
    await picker.setInputFiles([file('one.txt')]);
    await listed.first().waitFor();
    await fromSidebar(page, 'About');
    await page.getByRole('heading', { name: 'Help / System › About' }).waitFor();
    await fromSidebar(page, 'Help & Support');
    await form.getByLabel('Subject *').waitFor();
    assert.equal(await form.getByLabel('Issue Category *').inputValue(), 'Reports');
    assert.equal(await form.getByLabel('Subject *').inputValue(), 'Totals do not match');
    assert.equal(await form.getByLabel('Description *').inputValue(), 'The trial balance total differs from the ledger.');
    assert.equal(await listed.count(), 0);

    // Four picked, then two more: the count message and neither added.
    await picker.setInputFiles(['a.txt', 'b.txt', 'c.log', 'd.pdf'].map((n) => file(n)));
    await until(async () => (await listed.count()) === 4);
    await picker.setInputFiles([file('e.txt'), file('f.txt')]);
    await alert.getByText('A maximum of 5 attachments is allowed.').waitFor();
    assert.equal(await listed.count(), 4);
    for (let i = 0; i < 4; i++) await listed.first().getByRole('button', { name: 'Remove' }).click();
    await until(async () => (await listed.count()) === 0);

    // Taken in order until one is refused; the rest are left out.
    await picker.setInputFiles([file('a.png', png(2048)), file('b.exe'), file('c.pdf', Buffer.from('%PDF-1.4'))]);
    await alert.getByText('"b.exe" is not a supported file type (PNG, JPG/JPEG, PDF, TXT, LOG only).').waitFor();
    await picker.setInputFiles([file('README')]);
    await alert.getByText('"README" is not a supported file type (PNG, JPG/JPEG, PDF, TXT, LOG only).').waitFor();
    await picker.setInputFiles([file('Photo.JPG', jpeg(3072))]);
    await until(async () => (await listed.count()) === 2);
    assert.equal(await alert.count(), 0);
    assert.deepEqual(await listed.allInnerTexts(), ['a.png (2.0 KB) Remove', 'Photo.JPG (3.0 KB) Remove']);

    // Submitting: the button says so until the core answers.
    let release;
    const held = new Promise((r) => (release = r));
    await page.route('**/ipc/create_support_ticket', async (route) => {
      await held;
      await route.continue();
    });
    await submit.click();
    await form.getByRole('button', { name: 'Submitting...' }).waitFor();
    assert.equal(await form.getByRole('button', { name: 'Submitting...' }).isDisabled(), true);
    release();
    const card = page.getByRole('region', { name: 'Ticket Submitted' });
    await card.getByRole('heading', { name: 'Ticket Submitted' }).waitFor();
    const id = await card.locator('strong').innerText();
    assert.match(id, /^KORVA-\d{6}-00001$/);
    await card.getByText(`Ticket ID: ${id}`).waitFor();
    await card.getByText('Status: Pending Submission').waitFor();
    await card.getByText('Ticket saved locally. Online submission is not configured yet.').waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('korva.support-issue-draft.v1')), null);

    // What the core kept: the ticket as sent and the bytes as picked.
    const detail = await ok(korva, 'get_support_ticket', { ticketId: id });
    assert.equal(detail.ticket.company_name, 'Acme Traders');
    assert.equal(detail.ticket.app_version, '0.1.13');
    assert.equal(detail.ticket.os_platform, 'linux');
    const folder = join(korva.data, 'support', id);
    const stored = readdirSync(folder).map((n) => readFileSync(join(folder, n)));
    assert.deepEqual(stored.map((b) => b.length).sort(), [2048, 3072]);
    assert.ok(stored.some((b) => b.equals(png(2048))));

    // My Tickets lists it and opens its detail.
    await card.getByRole('button', { name: 'View My Tickets' }).click();
    const row = page.getByRole('table', { name: 'My Tickets' }).getByRole('row').filter({ hasText: id });
    await row.getByText('Pending Submission').waitFor();
    await row.getByText('Totals do not match').waitFor();
    await row.click();
    const ticket = page.getByRole('region', { name: `Ticket ${id}` });
    await ticket.getByText('Category: Reports').waitFor();
    await ticket.getByText('Status: Pending Submission').waitFor();
    await ticket.getByText('a.png (2.0 KB)').waitFor();
    await ticket.getByText('Photo.JPG (3.0 KB)').waitFor();
    await ticket.getByRole('button', { name: 'Back' }).click();
    await row.waitFor();

    // A new report starts empty: the draft went with the submission.
    const tabs = page.getByRole('group', { name: 'Help & Support' });
    await tabs.getByRole('button', { name: 'Report an Issue' }).click();
    assert.equal(await form.getByLabel('Subject *').inputValue(), '');

    await tabs.getByRole('button', { name: 'Help', exact: true }).click();
    const tips = page.getByRole('region', { name: 'Quick Help' }).getByRole('listitem');
    assert.equal(await tips.count(), 5);
    assert.match(await tips.nth(3).innerText(), /"Switch Company"/);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('About shows the product, its version, its address and the schema version', async () => {
  const korva = await startKorva();
  try {
    await installation(korva);
    const { page, context } = await openShell(browser, korva);
    const check = async () => {
      await page.getByRole('heading', { name: 'Help / System › About' }).waitFor();
      const card = page.getByRole('region', { name: 'About KORVA ERP' });
      await card.getByRole('img', { name: 'KORVA' }).waitFor();
      assert.equal(await card.getByRole('img', { name: 'KORVA' }).evaluate((img) => img.naturalWidth > 0), true);
      await card.getByText('KORVA ERP', { exact: true }).waitFor();
      await card.getByText('Version: 0.1.13').waitFor();
      await card.getByText('Website: https://korva-erp.in').waitFor();
      await card.getByText('Database Schema Version: 14').waitFor();
    };
    await fromSidebar(page, 'About');
    await check();

    await openScreen(page, 'Settings Center');
    await page.getByRole('navigation', { name: 'Settings categories' }).getByRole('button', { name: 'Application' }).click();
    await page.getByRole('button', { name: 'Open About' }).click();
    await check();
    await context.close();
  } finally {
    await korva.stop();
  }
});
