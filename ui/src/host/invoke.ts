// The one way the page reaches the core: POST /ipc/<command> on the page's own
// origin, with the launch secret the address carried in its fragment.
//
// The browser KORVA ERP opens gets a one-time code instead (#code=), since the
// opener's command line is readable by other accounts: claimLaunchCode trades
// it for the secret before the page starts. The printed address still carries
// the secret itself (#token=).
//
// A call resolves with the command's JSON result and rejects with its error
// text (a bare string) as the core answered, a permission refusal put in
// words.
import { refusalInWords } from './refusals';

const TOKEN_KEY = 'korva.launch-token';

function readLaunchToken(): string | null {
  const match = /(?:^#|&)token=([0-9a-f]{64})(?:&|$)/.exec(window.location.hash);
  if (match) {
    sessionStorage.setItem(TOKEN_KEY, match[1]);
    // Keep the secret out of the address bar and the history.
    history.replaceState(null, '', window.location.pathname + window.location.search);
    return match[1];
  }
  return sessionStorage.getItem(TOKEN_KEY);
}

let token: string | null = null;

function keepToken(secret: string): void {
  sessionStorage.setItem(TOKEN_KEY, secret);
  token = secret;
}

// Trades a #code= in the address for the secret; without one it does
// nothing. A refused or failed trade leaves no secret: the page then says it
// was not opened by KORVA ERP.
export async function claimLaunchCode(): Promise<void> {
  const match = /(?:^#|&)code=([0-9a-f]{64})(?:&|$)/.exec(window.location.hash);
  if (!match) return;
  // Spent by the first try whatever its outcome: a reload must not retry it.
  history.replaceState(null, '', window.location.pathname + window.location.search);
  try {
    const response = await fetch('/launch-code', { method: 'POST', headers: { 'X-Korva-Launch-Code': match[1] } });
    const value: unknown = await response.json();
    if (response.ok && typeof value === 'string' && /^[0-9a-f]{64}$/.test(value)) keepToken(value);
  } catch {
    // Unreachable or not JSON: no secret.
  }
}

export function launchToken(): string | null {
  if (token === null) token = readLaunchToken();
  return token;
}

export async function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const secret = launchToken();
  if (!secret) throw 'This page was not opened by KORVA ERP. Open the address it printed at start.';
  let response: Response;
  try {
    response = await fetch(`/ipc/${encodeURIComponent(command)}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Korva-Token': secret },
      body: JSON.stringify(args),
    });
  } catch {
    throw 'KORVA ERP is not reachable. Is it still running?';
  }
  const text = await response.text();
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw `Unexpected reply from KORVA ERP (HTTP ${response.status})`;
  }
  if (response.ok) return value as T;
  throw refusalInWords(typeof value === 'string' ? value : String(value));
}
