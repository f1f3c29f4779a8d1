// The open dialog's two sides. In the desktop window the core shows the
// platform's own chooser, so the page only calls the command. A browser has
// no such dialog: the page's own file input lets the user pick, and the
// picked file is handed to the core (POST /__korva/host/pick-file with the
// launch secret), where the open dialog command then finds it.
import { launchToken } from './invoke';
import { refusalInWords } from './refusals';

// Set by the window's document-start script beside the launch secret.
const WINDOW_KEY = 'korva.window';

// The open dialog's limit: a larger file is handed over by name and size
// only, and the core refuses it without its bytes ever crossing.
export const OPEN_FILE_LIMIT = 157_286_400;

export function inNativeWindow(): boolean {
  try {
    return sessionStorage.getItem(WINDOW_KEY) === '1';
  } catch {
    return false;
  }
}

// Opens the browser's file picker at once, so call it in the click handler
// before any await: a browser opens a picker only during the user's gesture.
// Resolves with the chosen file, or null when the picker was cancelled.
export function pickFile(extensions: readonly string[]): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = extensions.map((ext) => `.${ext}`).join(',');
    input.style.display = 'none';
    const finish = (file: File | null) => {
      input.remove();
      resolve(file);
    };
    input.addEventListener('change', () => finish(input.files?.[0] ?? null), { once: true });
    input.addEventListener('cancel', () => finish(null), { once: true });
    document.body.appendChild(input);
    input.click();
  });
}

// Hands the picked file to the core; rejects with the refusal's text.
export async function handOverFile(file: File): Promise<void> {
  const secret = launchToken();
  if (!secret) throw 'This page was not opened by KORVA ERP. Open the address it printed at start.';
  let response: Response;
  try {
    response = await fetch('/__korva/host/pick-file', {
      method: 'POST',
      headers: {
        'Content-Type': 'application/octet-stream',
        'X-Korva-Token': secret,
        'X-Korva-File-Name': encodeURIComponent(file.name),
        'X-Korva-File-Size': String(file.size),
      },
      body: file.size > OPEN_FILE_LIMIT ? new Uint8Array(0) : file,
    });
  } catch {
    throw 'KORVA ERP is not reachable. Is it still running?';
  }
  if (response.ok) return;
  let value: unknown;
  try {
    value = JSON.parse(await response.text());
  } catch {
    throw `Unexpected reply from KORVA ERP (HTTP ${response.status})`;
  }
  throw refusalInWords(typeof value === 'string' ? value : String(value));
}
