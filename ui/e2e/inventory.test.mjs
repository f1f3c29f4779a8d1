// The inventory screens against a real korva, as a storekeeper works: godowns
// and stock adjustments, batches with the expiry, reorder and ageing
// reports, bills of material and a production run, and the stock valuation
// with its CSV export. The browser sits in India a little after midnight,
// when the UTC date is still the day before: every "today" must be the local one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { label, offeredRecords, ok, openScreen, pickRecord } from './support/flows.mjs';
import { installation, openShell } from './shell.setup.mjs';

// 02:00 in India on 1 June 2025 is still 31 May in UTC.
const NOW = new Date('2025-06-01T02:00:00+05:30');
const TODAY = '2025-06-01';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const ipc = (command) => (req) => req.url().endsWith(`/ipc/${command}`);
// The arguments the page sends with the next call of a command, while `act` runs.
async function sent(page, command, act) {
  const asked = page.waitForRequest(ipc(command));
  await act();
  return (await asked).postDataJSON();
}

// A strict RFC 4180 reader for files whose every cell is quoted: records end
// in CRLF (the last may end the file instead), quotes inside a cell are
// doubled, and anything else is refused.
function readQuotedCsv(text) {
  const rows = [];
  let i = 0;
  while (i < text.length) {
    const row = [];
    for (;;) {
      assert.equal(text[i], '"', `cell at ${i} is not quoted`);
      let cell = '';
      for (i += 1; ; i += 1) {
        assert.ok(i < text.length, 'unterminated cell');
        if (text[i] === '"') {
          if (text[i + 1] === '"') {
            cell += '"';
            i += 1;
          } else break;
        } else cell += text[i];
      }
      i += 1;
      row.push(cell);
      if (text[i] === ',') {
        i += 1;
        continue;
      }
      if (i === text.length) break;
      assert.equal(text.slice(i, i + 2), '\r\n', `record at ${i} does not end in CRLF`);
      i += 2;
      break;
    }
    rows.push(row);
  }
  return rows;
}

async function items(korva, companyId) {
  const [unit] = await ok(korva, 'list_units_of_measure', { companyId });
  const item = (name, extra) => ok(korva, 'create_item', { companyId, input: { name, unit_id: unit.id, gst_rate_type: 'TAXABLE', gst_rate_basis_points: 1800, track_inventory: true, ...extra } });
  return {
    rod: await item('Steel Rod', { opening_qty_milli: 10000, opening_rate_paise: 10000, reorder_level_milli: 20000 }),
    bolts: await item('Bolt Pack', { batch_tracking: true, expiry_tracking: true }),
    frame: await item('Frame', {}),
    service: await ok(korva, 'create_item', { companyId, input: { name: 'Fitting Service', unit_id: unit.id, gst_rate_type: 'TAXABLE', gst_rate_basis_points: 1800, item_type: 'SERVICE' } }),
  };
}

async function reopen(page, title, heading) {
  await openScreen(page, 'Dashboard');
  await page.getByText('Business overview for This Month').waitFor();
  await openScreen(page, title);
  await page.getByRole('heading', { name: heading }).waitFor();
}

