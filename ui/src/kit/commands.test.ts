// @vitest-environment node
// The bridge against the core: every argument a command declares is read by its body (a key the
// declaration lacks does not compile, and the page types are generated from the declarations), the
// events the core sends and the shell's own calls.
import { readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import ts from 'typescript';
import { describe, expect, it } from 'vitest';

const root = fileURLToPath(new URL('../../../', import.meta.url));
const read = (path: string) => readFileSync(root + path, 'utf8');
const commandsFile = fileURLToPath(new URL('./commands.ts', import.meta.url));
const generatedFile = fileURLToPath(new URL('./commands.generated.ts', import.meta.url));

interface Declared {
  args: Map<string, boolean>; // key -> optional
}

// The members of an interface of commands.ts, each with its argument keys, read by the compiler.
function declaredCalls(file: string, interfaceName: string): Map<string, Declared> {
  const program = ts.createProgram([file], { strict: true, noEmit: true });
  const checker = program.getTypeChecker();
  const source = program.getSourceFile(file)!;
  const declaration = source.statements.find(
    (statement): statement is ts.InterfaceDeclaration =>
      ts.isInterfaceDeclaration(statement) && statement.name.text === interfaceName,
  )!;
  const calls = new Map<string, Declared>();
  for (const property of checker.getTypeAtLocation(declaration).getProperties()) {
    const type = checker.getTypeOfSymbolAtLocation(property, declaration);
    const argsType = checker.getTypeOfSymbolAtLocation(type.getProperty('args')!, declaration);
    const args = new Map<string, boolean>();
    for (const key of argsType.getProperties()) {
      args.set(key.name, (key.flags & ts.SymbolFlags.Optional) !== 0);
    }
    calls.set(property.name, { args });
  }
  return calls;
}

function declaredEvents(): string[] {
  const text = readFileSync(commandsFile, 'utf8');
  const body = text.slice(text.indexOf('export interface Events {'));
  return [...body.slice(0, body.indexOf('\n}')).matchAll(/^ {2}'([a-z-]+)':/gm)].map((match) => match[1]);
}

// The C++ text from the opening brace at start to its matching closing brace, strings skipped.
function braceBlock(text: string, start: number): string {
  let depth = 0;
  for (let i = start; i < text.length; i += 1) {
    const c = text[i];
    if (c === '"' || c === "'") {
      for (i += 1; i < text.length && text[i] !== c; i += 1) if (text[i] === '\\') i += 1;
    } else if (c === '{') {
      depth += 1;
    } else if (c === '}') {
      depth -= 1;
      if (depth === 0) return text.slice(start, i + 1);
    }
  }
  return text.slice(start);
}

const keysIn = (body: string) => new Set([...body.matchAll(/<"(\w+)">/g)].map((match) => match[1]));

// For every declared command: the argument keys its body reads, directly or through a helper that
// takes any command's arguments (const Args<Decl>&) and is called from the body.
function cppReads(): Map<string, Set<string>> {
  const folder = 'src/commands/';
  const files = readdirSync(root + folder)
    .filter((name) => /\.(cpp|h)$/.test(name))
    .map((name) => read(folder + name));
  const helpers = new Map<string, string>();
  for (const text of files) {
    for (const match of text.matchAll(/(\w+)\([^()]*const Args<Decl>& args/g)) {
      helpers.set(match[1], braceBlock(text, text.indexOf('{', match.index!)));
    }
  }
  const reads = new Map<string, Set<string>>();
  for (const text of files) {
    for (const match of text.matchAll(/constexpr auto (k\w+) =\s*command\(\s*"(\w+)"/g)) {
      const [, declaration, name] = match;
      const keys = new Set<string>();
      for (const use of text.matchAll(new RegExp(`const Args<${declaration}>&`, 'g'))) {
        const pending = [braceBlock(text, text.indexOf('{', use.index!))];
        const seen = new Set<string>();
        while (pending.length > 0) {
          const body = pending.pop()!;
          keysIn(body).forEach((key) => keys.add(key));
          for (const [helper, helperBody] of helpers) {
            if (!seen.has(helper) && new RegExp(`\\b${helper}[<(]`).test(body)) {
              seen.add(helper);
              pending.push(helperBody);
            }
          }
        }
      }
      reads.set(name, keys);
    }
  }
  return reads;
}

describe('the typed bridge', () => {
  const commands = declaredCalls(generatedFile, 'Commands');

  it('has a command body that reads every argument its declaration names', () => {
    const reads = cppReads();
    const problems: string[] = [];
    for (const [name, declared] of commands) {
      const read = reads.get(name);
      if (!read) {
        problems.push(`${name}: no declaration found in src/commands`);
        continue;
      }
      for (const key of declared.args.keys()) if (!read.has(key)) problems.push(`${name}: argument ${key} is never read`);
    }
    expect(commands.size).toBeGreaterThan(100);
    expect(problems).toEqual([]);
  });

  it('declares every event the core sends', () => {
    const emitted = new Set<string>();
    const sources = (folder: string): string[] =>
      readdirSync(root + folder, { withFileTypes: true }).flatMap((entry) =>
        entry.isDirectory()
          ? sources(`${folder}${entry.name}/`)
          : /\.(cpp|h)$/.test(entry.name)
            ? [`${folder}${entry.name}`]
            : [],
      );
    for (const file of sources('src/')) {
      const text = read(file);
      for (const match of text.matchAll(/emit_(?:all|to)\((?:[^,()]*, )?"([a-z-]+)"/g)) emitted.add(match[1]);
      for (const match of text.matchAll(/k\w*Event\w* = "([a-z-]+)"/g)) emitted.add(match[1]);
    }
    expect(emitted.size).toBeGreaterThan(3);
    const events = new Set(declaredEvents());
    expect([...emitted].filter((event) => !events.has(event))).toEqual([]);
  });

  it("declares the shell's own calls that the shell answers", () => {
    const shell = declaredCalls(commandsFile, 'ShellCalls');
    const answered = [
      ...read('src/shell/shell_plugins.cpp').matchAll(/name == "(plugin:[a-z]+\|[a-z_]+)"/g),
    ].map((match) => match[1]);
    expect(answered.length).toBeGreaterThan(3);
    expect(answered.filter((call) => !shell.has(call))).toEqual([]);
  });
});
