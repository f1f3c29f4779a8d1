// The window's tests drive korva --window as a user would, through
// WebKitWebDriver (the W3C WebDriver protocol over loopback HTTP), on a
// virtual display of their own (Xvfb). This is the little of the protocol
// they use: no client library is needed for it.
import { spawn } from 'node:child_process';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { freePort } from '../../../ui/e2e/support/korva.mjs';

export { freePort };

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A virtual display; Xvfb picks a free display number and tells it on the pipe.
export async function startDisplay() {
  const child = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1400x1000x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let err = '';
  child.stderr.on('data', (d) => (err += d));
  const number = await new Promise((ok, fail) => {
    let out = '';
    child.stdio[3].on('data', (d) => {
      out += d;
      if (out.includes('\n')) ok(out.trim());
    });
    child.on('exit', (code) => fail(new Error(`Xvfb ended (${code}): ${err}`)));
  });
  return {
    display: `:${number}`,
    stop: async () => {
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        await new Promise((r) => child.on('exit', r));
      }
    },
  };
}

// WebDriver's names for the keys that are not characters.
export const Key = {
  Backspace: '\uE003', Tab: '\uE004', Enter: '\uE007', Shift: '\uE008', Control: '\uE009', Alt: '\uE00A',
  Escape: '\uE00C', ArrowUp: '\uE013', ArrowDown: '\uE015',
  F1: '\uE031', F2: '\uE032', F3: '\uE033', F4: '\uE034', F5: '\uE035', F6: '\uE036', F7: '\uE037', F8: '\uE038',
  F9: '\uE039', F10: '\uE03A', F11: '\uE03B', F12: '\uE03C',
};

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

// In the page: the names a field is known by (its labels, aria-label and
// aria-labelledby), as a screen reader would read them.
const FIELD_NAMES = `const names = (el) => [
  // A label that wraps a select also holds its options' text.
  ...[...(el.labels ?? [])].map((l) => l.textContent.replace(el.textContent, '').trim()),
  el.getAttribute('aria-label'),
  (el.getAttribute('aria-labelledby') ?? '').split(' ').map((id) => document.getElementById(id)?.textContent.trim()).join(' ').trim(),
].filter(Boolean);`;

