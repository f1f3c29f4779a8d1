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

// A value the page leaves for the next screen to take once, within this tab
// (its session storage): it outlives a reload, or the swap of one page for
// another, and is gone once taken.
export function leaveForOnce(key: string, value: string): void {
  try {
    window.sessionStorage.setItem(key, value);
  } catch {
    // Dropped: the next screen shows without it.
  }
}

export function takeOnce(key: string): string | null {
  try {
    const value = window.sessionStorage.getItem(key);
    if (value !== null) window.sessionStorage.removeItem(key);
    return value;
  } catch {
    return null;
  }
}
