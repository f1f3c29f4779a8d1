// The reports screen on large generated books, timed in Chromium against a
// real korva: the day book of one financial year (100k vouchers) from "Run"
// to its table on screen, and "Download PDF" of that year's trial balance
// from the click to the file saved.
//
//   KORVA_BINARY=build-release/korva node bench/reports_ui_bench.mjs [runs] [vouchers]
//
// The books (default 500,000 two-line journals over 1,000 ledgers and five
// financial years, 2021-22 to 2025-26) are written straight into the company
// file with SQL while korva is stopped, as the C++ report benchmarks do, then
// korva is started again on the same data folder.
import { existsSync, rmSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { performance } from 'node:perf_hooks';

const here = dirname(fileURLToPath(import.meta.url));
const e2e = join(here, '..', 'ui', 'e2e', 'support');
process.env.KORVA_BINARY ??= join(here, '..', 'build', 'korva');
const { startKorva } = await import(join(e2e, 'korva.mjs'));
const { launchBrowser, openPage } = await import(join(e2e, 'browser.mjs'));
const { OWNER, answerNextSave, ok, startWithGeneratedBooks, timings } = await import(join(here, 'ui_bench_support.mjs'));

const runs = Number(process.argv[2] ?? 5);
const vouchers = Number(process.argv[3] ?? 500_000);

// Ledgers under four seeded groups; voucher n on day floor((n-1)·1826/N)
// from 2021-04-01, debiting one ledger and crediting another.
const GENERATE = `
import sqlite3, sys
path, company, fy, n = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
db = sqlite3.connect(path)
db.executescript("PRAGMA foreign_keys = OFF")
db.execute("BEGIN")
db.execute("""
WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < 999)
INSERT INTO ledgers (id, company_id, name, group_id, opening_balance_paise, opening_balance_type, party_type, created_at, updated_at)
SELECT printf('bl%04d', i), ?1, printf('Bench Ledger %04d', i),
       (SELECT id FROM account_groups WHERE name = CASE i % 4 WHEN 0 THEN 'Sundry Debtors' WHEN 1 THEN 'Sundry Creditors'
                                                             WHEN 2 THEN 'Indirect Expenses' ELSE 'Indirect Incomes' END),
       0, 'DEBIT', 'NONE', '2021-01-01T00:00:00Z', '2021-01-01T00:00:00Z' FROM s""", (company,))
db.execute("""
WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < ?3)
INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date, status, created_at, updated_at)
SELECT printf('bv%09d', i), ?1, ?2, 'JOURNAL', printf('JV/%09d', i), date('2021-04-01', ((i - 1) * 1826 / ?3) || ' days'), 'POSTED',
       strftime('%Y-%m-%dT%H:%M:%SZ', '2021-01-01', i || ' seconds'), strftime('%Y-%m-%dT%H:%M:%SZ', '2021-01-01', i || ' seconds') FROM s""",
    (company, fy, n))
db.execute("""
WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < ?1)
INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise, line_order)
SELECT printf('be%09d_0', i), printf('bv%09d', i), printf('bl%04d', (i * 7) % 1000), 100000 + (i % 997) * 100, 0, 0 FROM s
UNION ALL
SELECT printf('be%09d_1', i), printf('bv%09d', i), printf('bl%04d', (i * 7 + 1 + i % 13) % 1000), 0, 100000 + (i % 997) * 100, 1 FROM s""", (n,))
db.commit()
db.execute("PRAGMA optimize")
db.close()
`;

const { korva, dataDir } = await startWithGeneratedBooks(startKorva, { prefix: 'korva-reports-bench-', companyName: 'Bench Traders', generate: GENERATE, vouchers });
let browser;
try {
  browser = await launchBrowser();
  const { context, page } = await openPage(browser);
  // The last day of the year, so that the year's reports are the defaults.
  await context.clock.setFixedTime(new Date('2026-03-31T12:00:00+05:30'));
  await page.goto(korva.url);
  await page.getByLabel('Local User / Email / Mobile', { exact: true }).fill(OWNER.email);
  await page.getByLabel('Password', { exact: true }).fill(OWNER.password);
  await page.getByRole('button', { name: 'Login' }).click();
  const openCompany = page.getByRole('button', { name: 'Open Company' });
  await openCompany.waitFor();
  await openCompany.click();
  await page.getByRole('button', { name: /Search screens, reports, tools/ }).waitFor();
  await page.keyboard.press('Control+K');
  await page.waitForFunction(() => document.activeElement?.getAttribute('placeholder') === 'Search screens, reports, tools…');
  await page.keyboard.type('Day Book');
  await page.keyboard.press('Enter');

  // The first run (on opening) asks for the whole year. Each timed "Run"
  // follows an untimed one for the year's first day, and ends when the table
  // shows the year's total again.
  const totalRow = page.locator('.report-card tr.report-total-row');
  await totalRow.waitFor({ timeout: 600_000 });
  const yearTotal = await totalRow.textContent();
  const to = page.getByLabel('To', { exact: true });
  const showsTotal = (text, same) =>
    page.waitForFunction(([t, s]) => {
      const row = document.querySelector('.report-card tr.report-total-row');
      return row !== null && (row.textContent === t) === s;
    }, [text, same], { timeout: 600_000, polling: 10 });
  const dayBook = [];
  for (let i = 0; i < runs; i++) {
    await to.fill('01-04-2025');
    await to.press('Tab');
    await page.getByRole('button', { name: 'Run' }).click();
    await showsTotal(yearTotal, false);
    await to.fill('31-03-2026');
    await to.press('Tab');
    const start = performance.now();
    await page.getByRole('button', { name: 'Run' }).click();
    await showsTotal(yearTotal, true);
    dayBook.push(performance.now() - start);
  }
  const shownRows = await page.locator('.report-card tbody tr').count();
  timings('DayBook year Run→table', dayBook);
  console.log(`  (the windowed table drew ${shownRows} rows of the year)`);

  await page.getByRole('tab', { name: 'Trial Balance' }).click();
  await page.locator('.report-card tr.report-total-row').waitFor({ timeout: 600_000 });
  const pdf = [];
  for (let i = 0; i < runs; i++) {
    const name = `tb-${i}.pdf`;
    await answerNextSave(korva, name);
    const file = join(korva.exportDir, name);
    const start = performance.now();
    await page.locator('.reports-header').getByRole('button', { name: 'Download PDF' }).click();
    while (!existsSync(file) || statSync(file).size === 0) await new Promise((r) => setTimeout(r, 5));
    pdf.push(performance.now() - start);
  }
  timings('TrialBalance Download PDF', pdf);
  await context.close();
} finally {
  await browser?.close();
  await korva.stop();
  rmSync(dataDir, { recursive: true, force: true });
}
