// The sales invoice list on a warm page in Chromium against a real korva:
// 10,000 invoices (by default) posted through the core's own command, then
// the list opened and filtered as a user does it.
//
//   KORVA_BINARY=build/korva node bench/sales_list_ui_bench.mjs [runs] [invoices]
//
// The invoices are one customer's, one line each, spread evenly over the
// 2025-26 year; every tenth is kept as a draft. The page is warm: the list was
// opened once before the timed runs, so its screen's code is loaded.
//
// Each run times, from the user's action to the rows drawn:
//   open    Escape from a new invoice back to the list, until the first page shows
//   search  a number typed in the search box, until only the ten matching rows show
//   status  "Draft" chosen, until the first page of drafts shows
//   dates   a "To date" of 30-04-2025, until the list starts at April's last invoice
// then clears the filter again.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { performance } from 'node:perf_hooks';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const e2e = join(root, 'ui', 'e2e', 'support');
process.env.KORVA_BINARY = resolve(process.env.KORVA_BINARY ?? join(root, 'build', 'korva'));
const { startKorva } = await import(pathToFileURL(join(e2e, 'korva.mjs')).href);
const { launchBrowser, openPage } = await import(pathToFileURL(join(e2e, 'browser.mjs')).href);
const { salesBooks } = await import(pathToFileURL(join(e2e, 'books.mjs')).href);
const { OWNER, ok, timings } = await import(pathToFileURL(join(root, 'bench', 'ui_bench_support.mjs')).href);

const runs = Number(process.argv[2] ?? 10);
const count = Number(process.argv[3] ?? 10_000);
if (!Number.isSafeInteger(count) || count < 100 || count > 99_999) throw new Error('invoices: a whole number from 100 to 99,999');

const dayOf = (i) => Math.floor((i * 365) / count);
const dateOf = (i) => new Date(Date.UTC(2025, 3, 1 + dayOf(i))).toISOString().slice(0, 10);
const number = (n) => `SAL/25-26/${String(n).padStart(5, '0')}`;
// The newest invoice dated in April, where a "To date" of 30 April starts the list.
const lastOfApril = Array.from({ length: count }, (_, i) => i).filter((i) => dayOf(i) <= 29).length;

const dataDir = mkdtempSync(join(tmpdir(), 'korva-sales-list-bench-'));
const korva = await startKorva({ dataDir });
let browser;
try {
  await ok(korva, 'bootstrap_owner', OWNER);
  const company = await ok(korva, 'create_company', { input: { name: 'Bench Traders', fy_start_year: 2025 } });
  const books = await salesBooks(korva, company.id);
  const started = performance.now();
  for (let i = 0; i < count; i++) await books.invoice({ date: dateOf(i), status: i % 10 === 9 ? 'DRAFT' : 'POSTED', ratePaise: 10_000 + i });
  console.log(`books: ${count} invoices posted in ${((performance.now() - started) / 1000).toFixed(1)} s`);

  browser = await launchBrowser();
  const { page } = await openPage(browser);
  await page.goto(korva.url);
  // The owner made above is signed in already.
  await page.getByRole('button', { name: 'Open Company' }).click();
  await page.getByText(/Business overview for/).waitFor();

  const rows = page.locator('.voucher-screen table tbody tr');
  const firstNumber = () => rows.first().locator('td').first().textContent();
  const search = page.getByRole('searchbox', { name: 'Search' });
  const toDate = page.getByRole('textbox', { name: 'To date' });
  const status = page.getByRole('combobox', { name: 'Status' });
  // Checked in the page at each frame; the page's policy runs no text as script.
  const until = (check, arg) => page.waitForFunction(check, arg, { polling: 'raf', timeout: 60_000 });
  const shownFirst = (text) => until((t) => document.querySelector('.voucher-screen table tbody tr td')?.textContent === t, text);
  const shownCount = (n) => until((k) => document.querySelectorAll('.voucher-screen table tbody tr').length === k, n);
  const allDrafts = () =>
    until(() => {
      const rows = [...document.querySelectorAll('.voucher-screen table tbody tr')];
      return rows.length > 0 && rows.every((r) => /DRAFT/.test(r.textContent));
    });
  const timed = async (act, done) => {
    const from = performance.now();
    await act();
    await done();
    return performance.now() - from;
  };
  // The form opens with its customer picker's list open: the first Escape closes that.
  const closePicker = async () => {
    await page.getByRole('combobox', { name: 'Customer' }).waitFor();
    await page.keyboard.press('Escape');
    await page.getByRole('listbox').waitFor({ state: 'detached' });
  };
  // Warm: the screen and its list once.
  await page.keyboard.press('F8');
  await closePicker();
  await page.keyboard.press('Escape');
  await page.getByText('Showing 50 rows').waitFor({ timeout: 120_000 }).catch(async (e) => {
    await page.screenshot({ path: '/tmp/ui62-bench.png' });
    throw e;
  });
  const newest = await firstNumber();

  const times = { open: [], search: [], status: [], dates: [] };
  for (let run = 0; run < runs; run++) {
    await page.getByRole('button', { name: /New Sales Invoice/ }).click();
    await closePicker();
    times.open.push(await timed(() => page.keyboard.press('Escape'), () => page.getByText('Showing 50 rows').waitFor()));

    times.search.push(await timed(() => search.fill(`/${String(Math.floor((count - 1) / 10)).padStart(4, '0')}`), () => shownCount(10)));
    await search.fill('');
    await shownFirst(newest);

    times.status.push(await timed(() => status.selectOption('DRAFT'), allDrafts));
    await status.selectOption('');
    await shownFirst(newest);

    times.dates.push(await timed(async () => {
      await toDate.fill('30-04-2025');
      await toDate.press('Tab');
    }, () => shownFirst(number(lastOfApril))));
    await toDate.fill('');
    await toDate.press('Tab');
    await shownFirst(newest);
  }
  console.log(`${count} sales invoices, warm page, ${runs} runs:`);
  for (const [name, list] of Object.entries(times)) timings(name, list, 10);
} finally {
  await browser?.close();
  await korva.stop();
  rmSync(dataDir, { recursive: true, force: true });
}
