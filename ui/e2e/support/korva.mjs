// Starts a real korva on a free port with a fresh data folder for a test.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync, readFileSync, readdirSync, mkdirSync, copyFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const binary = resolve(process.env.KORVA_BINARY ?? '../build/korva');

// No test reaches the real update service: unless a test names its own in
// `env`, the page's update checks go to a loopback port where nothing listens.
export const CLOSED_UPDATE_ENDPOINT = 'https://127.0.0.1:1/api/updates/{{target}}/{{arch}}/{{current_version}}';

export function freePort() {
  return new Promise((ok, fail) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => ok(port));
    });
    server.on('error', fail);
  });
}

// Another test running at the same time may take the free port between
// freePort() and korva's start; korva then ends at once, and a new port is
// tried.
export async function startKorva(options = {}) {
  for (let attempt = 1; ; attempt++) {
    try {
      return await startKorvaOnce(options);
    } catch (error) {
      if (attempt === 3 || !error.endedAtStart) throw error;
    }
  }
}

async function startKorvaOnce({ dataDir, env = {} } = {}) {
  const scratch = mkdtempSync(join(tmpdir(), 'korva-e2e-'));
  const data = dataDir ?? join(scratch, 'data');
  const port = await freePort();
  const ready = join(scratch, 'ready.json');
  // Saved files go to the scratch folder, never to the user's downloads.
  const exportDir = join(scratch, 'exports');
  const child = spawn(binary, ['--port', String(port), '--data-dir', data, '--ready-file', ready, '--no-open', '--test-control', '--export-dir', exportDir, '--team-bind', '127.0.0.1'], {
    stdio: ['ignore', 'ignore', 'pipe'],
    // A Team Mode connection test against a server of the test answers when
    // the machine gets to it: no three-second limit on a busy machine.
    env: { ...process.env, KORVA_UPDATE_ENDPOINT: CLOSED_UPDATE_ENDPOINT, KORVA_TEST_TEAM_CONNECTION_DEADLINE_MS: '30000', ...env },
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const exited = new Promise((ok) => child.on('exit', (code) => ok(code)));
  // Until the ready file appears or the program ends: a start on a busy
  // machine may take a while; one that hangs fails after a minute.
  const end = Date.now() + 60_000;
  while (!existsSync(ready) && Date.now() < end) {
    if (child.exitCode !== null) {
      rmSync(scratch, { recursive: true, force: true });
      throw Object.assign(new Error(`korva ended at start (${child.exitCode}): ${stderr}`), { endedAtStart: !dataDir });
    }
    await new Promise((r) => setTimeout(r, 25));
  }
  if (!existsSync(ready)) throw new Error(`korva did not start: ${stderr}`);
  const { url } = JSON.parse(readFileSync(ready, 'utf8'));
  const token = url.slice(url.indexOf('#token=') + 7);
  return {
    url,
    origin: `http://127.0.0.1:${port}`,
    port,
    token,
    data,
    exportDir,
    exited,
    async call(name, args = {}) {
      const res = await fetch(`http://127.0.0.1:${port}/ipc/${encodeURIComponent(name)}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Korva-Token': token },
        body: JSON.stringify(args),
      });
      return { status: res.status, body: await res.json() };
    },
    async stop() {
      if (child.exitCode === null) child.kill('SIGKILL');
      await exited;
      rmSync(scratch, { recursive: true, force: true });
    },
  };
}

// Sets a workstation up from another's data folder, as an office copies its
// books: every database through SQLite's backup (committed rows may still sit
// in the "-wal" file, so a file copy could lose them), other files as they
// are. The copy forgets the source's Team Mode device id, so each workstation
// makes its own. Copy only while the source korva is stopped.
export function copyDataFolder(from, to) {
  mkdirSync(to, { recursive: true });
  for (const entry of readdirSync(from, { withFileTypes: true })) {
    const source = join(from, entry.name);
    const target = join(to, entry.name);
    if (entry.isDirectory()) copyDataFolder(source, target);
    else if (entry.name.endsWith('.db')) execFileSync('sqlite3', [source, `.backup '${target.replaceAll("'", "''")}'`]);
    else if (!/\.db-(wal|shm|journal)$/.test(entry.name)) copyFileSync(source, target);
  }
  const master = join(to, 'master.db');
  if (existsSync(master)) execFileSync('sqlite3', [master, "DELETE FROM app_settings WHERE key = 'team.device_id'"]);
}
