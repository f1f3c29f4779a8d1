// What the image control decides before and after talking to the core: the
// picture's type from the stored file name, and whether a chosen file may be
// sent at all. The core checks the content again; these spare a round trip
// for the refusals the user can see from the file alone.

export type ImageKind = 'logo' | 'signature';

export const MAX_IMAGE_BYTES = 2 * 1024 * 1024;
export const ACCEPTED_IMAGE_TYPES = 'image/png,image/jpeg,image/webp';
const EXTENSIONS = ['png', 'jpg', 'jpeg', 'webp'];

// The text after the last ".", lower-cased; "png" when there is none.
function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? 'png' : name.slice(dot + 1).toLowerCase();
}

export function imageMimeType(storedName: string): string {
  const extension = extensionOf(storedName);
  if (extension === 'jpg' || extension === 'jpeg') return 'image/jpeg';
  if (extension === 'webp') return 'image/webp';
  return 'image/png';
}

// The extension to send with a chosen file, or the reason it is not sent.
export function checkImageFile(file: { name: string; size: number }): { extension: string } | { problem: string } {
  const extension = extensionOf(file.name);
  if (!EXTENSIONS.includes(extension)) return { problem: 'Only PNG, JPEG, or WebP images are allowed.' };
  if (file.size > MAX_IMAGE_BYTES) return { problem: 'Image must be 2 MB or smaller.' };
  return { extension };
}
