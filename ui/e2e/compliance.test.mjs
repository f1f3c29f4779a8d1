// Settings › GST & Compliance against a real korva: the owner loads the
// defaults, changes applicability, mode, exemption and the e-Way Bill
// threshold and saves; a user who may only view sees the form disabled; and
// the GST & Tax section shows "Sandbox Ready" for a sandbox configuration.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { firstRun, login, ok, open, openCompany, openScreen } from './support/flows.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const NOTE =
  "e-Invoice/E-Way Bill applicability here is this company's OWN configurable decision — not a fixed rule baked into the software. Statutory thresholds change; review this periodically rather than relying on a default.";
const AUTOMATIC_NOTE = 'Automatic E-Way Bill still needs transport details';

async function openCompliance(page) {
  await openScreen(page, 'GST & Compliance Settings');
  await page.getByRole('heading', { name: 'Settings › GST & Compliance' }).waitFor();
}

test('the owner changes applicability, exemption and the e-Way Bill threshold, and saves', async () => {
  const korva = await startKorva();
  try {
    const { page, problems, context } = await open(browser, korva);
    await firstRun(page, 'Acme Traders');
    await openCompany(page, 'Acme Traders');
    const companyId = (await ok(korva, 'get_active_company')).id;
    await openCompliance(page);

    await page.getByText(NOTE).waitFor();
    const tabs = page.getByRole('tablist', { name: 'GST & Compliance' }).getByRole('tab');
    assert.deepEqual(await tabs.allTextContents(), ['Applicability & Automation', 'Compliance History']);
    assert.equal(await page.getByRole('tab', { name: 'Applicability & Automation' }).getAttribute('aria-selected'), 'true');

    const einvoice = page.getByRole('region', { name: 'e-Invoice' });
    const ewaybill = page.getByRole('region', { name: 'E-Way Bill' });
    // The defaults of a company that never saved.
    await einvoice.getByLabel('Applicability').waitFor();
    assert.equal(await einvoice.getByLabel('Applicability').inputValue(), 'REVIEW_REQUIRED');
    assert.equal(await einvoice.getByLabel('Generation Mode').inputValue(), 'MANUAL');
    assert.equal(await einvoice.getByLabel('Exempt', { exact: true }).isChecked(), false);
    assert.equal(await ewaybill.getByLabel('Mode').inputValue(), 'MANUAL');
    assert.equal(await ewaybill.getByLabel('Value Threshold (₹)').inputValue(), '');
    assert.equal(await page.getByText(AUTOMATIC_NOTE).count(), 0);

    await einvoice.getByLabel('Applicability').selectOption({ label: 'Applicable' });
    await einvoice.getByLabel('Generation Mode').selectOption({ label: 'Ask Before Generate' });
    // The reason field is there only while Exempt is ticked.
    const reason = einvoice.getByLabel('Exemption Reason (required)');
    assert.equal(await reason.count(), 0);
    await einvoice.getByLabel('Exempt', { exact: true }).check();
    await reason.fill('Turnover below the notified limit');
    await einvoice.getByLabel('Exempt', { exact: true }).uncheck();
    assert.equal(await reason.count(), 0);
    await einvoice.getByLabel('Exempt', { exact: true }).check();
    assert.equal(await reason.inputValue(), 'Turnover below the notified limit');

    await ewaybill.getByLabel('Mode').selectOption({ label: 'Automatic When Eligible' });
    await page.getByText(AUTOMATIC_NOTE, { exact: false }).waitFor();
    await ewaybill.getByLabel('Value Threshold (₹)').fill('50000');

    // The save is held back a moment so that its busy state can be seen.
    let release;
    const held = new Promise((r) => (release = r));
    await page.route('**/ipc/update_compliance_settings', async (route) => {
      await held;
      await route.continue();
    });
    await page.getByRole('button', { name: 'Save' }).click();
    const busy = page.getByRole('button', { name: 'Saving...' });
    await busy.waitFor();
    assert.equal(await busy.isDisabled(), true);
    release();
    await page.getByRole('button', { name: 'Save', exact: true }).waitFor();

    const stored = await ok(korva, 'get_compliance_settings', { companyId });
    assert.deepEqual(stored, {
      company_id: companyId,
      einvoice_status: 'APPLICABLE',
      einvoice_effective_from: null,
      einvoice_exempt: true,
      einvoice_exemption_reason: 'Turnover below the notified limit',
      einvoice_mode: 'ASK',
      ewaybill_mode: 'AUTOMATIC',
      ewaybill_threshold_paise: 5000000,
      ewaybill_effective_from: null,
    });

    // Coming back shows the stored record, the threshold in rupees.
    await openScreen(page, 'Settings Center');
    await openCompliance(page);
    await ewaybill.getByLabel('Value Threshold (₹)').waitFor();
    assert.equal(await ewaybill.getByLabel('Value Threshold (₹)').inputValue(), '50000');
    assert.equal(await einvoice.getByLabel('Applicability').inputValue(), 'APPLICABLE');
    await page.getByText(AUTOMATIC_NOTE, { exact: false }).waitFor();

    // An exemption without a reason is refused by the core, shown above the form.
    await einvoice.getByLabel('Exemption Reason (required)').fill('   ');
    await page.getByRole('button', { name: 'Save' }).click();
    await page.getByRole('alert').getByText('An exemption reason is required when e-Invoice is marked exempt.').waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('a user who may only view sees the form disabled and no Save', async () => {
  const korva = await startKorva();
  try {
    const { page, problems, context } = await open(browser, korva);
    await firstRun(page, 'Acme Traders');
    await openCompany(page, 'Acme Traders');
    const companyId = (await ok(korva, 'get_active_company')).id;
    const role = await ok(korva, 'create_custom_role', {
      name: 'Compliance Reader',
      description: null,
      grants: [
        { module: 'DASHBOARD', action: 'VIEW' },
        { module: 'COMPLIANCE_SETTINGS', action: 'VIEW' },
      ],
    });
    const user = await ok(korva, 'create_user', {
      fullName: 'Meera Iyer',
      email: 'meera@example.in',
      phone: '9123456781',
      role: 'VIEWER',
      password: 'reader1234',
      designation: null,
    });
    // What the screen allows comes from the role in the company.
    await ok(korva, 'grant_company_access', { companyId, userId: user.id, roleId: role.id });

    await page.getByRole('button', { name: 'Asha Rao' }).click();
    await page.getByRole('menuitem', { name: 'Logout' }).click();
    await login(page, 'meera@example.in', 'reader1234');
    await page.getByText('Business overview for This Month').waitFor();
    await openCompliance(page);

    const einvoice = page.getByRole('region', { name: 'e-Invoice' });
    const ewaybill = page.getByRole('region', { name: 'E-Way Bill' });
    await einvoice.getByLabel('Applicability').waitFor();
    for (const control of [
      einvoice.getByLabel('Applicability'),
      einvoice.getByLabel('Effective From', { exact: true }),
      einvoice.getByLabel('Generation Mode'),
      einvoice.getByLabel('Exempt', { exact: true }),
      ewaybill.getByLabel('Mode'),
      ewaybill.getByLabel('Value Threshold (₹)'),
      ewaybill.getByLabel('Effective From', { exact: true }),
    ])
      assert.equal(await control.isDisabled(), true);
    assert.equal(await page.getByRole('button', { name: /^Sav/ }).count(), 0);
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('GST & Tax shows "Sandbox Ready" for e-Invoice switched on with a sandbox configuration', async () => {
  const korva = await startKorva();
  try {
    const { page, problems, context } = await open(browser, korva);
    await firstRun(page, 'Acme Traders');
    // Configured before the company is opened, so the shell reads it fresh.
    const companyId = (await ok(korva, 'list_companies'))[0].id;
    await ok(korva, 'set_einvoice_settings', { companyId, enabled: true });
    await ok(korva, 'set_integration_config', {
      companyId,
      input: { purpose: 'EINVOICE', environment: 'SANDBOX', gateway_base_url: 'https://sandbox.gateway.example.in' },
    });
    await openCompany(page, 'Acme Traders');

    await openScreen(page, 'Settings Center');
    await page.getByRole('navigation', { name: 'Settings categories' }).getByRole('button', { name: 'GST & Tax' }).click();
    await page.getByText('Sandbox Ready', { exact: true }).waitFor();
    // The e-Way Bill, still off and unconfigured.
    await page.getByText('Not Configured', { exact: true }).waitFor();
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});
