// The page boots under its content-security policy and reaches the core;
// pages of other origins cannot.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startKorva, freePort } from './support/korva.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test('the page loads under its policy and passes the start-up check', async () => {
  const korva = await startKorva();
  try {
    const { page, problems, context } = await openPage(browser);
    await page.goto(korva.url);
    // A fresh data folder has no users: the first-run wizard. While the core
    // cannot yet report the session, the gate fails closed to the login.
    const sessionKnown = (await korva.call('get_session_info')).status === 200;
    await page.getByText(sessionKnown ? 'Welcome to KORVA ERP' : 'Sign in to KORVA ERP').waitFor();
    // The secret leaves the address bar once read.
    assert.equal(new URL(page.url()).hash, '');
    // A violation of the policy or any script error shows up here.
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('a master database that cannot be opened shows the recovery screen and no login', async () => {
  const data = mkdtempSync(join(tmpdir(), 'korva-e2e-master-'));
  writeFileSync(join(data, 'master.db'), 'this is not a database, whatever its name says'.repeat(100));
  const korva = await startKorva({ dataDir: data });
  try {
    const { page, problems, context } = await openPage(browser);
    await page.goto(korva.url);
    await page.getByText('KORVA ERP detected a database problem.').waitFor();
    const body = await page.textContent('body');
    assert.match(body, /The master database could not be opened safely\./);
    assert.match(body, /AUDIT UNAVAILABLE — MASTER DB FAILURE/);
    assert.doesNotMatch(body, /Sign in to KORVA ERP|Welcome to KORVA ERP/);
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
    rmSync(data, { recursive: true, force: true });
  }
});

test('a page opened without the secret cannot call commands', async () => {
  const korva = await startKorva();
  try {
    const { page, context } = await openPage(browser);
    await page.goto(korva.origin + '/');
    await page.getByText('This page was not opened by KORVA ERP', { exact: false }).waitFor();
    await context.close();
  } finally {
    await korva.stop();
  }
});

test('a page of another origin holding the secret is still refused', async () => {
  const korva = await startKorva();
  const port = await freePort();
  const server = createServer((_, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end('<!doctype html><title>elsewhere</title>');
  });
  await new Promise((ok) => server.listen(port, '127.0.0.1', ok));
  try {
    const { page, context } = await openPage(browser);
    await page.goto(`http://127.0.0.1:${port}/`);
    const outcome = await page.evaluate(
      async ({ origin, token }) => {
        try {
          const res = await fetch(origin + '/ipc/get_startup_recovery', {
            method: 'POST',
            headers: { 'Content-Type': 'application/json', 'X-Korva-Token': token },
            body: '{}',
          });
          return `status ${res.status}`;
        } catch {
          return 'blocked';
        }
      },
      { origin: korva.origin, token: korva.token },
    );
    assert.equal(outcome, 'blocked');
    await context.close();
  } finally {
    server.close();
    await korva.stop();
  }
});
