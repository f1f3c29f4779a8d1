// The page's policy on a team workstation: requests of the team voucher data
// source, with their pre-flight, reach the configured Team Mode server, and
// no other origin.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { launchBrowser, openPage } from './support/browser.mjs';
import { startKorva } from './support/korva.mjs';
import { installation } from './shell.setup.mjs';

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A loopback server that lets the page's origin in and records each request.
async function loopbackServer(pageOrigin) {
  const seen = [];
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => (body += chunk));
    req.on('end', () => {
      seen.push({ method: req.method, path: req.url, body });
      res.setHeader('Access-Control-Allow-Origin', pageOrigin);
      res.setHeader('Access-Control-Allow-Methods', 'POST');
      res.setHeader('Access-Control-Allow-Headers', 'Content-Type');
      if (req.method === 'OPTIONS') {
        res.writeHead(204).end();
        return;
      }
      res.setHeader('Content-Type', 'application/json');
      res.end('{"status":"ok"}');
    });
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { seen, origin: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((ok) => server.close(ok)) };
}

// A JSON POST from the page: the reply's status member, or the failure's name.
const post = (page, url) =>
  page.evaluate(async (target) => {
    try {
      const res = await fetch(target, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"company_id":"c"}' });
      return (await res.json()).status;
    } catch (error) {
      return error.name;
    }
  }, url);

test('a team client page reaches its Team Mode server and no other origin', async () => {
  const korva = await startKorva();
  const team = await loopbackServer(korva.origin);
  const other = await loopbackServer(korva.origin);
  try {
    await installation(korva);
    const { page, context } = await openPage(browser);
    await page.goto(korva.url);
    await page.getByRole('heading', { name: 'Select Company' }).waitFor();
    // A LOCAL installation lets the page reach nothing outside itself.
    assert.equal(await post(page, `${team.origin}/sales-list`), 'TypeError');
    assert.deepEqual(team.seen, []);

    const config = {
      mode: 'TEAM',
      server_enabled: false,
      port: 8787,
      company_id: null,
      server_name: 'Front Desk',
      server_address: `${team.origin}/`,
      device_id: 'ignored',
    };
    const saved = await korva.call('save_team_config', { config });
    assert.equal(saved.status, 200, JSON.stringify(saved.body));
    // The document is never cached: a reload takes the new policy.
    await page.reload();
    await page.getByRole('heading', { name: 'Select Company' }).waitFor();
    assert.equal(await post(page, `${team.origin}/sales-list`), 'ok');
    assert.deepEqual(
      team.seen.map(({ method, path }) => [method, path]),
      [
        ['OPTIONS', '/sales-list'],
        ['POST', '/sales-list'],
      ],
    );
    assert.equal(team.seen[1].body, '{"company_id":"c"}');
    assert.equal(await post(page, `${other.origin}/sales-list`), 'TypeError');
    assert.deepEqual(other.seen, []);
    await context.close();
  } finally {
    await korva.stop();
    await team.close();
    await other.close();
  }
});
