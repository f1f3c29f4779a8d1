// The Team Mode server lets browsers in only from the interface's own origin:
// a page of korva signs a device in through the pre-flight, while a page
// served from another loopback address is refused at its pre-flight, and no
// session is opened for it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { launchBrowser, openPage } from './support/browser.mjs';
import { startKorva } from './support/korva.mjs';
import { installation, OWNER } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A page of another origin on this machine: a blank document.
async function foreignPage(host) {
  const server = createServer((req, res) => res.setHeader('Content-Type', 'text/html').end('<!doctype html><title>other</title>'));
  await new Promise((ok) => server.listen(0, host, ok));
  return { url: `http://${host}:${server.address().port}/`, close: () => new Promise((ok) => server.close(ok)) };
}

// POST /session from the page: the reply's status and body, or the failure's name.
const signIn = (page, endpoint, body) =>
  page.evaluate(
    async ({ target, payload }) => {
      try {
        const res = await fetch(`${target}/session`, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(payload) });
        return { status: res.status, body: await res.json() };
      } catch (error) {
        return { failed: error.name };
      }
    },
    { target: endpoint, payload: body },
  );

test('only a page of the interface’s own origin reaches the Team Mode server', async () => {
  const korva = await startKorva();
  const other = await foreignPage('127.0.0.2');
  try {
    const { company } = await installation(korva);
    const started = await korva.call('start_team_server', { companyId: company.id, port: 0 });
    assert.equal(started.status, 200, JSON.stringify(started.body));
    const endpoint = started.body;
    assert.match(endpoint, /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.deepEqual(await korva.call('get_team_server_endpoint'), { status: 200, body: endpoint });
    // The page's policy lets it connect to the server it is a client of.
    const port = Number(endpoint.slice(endpoint.lastIndexOf(':') + 1));
    const config = { mode: 'TEAM', server_enabled: true, port, company_id: company.id, server_name: 'Front Desk', server_address: endpoint, device_id: 'ignored' };
    const saved = await korva.call('save_team_config', { config });
    assert.equal(saved.status, 200, JSON.stringify(saved.body));

    const request = { company_id: company.id, device_id: 'browser-1', device_name: 'Counter 2', app_version: '0.1.13', username: OWNER.email, password: OWNER.password };
    const { page } = await openPage(browser);
    await page.goto(other.url);
    assert.deepEqual(await signIn(page, endpoint, request), { failed: 'TypeError' });

    await page.goto(korva.url);
    await page.getByRole('heading', { name: 'Select Company' }).waitFor();
    const granted = await signIn(page, endpoint, request);
    assert.equal(granted.status, 200, JSON.stringify(granted));
    assert.equal(granted.body.token.length, 109);

    const sessions = await korva.call('list_team_sessions', { companyId: company.id });
    assert.deepEqual(sessions.body.map((s) => s.device_id), ['browser-1']);

    assert.deepEqual(await korva.call('stop_team_server'), { status: 200, body: null });
    assert.deepEqual(await korva.call('get_team_server_endpoint'), { status: 200, body: null });
  } finally {
    await other.close();
    await korva.stop();
  }
});
