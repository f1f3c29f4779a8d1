// How long korva takes to start: `korva --version`, and browser mode from
// the start of the process to its ready file (the bridge serving), each the
// median of RUNS runs.
//
//   node scripts/measure-start.mjs build/korva [RUNS]
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const korva = resolve(process.argv[2] ?? 'build/korva');
const runs = Number(process.argv[3] ?? 15);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const freePort = () =>
  new Promise((ok) => {
    const server = createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => ok(port));
    });
  });

const version = [];
for (let i = 0; i < runs; i++) {
  const start = process.hrtime.bigint();
  const run = spawnSync(korva, ['--version'], { stdio: 'ignore' });
  if (run.status !== 0) throw new Error(`${korva} --version failed`);
  version.push(Number(process.hrtime.bigint() - start) / 1e6);
}

const scratch = mkdtempSync(join(tmpdir(), 'korva-start-'));
const browser = [];
try {
  for (let i = 0; i <= runs; i++) {
    const ready = join(scratch, `ready-${i}.json`);
    const start = process.hrtime.bigint();
    const child = spawn(korva, ['--port', String(await freePort()), '--data-dir', join(scratch, 'data'), '--ready-file', ready, '--no-open'], {
      stdio: 'ignore',
    });
    while (!existsSync(ready)) {
      if (child.exitCode !== null) throw new Error(`korva ended at start (${child.exitCode})`);
      await new Promise((r) => setTimeout(r, 1));
    }
    // The first start makes the data folder; it is not counted.
    if (i > 0) browser.push(Number(process.hrtime.bigint() - start) / 1e6);
    child.kill('SIGKILL');
    await new Promise((r) => child.once('exit', r));
  }
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
console.log(`${korva}: --version ${median(version).toFixed(1)} ms, browser mode ready ${median(browser).toFixed(1)} ms (median of ${runs})`);