export class Driver {
  // Starts WebKitWebDriver on the display and a session whose browser is
  // `binary args...` (the driver adds its own --automation).
  // A wait that fails leaves a screenshot at `failureShot`.
  static async start({ display, binary, args, failureShot }) {
    const port = await freePort();
    const child = spawn('WebKitWebDriver', [`--port=${port}`], {
      stdio: ['ignore', 'ignore', 'pipe'],
      // The window korva it starts checks for updates at a loopback port
      // where nothing listens, never at the real update service.
      env: {
        ...process.env,
        DISPLAY: display,
        WAYLAND_DISPLAY: '',
        GDK_BACKEND: 'x11',
        KORVA_UPDATE_ENDPOINT: 'https://127.0.0.1:1/api/updates/{{target}}/{{arch}}/{{current_version}}',
      },
    });
    let err = '';
    child.stderr.on('data', (d) => (err += d));
    const base = `http://127.0.0.1:${port}`;
    for (let i = 0; ; i++) {
      try {
        if ((await fetch(`${base}/status`)).ok) break;
      } catch {
        // not listening yet
      }
      if (child.exitCode !== null || i > 200) throw new Error(`WebKitWebDriver did not start: ${err}`);
      await sleep(25);
    }
    const driver = new Driver(base, child);
    driver.failureShot = failureShot;
    const created = await driver.send('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    });
    driver.session = `/session/${created.sessionId}`;
    return driver;
  }

  constructor(base, child) {
    this.base = base;
    this.child = child;
  }

  async send(method, path, body) {
    const res = await fetch(this.base + path, {
      method,
      // A command the window never answers fails the test instead of hanging it.
      signal: AbortSignal.timeout(60_000),
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const reply = await res.json();
    if (!res.ok) throw new Error(`${method} ${path}: ${reply.value?.error}: ${reply.value?.message}`);
    return reply.value;
  }

  cmd(method, path, body) {
    return this.send(method, this.session + path, body);
  }

  script(source, ...args) {
    return this.cmd('POST', '/execute/sync', { script: source, args });
  }

  // Waits for a script to answer something true; fails with `what` when it never does.
  async until(source, what, ...args) {
    for (let i = 0; i < 400; i++) {
      const value = await this.script(source, ...args);
      if (value) return value;
      await sleep(25);
    }
    // What the window showed instead, for the person reading the failure.
    if (this.failureShot) writeFileSync(this.failureShot, await this.screenshot());
    assert.fail(`timed out waiting for ${what}${this.failureShot ? ` (the window is in ${this.failureShot})` : ''}`);
  }

  // The element whose visible text is `text` (a button, a heading, ...).
  byText(text, tag = '*') {
    return this.until(
      `const [text, tag] = arguments;
       const selector = tag === 'button' ? 'button, [role=button]' : tag;
       for (const el of document.querySelectorAll(selector)) {
         if (el.offsetParent === null || el.textContent.trim() !== text) continue;
         // Any element: the innermost that holds the text.
         if (tag !== '*' || ![...el.children].some((c) => c.textContent.trim() === text)) return el;
       }
       return null;`,
      `"${text}"`,
      text,
      tag,
    );
  }

  waitText(text) {
    return this.until(`return document.body.innerText.includes(arguments[0]);`, `"${text}" on screen`, text);
  }

  // The form field with the label (or aria-label) `label`.
  byLabel(label) {
    return this.until(
      `${FIELD_NAMES}
       for (const el of document.querySelectorAll('input, select, textarea')) {
         if (el.offsetParent !== null && names(el).includes(arguments[0])) return el;
       }
       return null;`,
      `the field "${label}"`,
      label,
    );
  }

  click(element) {
    return this.cmd('POST', `/element/${element[ELEMENT]}/click`, {});
  }

  async clickText(text, tag = 'button') {
    await this.click(await this.byText(text, tag));
  }

  async fill(label, value) {
    const el = await this.byLabel(label);
    await this.cmd('POST', `/element/${el[ELEMENT]}/clear`, {});
    await this.cmd('POST', `/element/${el[ELEMENT]}/value`, { text: value });
  }

  // Chooses the option shown as `text` in the select with the label.
  async select(label, text) {
    const el = await this.byLabel(label);
    const chosen = await this.script(
      `const [el, text] = arguments;
       const option = [...el.options].find((o) => o.textContent.trim() === text);
       if (!option) return false;
       el.focus();
       Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(el, option.value);
       el.dispatchEvent(new Event('change', { bubbles: true }));
       return true;`,
      el,
      text,
    );
    assert.ok(chosen, `no option "${text}" in "${label}"`);
  }

  focused(label) {
    return this.until(
      `${FIELD_NAMES}
       return !!document.activeElement && names(document.activeElement).includes(arguments[0]);`,
      `the focus on "${label}"`,
      label,
    );
  }

  // Presses a chord such as [Key.Control, 'n'] (modifiers first), as real
  // key events of the window.
  press(...chord) {
    const down = chord.map((value) => ({ type: 'keyDown', value }));
    const up = [...chord].reverse().map((value) => ({ type: 'keyUp', value }));
    return this.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [...down, ...up] }] });
  }

  // Types text into the focused element, key by key.
  type(text) {
    const actions = [...text].flatMap((value) => [{ type: 'keyDown', value }, { type: 'keyUp', value }]);
    return this.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
  }

  // Waits until what the page shows has been painted (two frames).
  painted() {
    return this.cmd('POST', '/execute/async', {
      script: 'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));',
      args: [],
    });
  }

  screenshot() {
    return this.cmd('GET', '/screenshot').then((b64) => Buffer.from(b64, 'base64'));
  }

  // Ends the session; the driver ends the browser process with it.
  async quit() {
    try {
      if (this.session) await this.cmd('DELETE', '');
    } catch {
      // the browser may be gone already
    }
    if (this.child.exitCode === null) {
      this.child.kill('SIGTERM');
      await new Promise((r) => this.child.on('exit', r));
    }
  }
}
