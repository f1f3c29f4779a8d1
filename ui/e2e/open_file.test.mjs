// Opening a text file in the browser against a real korva: the page's
// openTextFileAs opens the browser's file picker inside the user's click,
// hands the chosen file to the core and comes back with its decoded text
// under its bare name; a cancelled picker calls nothing; a file over the
// limit crosses by name and size only; and the pick route keeps the bridge's
// checks.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startKorva } from './support/korva.mjs';
import { launchBrowser, openPage } from './support/browser.mjs';
import { pageModuleScript } from './support/page_module.mjs';

const LIMIT = 157_286_400;
const TALLY_XML = { filterName: 'Tally XML', filterExtensions: ['xml'] };
const PICK = '/__korva/host/pick-file';

let browser;
let korva;
let scratch;
before(async () => {
  browser = await launchBrowser();
  korva = await startKorva();
  scratch = mkdtempSync(join(tmpdir(), 'korva-open-'));
});
after(async () => {
  await browser?.close();
  await korva?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

function utf16le(text) {
  return Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')]);
}

// The page korva served, with a button whose click opens a Tally XML file
// through the page's own openTextFileAs, as a screen's button would.
async function pageWithOpenButton() {
  const session = await openPage(browser);
  const { page } = session;
  await page.goto(korva.url);
  await page.waitForFunction(() => sessionStorage.getItem('korva.launch-token') !== null);
  await page.evaluate(await pageModuleScript('api/fileTransfer.ts', 'korvaFiles'));
  await page.evaluate(() => {
    const button = document.createElement('button');
    button.textContent = 'Open Tally file';
    button.style.cssText = 'position:fixed;top:0;left:0;z-index:2147483647';
    button.addEventListener('click', () => {
      window.opened = window.korvaFiles.openTextFileAs('Tally XML', ['xml']).then(
        (value) => ({ value }),
        (error) => ({ error: String(error) }),
      );
    });
    document.body.appendChild(button);
  });
  const calls = [];
  page.on('request', (request) => {
    const path = new URL(request.url()).pathname;
    if (path.startsWith('/ipc/') || path === PICK) calls.push({ path, headers: request.headers(), body: request.postDataBuffer() });
  });
  // Clicks the button; the picker must open within that click.
  const open = async () => {
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('button', { name: 'Open Tally file' }).click();
    return chooser;
  };
  return { ...session, calls, open, outcome: () => page.evaluate(() => window.opened) };
}

test('a picked UTF-16 file comes back decoded under its bare name; a cancel calls nothing', async () => {
  const { context, calls, open, outcome, problems } = await pageWithOpenButton();
  try {
    const text = '<ENVELOPE><NAME>Shree Gaṇeś Traders</NAME><AMOUNT>₹ 1,18,000</AMOUNT></ENVELOPE>';
    const sample = join(scratch, 'Master.xml');
    writeFileSync(sample, utf16le(text));

    let chooser = await open();
    assert.equal(chooser.isMultiple(), false);
    assert.equal(await chooser.element().getAttribute('accept'), '.xml');
    await chooser.setFiles(sample);
    assert.deepEqual(await outcome(), { value: { path: 'Master.xml', content: text, encoding: 'UTF-16 LE' } });
    assert.deepEqual(
      calls.map((c) => c.path),
      [PICK, '/ipc/open_text_file_as'],
    );
    assert.equal(calls[0].headers['x-korva-file-name'], 'Master.xml');
    assert.equal(calls[0].headers['x-korva-file-size'], String(text.length * 2 + 2));

    // The user closes the picker: null, and nothing is sent.
    calls.length = 0;
    chooser = await open();
    await chooser.element().dispatchEvent('cancel');
    assert.deepEqual(await outcome(), { value: null });
    assert.deepEqual(calls, []);
    // Nothing was handed over, so the command alone answers as for a cancel.
    assert.deepEqual(await korva.call('open_text_file_as', TALLY_XML), { status: 200, body: null });

    // A file the core cannot decode: its text reaches the screen.
    chooser = await open();
    await chooser.setFiles({ name: 'Ledger Masters (ANSI).xml', mimeType: 'text/xml', buffer: Buffer.from('<NAME>Caf\xe9</NAME>', 'latin1') });
    assert.deepEqual(await outcome(), { error: 'Unsupported Tally XML encoding.' });
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test('a file over the limit crosses by name and size only and is refused by its size', async () => {
  const { context, calls, open, outcome } = await pageWithOpenButton();
  try {
    const big = join(scratch, 'DayBook 2024-25.xml');
    writeFileSync(big, '');
    truncateSync(big, LIMIT + 1); // sparse: nothing is really written
    const chooser = await open();
    await chooser.setFiles(big);
    assert.deepEqual(await outcome(), { error: 'Selected file is too large to import (150MB limit).' });
    const pick = calls.find((c) => c.path === PICK);
    assert.equal(pick.headers['x-korva-file-name'], 'DayBook%202024-25.xml');
    assert.equal(pick.headers['x-korva-file-size'], String(LIMIT + 1));
    assert.equal(pick.body?.length ?? 0, 0);
  } finally {
    await context.close();
  }
});

// The headers of a pick, sent alone on a socket: the answer must come from
// them, with the body never sent.
function headersOnly(lines) {
  return new Promise((resolve, reject) => {
    const socket = connect(korva.port, '127.0.0.1', () => socket.write([`POST ${PICK} HTTP/1.1`, ...lines, '', ''].join('\r\n')));
    let reply = '';
    socket.on('data', (chunk) => {
      reply += chunk;
      if (reply.includes('\r\n\r\n')) {
        socket.destroy();
        resolve(Number(reply.split(' ')[1]));
      }
    });
    socket.on('error', reject);
  });
}

test('the pick route refuses what /ipc refuses', async () => {
  const host = `127.0.0.1:${korva.port}`;
  const pick = (headers, body = 'abc') =>
    fetch(korva.origin + PICK, {
      method: 'POST',
      headers: { 'Content-Type': 'application/octet-stream', 'X-Korva-File-Name': 'a.xml', 'X-Korva-File-Size': '3', ...headers },
      body,
    }).then((r) => r.status);
  assert.equal(await pick({}), 403);
  assert.equal(await pick({ 'X-Korva-Token': '0'.repeat(64) }), 403);
  assert.equal(await pick({ 'X-Korva-Token': korva.token, Origin: 'http://evil.example' }), 403);
  // What the checks let through is taken, once.
  assert.equal(await pick({ 'X-Korva-Token': korva.token }), 200);
  assert.deepEqual(await korva.call('open_text_file_as', TALLY_XML), {
    status: 200,
    body: { path: 'a.xml', content: 'abc', encoding: 'UTF-8' },
  });
  // A stated size that the body does not match is not taken for the file.
  assert.equal(await pick({ 'X-Korva-Token': korva.token, 'X-Korva-File-Size': '4' }), 400);
  assert.deepEqual(await korva.call('open_text_file_as', TALLY_XML), { status: 200, body: null });

  // The test hook answers the open dialog with a file on disk, given whole.
  const answer = (body) =>
    fetch(korva.origin + '/__korva/test/dialog', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Korva-Token': korva.token },
      body: JSON.stringify(body),
    }).then((r) => r.status);
  const onDisk = join(scratch, 'Transactions.xml');
  writeFileSync(onDisk, '\ufeff<ENVELOPE/>');
  assert.equal(await answer({ dialog: 'open', answer: onDisk }), 200);
  assert.equal(await answer({ dialog: 'open', answer: 'fail' }), 200);
  assert.equal(await answer({ dialog: 'open', answer: 'Transactions.xml' }), 400);
  assert.deepEqual(await korva.call('open_text_file_as', TALLY_XML), {
    status: 200,
    body: { path: onDisk, content: '<ENVELOPE/>', encoding: 'UTF-8 BOM' },
  });
  assert.deepEqual(await korva.call('open_text_file_as', TALLY_XML), {
    status: 400,
    body: 'Something went wrong reading or saving a file. Please try again.',
  });

  const base = [`Host: ${host}`, 'Content-Type: application/octet-stream', 'X-Korva-File-Name: big.xml', `X-Korva-File-Size: ${LIMIT + 1}`];
  assert.equal(await headersOnly([...base, `X-Korva-Token: ${korva.token}`, `Content-Length: ${LIMIT + 1}`]), 413);
  assert.equal(await headersOnly([...base, `Content-Length: ${LIMIT}`]), 403);
});
