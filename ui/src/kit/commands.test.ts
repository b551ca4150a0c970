// @vitest-environment node
// commands.ts against the core: the command table's names, the argument keys the command bodies
// read, the events the core sends and the shell's own calls.
import { readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import ts from 'typescript';
import { describe, expect, it } from 'vitest';

const root = fileURLToPath(new URL('../../../', import.meta.url));
const read = (path: string) => readFileSync(root + path, 'utf8');
const commandsFile = fileURLToPath(new URL('./commands.ts', import.meta.url));

interface Declared {
  args: Map<string, boolean>; // key -> optional
}

// The members of an interface of commands.ts, each with its argument keys, read by the compiler.
function declaredCalls(interfaceName: string): Map<string, Declared> {
  const program = ts.createProgram([commandsFile], { strict: true, noEmit: true });
  const checker = program.getTypeChecker();
  const source = program.getSourceFile(commandsFile)!;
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

function tableNames(): string[] {
  return [...read('src/commands/command_table.cpp').matchAll(/^\s+\{"(\w+)", (?:Inline|Task)\},$/gm)].map(
    (match) => match[1],
  );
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

// For every registered command body: the keys it reads and whether each is required.
function cppArguments(): Map<string, Map<string, boolean>> {
  const found = new Map<string, Map<string, boolean>>();
  const folder = 'src/commands/';
  for (const file of readdirSync(root + folder).filter((name) => name.endsWith('.cpp'))) {
    const text = read(folder + file);
    for (const match of text.matchAll(/registry\.add(?:_deferred)?\("(\w+)",\s*([^;]*)/g)) {
      const [, name, target] = match;
      let body: string;
      if (target.trimStart().startsWith('[')) {
        body = braceBlock(text, match.index! + match[0].indexOf('{'));
      } else {
        const template = /^\w+<(\w+)>/.exec(target.trim());
        const fn = template ? template[1] : /^(\w+)/.exec(target.trim())![1];
        const definition = new RegExp(`^\\S[^\\n;]*\\b${fn}\\(`, 'm').exec(text);
        if (!definition) throw new Error(`no body found for ${name} (${fn}) in ${file}`);
        body = braceBlock(text, text.indexOf('{', definition.index));
      }
      const keys = new Map<string, boolean>();
      for (const read of body.matchAll(/args\.(required|optional)<[^>]*>+\("(\w+)"\)/g)) {
        keys.set(read[2], read[1] === 'required');
      }
      found.set(name, keys);
    }
  }
  return found;
}

describe('the typed bridge', () => {
  const commands = declaredCalls('Commands');

  it('declares exactly the commands of the C++ command table', () => {
    expect([...commands.keys()].sort()).toEqual(tableNames().sort());
  });

  it('declares every argument a command body reads, required where the body requires it', () => {
    const problems: string[] = [];
    for (const [name, keys] of cppArguments()) {
      const declared = commands.get(name);
      if (!declared) {
        problems.push(`${name}: registered but not declared`);
        continue;
      }
      for (const [key, required] of keys) {
        if (!declared.args.has(key)) problems.push(`${name}: argument ${key} is not declared`);
        else if (required && declared.args.get(key)) problems.push(`${name}: argument ${key} is required`);
      }
    }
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
    const shell = declaredCalls('ShellCalls');
    const answered = [
      ...read('src/shell/shell_plugins.cpp').matchAll(/name == "(plugin:[a-z]+\|[a-z_]+)"/g),
    ].map((match) => match[1]);
    expect(answered.length).toBeGreaterThan(3);
    expect(answered.filter((call) => !shell.has(call))).toEqual([]);
  });
});
