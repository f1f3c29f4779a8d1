// Generates ui/src/api/commandApi.gen.ts from src/dispatch/commands.json: one
// method per command the UI calls, named in lower camel case, taking the
// command's arguments in the order the core reads them.
import { readFileSync, writeFileSync, existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const manifest = JSON.parse(readFileSync(join(root, 'src/dispatch/commands.json'), 'utf8'));
const out = join(root, 'ui/src/api/commandApi.gen.ts');

const camel = (name) => name.split('_').map((p, i) => (i === 0 ? p : p[0].toUpperCase() + p.slice(1))).join('');

function tsType(kind) {
  if (kind === 'string') return 'string';
  if (kind === 'i64' || kind === 'u16' || kind === 'usize') return 'number';
  if (kind === 'bool') return 'boolean';
  if (kind === 'channel') return 'number';
  if (kind.startsWith('map:')) return `Record<string, ${tsType(kind.slice(4))}>`;
  if (kind.startsWith('list:')) return `${tsType(kind.slice(5))}[]`;
  if (kind.startsWith('record:')) return `Rec<'${kind.slice(7)}'>`;
  throw new Error(`unknown kind ${kind}`);
}

function resultType(result) {
  if (!result || result === 'null') return 'null';
  if (result.startsWith('optional:')) return `${resultType(result.slice(9))} | null`;
  if (result.startsWith('list:')) {
    const inner = resultType(result.slice(5));
    return inner.includes(' ') ? `(${inner})[]` : `${inner}[]`;
  }
  if (result === 'string') return 'string';
  if (result === 'i64' || result === 'u16' || result === 'usize') return 'number';
  if (result === 'bool') return 'boolean';
  return `Rec<'${result}'>`;
}

function argValue(arg) {
  if (arg.ui_send === 'null_if_missing') return `${arg.key}: ${arg.key} ?? null`;
  if (arg.ui_send === 'null_if_missing_or_empty') return `${arg.key}: ${arg.key} == null || ${arg.key} === '' ? null : ${arg.key}`;
  return arg.key;
}

const lines = [];
for (const c of manifest.commands) {
  if (c.ui === false) continue;
  const method = c.ui_method ?? camel(c.name);
  // "?" only where every later parameter may be left out too.
  const params = c.args.map((a, i) => {
    const trailing = c.args.slice(i).every((b) => b.optional);
    if (!a.optional) return `${a.key}: ${tsType(a.kind)}`;
    return trailing ? `${a.key}?: ${tsType(a.kind)} | null` : `${a.key}: ${tsType(a.kind)} | null | undefined`;
  });
  const body = c.args.length ? `{ ${c.args.map(argValue).join(', ')} }` : '{}';
  lines.push(`  ${method}: (${params.join(', ')}) =>\n    invoke<${resultType(c.result)}>('${c.name}', ${body}),`);
}

const text = `// Generated from src/dispatch/commands.json by tools/gen-command-api.mjs. Do not edit.
import { invoke } from '../host/invoke';
import type { Rec } from './records';

export const commandApi = {
${lines.join('\n')}
} as const;

export type CommandApi = typeof commandApi;
`;
if (!existsSync(out) || readFileSync(out, 'utf8') !== text) writeFileSync(out, text);

// The record types the client returns come from the core's build.
if (!existsSync(join(root, 'ui/src/api/records.gen.ts')))
  console.warn('ui/src/api/records.gen.ts is missing: the core build writes it (ninja -C build)');
