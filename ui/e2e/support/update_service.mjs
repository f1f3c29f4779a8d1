// The loopback HTTPS update service of the browser tests
// (korva_test_update_service, built beside korva): the test starts it, points
// korva at it through `env`, and orders what it serves.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';

const binary = join(dirname(resolve(process.env.KORVA_BINARY ?? '../build/korva')), 'korva_test_update_service');

export async function startUpdateService() {
  const scratch = mkdtempSync(join(tmpdir(), 'korva-update-service-'));
  const child = spawn(binary, [scratch], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout })[Symbol.asyncIterator]();
  const next = async () => {
    const { value, done } = await lines.next();
    if (done) throw new Error('the update service ended');
    return JSON.parse(value);
  };
  const { endpoint, pubkey, ca_file: caFile } = await next();
  let queue = Promise.resolve();
  // One order at a time, each answered by one line.
  const order = (message) => {
    const answer = queue.then(() => {
      child.stdin.write(`${JSON.stringify(message)}\n`);
      return next();
    });
    queue = answer.catch(() => {});
    return answer;
  };
  return {
    env: { KORVA_UPDATE_ENDPOINT: endpoint, KORVA_UPDATE_PUBKEY: pubkey, KORVA_UPDATE_CA_FILE: caFile },
    serveNothing: (extra = {}) => order({ serve: 'none', ...extra }),
    offer: (version, notes, extra = {}) => order({ serve: 'offer', version, notes, ...extra }),
    // The manifest requests so far: [{path, channel}].
    requests: async () => (await order({ requests: true })).requests,
    async stop() {
      child.stdin.end();
      if (child.exitCode === null) await new Promise((ok) => child.once('exit', ok));
      rmSync(scratch, { recursive: true, force: true });
    },
  };
}
