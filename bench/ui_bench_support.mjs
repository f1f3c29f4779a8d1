// What the browser benchmarks share: a checked command call, a company with
// generated books, the save dialog's answer, and their percentile lines.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';

export const OWNER = { fullName: 'Bench Owner', email: 'bench@example.in', phone: '9876543210', password: 'bench1234' };

// The command's result; a refusal stops the benchmark.
export async function ok(korva, name, args) {
  const reply = await korva.call(name, args);
  if (reply.status !== 200) throw new Error(`${name}: ${JSON.stringify(reply.body)}`);
  return reply.body;
}

// The path of a company's database file somewhere below the data folder.
export function companyFile(dataDir, companyId) {
  const stack = [dataDir];
  while (stack.length > 0) {
    const dir = stack.pop();
    for (const entry of readdirSync(dir, { withFileTypes: true })) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) stack.push(path);
      else if (entry.name === `${companyId}.db`) return path;
    }
  }
  throw new Error(`no company file for ${companyId}`);
}

// One line: p50 and p95 of the runs, in milliseconds.
export function timings(name, times, width = 28) {
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(0);
  console.log(`${name.padEnd(width)} p50 ${at(0.5).padStart(7)} ms   p95 ${at(0.95).padStart(7)} ms   (${times.length} runs)`);
}

// A new data folder with the owner and one company of the 2025-26 year, whose
// books `generate` (a Python script run with the company's file, its id, the
// year's id and the voucher count) writes straight into the file while korva
// is stopped; korva is then started again on it. On a failure the folder is
// removed and korva stopped.
export async function startWithGeneratedBooks(startKorva, { prefix, companyName, generate, vouchers }) {
  const dataDir = mkdtempSync(join(tmpdir(), prefix));
  let korva;
  try {
    korva = await startKorva({ dataDir });
    await ok(korva, 'bootstrap_owner', OWNER);
    const company = await ok(korva, 'create_company', { input: { name: companyName, fy_start_year: 2025 } });
    const [year] = await ok(korva, 'list_financial_years', { companyId: company.id });
    await korva.stop();
    korva = undefined;
    const started = performance.now();
    execFileSync('python3', ['-c', generate, companyFile(dataDir, company.id), company.id, year.id, String(vouchers)], { stdio: 'inherit' });
    console.log(`books: ${vouchers} vouchers written in ${((performance.now() - started) / 1000).toFixed(1)} s`);
    korva = await startKorva({ dataDir });
    return { korva, company, dataDir };
  } catch (e) {
    await korva?.stop();
    rmSync(dataDir, { recursive: true, force: true });
    throw e;
  }
}

// The file name the test control gives the next save dialog.
export async function answerNextSave(korva, name) {
  await fetch(`${korva.origin}/__korva/test/dialog`, {
    method: 'POST',
    headers: { 'X-Korva-Token': korva.token, 'Content-Type': 'application/json' },
    body: JSON.stringify({ answer: name }),
  });
}
