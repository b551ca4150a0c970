// @vitest-environment node
// The bridge against the core: the events the core declares and the shell's own calls.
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

// The events of the generated types, which the build writes from the list of events the core sends.
function generatedEvents(): string[] {
  const text = readFileSync(generatedFile, 'utf8');
  const body = text.slice(text.indexOf('export interface Events {'));
  return [...body.slice(0, body.indexOf('\n}')).matchAll(/^ {2}'([a-z-]+)':/gm)].map((match) => match[1]);
}

describe('the typed bridge', () => {
  // An event declared beside its sender but left out of the list the pages' types are written from
  // would reach pages that cannot name it.
  it('generates a type for every event the core declares', () => {
    const declared = new Set<string>();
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
      for (const match of text.matchAll(/pages::Event<[^;]*?>\s+k\w+\{\s*"([a-z-]+)"/g)) declared.add(match[1]);
    }
    expect(declared.size).toBeGreaterThan(3);
    const generated = new Set(generatedEvents());
    expect([...declared].filter((event) => !generated.has(event))).toEqual([]);
  });

  it("declares the shell's own calls that the shell answers", () => {
    const shell = declaredCalls(commandsFile, 'ShellCalls');
    const answered = [...read('src/shell/shell_plugins.cpp').matchAll(/name == "(plugin:[a-z]+\|[a-z_]+)"/g)].map(
      (match) => match[1],
    );
    expect(answered.length).toBeGreaterThan(3);
    expect(answered.filter((call) => !shell.has(call))).toEqual([]);
  });
});
