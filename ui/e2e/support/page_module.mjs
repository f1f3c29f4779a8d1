// One module of the page's own sources, bundled as a script for a test to
// run in a page that korva served: for the helpers that the screens call
// (the file dialogs' functions, for one), driven here as a screen would.
// The script defines the module's exports as a global of the given name.
import { build } from 'rolldown';
import { fileURLToPath } from 'node:url';

export async function pageModuleScript(relativePath, globalName) {
  const input = fileURLToPath(new URL(`../../src/${relativePath}`, import.meta.url));
  const result = await build({
    input,
    write: false,
    platform: 'browser',
    logLevel: 'silent',
    output: { format: 'iife', name: globalName },
  });
  return result.output[0].code;
}