test('godowns and stock adjustments; batches and the three stock reports', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const companyId = company.id;
    const { page, problems } = await openShell(browser, korva, { beforeGoto: (s) => s.context.clock.setFixedTime(NOW) });

    // Nothing in the books: the three reports say so.
    await openScreen(page, 'Batch / Expiry / Reorder');
    await page.getByRole('heading', { name: 'Inventory › Batch / Expiry / Reorder' }).waitFor();
    const asOf = await sent(page, 'get_expiry_report', () => page.getByRole('button', { name: 'Load Reports' }).click());
    assert.equal(asOf.asOfDate, TODAY);
    for (const text of ['No expiry data.', 'No items below reorder level.', 'No ageing data.']) await page.getByText(text).waitFor();

    const { rod, bolts } = await items(korva, companyId);

    // ---- godowns ----
    await reopen(page, 'Godowns / Stock Adjustment', 'Masters › Godowns');
    const godowns = page.getByRole('list', { name: 'Godowns' });
    await godowns.getByText('Default').waitFor();
    await label(page, 'Name *').fill('Back Store');
    await label(page, 'Address').fill('Plot 7, MIDC');
    await page.getByRole('button', { name: '+ Add Godown' }).click();
    await godowns.getByText('Plot 7, MIDC').waitFor();
    assert.equal(await label(page, 'Name *').inputValue(), '');
    const stored = await ok(korva, 'list_godowns', { companyId });
    assert.deepEqual(
      stored.map((g) => [g.name, g.address, g.is_system]),
      [
        ['Main Location', null, true],
        ['Back Store', 'Plot 7, MIDC', false],
      ],
    );

    // ---- stock adjustments ----
    const form = page.getByRole('form', { name: 'Stock Adjustment' });
    await page.getByText('Active financial year: 01-04-2025 to 31-03-2026.', { exact: false }).waitFor();
    assert.equal(await label(form, 'Date *').inputValue(), '01-06-2025');
    // Only stock goods are offered.
    const adjusted = form.getByRole('combobox', { name: 'Item *' });
    assert.deepEqual(await offeredRecords(page, adjusted), ['Bolt Pack', 'Frame', 'Steel Rod']);
    assert.deepEqual(await label(form, 'Godown').locator('option').allTextContents(), ['Default (Main Location)', 'Main Location', 'Back Store']);

    const required = 'Item, date, valid quantity, and reason are required';
    const post = () => form.getByRole('button', { name: 'Post Adjustment' }).click();
    await post();
    await form.getByText(required).waitFor();
    await pickRecord(page, adjusted, 'Steel Rod');
    await label(form, 'Reason *').fill('Count');
    for (const quantity of ['1.2345', 'two', '']) {
      await label(form, 'Quantity').fill(quantity);
      await post();
      await form.getByText(required).waitFor();
    }
    await label(form, 'Quantity').fill('2.5');
    await label(form, 'Date *').fill('01-04-2026');
    await post();
    await form.getByText('Date must be within the active financial year (01-04-2025 to 31-03-2026).').waitFor();
    await label(form, 'Date *').fill('01-06-2025');

    // An increase into the default godown: null goes, the reason as typed.
    await label(form, 'Reason *').fill('  Found in count ');
    const increase = await sent(page, 'create_stock_adjustment', post);
    await page.getByText('Stock adjustment posted.').waitFor();
    assert.deepEqual(increase.input, {
      financial_year_id: (await ok(korva, 'list_financial_years', { companyId })).find((y) => y.is_current).id,
      voucher_date: TODAY,
      item_id: rod.id,
      godown_id: null,
      batch_id: null,
      quantity_scaled: 2500,
      mode: 'INCREASE',
      reason: '  Found in count ',
    });
    assert.equal(await label(form, 'Quantity').inputValue(), '1');
    assert.equal(await label(form, 'Reason *').inputValue(), '');
    assert.equal(await adjusted.inputValue(), 'Steel Rod');

    // A decrease from the other godown, which holds nothing: the core's refusal shows.
    await label(form, 'Godown').selectOption({ label: 'Back Store' });
    await label(form, 'Mode').selectOption('DECREASE');
    await label(form, 'Reason *').fill('Damaged');
    await post();
    await form.getByRole('alert').waitFor();
    const refusal = await form.getByRole('alert').innerText();
    assert.notEqual(refusal, required);
    // The same decrease from the system godown chosen by its own name.
    await label(form, 'Godown').selectOption({ label: 'Main Location' });
    await label(form, 'Quantity').fill('1.5');
    // The refusal's alert goes when the post starts; its answer is what the
    // valuation below must come after.
    const decreased = page.waitForResponse(ipc('create_stock_adjustment'));
    const decrease = await sent(page, 'create_stock_adjustment', post);
    await decreased;
    await form.getByRole('alert').waitFor({ state: 'detached' });
    assert.deepEqual([decrease.input.godown_id, decrease.input.mode, decrease.input.quantity_scaled], [stored[0].id, 'DECREASE', 1500]);
    // Ten opening, 2.5 in and 1.5 out.
    const [rodValue] = (await ok(korva, 'get_stock_valuation_report', { companyId, method: 'WEIGHTED_AVERAGE', asOfDate: TODAY })).filter(
      (r) => r.item_id === rod.id,
    );
    assert.equal(rodValue.quantity_on_hand_scaled, 11000);

    // ---- batches ----
    await reopen(page, 'Batch / Expiry / Reorder', 'Inventory › Batch / Expiry / Reorder');
    const batchItem = page.getByRole('combobox', { name: 'Item' });
    assert.deepEqual(await offeredRecords(page, batchItem), ['Bolt Pack']);
    const addBatch = page.getByRole('button', { name: '+ Add Batch' });
    assert.equal(await addBatch.isDisabled(), true);
    assert.equal(await page.getByRole('button', { name: 'Load Batches' }).isDisabled(), true);
    await pickRecord(page, batchItem, 'Bolt Pack');
    assert.equal(await addBatch.isDisabled(), true);
    await label(page, 'Batch Number').fill('B-1');
    await label(page, 'Expiry Date').fill('15-06-2025');
    await label(page, 'Opening Quantity').fill('2.01');
    const batch = await sent(page, 'create_item_batch', () => addBatch.click());
    assert.deepEqual(batch.input, { item_id: bolts.id, batch_number: 'B-1', expiry_date: '2025-06-15', opening_qty_milli: 2010 });
    await page.getByRole('list', { name: 'Batches' }).getByText('expires 15-06-2025').waitFor();
    assert.deepEqual(
      [await label(page, 'Batch Number').inputValue(), await label(page, 'Opening Quantity').inputValue()],
      ['', '0'],
    );
    const [kept] = await ok(korva, 'list_item_batches', { companyId, itemId: bolts.id });
    assert.deepEqual([kept.batch_number, kept.expiry_date, kept.opening_qty_milli], ['B-1', '2025-06-15', 2010]);
    // A duplicate number is refused by the core, and its text shows.
    await label(page, 'Batch Number').fill('B-1');
    await addBatch.click();
    await page.getByRole('alert').waitFor();

    await page.getByRole('button', { name: 'Load Reports' }).click();
    const expiry = page.getByRole('table', { name: 'Expiry' });
    await expiry.getByRole('cell', { name: 'B-1', exact: true }).waitFor();
    assert.deepEqual(await expiry.getByRole('row').nth(1).getByRole('cell').allInnerTexts(), ['Bolt Pack', 'B-1', '15-06-2025', '2.01', 'EXPIRING_30']);
    const reorder = page.getByRole('table', { name: 'Reorder' });
    assert.deepEqual(await reorder.getByRole('row').nth(1).getByRole('cell').allInnerTexts(), ['Steel Rod', '11', '20', '9']);
    const ageing = page.getByRole('table', { name: 'Stock Ageing' });
    const inbound = await ok(korva, 'get_stock_ageing_report', { companyId, asOfDate: TODAY });
    assert.ok(inbound.some((r) => r.item_name === 'Steel Rod' && r.bucket === '0-30'));
    const shownAgeing = await ageing.getByRole('row').evaluateAll((trs) => trs.slice(1).map((tr) => [...tr.cells].map((td) => td.innerText)));
    assert.deepEqual(shownAgeing, inbound.map((r) => [r.item_name, r.bucket, String(r.quantity_scaled / 1000)]));
    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});

