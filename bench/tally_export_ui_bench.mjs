// The Tally export's way from the core's reply to the saved file, timed in
// Chromium against a real korva: the page asks generate_tally_export for the
// whole range with every master (as the full-company export does), and from
// the moment the reply is parsed the clock runs through the save helpers'
// steps (the text made UTF-8 and base64 as ui/src/api/fileTransfer.ts's
// saveTextFileAs does, then save_file_as, the dialog answered by the test
// control) until the file is on disk.
//
//   KORVA_BINARY=build-release/korva node bench/tally_export_ui_bench.mjs [runs] [vouchers]
//
// The books (default 50,000 posted vouchers of one year, three entries each
// and a stock line on the goods vouchers, over 2,000 party ledgers and 3,000
// items) are written straight into the company file with SQL while korva is
// stopped, then korva is started again on the same data folder.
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
const vouchers = Number(process.argv[3] ?? 50_000);

const GENERATE = `
import sqlite3, sys
path, company, fy, n = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
db = sqlite3.connect(path)
db.execute("BEGIN")
db.execute("""
WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 2000)
INSERT INTO ledgers (id, company_id, name, group_id, party_type, opening_balance_paise, opening_balance_type, gstin,
                     address, state, created_at, updated_at)
SELECT printf('TL%d', i), ?1, printf('Party %05d & Sons', i), (SELECT id FROM account_groups WHERE name = 'Sundry Debtors'),
       'CUSTOMER', i * 1000, CASE i % 2 WHEN 0 THEN 'DEBIT' ELSE 'CREDIT' END, '27AAACR5055K1Z5',
       printf('Shop %d, Main Road', i), 'Maharashtra', '2025-01-01T00:00:00Z', '2025-01-01T00:00:00Z' FROM s""", (company,))
db.execute("""
WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 3000)
INSERT INTO items (id, company_id, name, hsn_sac, gst_rate_type, gst_rate_basis_points, unit_id, opening_qty_milli,
                   opening_rate_paise, opening_value_paise, created_at, updated_at)
SELECT printf('TI%d', i), ?1, printf('Item <%05d>', i), '8471', 'TAXABLE', 1800,
       (SELECT id FROM units_of_measure WHERE code = 'NOS'), 10000, 5000, 50000, '2025-01-01T00:00:00Z',
       '2025-01-01T00:00:00Z' FROM s""", (company,))
db.execute("""
WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < ?3)
INSERT INTO vouchers (id, company_id, financial_year_id, voucher_type, voucher_number, voucher_date, narration, status,
                      created_at, updated_at)
SELECT printf('TV%d', i), ?1, ?2, CASE WHEN i % 20 < 8 THEN 'SALES' WHEN i % 20 < 14 THEN 'PURCHASE'
       WHEN i % 20 = 14 THEN 'CREDIT_NOTE' WHEN i % 20 = 15 THEN 'DEBIT_NOTE' WHEN i % 20 < 18 THEN 'RECEIPT'
       WHEN i % 20 = 18 THEN 'PAYMENT' ELSE 'JOURNAL' END,
       printf('V/%06d', i), date('2025-04-01', printf('+%d days', i % 365)), 'Generated for the export', 'POSTED',
       '2025-04-01T00:00:00Z', '2025-04-01T00:00:00Z' FROM s""", (company, fy, n))
db.execute("""
WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < ?1 * 3)
INSERT INTO voucher_entries (id, voucher_id, ledger_id, debit_paise, credit_paise, line_order)
SELECT printf('TE%d', i), printf('TV%d', (i - 1) / 3 + 1),
       CASE (i - 1) % 3 WHEN 0 THEN printf('TL%d', ((i - 1) / 3) % 2000 + 1)
            WHEN 1 THEN (SELECT id FROM ledgers WHERE name = 'Sales') ELSE (SELECT id FROM ledgers WHERE name = 'Output IGST') END,
       CASE (i - 1) % 3 WHEN 0 THEN (10000 + ((i - 1) / 3 % 97) * 100) * 118 / 100 ELSE 0 END,
       CASE (i - 1) % 3 WHEN 1 THEN 10000 + ((i - 1) / 3 % 97) * 100 WHEN 2 THEN (10000 + ((i - 1) / 3 % 97) * 100) * 18 / 100
            ELSE 0 END,
       (i - 1) % 3 FROM s""", (n,))
db.execute("""
WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < ?1)
INSERT INTO voucher_inventory_lines (id, voucher_id, item_id, quantity_scaled, rate_paise, amount_paise, godown_id, line_order)
SELECT printf('TS%d', i), printf('TV%d', i), printf('TI%d', i % 3000 + 1), 1000, 10000 + (i % 97) * 100,
       10000 + (i % 97) * 100, (SELECT id FROM godowns WHERE name = 'Main Location'), 0 FROM s WHERE i % 20 < 16""", (n,))
db.commit()
db.execute("PRAGMA optimize")
db.close()
`;

