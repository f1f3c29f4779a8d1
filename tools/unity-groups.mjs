// Groups a target's C++ files for a unity build (CMake's UNITY_BUILD_MODE
// GROUP) so that no two files of a group declare the same name at namespace
// scope: each file keeps its helpers in an anonymous namespace, and pasted
// into one translation unit two `kTooLarge`s or two `row_of`s would clash.
// Files that bring a namespace in with `using namespace` at file scope are
// left on their own, unless it only brings literal suffixes.
//
//   node tools/unity-groups.mjs TARGET BATCH_SIZE SOURCE_LIST OUTPUT.cmake
//
// SOURCE_LIST has one absolute path a line; OUTPUT.cmake sets UNITY_GROUP on
// the files that share a group (files without one compile on their own).
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const includeDirs = [join(root, 'src'), join(root, 'tests')];

const [target, batchArg, listFile, outFile] = process.argv.slice(2);
const batch = Number(batchArg);
if (!target || !(batch > 0) || !listFile || !outFile) {
  console.error('usage: unity-groups.mjs TARGET BATCH_SIZE SOURCE_LIST OUTPUT.cmake');
  process.exit(2);
}

// Comments, string and character literals out (raw strings included), so
// that braces and names inside them are not read as code. Preprocessor lines
// are kept apart: a macro defined in one file reaches the files after it.
function strip(text) {
  const macros = [];
  const includes = [];
  let out = '';
  let i = 0;
  let lineStart = true;
  while (i < text.length) {
    const c = text[i];
    if (lineStart && /^[ \t]*#/.test(text.slice(i, i + 80))) {
      let j = i;
      let line = '';
      for (;;) {
        const nl = text.indexOf('\n', j);
        const end = nl < 0 ? text.length : nl;
        line += text.slice(j, end);
        j = end + 1;
        if (!text.slice(0, end).endsWith('\\') || nl < 0) break;
      }
      const m = /^\s*#\s*define\s+([A-Za-z_]\w*)/.exec(line);
      if (m) macros.push(m[1]);
      const inc = /^\s*#\s*include\s+"([^"]+)"/.exec(line);
      if (inc) includes.push(inc[1]);
      out += '\n';
      i = j;
      continue;
    }
    if (c === '/' && text[i + 1] === '/') {
      const nl = text.indexOf('\n', i);
      i = nl < 0 ? text.length : nl;
      continue;
    }
    if (c === '/' && text[i + 1] === '*') {
      const end = text.indexOf('*/', i + 2);
      i = end < 0 ? text.length : end + 2;
      out += ' ';
      continue;
    }
    if (c === 'R' && text[i + 1] === '"' && !/\w/.test(text[i - 1] ?? '')) {
      const open = text.indexOf('(', i + 2);
      const delim = text.slice(i + 2, open);
      const end = text.indexOf(`)${delim}"`, open);
      i = end < 0 ? text.length : end + delim.length + 2;
      out += '""';
      continue;
    }
    if (c === '"' || (c === "'" && !/[0-9A-Fa-f]/.test(text[i - 1] ?? ''))) {
      let j = i + 1;
      while (j < text.length && text[j] !== c && text[j] !== '\n') j += text[j] === '\\' ? 2 : 1;
      i = j + 1;
      out += c + c;
      continue;
    }
    lineStart = c === '\n' || (lineStart && (c === ' ' || c === '\t'));
    out += c;
    i++;
  }
  return { code: out, macros, includes };
}

const KEYWORDS = new Set([
  'const', 'constexpr', 'inline', 'static', 'extern', 'auto', 'void', 'int', 'bool', 'char', 'long', 'unsigned',
  'double', 'float', 'short', 'signed', 'typename', 'template', 'struct', 'class', 'union', 'enum', 'operator',
  'noexcept', 'override', 'final', 'thread_local', 'volatile', 'consteval', 'constinit', 'mutable',
]);

