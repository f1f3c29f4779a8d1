// Shared steps of the Tally page's browser tests: the sample files, the page
// opened on a company with the clock fixed, and a file chosen through the
// page's own picker.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openScreen, TODAY } from './support/flows.mjs';
import { openShell } from './shell.setup.mjs';

const fixtures = join(dirname(fileURLToPath(import.meta.url)), '../../tests/fixtures/tally');
export const MASTERS = join(fixtures, 'all_masters.utf16.xml');
export const DAY_BOOK = join(fixtures, 'day_book.xml');

export async function tallyPage(browser, korva, { initScript } = {}) {
  const session = await openShell(browser, korva, {
    beforeGoto: async ({ context }) => {
      await context.clock.setFixedTime(TODAY);
      if (initScript) await context.addInitScript(initScript);
    },
  });
  await openScreen(session.page, 'Tally Import / Export');
  await session.page.getByRole('heading', { name: 'Tally', exact: true }).waitFor();
  return session;
}

// Clicks a button that opens the page's file picker and answers it: with a
// file, or cancelled when `file` is null.
export async function pick(page, button, file) {
  const chooser = page.waitForEvent('filechooser');
  await page.getByRole('button', { name: button, exact: true }).click();
  if (file === null) await (await chooser).element().dispatchEvent('cancel');
  else await (await chooser).setFiles(file);
}
