// Every screen a user can open, reached by the keyboard alone on a company
// with small books: Quick Find (Ctrl+K, the title typed, the arrow keys to
// the entry, Enter) opens each entry of the registry as an Owner, and each
// shows its own heading, a control that Tab reaches, no "coming soon" text,
// no script error and no refused command. The sidebar and All Tools are
// walked by keyboard once each. A user whose role in a company lacks a
// screen's VIEW is not offered it there, and a screen on display when the
// user switches to that company gives way to "Access Restricted". One browser
// page throughout.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startKorva } from './support/korva.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';
import { pageModuleScript } from './support/page_module.mjs';
import { installation, OWNER } from './shell.setup.mjs';
import { login, ok } from './support/flows.mjs';
import { salesBooks } from './support/books.mjs';

// The registry as the page has it.
const Registry = new Function(
  `${await pageModuleScript('shell/navigation/screenRegistry.ts', 'Registry')}; return Registry;`,
)();
const { screenRegistry, tabPermissionModules, allToolsEntry } = Registry;

// The heading a screen shows where it is not the entry's own title (a
// settings entry: its section's heading).
const HEADINGS = {
  quotations: 'Transactions › Quotations / Sales Orders',
  'sales-orders': 'Transactions › Quotations / Sales Orders',
  'purchase-orders': 'Transactions › Purchase Orders',
  parties: 'Parties',
  items: 'Masters › Items',
  godowns: 'Masters › Godowns',
  batch: 'Inventory › Batch / Expiry / Reorder',
  pos: 'Transactions › POS (Barcode Sale)',
  manufacturing: 'Transactions › BOM / Manufacturing',
  'stock-valuation': 'Reports › Stock Valuation',
  'price-lists': 'Masters › Price Lists',
  'bank-reconciliation': 'Banking › Reconciliation',
  'bank-import': 'Reports › Bank Statement Import',
  'cost-centres': 'Masters › Cost Centres',
  'tax-compliance-center': 'Tax & Compliance Center',
  'tds-tcs': 'Masters › TDS / TCS Sections',
  'itc-reconciliation': 'GST › ITC Reconciliation',
  einvoice: 'Data Exchange › e-Invoice',
  ewaybill: 'Data Exchange › e-Way Bill',
  'compliance-settings': 'Settings › GST & Compliance',
  'ledger-report': 'Ledger',
  'mis-reports': 'Reports › MIS',
  'ecommerce-import': 'E-Commerce › File Import & Product Mapping',
  amazon: 'E-Commerce › Amazon',
  flipkart: 'E-Commerce › Flipkart',
  'import-data': 'Data Management › Import Data',
  'import-items': 'Data Management › Import Data',
  'import-parties': 'Data Management › Import Data',
  'import-opening-balances': 'Data Management › Import Data',
  'import-opening-stock': 'Data Management › Import Data',
  'import-vouchers': 'Data Management › Import Vouchers',
  tally: 'Tally',
  'mtr-import': 'E-Commerce › Amazon MTR Import',
  'tally-import': 'Data Exchange › Import from Tally',
  'tally-export': 'Data Exchange › Export to Tally',
  'company-transfer': 'Data Management › Company Transfer',
  'financial-years': 'Financial Years — Acme Traders',
  'settings-center': 'Business Profile',
  'settings-print-pdf': 'Print & PDF',
  'settings-negative-stock': 'Items & Inventory',
  'settings-backup': 'Data & Backup',
  notifications: 'Settings › Communications & Notifications',
  companies: 'Manage Companies',
  users: 'Users & Access',
  'print-settings': 'Print & Documents › Invoice Templates',
  about: 'Help / System › About',
};

// The full-window voucher forms name themselves as forms.
const FORMS = {
  'sales-invoice': 'Sales Invoice entry',
  'delivery-notes': 'Delivery Note entry',
  'credit-notes': 'Credit Note entry',
  'purchase-invoice': 'Purchase Voucher entry',
  'receipt-notes': 'Receipt Note entry',
  'debit-notes': 'Debit Note entry',
  receipt: 'Receipt entry',
  payment: 'Payment entry',
  contra: 'Contra entry',
  journal: 'Journal entry',
};

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Quick Find's selected row, by its title.
const selectedTitle = (page) => page.locator('[role="option"][aria-selected="true"] span').first().textContent();