// The names a file declares at namespace scope, as "namespace::name" (an
// anonymous namespace counts as its enclosing one) with their kind:
// "internal" (anonymous namespace or `static` functions, every variable and
// type), "extern" (other functions: two of them of one name are overloads)
// or the type an alias names.
function declaredNames(code) {
  const tokens = code.match(/[A-Za-z_]\w*|::|[{}();=<>,\[\]]|"[^"]*"|\S/g) ?? [];
  const names = new Map();
  let usingNamespace = false;
  const scopes = [{ path: '', anonymous: false }];
  let stmt = [];
  const scope = () => scopes[scopes.length - 1];
  const skipBlock = (i) => {
    let depth = 0;
    for (; i < tokens.length; i++) {
      if (tokens[i] === '{') depth++;
      else if (tokens[i] === '}' && --depth === 0) return i;
    }
    return i;
  };
  const lastIdent = (list) => {
    for (let k = list.length - 1; k >= 0; k--) {
      if (/^[A-Za-z_]\w*$/.test(list[k]) && !KEYWORDS.has(list[k])) return list[k];
    }
    return null;
  };
  // Drops template parameter lists and attributes from a statement's head.
  const head = (list) => {
    const out = [];
    for (let k = 0; k < list.length; k++) {
      if (list[k] === 'template' && list[k + 1] === '<') {
        let depth = 0;
        for (k++; k < list.length; k++) {
          if (list[k] === '<') depth++;
          else if (list[k] === '>' && --depth === 0) break;
        }
        continue;
      }
      if (list[k] === '[' && list[k + 1] === '[') {
        while (k < list.length && !(list[k] === ']' && list[k + 1] === ']')) k++;
        k++;
        continue;
      }
      out.push(list[k]);
    }
    return out;
  };
  // The names a variable declaration declares: `int a = 1, b = 2;` declares
  // both. Before a declarator's `=` a comma inside brackets or a template's
  // angle brackets separates nothing; after it (where `<` may be a
  // comparison) a comma separates only when a declarator follows it: a
  // name, then `=`, a brace, a bracket, a comma or the end.
  const declaratorNames = (list) => {
    const found = [];
    let part = [];
    let depth = 0;
    let angle = 0;
    let initializer = false;
    const flush = () => {
      const eq = part.indexOf('=');
      found.push(lastIdent(eq >= 0 ? part.slice(0, eq) : part));
      part = [];
    };
    const declaratorAt = (k) => {
      while (list[k] === '*' || list[k] === '&') k++;
      return /^[A-Za-z_]\w*$/.test(list[k] ?? '') && !KEYWORDS.has(list[k]) && [undefined, '=', '{', '[', ','].includes(list[k + 1]);
    };
    for (let k = 0; k < list.length; k++) {
      const t = list[k];
      if (t === '(' || t === '[' || t === '{') depth++;
      else if (t === ')' || t === ']' || t === '}') depth--;
      else if (t === '=' && depth === 0) initializer = true;
      else if (!initializer && t === '<') angle++;
      else if (!initializer && t === '>') angle--;
      else if (t === ',' && depth === 0 && angle === 0 && (!initializer || declaratorAt(k + 1))) {
        flush();
        initializer = false;
        continue;
      }
      part.push(t);
    }
    flush();
    return found;
  };
  const record = (name, isFunction, isStatic) => {
    if (!name) return;
    const kind = isFunction && !scope().anonymous && !isStatic ? 'extern' : 'internal';
    names.set(`${scope().path}::${name}`, kind);
  };
  // A statement ended by `;` (or a function body): what it declares.
  const finish = (list, isFunction) => {
    const h = head(list);
    if (h.length === 0) return;
    if (h[0] === 'using' && h[1] === 'namespace') {
      // Literal suffixes (`100ms`, `"x"sv`) name no identifier another file
      // could use, so they leave the file free to share a group.
      if (!/_?literals$/.test(h[h.length - 1])) usingNamespace = true;
      return;
    }
    if (h[0] === 'using' && h[2] === '=') return names.set(`${scope().path}::${h[1]}`, `= ${h.slice(3).join(' ')}`);
    if (/^[A-Z][A-Z0-9_]+$/.test(h[0]) && h[1] === '(') return;  // a macro: TEST(...), BENCHMARK(...)
    // `using bench::peak_mb;` brings a name in: the same one twice is one
    // declaration, anything else of that name clashes with it.
    if (h[0] === 'using' && h[1] !== 'namespace') {
      const name = lastIdent(h);
      return name ? names.set(`${scope().path}::${name}`, `= ${h.slice(1).join(' ')}`) : undefined;
    }
    if (h[0] === 'using' || h[0] === 'namespace' || h[0] === 'friend' || h[0] === 'static_assert') return;
    // A type's forward declaration, or a variable's `extern` one.
    if (['class', 'struct', 'union', 'enum'].includes(h[0]) && !h.includes('=')) return;
    if (h[0] === 'extern') return;
    // An explicit instantiation (`template class CheckedSum<Money>;`) names
    // a type declared elsewhere.
    if (h[0] === 'template') return;
    const isStatic = h.includes('static');
    const paren = h.indexOf('(');
    const eq = h.indexOf('=');
    if (eq >= 0 && (paren < 0 || eq < paren)) {
      for (const name of declaratorNames(h)) record(name, false, isStatic);
      return;
    }
    if (paren >= 0) {
      const before = h.slice(0, paren);
      if (before.includes('operator')) return;
      // `Class::member(...)` or `Class::~Class()`: a member defined out of
      // its class.
      const qualifier = before[before.length - 2] === '~' ? before.length - 3 : before.length - 2;
      if (before[qualifier] === '::') return;
      return record(lastIdent(before), true, isStatic);
    }
    for (const name of declaratorNames(h)) record(name, false, isStatic);
  };
  for (let i = 0; i < tokens.length; i++) {
    const t = tokens[i];
    // A macro invoked at namespace scope without a `;` after it
    // (`KORVA_RECORD(Row, ...)`) ends its statement there: read on, the
    // next declaration would be taken for part of the macro and lost.
    if (stmt.length === 0 && /^[A-Z][A-Z0-9_]+$/.test(t) && tokens[i + 1] === '(') {
      let depth = 0;
      let j = i + 1;
      for (; j < tokens.length; j++) {
        if (tokens[j] === '(') depth++;
        else if (tokens[j] === ')' && --depth === 0) break;
      }
      // A call chained on its result (`BENCHMARK(Run)->Arg(10)->Unit(...);`)
      // is an expression too, up to its `;`: the calls declare nothing.
      if (tokens[j + 1] === '-' && tokens[j + 2] === '>') {
        for (depth = 0, j++; j < tokens.length; j++) {
          if (tokens[j] === '(' || tokens[j] === '{') depth++;
          else if (tokens[j] === ')' || tokens[j] === '}') depth--;
          else if (tokens[j] === ';' && depth === 0) break;
        }
        i = j;
        continue;
      }
      // A body after it (`TEST(Suite, Name) { ... }`) is skipped below as a
      // function's body whose head names nothing.
      if (tokens[j + 1] !== '{') {
        i = tokens[j + 1] === ';' ? j + 1 : j;
        continue;
      }
    }
    if (t === '}') {
      if (scopes.length > 1) scopes.pop();
      stmt = [];
      continue;
    }
    if (t === ';') {
      finish(stmt, false);
      stmt = [];
      continue;
    }
    if (t !== '{') {
      stmt.push(t);
      continue;
    }
    // A brace inside parentheses (a default argument `= {}`, a braced
    // argument) opens no body: the statement goes on.
    let open = 0;
    for (const x of stmt) open += x === '(' ? 1 : x === ')' ? -1 : 0;
    if (open > 0) {
      i = skipBlock(i);
      stmt.push('{', '}');
      continue;
    }
    const h = head(stmt);
    if (h[0] === 'namespace' || (h[0] === 'inline' && h[1] === 'namespace')) {
      const parts = h.slice(h.indexOf('namespace') + 1).filter((x) => x !== '::');
      const anonymous = parts.length === 0;
      const path = anonymous ? scope().path : `${scope().path}::${parts.join('::')}`;
      scopes.push({ path, anonymous: anonymous || scope().anonymous });
      stmt = [];
      continue;
    }
    if (h[0] === 'extern' && /^"/.test(h[1] ?? '') && h.length === 2) {
      scopes.push({ ...scope() });
      stmt = [];
      continue;
    }
    const paren = h.indexOf('(');
    const eq = h.indexOf('=');
    const typeKw = h.findIndex((x) => x === 'struct' || x === 'class' || x === 'union' || x === 'enum');
    const end = skipBlock(i);
    if (typeKw >= 0 && (paren < 0 || typeKw < paren) && (eq < 0 || typeKw < eq)) {
      // struct Name [final] [: bases] { ... } [variables];
      let k = typeKw + 1;
      while (k < h.length && (h[k] === 'class' || h[k] === 'struct' || KEYWORDS.has(h[k]) || h[k] === '::')) k++;
      const name = /^[A-Za-z_]\w*$/.test(h[k] ?? '') ? h[k] : null;
      // A specialization (`struct FieldCodec<R> {`) names no new type, nor
      // does a nested class defined out of its own (`struct Outer::Inner {`).
      if (h[k + 1] !== '<' && h[k + 1] !== '::') record(name, false, false);
      i = end;
      stmt = [];
      // Variables declared after the body, up to `;`.
      const rest = [];
      for (i++; i < tokens.length && tokens[i] !== ';'; i++) rest.push(tokens[i]);
      if (rest.length) record(lastIdent(rest), false, h.includes('static'));
      continue;
    }
    if (paren < 0 || (eq >= 0 && eq < paren)) {
      // An initializer (a brace list or a lambda after `=`): the statement
      // goes on to its `;`. An `=` after the `(` is a default argument.
      stmt.push('{', '}');
      i = end;
      continue;
    }
    // A function body.
    finish(stmt, true);
    stmt = [];
    i = end;
  }
  return { names, usingNamespace };
}

