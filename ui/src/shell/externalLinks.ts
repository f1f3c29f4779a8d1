// Addresses and folders open outside the page, through the host's opener.
import { invoke } from '../host/invoke';

export const SUPPORT_URL = 'https://korva-erp.in/support';
// The product's own address, shown on the About screen.
export const PRODUCT_URL = 'https://korva-erp.in';

export function openExternal(url: string): Promise<void> {
  return invoke('plugin:opener|open_url', { url });
}

export function revealInFolder(path: string): Promise<void> {
  return invoke('plugin:opener|reveal_item_in_dir', { paths: [path] });
}
