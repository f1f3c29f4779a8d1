// How soon the page shows something, and its first form, in Chromium:
// first paint and first contentful paint (the browser's own paint timings)
// and the moment the first-run page (a new installation: its Get Started
// button) or the login form (an installation with its owner: its fields) is
// on screen, each counted from
// the start of navigation, in a fresh browser context every time.
//
//   cd ui && KORVA_BINARY=../build/korva node e2e/measure-first-screen.mjs [runs]
import { startKorva } from './support/korva.mjs';
import { launchBrowser } from './support/browser.mjs';
import { installation } from './shell.setup.mjs';

const runs = Number(process.argv[2] ?? 9);

// Records when the first form field appears, from the page's own clock.
const watchForm = () => {
  const seen = () => {
    if (window.__formAt === undefined && document.querySelector('#root input, #root button')) window.__formAt = performance.now();
  };
  new MutationObserver(seen).observe(document, { childList: true, subtree: true });
};

async function measure(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  const page = await context.newPage();
  await page.addInitScript(watchForm);
  await page.goto(url);
  await page.waitForFunction(() => window.__formAt !== undefined, null, { timeout: 30_000 });
  const figures = await page.evaluate(() => {
    const paint = Object.fromEntries(performance.getEntriesByType('paint').map((e) => [e.name, e.startTime]));
    return { firstPaint: paint['first-paint'], firstContentfulPaint: paint['first-contentful-paint'], form: window.__formAt };
  });
  await context.close();
  return figures;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const row = (name, list) =>
  `${name.padEnd(10)} first paint ${median(list.map((f) => f.firstPaint)).toFixed(0)} ms, ` +
  `first contentful paint ${median(list.map((f) => f.firstContentfulPaint)).toFixed(0)} ms, ` +
  `form ${median(list.map((f) => f.form)).toFixed(0)} ms (median of ${list.length})`;

const browser = await launchBrowser();
const fresh = await startKorva();
const installed = await startKorva();
try {
  await installation(installed);
  // The owner made by the core's own commands is signed in; the login form
  // shows once nobody is.
  await installed.call('logout');
  const firstRun = [];
  const login = [];
  // One run each to warm the server and the disk cache, not counted.
  await measure(browser, fresh.url);
  await measure(browser, installed.url);
  for (let i = 0; i < runs; i++) {
    firstRun.push(await measure(browser, fresh.url));
    login.push(await measure(browser, installed.url));
  }
  console.log(row('first run', firstRun));
  console.log(row('login', login));
} finally {
  await browser.close();
  await fresh.stop();
  await installed.stop();
}
