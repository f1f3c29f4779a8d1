// Shared steps of the shell's browser tests: an installation with its owner
// and one company made through the core's own commands, then the page opened
// on it, the company chosen, and the dashboard on screen.
import assert from 'node:assert/strict';
import { openPage } from './support/browser.mjs';

export const OWNER = { name: 'Asha Rao', email: 'asha@example.in', phone: '9876543210', password: 'secret123' };

export async function installation(korva, { companyName = 'Acme Traders' } = {}) {
  const owner = await korva.call('bootstrap_owner', {
    fullName: OWNER.name,
    email: OWNER.email,
    phone: OWNER.phone,
    password: OWNER.password,
  });
  assert.equal(owner.status, 200, JSON.stringify(owner.body));
  const company = await korva.call('create_company', { input: { name: companyName, fy_start_year: 2025 } });
  assert.equal(company.status, 200, JSON.stringify(company.body));
  return { company: company.body };
}

// The page as a user meets it, on the dashboard of the one company.
// `beforeOpen` runs once the selector shows, before the company is opened.
export async function openShell(browser, korva, { viewport, beforeGoto, beforeOpen, contextOptions } = {}) {
  const session = await openPage(browser, contextOptions);
  if (viewport) await session.page.setViewportSize(viewport);
  if (beforeGoto) await beforeGoto(session);
  await session.page.goto(korva.url);
  await session.page.getByRole('heading', { name: 'Select Company' }).waitFor();
  if (beforeOpen) await beforeOpen(session);
  // The shell takes over the window's close request once its listener is in.
  const listening = session.page.waitForResponse((res) => decodeURIComponent(res.url()).endsWith('/ipc/plugin:event|listen'));
  await session.page.getByRole('button', { name: 'Open Company' }).click();
  await session.page.getByText('Business overview for This Month').waitFor();
  assert.equal((await listening).status(), 200);
  return session;
}

// Quick Find focuses its field once drawn; keys typed before that would go elsewhere.
export async function openQuickFind(page) {
  await page.keyboard.press('Control+K');
  await page.waitForFunction(() => document.activeElement?.getAttribute('placeholder') === 'Search screens, reports, tools…');
}

// The host's window close, as the close button or SIGTERM delivers it.
export async function requestClose(korva) {
  const res = await fetch(`${korva.origin}/__korva/test/close-request`, {
    method: 'POST',
    headers: { 'X-Korva-Token': korva.token, 'Content-Type': 'application/json' },
    body: '{}',
  });
  assert.equal(res.status, 200);
}

// The process's exit code, or a failure when it does not end in time. The
// timer is cleared once the race is decided, so that it does not hold the
// test file open for the rest of its time.
export async function exitCode(korva, ms = 15_000) {
  let timer;
  const late = new Promise((_, fail) => (timer = setTimeout(() => fail(new Error('korva did not exit')), ms)));
  try {
    return await Promise.race([korva.exited, late]);
  } finally {
    clearTimeout(timer);
  }
}

// A voucher form runs full-window with its first picker open: Escape closes
// the picker's list, the next leaves the untouched form for the voucher list,
// where the shell's bars and panels are back.
export async function toVoucherList(page, heading) {
  await page.keyboard.press('Escape');
  await page.getByRole('listbox').waitFor({ state: 'detached' });
  await page.keyboard.press('Escape');
  await page.getByRole('heading', { name: heading }).waitFor();
}
