// File contents cross the command bridge only as standard base64 text. These
// helpers make that text, hand files to the browser's own downloads, save
// files through the core's native save dialog and open text files through its
// open dialog. They keep no state.
import { commandApi } from './commandApi.gen';
import type { Rec } from './records';
import { handOverFile, inNativeWindow, pickFile } from '../host/pickFile';

// Bounds the wait for a promise. The promise itself is not cancelled: its
// later result is simply ignored, and the timer is left to expire harmlessly.
export function withTimeout<T>(promise: Promise<T>, ms: number, message = 'Operation timed out'): Promise<T> {
  return Promise.race([
    promise,
    new Promise<never>((_, reject) => {
      setTimeout(() => reject(new Error(message)), ms);
    }),
  ]);
}

// One String.fromCharCode call receives at most this many arguments, whatever
// the size of the file.
const SLICE = 32_768;

export function bytesToBase64(bytes: ArrayBuffer | Uint8Array): string {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  let binary = '';
  for (let start = 0; start < view.length; start += SLICE) {
    binary += String.fromCharCode.apply(null, view.subarray(start, start + SLICE) as unknown as number[]);
  }
  return btoa(binary);
}

export function textToBase64(text: string): string {
  return bytesToBase64(new TextEncoder().encode(text));
}

function downloadBlob(fileName: string, blob: Blob): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  document.body.appendChild(link);
  link.click();
  link.remove();
  URL.revokeObjectURL(url);
}

// Throws (before anything is downloaded) when the text is not valid base64.
export function downloadBase64File(fileName: string, base64: string, mimeType: string): void {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  downloadBlob(fileName, new Blob([bytes], { type: mimeType }));
}

// Hands text to the browser's downloads as a file of that type.
export function downloadTextFile(fileName: string, text: string, mimeType: string): void {
  downloadBlob(fileName, new Blob([text], { type: mimeType }));
}

export function csvText(rows: readonly (readonly unknown[])[]): string {
  return rows.map((row) => row.map((cell) => `"${String(cell).replaceAll('"', '""')}"`).join(',')).join('\r\n');
}

export function downloadCsvRows(fileName: string, rows: readonly (readonly unknown[])[]): void {
  downloadBlob(fileName, new Blob([csvText(rows)], { type: 'text/csv;charset=utf-8;' }));
}

export type SaveFileResult =
  | { status: 'saved'; path: string }
  | { status: 'cancelled' }
  | { status: 'error'; message: string };

export const SAVE_FAILED_MESSAGE = 'Unable to save the file. Please try again.';

// Never rejects: whatever the core answers becomes one of the three outcomes.
export async function saveFileAs(
  defaultName: string,
  filterName: string,
  extensions: string[],
  contentBase64: string,
): Promise<SaveFileResult> {
  try {
    const path = await commandApi.saveFileAs(defaultName, filterName, extensions, contentBase64);
    return path ? { status: 'saved', path } : { status: 'cancelled' };
  } catch {
    return { status: 'error', message: SAVE_FAILED_MESSAGE };
  }
}

export function saveTextFileAs(defaultName: string, filterName: string, extensions: string[], text: string): Promise<SaveFileResult> {
  return saveFileAs(defaultName, filterName, extensions, textToBase64(text));
}

export function saveBase64FileAs(
  defaultName: string,
  filterName: string,
  extensions: string[],
  contentBase64: string,
): Promise<SaveFileResult> {
  return saveFileAs(defaultName, filterName, extensions, contentBase64);
}

export function saveResultMessage(result: SaveFileResult, what: string): string | null {
  if (result.status === 'saved') return `${what} saved to ${result.path}`;
  if (result.status === 'error') return result.message;
  return null;
}

export type OpenTextFileResult = Rec<'OpenTextFileResult'>;

// The user picks one text file; resolves with its path, decoded text and
// encoding, or null when the user cancelled, and rejects with the core's
// error text ("Unsupported Tally XML encoding.", the size limit's text...).
// Call it in the click handler before any await: in a browser it opens the
// page's file picker at once, within the user's gesture; in the window the
// core's native dialog asks. Screens never know which.
export function openTextFileAs(filterName: string, extensions: string[]): Promise<OpenTextFileResult | null> {
  if (inNativeWindow()) return commandApi.openTextFileAs(filterName, extensions);
  return pickFile(extensions).then(async (file) => {
    if (!file) return null;
    await handOverFile(file);
    return commandApi.openTextFileAs(filterName, extensions);
  });
}
