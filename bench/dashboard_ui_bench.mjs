// Time until the dashboard is fully loaded (every widget settled: its eleven
// calls answered and drawn) in Chromium against a real korva on large
// generated trading books.
//
//   KORVA_BINARY=build/korva node bench/dashboard_ui_bench.mjs [iterations]
//   KORVA_BENCH_TRADE_VOUCHERS=N sets the size (default 100,000 vouchers)
//
// The books have the shape of those of bench/dashboard_bench.cpp: vouchers over
// five years (purchases, sales, receipts), three entries each over 1,000
// parties, bills with three in four settled, 5,000 items (a third with a
// reorder level) with 1.2 movements a voucher. They are written straight into
// the company file with the sqlite3 shell while korva is stopped; korva then
// opens them as a user's file (no ANALYZE). The page's clock stands at
// 15 March 2025, so "This Month" and the ageing fall inside the books.
//
// Each run opens the dashboard afresh (from All Tools) and times from the
// click to the moment no widget is busy any more.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { performance } from 'node:perf_hooks';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const ui = join(root, 'ui');
process.env.KORVA_BINARY = resolve(process.env.KORVA_BINARY ?? join(root, 'build', 'korva'));
const { startKorva } = await import(pathToFileURL(join(ui, 'e2e', 'support', 'korva.mjs')).href);
const { launchBrowser, openPage } = await import(pathToFileURL(join(ui, 'e2e', 'support', 'browser.mjs')).href);

const iterations = Number(process.argv[2] ?? 5);
const vouchers = Number(process.env.KORVA_BENCH_TRADE_VOUCHERS ?? 100_000);
if (!Number.isSafeInteger(vouchers) || vouchers < 8) throw new Error('KORVA_BENCH_TRADE_VOUCHERS must be a whole number of at least 8');
const OWNER = { fullName: 'Bench Owner', email: 'bench@example.in', phone: '9876543210', password: 'secret123' };

async function ok(korva, name, args) {
  const reply = await korva.call(name, args);
  if (reply.status !== 200) throw new Error(`${name}: ${JSON.stringify(reply.body)}`);
  return reply.body;
}

// The books, as one script for the sqlite3 shell; the sizes are whole numbers
// checked above, the company id is the core's own UUID.
function booksScript(company) {
  const bills = Math.min(200_000, Math.floor((vouchers * 2) / 5));
  const movements = Math.floor((vouchers * 6) / 5);
  const items = 5000;
  const n = (count) => `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${count} - 1) `;
  const day = (i) => `date('2020-04-01', printf('+%d days', ${i} * 1826 / ${vouchers}))`;
  const invoices = Math.floor((vouchers * 3) / 4);
  return `
PRAGMA foreign_keys = OFF;
BEGIN;
${n(1000)} INSERT INTO ledgers (id, company_id, name, group_id, party_type, created_at, updated_at)
  SELECT printf('P%06d', i), '${company}', printf('Party %06d', i), (SELECT id FROM account_groups WHERE name = 'Sundry Debtors'), 'BOTH',
  '2020-04-01T00:00:00Z', '2020-04-01T00:00:00Z' FROM n;
INSERT INTO ledgers (id, company_id, name, group_id, party_type, created_at, updated_at)
  VALUES ('GST', '${company}', 'GST', (SELECT id FROM account_groups WHERE name = 'Duties & Taxes'), 'NONE', '2020-04-01T00:00:00Z', '2020-04-01T00:00:00Z');
${n(vouchers)} INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date, status, created_at, updated_at)
  SELECT printf('v%09d', i), '${company}', 'fy', CASE i % 4 WHEN 0 THEN 'PURCHASE' WHEN 3 THEN 'RECEIPT' ELSE 'SALES' END,
  printf('%d', i), ${day('i')}, 'POSTED', '2020-04-01T00:00:00Z', '2020-04-01T00:00:00Z' FROM n;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${vouchers * 3} - 1),
  named AS (SELECT (SELECT id FROM ledgers WHERE name = 'Sales') AS sales, (SELECT id FROM ledgers WHERE name = 'Purchase') AS purchase,
  (SELECT id FROM ledgers WHERE name = 'Cash') AS cash)
INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise, line_order)
  SELECT printf('e%09d_%d', i / 3, i % 3), printf('v%09d', i / 3),
  CASE i % 3 WHEN 0 THEN printf('P%06d', (i / 3) % 1000)
    WHEN 1 THEN CASE (i / 3) % 4 WHEN 0 THEN named.purchase WHEN 3 THEN named.cash ELSE named.sales END ELSE 'GST' END,
  CASE WHEN (i / 3) % 4 = 0 THEN (CASE i % 3 WHEN 0 THEN 0 WHEN 1 THEN 1000 ELSE 180 END)
    WHEN (i / 3) % 4 = 3 THEN (CASE i % 3 WHEN 1 THEN 1180 ELSE 0 END) ELSE (CASE i % 3 WHEN 0 THEN 1180 ELSE 0 END) END,
  CASE WHEN (i / 3) % 4 = 0 THEN (CASE i % 3 WHEN 0 THEN 1180 ELSE 0 END)
    WHEN (i / 3) % 4 = 3 THEN (CASE i % 3 WHEN 0 THEN 1180 ELSE 0 END) ELSE (CASE i % 3 WHEN 1 THEN 1000 WHEN 2 THEN 180 ELSE 0 END) END,
  i % 3 FROM n, named;
${n(bills)} INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, bill_date, due_date, source_voucher_id, amount_paise, created_at)
  SELECT printf('b%09d', i), '${company}', printf('P%06d', i % 1000), 'NEW_REF', printf('%d', i), ${day('i')}, date(${day('i')}, '+30 days'),
  printf('v%09d', i), 1180, '2020-04-01T00:00:00Z' FROM n WHERE i % 4 <> 3;
${n(bills)} INSERT INTO bill_allocations (id, company_id, party_ledger_id, reference_type, bill_reference, source_voucher_id, against_bill_id, amount_paise, created_at)
  SELECT printf('s%09d', i), '${company}', printf('P%06d', i % 1000), 'AGAINST_REF', printf('%d', i), printf('v%09d', i - i % 4 + 3),
  printf('b%09d', i), 1180, '2020-04-01T00:00:00Z' FROM n WHERE i % 4 IN (0, 1);
${n(items)} INSERT INTO items (id, company_id, name, unit_id, track_inventory, opening_qty_milli, opening_value_paise, reorder_level_milli, status, created_at, updated_at)
  SELECT printf('it%07d', i), '${company}', printf('Item %07d', i), (SELECT id FROM units_of_measure WHERE code = 'PCS'), 1, 10000, 50000,
  CASE WHEN i % 3 = 0 THEN 1000000 END, 'ACTIVE', '2020-04-01T00:00:00Z', '2020-04-01T00:00:00Z' FROM n;
${n(movements)} INSERT INTO inventory_movements (id, voucher_id, item_id, movement_type, quantity_scaled, movement_date, created_at, godown_id)
  SELECT printf('m%09d', i), printf('v%09d', (i % ${invoices}) / 3 * 4 + (i % 3)),
  printf('it%07d', CASE WHEN i % 10 = 0 THEN 0 ELSE i % ${items} END),
  CASE (i % ${invoices}) % 3 WHEN 0 THEN 'PURCHASE_IN' ELSE CASE WHEN i % 17 = 0 THEN 'ADJUSTMENT_OUT' ELSE 'SALE_OUT' END END,
  CASE (i % ${invoices}) % 3 WHEN 0 THEN 3000 ELSE 1000 END,
  ${day(`((i % ${invoices}) / 3 * 4 + (i % 3))`)}, '2020-04-01T00:00:00Z', (SELECT id FROM godowns WHERE is_system = 1) FROM n;
INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, amount_paise, line_order)
  SELECT 'l' || substr(id, 2), voucher_id, item_id, quantity_scaled, 600, quantity_scaled * 600 / 1000, 0
  FROM inventory_movements WHERE movement_type <> 'ADJUSTMENT_OUT';
COMMIT;
PRAGMA foreign_keys = ON;
`;
}

