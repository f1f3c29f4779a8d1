// Runs every browser test file, several at once (each file starts its own
// korva on a free port with its own data folder, and its own browser):
// KORVA_E2E_JOBS files at a time, else one per core up to four.
import { readdirSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const files = readdirSync(here)
  .filter((f) => f.endsWith('.test.mjs'))
  .sort()
  .map((f) => join(here, f));
const jobs = Number(process.env.KORVA_E2E_JOBS) || Math.min(4, availableParallelism());
const result = spawnSync(process.execPath, ['--test', `--test-concurrency=${jobs}`, '--test-reporter=spec', ...files], {
  stdio: 'inherit',
});
process.exit(result.status ?? 1);
