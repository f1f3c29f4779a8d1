// The full-company Tally import against a real korva, as a new user works:
// a masters file and a day book imported into the open company with the
// progress card and then the result card, an import the core refuses, and a
// new company made from a file and then switched to.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { ok, until } from './support/flows.mjs';
import { installation } from './shell.setup.mjs';
import { DAY_BOOK, MASTERS, pick, tallyPage } from './tally.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Keeps a copy of everything the core sends on the page's event stream, as
// `window.eventStreamText`, without taking it from the page.
function keepEventStream() {
  window.eventStreamText = '';
  const fetchFromPage = window.fetch;
  window.fetch = async (...args) => {
    const response = await fetchFromPage(...args);
    if (!String(args[0]).endsWith('/events') || !response.body) return response;
    const [forPage, forTest] = response.body.tee();
    void (async () => {
      const reader = forTest.getReader();
      const decoder = new TextDecoder();
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        window.eventStreamText += decoder.decode(value, { stream: true });
      }
    })();
    return new Response(forPage, { status: response.status, statusText: response.statusText, headers: response.headers });
  };
}

// Rupees as the result card writes them: two decimals, grouped the Indian way.
const rupees = (paise) => {
  const whole = String(Math.trunc(Math.abs(paise) / 100));
  const grouped = whole.length <= 3 ? whole : `${whole.slice(0, -3).replace(/\B(?=(\d{2})+$)/g, ',')},${whole.slice(-3)}`;
  return `₹${paise < 0 ? '-' : ''}${grouped}.${String(Math.abs(paise) % 100).padStart(2, '0')}`;
};

test('full tally import into the open company: progress, then the result', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva, { companyName: 'Sharma Traders' });
    const { page } = await tallyPage(browser, korva, { initScript: keepEventStream });
    await pick(page, 'Choose File & Preview', MASTERS);
    await pick(page, 'Choose Transactions File & Preview', DAY_BOOK);
    await page.getByText('Transactions file: day_book.xml · Encoding: UTF-8').waitFor();
    // The call waits until the card before the first record was seen.
    const held = [];
    await page.route('**/ipc/import_full_tally_company_into_current_company', (route) => held.push(route));
    await page.getByRole('button', { name: 'Import into Sharma Traders' }).click();
    const card = page.getByLabel('Importing Tally Company');
    await card.getByText('Starting…').waitFor();
    await card.getByText('0%', { exact: true }).waitFor();
    await card.getByText('Processed: 0 / — · Remaining: — · Recovered: 0 · Warnings: 0').waitFor();
    assert.equal(await page.locator('.import-progress-bar .import-progress-fill').evaluate((el) => el.style.width), '0%');
    await until(async () => held.length === 1);
    const sent = JSON.parse(held[0].request().postData());
    assert.equal(sent.companyId, company.id);
    assert.match(sent.masterXml, /All Masters/);
    assert.match(sent.transactionsXml, /<VOUCHER /);
    assert.equal(typeof sent.progress, 'number');
    const replied = page.waitForResponse((r) => r.url().includes('/ipc/import_full_tally_company_into_current_company'));
    await held[0].continue();
    const result = await (await replied).json();

    // The result card, from the core's own result.
    const s = result.import;
    const heading = { SUCCESS: 'Import completed successfully.', SUCCESS_WITH_WARNINGS: 'Import completed with warnings.' }[result.status];
    await page.getByRole('heading', { name: heading }).waitFor();
    const done = page.getByLabel('Import result');
    await done.getByText(/^Company: Sharma Traders · Financial Year 01-04-2024 to 31-03-2025$/).waitFor();
    await done
      .getByText(`Groups ${s.groups_created} · Ledgers ${s.ledgers_created} · Units ${s.units_created} · Items ${s.items_created} · Godowns ${s.godowns_created}`)
      .waitFor();
    assert.equal(s.vouchers_created, 8);
    await done.getByText(`Vouchers imported: 8 · Already imported (unchanged, re-run is safe): ${s.vouchers_already_imported}`, { exact: false }).waitFor();
    // The sample's bill rows all come across: no line about bills left behind.
    assert.equal(s.vouchers_missing_bill_allocations, 0);
    assert.equal(await done.getByText('Bill-wise allocation not imported', { exact: false }).count(), 0);
    assert.equal(result.voucher_posting_net_paise, 0);
    await done.getByText('Voucher posting integrity: PASS — every voucher this import actually posted balances to zero.').waitFor();
    await done.getByText(`Source opening balance difference: ${rupees(result.source_opening_balance_diff_paise)}`, { exact: false }).waitFor();
    assert.ok(s.warnings.length > 0);
    await done.getByText(`Warnings (${s.warnings.length}):`).waitFor();
    const categories = await done.getByRole('list', { name: 'Warning categories' }).getByRole('listitem').allTextContents();
    assert.equal(categories.reduce((n, line) => n + Number(line.split(': ').at(-1)), 0), s.warnings.length);
    const other = categories.findIndex((c) => c.startsWith('Other Warnings: '));
    assert.ok(other === -1 || other === categories.length - 1, categories.join('\n'));
    await done.getByRole('button', { name: 'View Details' }).click();
    assert.deepEqual(await done.getByRole('list', { name: 'Warnings' }).getByRole('listitem').allTextContents(), s.warnings);
    await done.getByRole('button', { name: 'Hide Details' }).click();
    assert.equal(await done.getByRole('list', { name: 'Warnings' }).count(), 0);

    // The progress came from the core on the call's channel, voucher counters
    // included. What reached the page is checked rather than the frames drawn:
    // stages that follow each other within one frame are drawn only once.
    const progress = (await page.evaluate(() => window.eventStreamText))
      .split('\n')
      .filter((line) => line.startsWith('data: '))
      .map((line) => JSON.parse(line.slice(6)))
      .filter((m) => m.channel === sent.progress)
      .map((m) => m.payload);
    const stages = progress.map((p) => p.stage);
    assert.ok(stages.includes('VOUCHERS') && stages.includes('RECONCILIATION'), stages.join(', '));
    assert.ok(
      progress.some((p) => p.stage === 'VOUCHERS' && p.stage_label === 'Importing Vouchers' && typeof p.vouchers_imported === 'number'),
      JSON.stringify(progress),
    );
    assert.equal((await ok(korva, 'list_ledgers', { companyId: company.id, filter: {} })).some((l) => l.name === 'Mehta & Sons'), true);

    await done.getByRole('button', { name: 'Import Another File' }).click();
    await page.getByRole('button', { name: 'Choose File & Preview' }).waitFor();
    assert.equal(await page.getByLabel('Import result').count(), 0);
  } finally {
    await korva.stop();
  }
});

