// The PDF tests write each file and read it back with poppler's tools, as a
// reader would see it: the text laid out, the pages and their size, the
// fonts. (Plain JavaScript: the UI's type check knows no Node modules.)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export function readPdf(pdf) {
  const dir = mkdtempSync(join(tmpdir(), 'korva-pdf-'));
  try {
    const file = join(dir, 'out.pdf');
    writeFileSync(file, Buffer.from(pdf.output('arraybuffer')));
    const text = execFileSync('pdftotext', ['-layout', file, '-'], { encoding: 'utf8' });
    const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
    const fonts = execFileSync('pdffonts', [file], { encoding: 'utf8' });
    const pageCount = Number(/^Pages:\s+(\d+)/m.exec(info)?.[1]);
    const size = /^Page size:\s+([\d.]+) x ([\d.]+) pts/m.exec(info);
    return {
      text,
      pages: text.split('\f').slice(0, pageCount),
      pageCount,
      size: [Number(size?.[1]), Number(size?.[2])],
      fonts,
      raw: pdf.output(),
    };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Runs of spaces from the layout collapsed, so that a phrase can be found
// whatever its column.
export function squeeze(text) {
  return text.replace(/[ \t]+/g, ' ');
}
