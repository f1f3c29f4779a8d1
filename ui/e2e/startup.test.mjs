// The page boots under its content-security policy and reaches the core;
// pages of other origins cannot.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { startKorva, freePort } from './support/korva.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test('the page loads under its policy and answers the start-up check', async () => {
  const korva = await startKorva();
  try {
    const { page, problems, context } = await openPage(browser);
    await page.goto(korva.url);
    await page.getByTestId('startup-ready').waitFor();
    assert.match(await page.textContent('body'), /KORVA ERP is ready\./);
    // The secret leaves the address bar once read.
    assert.equal(new URL(page.url()).hash, '');
    // A violation of the policy or any script error shows up here.
    assert.deepEqual(problems, []);
    await context.close();
  } finally {
    await korva.stop();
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
