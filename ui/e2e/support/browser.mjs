// Debian's Chromium driven by playwright-core; never a downloaded browser.
import { chromium } from 'playwright-core';

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
    ],
  });
}

// A refused command is an ordinary reply (HTTP 400 with the error text), yet
// Chromium logs every 4xx fetch to the console; those lines are not problems.
function isCommandRefusal(msg) {
  return msg.text().startsWith('Failed to load resource: the server responded with a status of 400') && msg.location().url.includes('/ipc/');
}

// A page at the window's size, on an Indian workstation, that records policy
// violations and script errors. `contextOptions` adds to the context's
// settings (a `locale`, for one).
export async function openPage(browser, contextOptions = {}) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 }, timezoneId: 'Asia/Kolkata', ...contextOptions });
  const page = await context.newPage();
  const problems = [];
  page.on('console', (msg) => {
    if (msg.type() === 'error' && !isCommandRefusal(msg)) problems.push(msg.text());
  });
  page.on('pageerror', (error) => problems.push(String(error)));
  return { context, page, problems };
}