test('bills of material and a production run; the stock valuation and its CSV', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const companyId = company.id;
    const { rod, frame } = await items(korva, companyId);
    const { page, problems } = await openShell(browser, korva, { beforeGoto: (s) => s.context.clock.setFixedTime(NOW) });

    // ---- the bill of materials ----
    await openScreen(page, 'BOM / Manufacturing');
    await page.getByRole('heading', { name: 'Transactions › BOM / Manufacturing' }).waitFor();
    const bomCard = page.getByRole('region', { name: 'Bill of Materials' });
    const finished = bomCard.getByRole('combobox', { name: 'Finished Item' });
    await pickRecord(page, finished, 'Frame');
    const first = bomCard.getByRole('group', { name: 'Component 1' });
    // The finished item is never its own component; services are not offered.
    const component = (group) => group.getByRole('combobox', { name: 'Component' });
    assert.deepEqual(await offeredRecords(page, component(first)), ['Bolt Pack', 'Steel Rod']);
    await pickRecord(page, component(first), 'Bolt Pack');
    await first.getByLabel('Qty per unit').fill('abc');
    await bomCard.getByRole('button', { name: 'Save BOM' }).click();
    await page.getByText('Add at least one valid component').waitFor();

    await bomCard.getByRole('button', { name: '+ Add Component' }).click();
    const second = bomCard.getByRole('group', { name: 'Component 2' });
    await pickRecord(page, component(second), 'Steel Rod');
    await second.getByLabel('Qty per unit').fill('2');
    const saved = await sent(page, 'create_or_replace_bom', () => bomCard.getByRole('button', { name: 'Save BOM' }).click());
    assert.deepEqual(saved.input, { finished_item_id: frame.id, components: [{ component_item_id: rod.id, quantity_per_unit_scaled: 2000 }] });
    await page.getByText('Add at least one valid component').waitFor({ state: 'detached' });
    const shownBom = bomCard.getByRole('table', { name: 'BOM' });
    assert.deepEqual(await shownBom.getByRole('row').nth(1).getByRole('cell').allInnerTexts(), ['Steel Rod', '2']);
    const existing = bomCard.getByRole('list', { name: 'Existing BOMs' });
    await existing.getByText('Frame — ACTIVE').waitFor();
    // "View" shows the stored BOM again after another item was chosen.
    await pickRecord(page, finished, 'Steel Rod');
    await shownBom.waitFor({ state: 'detached' });
    await existing.getByRole('button', { name: 'View' }).click();
    await shownBom.getByRole('cell', { name: 'Steel Rod' }).waitFor();
    assert.equal(await finished.inputValue(), 'Frame');

    // ---- producing ----
    const mfg = page.getByRole('region', { name: 'Manufacturing Entry' });
    assert.equal(await label(mfg, 'Date').inputValue(), '01-06-2025');
    await pickRecord(page, mfg.getByRole('combobox', { name: 'Finished Item' }), 'Frame');
    await label(mfg, 'Quantity to Produce').fill('2.5555');
    await mfg.getByRole('button', { name: 'Produce' }).click();
    await page.getByText('Enter a valid quantity to produce').waitFor();
    await label(mfg, 'Quantity to Produce').fill('2.5');
    const answered = page.waitForResponse((res) => res.url().endsWith('/ipc/create_manufacturing_entry'));
    const produced = await sent(page, 'create_manufacturing_entry', () => mfg.getByRole('button', { name: 'Produce' }).click());
    assert.deepEqual(
      [produced.input.voucher_date, produced.input.finished_item_id, produced.input.quantity_to_produce_scaled, produced.input.narration],
      [TODAY, frame.id, 2500, undefined],
    );
    const result = await (await answered).json();
    const card = mfg.getByRole('region', { name: 'Manufacturing Result' });
    await card.getByText(`${result.voucher_number} — produced 2.5 units`).waitFor();
    assert.equal(result.components_consumed.length, 1);
    const consumed = result.components_consumed[0];
    assert.equal(consumed.quantity_scaled, 5000);
    const rupees = (p) => `₹${(p / 100).toLocaleString('en-IN', { minimumFractionDigits: 2, maximumFractionDigits: 2 })}`;
    await card.getByText(`Total component cost ${rupees(result.total_component_cost_paise)}`).waitFor();
    assert.deepEqual(
      (await card.getByRole('row').nth(1).getByRole('cell').allInnerTexts()).slice(0, 3),
      ['Steel Rod', '5', rupees(consumed.cost_paise)],
    );

    // ---- an adjustment with no purchase cost behind it: an estimated figure ----
    const [year] = await ok(korva, 'list_financial_years', { companyId });
    await ok(korva, 'create_stock_adjustment', {
      companyId,
      input: { financial_year_id: year.id, voucher_date: '2025-05-20', item_id: frame.id, godown_id: null, quantity_scaled: 1000, mode: 'INCREASE', reason: 'Found' },
    });

    // ---- the stock valuation ----
    const opened = page.waitForRequest(ipc('get_cogs_report'));
    await openScreen(page, 'Stock Valuation');
    await page.getByRole('heading', { name: 'Reports › Stock Valuation' }).waitFor();
    assert.deepEqual((await opened).postDataJSON(), { companyId, method: 'WEIGHTED_AVERAGE', fromDate: '2025-06-01', toDate: TODAY });
    assert.equal(await label(page, 'Valuation as of').inputValue(), '01-06-2025');
    assert.equal(await label(page, 'COGS From').inputValue(), '01-06-2025');
    const table = page.getByRole('table', { name: 'Stock Valuation' });
    await table.getByRole('cell', { name: 'Steel Rod' }).waitFor();

    const report = await ok(korva, 'get_stock_valuation_report', { companyId, method: 'WEIGHTED_AVERAGE', asOfDate: TODAY });
    const total = report.reduce((sum, r) => sum + r.valuation_paise, 0);
    assert.equal(await table.locator('tfoot').innerText().then((t) => t.replace(/\s+/g, ' ').trim()), `Total Stock Value ${rupees(total)}`);
    assert.ok(report.some((r) => r.has_estimated_cost_movements), 'the adjusted finished item has an estimated cost');
    await page.getByText('Some rows include stock adjustments with no discoverable purchase cost', { exact: false }).waitFor();
    await table.getByRole('row').filter({ hasText: 'Frame' }).getByText('Estimated').waitFor();

    // A change of method or of a date asks for both lists again, at once.
    const both = async (act) => {
      const valuation = page.waitForRequest(ipc('get_stock_valuation_report'));
      const cogs = page.waitForRequest(ipc('get_cogs_report'));
      await act();
      return [(await valuation).postDataJSON(), (await cogs).postDataJSON()];
    };
    const [byFifo, cogsFifo] = await both(() => label(page, 'Method').selectOption('FIFO'));
    assert.deepEqual([byFifo.method, cogsFifo.method], ['FIFO', 'FIFO']);
    const [asOfMay, cogsMay] = await both(() => label(page, 'Valuation as of').fill('31-05-2025'));
    assert.deepEqual([asOfMay.asOfDate, cogsMay.fromDate], ['2025-05-31', '2025-06-01']);
    await page.getByRole('heading', { name: 'Cost of Goods Sold (01-06-2025 — 01-06-2025)' }).waitFor();
    await page.getByText('No sales in this range.').waitFor();
    await both(() => label(page, 'Method').selectOption('WEIGHTED_AVERAGE'));
    await both(() => label(page, 'Valuation as of').fill('01-06-2025'));
    await table.getByRole('cell', { name: 'Steel Rod' }).waitFor();

    // ---- the export ----
    const download = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Export CSV' }).click();
    const file = await download;
    assert.equal(file.suggestedFilename(), `stock-valuation-WEIGHTED_AVERAGE-${TODAY}.csv`);
    const rows = readQuotedCsv(await readFile(await file.path(), 'utf8'));
    const plain = (p) => `${Math.trunc(p / 100)}.${String(p % 100).padStart(2, '0')}`;
    assert.deepEqual(rows, [
      ['Item', 'Unit', 'Qty on Hand', 'Valuation', 'Avg Cost/Unit'],
      ...report.map((r) => [r.item_name, r.unit_code, String(r.quantity_on_hand_scaled / 1000), plain(r.valuation_paise), plain(r.average_cost_paise_per_unit)]),
    ]);
    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});

test('the Items & Inventory settings open the batch and manufacturing screens', async () => {
  const korva = await startKorva();
  try {
    await installation(korva);
    const { page, problems } = await openShell(browser, korva, { beforeGoto: (s) => s.context.clock.setFixedTime(NOW) });
    for (const [link, heading] of [
      ['Open Batch / Expiry / Reorder', 'Inventory › Batch / Expiry / Reorder'],
      ['Open BOM / Manufacturing', 'Transactions › BOM / Manufacturing'],
    ]) {
      await openScreen(page, 'Negative Stock');
      const section = page.locator('.settings-section');
      await section.getByRole('heading', { name: 'Items & Inventory' }).waitFor();
      await section.getByRole('button', { name: link }).click();
      await page.getByRole('heading', { name: heading }).waitFor();
    }
    assert.deepEqual(problems, []);
  } finally {
    await korva.stop();
  }
});