const scratch = mkdtempSync(join(tmpdir(), 'korva-dashboard-bench-'));
const dataDir = join(scratch, 'data');
let korva;
let browser;
try {
  korva = await startKorva({ dataDir });
  await ok(korva, 'bootstrap_owner', OWNER);
  const company = await ok(korva, 'create_company', { input: { name: 'Bench Traders', fy_start_year: 2024 } });
  await korva.stop();
  if (!/^[0-9a-f-]{36}$/.test(company.id)) throw new Error(`unexpected company id ${company.id}`);
  const started = performance.now();
  const written = spawnSync('sqlite3', [join(dataDir, 'companies', `${company.id}.db`)], { input: booksScript(company.id), encoding: 'utf8' });
  if (written.status !== 0) throw new Error(`sqlite3: ${written.stderr}`);
  console.log(`books: ${vouchers.toLocaleString('en-IN')} vouchers written in ${((performance.now() - started) / 1000).toFixed(1)} s`);

  korva = await startKorva({ dataDir });
  browser = await launchBrowser();
  const { context, page } = await openPage(browser);
  await context.clock.setFixedTime(new Date('2025-03-15T10:00:00+05:30'));
  await page.goto(korva.url);
  await page.getByLabel('Local User / Email / Mobile', { exact: true }).fill(OWNER.email);
  await page.getByLabel('Password', { exact: true }).fill(OWNER.password);
  await page.getByRole('button', { name: 'Login' }).click();
  await page.getByRole('heading', { name: 'Select Company' }).waitFor();

  const settled = () =>
    page.waitForFunction(() => document.querySelector('.dashboard [aria-busy]') && !document.querySelector('.dashboard [aria-busy="true"]'), null, {
      timeout: 0,
      polling: 20,
    });
  const times = [];
  let start = performance.now();
  await page.getByRole('button', { name: 'Open Company' }).click();
  await settled();
  console.log(`first opening (from the company selector): ${(performance.now() - start).toFixed(0)} ms`);
  for (let i = 0; i < iterations; i++) {
    await page.getByRole('button', { name: 'All Tools' }).click();
    await page.getByRole('heading', { name: 'All Tools' }).waitFor();
    await page.keyboard.press('Control+K');
    await page.waitForFunction(() => document.activeElement?.getAttribute('placeholder') === 'Search screens, reports, tools…');
    await page.keyboard.type('Dashboard');
    start = performance.now();
    await page.keyboard.press('Enter');
    await settled();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(0);
  console.log(`DashboardFullyLoaded/${vouchers}   p50 ${at(0.5).padStart(7)} ms   p95 ${at(0.95).padStart(7)} ms   (${iterations} runs)`);
} finally {
  await browser?.close();
  await korva?.stop();
  rmSync(scratch, { recursive: true, force: true });
}
