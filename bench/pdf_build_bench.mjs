// Time to build a PDF in the UI's own code, run in Node: a 5,000-row report
// through buildReportPdf, ending in the base64 text that the save command is
// given. (A document's PDF is drawn by the core, not in the page.)
//
//   node bench/pdf_build_bench.mjs [iterations]
//
// The UI's TypeScript modules are loaded through Vite's module runner (the
// UI's own node_modules), so what is timed is exactly what the page runs.
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { performance } from 'node:perf_hooks';

const ui = join(dirname(fileURLToPath(import.meta.url)), '..', 'ui');
const require = createRequire(join(ui, 'package.json'));
const { createServer } = await import(pathToFileURL(require.resolve('vite')).href);
const iterations = Number(process.argv[2] ?? 10);

const server = await createServer({
  root: ui,
  configFile: false,
  logLevel: 'error',
  appType: 'custom',
  server: { middlewareMode: true, hmr: false, ws: false },
});

try {
  const load = (path) => server.ssrLoadModule(join(ui, path));
  const { buildReportPdf } = await load('src/print/pdf/reportPdf.ts');
  const { pdfToBase64 } = await load('src/print/pdf/pdfKit.ts');

  const report = {
    company: { name: 'Shree Ganesh Traders', address: 'Pune, Maharashtra, 411001', gstin: '27AABCS1234F1Z5', logo: null },
    title: 'Day Book',
    context: '01-04-2024 — 31-03-2025',
    sections: [{
      columns: ['Date', 'Voucher', 'Type', 'Ledger', 'Debit', 'Credit'],
      rows: Array.from({ length: 5000 }, (_, i) =>
        ['15-07-2024', `INV/24-25/${String(i + 1).padStart(5, '0')}`, 'SALES', `Customer ${i % 300}`, '1,18,000.00', '']),
      numericColumns: [4, 5],
    }],
  };

  const cases = [
    ['ReportPdf/5000 rows', () => pdfToBase64(buildReportPdf(report))],
  ];
  for (const [name, run] of cases) {
    const bytes = run().length; // warm-up; also the size
    const times = [];
    for (let i = 0; i < iterations; i++) {
      const start = performance.now();
      run();
      times.push(performance.now() - start);
    }
    times.sort((a, b) => a - b);
    const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(0);
    console.log(`${name.padEnd(24)} p50 ${at(0.5).padStart(6)} ms   p95 ${at(0.95).padStart(6)} ms   base64 ${(bytes / 1024).toFixed(0)} KiB   (${iterations} runs)`);
  }
} finally {
  await server.close();
}
