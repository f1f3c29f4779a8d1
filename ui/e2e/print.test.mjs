// Printing settings against a real korva, as a user sets a workstation up:
// the "Print & PDF" defaults of the settings centre and the image choosers of
// the Print Template screen, which keep only what local storage can hold.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { installation, openQuickFind, openShell } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function openScreenByName(page, name) {
  await openQuickFind(page);
  await page.keyboard.type(name);
  await page.keyboard.press('Enter');
}

test('the "Print & PDF" defaults and the image choosers', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const { page, problems, context } = await openShell(browser, korva);

    // ---- Print & PDF: the defaults the print centre opens with ----
    await openScreenByName(page, 'Print Settings');
    await page.getByText('These are the defaults Print Center opens with — you can still change them per document.').waitFor();
    await page.getByLabel('Default Paper').selectOption('A5');
    await page.getByLabel('Default Orientation').selectOption('landscape');
    await page.getByRole('checkbox', { name: 'Show Terms & Conditions by default' }).uncheck();
    const stored = () => page.evaluate((id) => localStorage.getItem(`korva.print-preferences.v1.${id}`), company.id);
    assert.equal(await stored(), null);
    await page.getByRole('button', { name: 'Save', exact: true }).click();
    await page.getByText('Saved successfully.').waitFor();
    const prefs = JSON.parse(await stored());
    assert.deepEqual([prefs.paperSize, prefs.orientation, prefs.hideTerms, prefs.hideBank], ['A5', 'landscape', true, false]);
    // Any change takes the message away until the next save.
    await page.getByRole('checkbox', { name: 'Show Narration by default' }).uncheck();
    await page.getByText('Saved successfully.').waitFor({ state: 'detached' });

    // ---- Print Template: the image choosers ----
    await openScreenByName(page, 'Print Template');
    await page.getByRole('heading', { name: 'Print & Documents › Invoice Templates' }).waitFor();
    const stamp = page.getByLabel('Company Stamp / Seal file');
    const png = Buffer.alloc(750_001);
    png.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    await stamp.setInputFiles({ name: 'stamp.png', mimeType: 'image/png', buffer: png });
    await page.getByText('Image must be 750 KB or smaller.').waitFor();
    await stamp.setInputFiles({ name: 'stamp.gif', mimeType: 'image/gif', buffer: Buffer.from('GIF89a') });
    await page.getByText('Use PNG, JPEG, or WebP.').waitFor();
    await stamp.setInputFiles(join(import.meta.dirname, 'fixtures', 'tiny.png'));
    await page.getByRole('img', { name: 'Company Stamp / Seal' }).waitFor();
    await page.getByText('Use PNG, JPEG, or WebP.').waitFor({ state: 'detached' });
    // The Default Paper chosen above is what this screen shows too.
    assert.equal(await page.getByLabel('Default Paper Size').inputValue(), 'A5');

    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});
