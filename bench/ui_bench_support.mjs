// What the browser benchmarks share: a checked command call, the company's
// file in a data folder, and their percentile lines.
import { readdirSync } from 'node:fs';
import { join } from 'node:path';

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