// What a file declares, and the project headers it includes (each once):
// name -> [{ kind, origin }]. A header's names, met again through another
// file of the group, are the same declarations and do not clash.
const parsed = new Map();
function parse(path) {
  if (!parsed.has(path)) {
    const { code, macros, includes } = strip(readFileSync(path, 'utf8'));
    const { names, usingNamespace } = declaredNames(code);
    for (const m of macros) names.set(`#${m}`, 'internal');
    const found = includes
      .map((inc) => [dirname(path), ...includeDirs].map((d) => join(d, inc)).find((p) => existsSync(p)))
      .filter(Boolean);
    parsed.set(path, { names, usingNamespace, includes: found });
  }
  return parsed.get(path);
}
function declarations(file) {
  const all = new Map();
  const seen = new Set();
  const visit = (path) => {
    if (seen.has(path)) return;
    seen.add(path);
    const { names, includes } = parse(path);
    for (const [name, kind] of names) {
      if (!all.has(name)) all.set(name, []);
      all.get(name).push({ kind, origin: path });
    }
    includes.forEach(visit);
  };
  visit(file);
  return all;
}
const clash = (a, b) =>
  a.origin !== b.origin && !(a.kind === 'extern' && b.kind === 'extern') && !(a.kind.startsWith('=') && a.kind === b.kind);