const { korva, company, dataDir } = await startWithGeneratedBooks(startKorva, { prefix: 'korva-tally-export-bench-', companyName: 'Tally Bench & Co', generate: GENERATE, vouchers });
let browser;
try {
  await ok(korva, 'login', { identifier: OWNER.email, password: OWNER.password });
  browser = await launchBrowser();
  const { context, page } = await openPage(browser);
  await page.goto(korva.url);
  await page.waitForFunction(() => sessionStorage.getItem('korva.launch-token') !== null);

  const call = [];
  const encode = [];
  const save = [];
  let xmlBytes = 0;
  for (let i = 0; i < runs; i++) {
    const name = `tally-${i}.xml`;
    await answerNextSave(korva, name);
    const file = join(korva.exportDir, name);
    const timesInPage = await page.evaluate(async (companyId) => {
      const token = sessionStorage.getItem('korva.launch-token');
      const ipc = async (command, args) => {
        const response = await fetch(`/ipc/${command}`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Korva-Token': token },
          body: JSON.stringify(args),
        });
        const value = JSON.parse(await response.text());
        if (!response.ok) throw new Error(String(value));
        return value;
      };
      const asked = performance.now();
      const result = await ipc('generate_tally_export', {
        companyId, fromDate: '0001-01-01', toDate: '9999-12-31', options: { all_masters: true },
      });
      const replied = performance.now();
      // saveTextFileAs: UTF-8 bytes, base64 in slices of 32,768, save_file_as.
      const bytes = new TextEncoder().encode(result.xml);
      let binary = '';
      for (let start = 0; start < bytes.length; start += 32_768)
        binary += String.fromCharCode.apply(null, bytes.subarray(start, start + 32_768));
      const contentBase64 = btoa(binary);
      const encoded = performance.now();
      const path = await ipc('save_file_as', {
        defaultName: 'Tally_Bench_Full.xml', filterName: 'Tally XML', filterExtensions: ['xml'], contentBase64,
      });
      const saved = performance.now();
      return { call: replied - asked, encode: encoded - replied, save: saved - replied, bytes: bytes.length, path };
    }, company.id);
    while (!existsSync(file) || statSync(file).size < timesInPage.bytes) await new Promise((r) => setTimeout(r, 5));
    call.push(timesInPage.call);
    encode.push(timesInPage.encode);
    save.push(timesInPage.save);
    xmlBytes = timesInPage.bytes;
  }
  console.log(`xml: ${(xmlBytes / (1024 * 1024)).toFixed(1)} MB`);
  timings('generate_tally_export (page)', call, 30);
  timings('reply → base64 in the page', encode, 30);
  timings('reply → saved file', save, 30);
  await context.close();
} finally {
  await browser?.close();
  await korva.stop();
  rmSync(dataDir, { recursive: true, force: true });
}