// Opens an entry by the keyboard: Ctrl+K, its title, the arrow keys down to
// its row, Enter. Fails when Quick Find does not list it.
async function openByKeyboard(page, entry) {
  // Right after a company switch the shell is drawn again, and a key pressed
  // before its listener is back goes nowhere: the user presses it again.
  const quickFindFocused = () => document.activeElement?.getAttribute('placeholder') === 'Search screens, reports, tools…';
  for (let attempt = 1; ; attempt++) {
    await page.keyboard.press('Control+K');
    const opened = await page.waitForFunction(quickFindFocused, null, { timeout: 3000 }).then(() => true, () => false);
    if (opened) break;
    assert.ok(attempt < 3, `Quick Find does not open for ${entry.id}`);
  }
  await page.keyboard.type(entry.title);
  const rows = page.getByRole('listbox', { name: 'Screens' }).getByRole('option');
  await rows.first().waitFor();
  const count = await rows.count();
  for (let i = 0; i < count && (await selectedTitle(page)) !== entry.title; i++) await page.keyboard.press('ArrowDown');
  assert.equal(await selectedTitle(page), entry.title, `Quick Find lists ${entry.id}`);
  await page.keyboard.press('Enter');
  const closed = await page
    .getByRole('dialog', { name: 'Quick Find' })
    .waitFor({ state: 'detached' })
    .then(() => true, () => false);
  if (closed) return;
  // Says where the Enter went, so a failure under load can be told apart
  // from a Quick Find that did not act on it.
  const where = await page.evaluate(() => {
    const el = document.activeElement;
    const selected = document.querySelector('.quick-find [aria-selected="true"]');
    return { focus: el ? `${el.tagName} ${el.getAttribute('aria-label') ?? el.className}` : 'nothing', selected: selected?.textContent ?? null };
  });
  assert.fail(`Quick Find stays open after Enter on ${entry.id}: ${JSON.stringify(where)}`);
}

// Whether the keyboard reaches the screen: a control of the screen holds the
// focus already, or Tab from where the screen left it lands on one. A screen
// without any control (About, an empty Print Center) has nothing to reach.
async function keyboardReaches(page) {
  const where = () =>
    page.evaluate(() => {
      const content = document.querySelector('.content');
      const controls = 'input, select, textarea, button, a[href], [tabindex]:not([tabindex="-1"]), [contenteditable="true"]';
      const reachable = [...(content?.querySelectorAll(controls) ?? [])].some((el) => !el.disabled && el.getClientRects().length > 0);
      const el = document.activeElement;
      const label = el ? `${el.tagName} ${el.getAttribute('aria-label') ?? el.textContent?.trim().slice(0, 40)}` : 'nothing';
      return { reachable, onControl: Boolean(el && content?.contains(el) && el !== content && el.matches(controls)), label };
    });
  const before = await where();
  if (!before.reachable || before.onControl) return null;
  await page.keyboard.press('Tab');
  const after = await where();
  return after.onControl ? null : `Tab lands on ${after.label}`;
}

// The sidebar or All Tools walked with Tab from its first control: returns
// the texts of the controls of `kind` reached, expanding each closed group
// on the way with Enter; stops at the first control outside `within`, or at
// the control whose text is `stop`.
async function tabThrough(page, within, kind, stop) {
  const reached = [];
  for (let i = 0; i < 400; i++) {
    const at = await page.evaluate(
      ([within, kind]) => {
        const el = document.activeElement;
        if (!el || el === document.body || !el.closest(within)) return null;
        return { text: el.textContent.trim(), kind: el.matches(kind), closed: el.getAttribute('aria-expanded') === 'false' };
      },
      [within, kind],
    );
    if (!at || at.text === stop) break;
    if (at.closed) {
      await page.keyboard.press('Enter');
      continue;
    }
    if (at.kind) reached.push(at.text);
    await page.keyboard.press('Tab');
  }
  return reached;
}

