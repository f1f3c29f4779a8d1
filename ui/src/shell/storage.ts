// Workstation storage (the page's local storage). Storage that cannot be read
// or written must never stop the user: reads fall back, failed writes drop.

export function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // Dropped on purpose: a preference that cannot be kept is not an error.
  }
}
