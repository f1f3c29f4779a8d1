// Company import against real korvas: a package exported by one installation
// is previewed and imported by another on Company Transfer, the new company
// is listed and opens; the application database and a backup folder's
// company file are refused by the page; and the first-run wizard restores a
// package, and an older installation's company file after asking its name.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { ok, open, openCompany, openScreen, toCompanyChoice } from './support/flows.mjs';
import { installation, openShell } from './shell.setup.mjs';

let browser;
let scratch;
before(async () => {
  browser = await launchBrowser();
  scratch = mkdtempSync(join(tmpdir(), 'korva-import-'));
});
after(async () => {
  await browser?.close();
  rmSync(scratch, { recursive: true, force: true });
});

const region = (page, name) => page.getByRole('region', { name, exact: true });

// "Acme" with two financial years, exported as a package file.
async function acmePackage() {
  const source = await startKorva();
  try {
    const { company } = await installation(source, { companyName: 'Acme' });
    await ok(source, 'create_financial_year', { input: { company_id: company.id, start_date: '2026-04-01', end_date: '2027-03-31' } });
    await ok(source, 'export_company', { companyId: company.id });
    const file = join(scratch, 'Acme.korvabackup');
    writeFileSync(file, Buffer.from(await ok(source, 'read_company_export_file', { companyId: company.id }), 'base64'));
    // The company's own file, at rest, as an older installation would keep it.
    const legacy = join(scratch, 'acme-books.db');
    const live = join(source.data, 'companies', `${company.id}.db`);
    execFileSync('sqlite3', [live, `.backup '${legacy}'`]);
    execFileSync('sqlite3', [legacy, 'PRAGMA journal_mode = DELETE;']);
    await source.stop();
    return { file, legacy };
  } catch (e) {
    await source.stop();
    throw e;
  }
}

// A file as a desktop host hands it over, with the path it was picked from.
async function pickWithPath(input, path, name) {
  await input.evaluate(
    (el, { path, name }) => {
      const file = new File([new Uint8Array(64)], name);
      Object.defineProperty(file, 'webkitRelativePath', { value: path });
      Object.defineProperty(el, 'files', { value: [file], configurable: true });
      el.dispatchEvent(new Event('change', { bubbles: true }));
      delete el.files;
    },
    { path, name },
  );
}

test('company transfer: a package from another installation is previewed, imported, listed and opened', async () => {
  const { file } = await acmePackage();
  const korva = await startKorva();
  try {
    await installation(korva, { companyName: 'Acme' });
    const { page, context } = await openShell(browser, korva);
    await openScreen(page, 'Company Export / Import');
    const card = region(page, 'Import Company');
    const input = card.getByLabel('Company package file');
    const errorLine = page.getByRole('alert');

    // What belongs to a complete backup is refused by its name and path.
    await pickWithPath(input, 'master.db', 'master.db');
    await errorLine.getByText('This is a KORVA application database, not a standalone company backup. Use Backup & Restore for a complete KORVA backup.').waitFor();
    await pickWithPath(input, 'KORVA/backups/backup-20250601-101010/companies/0b0c.db', '0b0c.db');
    await errorLine
      .getByText('This file belongs to a complete KORVA backup. Restore the backup folder using Backup & Restore instead of importing this company file separately.')
      .waitFor();
    assert.equal(await card.getByRole('button', { name: 'Validate / Preview' }).isDisabled(), true);

    await input.setInputFiles(file);
    await card.getByText('Acme.korvabackup').waitFor();
    await card.getByRole('button', { name: 'Validate / Preview' }).click();
    const preview = card.getByLabel('Package preview');
    // The package carries its company file's own schema version.
    const schema = execFileSync('sqlite3', [file, 'SELECT schema_version FROM export_manifest']).toString().trim();
    await preview
      .getByText(new RegExp(`^Acme · schema v${schema} · exported \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} · 2 financial year\\(s\\)$`))
      .waitFor();
    await preview.getByText('A company named "Acme" already exists here — it will be imported as "Acme (Imported)" unless you rename it below.').waitFor();
    assert.equal(await preview.getByLabel('Import as (optional custom name)').getAttribute('placeholder'), 'Acme');

    await preview.getByRole('button', { name: 'Import as New Company' }).click();
    await card.getByText('Imported as "Acme (Imported)" with 2 financial year(s). Select it from Company setup to start using it.').waitFor();
    assert.equal(await card.getByLabel('Package preview').count(), 0);

    // Listed at once, and it opens.
    await page.getByRole('button', { name: 'Acme', exact: true }).click();
    await page.getByRole('menu', { name: 'Companies' }).getByRole('menuitem', { name: 'Switch Company' }).click();
    await page.getByRole('heading', { name: 'Select Company' }).waitFor();
    const imported = page.getByRole('listitem').filter({ has: page.getByText('Acme (Imported)', { exact: true }) });
    await imported.getByRole('button', { name: 'Open Company' }).click();
    await page.getByText('Business overview for This Month').waitFor();
    await page.getByRole('button', { name: 'Acme (Imported)', exact: true }).waitFor();

    await openScreen(page, 'Company Export / Import');
    await region(page, 'Import Company').getByRole('button', { name: 'Go to Backup & Restore' }).click();
    await page.getByRole('heading', { name: /Backup & Restore/ }).first().waitFor();
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('first run: "Restore Existing Backup" restores a package, and a company file after asking its name', async () => {
  const { file, legacy } = await acmePackage();
  for (const [upload, name, shown] of [
    [file, null, 'Acme'],
    [legacy, 'Acme Books', 'Acme Books'],
  ]) {
    const korva = await startKorva();
    try {
      const { page, context } = await open(browser, korva);
      await toCompanyChoice(page);
      await page.getByRole('button', { name: 'Restore from Backup' }).click();
      await page.getByLabel('Company backup file (.korvabackup or .db)').setInputFiles(upload);
      await page.getByText(name === null ? 'Company transfer file' : 'Company database', { exact: false }).waitFor();
      if (name !== null) {
        await page.getByRole('button', { name: 'Restore Company' }).click();
        await page.getByText('Company name is required.').waitFor();
        await page.getByLabel('Company Name *').fill(name);
      }
      await page.getByRole('button', { name: 'Restore Company' }).click();
      await page.getByText(`"${shown}" has been restored and is ready to use.`).waitFor();
      await page.getByRole('button', { name: 'Continue' }).click();
      await page.getByRole('heading', { name: 'Select Company' }).waitFor();
      await openCompany(page, shown);
      await context.close();
    } finally {
      await korva.stop();
    }
  }
});