test('every screen opens by keyboard with its own heading, and a role without VIEW meets Access Restricted', async () => {
  const korva = await startKorva();
  try {
    const { company } = await installation(korva);
    const books = await salesBooks(korva, company.id);
    await books.invoice();
    const other = await ok(korva, 'create_company', { input: { name: 'Bharat Stores', fy_start_year: 2025 } });
    await ok(korva, 'set_active_company', { id: company.id });

    const { page, problems, context } = await openPage(browser);
    page.setDefaultTimeout(10_000);
    const failed = [];
    // The commands still unanswered: the page is settled when none is left
    // for a moment (the host's event stream stays open, so the network is
    // never idle).
    const asking = new Set();
    const isCommand = (req) => req.url().includes('/ipc/');
    page.on('request', (req) => isCommand(req) && asking.add(req));
    page.on('requestfinished', (req) => asking.delete(req));
    page.on('requestfailed', (req) => asking.delete(req));
    const settled = async () => {
      for (let quiet = 0; quiet < 3; ) {
        await new Promise((r) => setTimeout(r, 100));
        quiet = asking.size === 0 ? quiet + 1 : 0;
      }
    };
    page.on('response', async (res) => {
      // The update check cannot reach its server here by design (the test's endpoint is closed).
      if (!res.url().includes('/ipc/') || res.status() === 200 || decodeURIComponent(res.url()).endsWith('/ipc/plugin:updater|check')) return;
      failed.push(`${decodeURIComponent(res.url().split('/ipc/')[1])} ${res.status()} ${await res.text().catch(() => '')}`);
    });
    await page.goto(korva.url);
    await page.getByRole('heading', { name: 'Select Company' }).waitFor();
    await page.getByRole('listitem').filter({ hasText: 'Acme Traders' }).getByRole('button', { name: 'Open Company' }).click();
    await page.getByText('Business overview for This Month').waitFor();

    const faults = [];
    for (const entry of screenRegistry) {
      const before = { problems: problems.length, failed: failed.length };
      await openByKeyboard(page, entry);
      const heading = HEADINGS[entry.id] ?? entry.title;
      const content = page.locator('.content');
      const own = FORMS[entry.id] ? content.getByRole('form', { name: FORMS[entry.id], exact: true }) : content.getByRole('heading', { name: heading });
      try {
        await own.first().waitFor();
      } catch {
        const shown = await content.getByRole('heading').allTextContents();
        const forms = await content.locator('form[aria-label]').evaluateAll((fs) => fs.map((f) => f.getAttribute('aria-label')));
        faults.push(`${entry.id}: no heading "${heading}" (shows ${JSON.stringify(shown.slice(0, 3))} forms ${JSON.stringify(forms)})`);
      }
      if ((await page.getByText(/coming soon/i).count()) > 0) faults.push(`${entry.id}: "coming soon"`);
      // A voucher form opens with its first picker's list open: Escape closes
      // the list (Tab would choose from it), and after the check a second
      // Escape leaves the untouched form without asking.
      const picker = page.locator('.content [role="listbox"]');
      if (FORMS[entry.id]) {
        await picker.waitFor().catch(() => faults.push(`${entry.id}: the first picker's list is not open`));
        await page.keyboard.press('Escape');
        await picker.waitFor({ state: 'detached' });
      }
      const unreached = await keyboardReaches(page);
      if (unreached) faults.push(`${entry.id}: ${unreached}`);
      await settled();
      if (FORMS[entry.id]) {
        await page.keyboard.press('Escape');
        await own
          .first()
          .waitFor({ state: 'detached' })
          .catch(() => faults.push(`${entry.id}: the untouched form does not close on Escape`));
      }
      for (const p of problems.slice(before.problems)) faults.push(`${entry.id}: page error ${p}`);
      for (const f of failed.slice(before.failed)) faults.push(`${entry.id}: command failed ${f}`);
    }
    assert.deepEqual(faults, []);

    // The sidebar by Tab from its first control, every group opened with
    // Enter: every entry not hidden from it, in order; then All Tools by
    // Enter, and every entry there by Tab, the last one opened by Enter.
    await openByKeyboard(page, screenRegistry[0]);
    await page.getByText('Business overview for This Month').waitFor();
    await page.getByRole('navigation', { name: 'Main navigation' }).getByRole('button').first().focus();
    const byCategory = (entries) => Registry.screenCategories.flatMap((c) => entries.filter((e) => e.category === c));
    const sidebar = await tabThrough(page, 'nav.sidebar', '.sidebar-item', 'All Tools');
    assert.deepEqual(sidebar, byCategory(screenRegistry.filter((e) => !e.sidebarHidden)).map((e) => e.title));
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'All Tools');
    await page.keyboard.press('Enter');
    await page.locator('.content').getByRole('heading', { name: allToolsEntry.title, exact: true }).waitFor();
    const tools = await tabThrough(page, '.content', '.tool-card');
    const all = byCategory(screenRegistry);
    assert.deepEqual(tools, all.map((e) => (e.advanced ? `${e.title}Advanced` : e.title)));
    await page.keyboard.press('Shift+Tab');
    await page.keyboard.press('Enter');
    await page.locator('.content').getByRole('heading', { name: HEADINGS[all.at(-1).id] ?? all.at(-1).title }).waitFor();

    // A user who is Owner of Acme Traders and holds in Bharat Stores a role
    // without any screen's VIEW: each such screen, opened in Acme Traders by
    // Quick Find, gives way to "Access Restricted" once the top bar's company
    // menu switches to Bharat Stores, where Quick Find does not offer it, and
    // comes back on the way back.
    const reportsOnly = await ok(korva, 'create_custom_role', { name: 'Reports Only', description: null, grants: [{ module: 'GSTR1', action: 'VIEW' }] });
    const ravi = await ok(korva, 'create_user', { fullName: 'Ravi Kumar', email: 'ravi@example.in', phone: '9123456780', role: 'VIEWER', password: 'ravi12345' });
    await ok(korva, 'grant_company_access', { companyId: company.id, userId: ravi.id, roleId: 'OWNER' });
    await ok(korva, 'grant_company_access', { companyId: other.id, userId: ravi.id, roleId: reportsOnly.id });
    const banner = page.getByRole('banner');
    await banner.getByRole('button', { name: OWNER.name }).click();
    await page.getByRole('menuitem', { name: 'Logout' }).click();
    // The company that was open stays open for the next user.
    await login(page, 'ravi@example.in', 'ravi12345');
    await page.getByText('Business overview for This Month').waitFor();
    await banner.getByRole('button', { name: 'Ravi Kumar' }).waitFor();
    const switchTo = async (from, to) => {
      await banner.getByRole('button', { name: from, exact: true }).focus();
      await page.keyboard.press('Enter');
      const menu = page.getByRole('menu', { name: 'Companies' });
      await menu.waitFor();
      await page.keyboard.press('Home');
      for (let i = 0; i < 5 && !(await page.evaluate((to) => document.activeElement?.textContent?.startsWith(to), to)); i++) await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      await menu.waitFor({ state: 'detached' });
    };
    const restricted = page.locator('.content').getByRole('heading', { name: 'Access Restricted', exact: true });
    // Refusals are not counted here: the screen left on display asks for the
    // new company's data before that company's permissions are known.
    const problemsBefore = problems.length;
    for (const tab of Object.keys(tabPermissionModules)) {
      const entry = screenRegistry.find((e) => e.tab === tab);
      await openByKeyboard(page, entry);
      // A voucher form fills the window: its list, one step back, has the top bar.
      if (FORMS[entry.id]) {
        const form = page.getByRole('form', { name: FORMS[entry.id], exact: true });
        await form.waitFor();
        await page.locator('.content [role="listbox"]').waitFor();
        await page.keyboard.press('Escape');
        await page.locator('.content [role="listbox"]').waitFor({ state: 'detached' });
        await page.keyboard.press('Escape');
        await form.waitFor({ state: 'detached' });
      }
      await banner.waitFor();
      assert.equal(await restricted.count(), 0, tab);
      await switchTo('Acme Traders', 'Bharat Stores');
      await restricted.waitFor();
      assert.equal(await page.getByText('You do not have permission to access this section.').count(), 1, tab);
      await page.keyboard.press('Control+K');
      await page.waitForFunction(() => document.activeElement?.getAttribute('placeholder') === 'Search screens, reports, tools…');
      await page.keyboard.type(entry.title);
      const offered = await page.getByRole('listbox', { name: 'Screens' }).locator('[role="option"] span:first-child').allTextContents();
      assert.ok(!offered.includes(entry.title), `${entry.id} is offered: ${offered.join()}`);
      await page.keyboard.press('Escape');
      await page.getByRole('dialog', { name: 'Quick Find' }).waitFor({ state: 'detached' });
      // Back in Acme Traders the screen is drawn again (a voucher form full-window).
      await switchTo('Bharat Stores', 'Acme Traders');
      await restricted.waitFor({ state: 'detached' });
      if (!FORMS[entry.id]) await page.locator('.content').getByRole('heading', { name: HEADINGS[entry.id] ?? entry.title }).first().waitFor();
      if (FORMS[entry.id]) await page.getByRole('form', { name: FORMS[entry.id], exact: true }).waitFor();
    }
    assert.deepEqual(problems.slice(problemsBefore), []);
    await context.close();
  } finally {
    await korva.stop();
  }
});