test('full tally import: a refused import keeps the choices; a new company is made and switched to', async () => {
  const korva = await startKorva();
  try {
    await installation(korva);
    const { page } = await tallyPage(browser, korva);
    await pick(page, 'Choose File & Preview', MASTERS);
    await page.getByRole('button', { name: 'Import into Acme Traders' }).click();
    await page
      .getByRole('alert')
      .getByText(
        `The selected Tally files appear to belong to a different company ('Sharma Traders') than the one currently open ('Acme Traders'). If this is intentional, use "Create New Company from Tally" instead.`,
      )
      .waitFor();
    await page.getByText('Master/company file: all_masters.utf16.xml · Encoding: UTF-16 LE').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Import into Acme Traders' }).isEnabled(), true);

    // A new company: the name from the file, none for a blank one.
    await page.getByLabel('Create New Company from Tally').check();
    const name = page.getByLabel('New Company Name');
    assert.equal(await name.inputValue(), 'Sharma Traders');
    const start = page.getByRole('button', { name: 'Create New Company & Import' });
    await name.fill('   ');
    assert.equal(await start.isDisabled(), true);
    await name.fill('  Sharma Traders (Tally)  ');
    const called = page.waitForRequest((r) => r.url().includes('/ipc/import_full_tally_company_as_new_company'));
    await start.click();
    assert.equal(JSON.parse((await called).postData()).newCompanyName, 'Sharma Traders (Tally)');
    await page.getByLabel('Import result').getByText(/^Company: Sharma Traders \(Tally\)/).waitFor();

    await page.getByRole('button', { name: 'Switch to Imported Company' }).click();
    await until(async () => (await ok(korva, 'get_active_company', {}))?.name === 'Sharma Traders (Tally)');
    await page.getByRole('button', { name: 'Sharma Traders (Tally)', exact: true }).waitFor();
  } finally {
    await korva.stop();
  }
});