const files = readFileSync(listFile, 'utf8').split('\n').filter((f) => /\.(cpp|cc|cxx)$/.test(f));
const groupable = files.filter((f) => !parse(f).usingNamespace);
const alone = files.length - groupable.length;
// As few groups as the batch allows, filled evenly: each file joins the
// emptiest group it does not clash with. Filling them one after another
// would leave the last files, which often clash with one another (two
// reports' `kTooLarge`), only full groups or a group of their own.
const newGroup = () => ({ files: [], decls: new Map() });
const groups = Array.from({ length: Math.ceil(groupable.length / batch) }, newGroup);
for (const file of groupable) {
  const decls = declarations(file);
  const fits = (g) =>
    g.files.length < batch &&
    ![...decls].some(([name, list]) => g.decls.get(name)?.some((b) => list.some((a) => clash(a, b))));
  let group = groups.filter(fits).sort((a, b) => a.files.length - b.files.length)[0];
  if (!group) groups.push((group = newGroup()));
  group.files.push(file);
  for (const [name, list] of decls) group.decls.set(name, [...(group.decls.get(name) ?? []), ...list]);
}

const quote = (s) => `"${s.replace(/[\\"$]/g, (c) => `\\${c}`)}"`;
let out = `# Written by tools/unity-groups.mjs for ${target}: ${files.length} files, ${groups.length} groups, ${alone} alone.\n`;
groups.forEach((g, n) => {
  if (g.files.length < 2) return;
  out += `set_source_files_properties(\n  ${g.files.map(quote).join('\n  ')}\n  PROPERTIES UNITY_GROUP ${target}_${n})\n`;
});
writeFileSync(outFile, out);
