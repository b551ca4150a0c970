// @vitest-environment node
// The bridge against the core: the check that every declared argument is read (the build runs it on
// the command files; a key the declaration lacks does not compile), the events the core sends and
// the shell's own calls.
import { readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import ts from 'typescript';
import { describe, expect, it } from 'vitest';

import { unreadArguments } from '../../scripts/argument_reads.mjs';

const root = fileURLToPath(new URL('../../../', import.meta.url));
const read = (path: string) => readFileSync(root + path, 'utf8');
const commandsFile = fileURLToPath(new URL('./commands.ts', import.meta.url));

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

describe('the typed bridge', () => {
  // The build runs this check on the real command files; here it meets each way a key is read.
  it('finds the declared arguments that no body reads', () => {
    const sources = [
      `constexpr auto kDirect = command("direct", Task, null, required<std::string>("term"));
       CommandResult direct(CommandContext& context, const Args<kDirect>& args) {
         log("{ not a brace }");
         return answer(args.get<"term">());
       }
       constexpr auto kForgotten = command("forgotten", Task, null, required<std::string>("term"),
                                           required<bool>("enabled"));
       CommandResult forgotten(CommandContext&, const Args<kForgotten>& args) { return answer(args.get<"term">()); }`,
      `template <const auto& Decl>
       Fields read_fields(const Args<Decl>& args) { return {args.template get<"category">()}; }
       constexpr auto kThroughHelper =
           command(
               "through_helper", Task, null, required<std::string>("category"));
       void through_helper(CommandContext&, const Args<kThroughHelper>& args, Reply reply) {
         reply(answer(read_fields(args)));
       }
       registry.add<kInline>([](CommandContext&, const Args<kInline>& args) -> CommandResult { args.get<"id">(); });
       constexpr auto kInline = command("inline", Inline, null, required<std::string>("id"));`,
    ];
    const declared = (name: string, ...keys: string[]) => ({ name, args: keys.map((key) => ({ key })) });
    expect(
      unreadArguments(
        [
          declared('direct', 'term'),
          declared('forgotten', 'term', 'enabled'),
          declared('through_helper', 'category'),
          declared('inline', 'id'),
          declared('missing', 'term'),
        ],
        sources,
      ),
    ).toEqual(['forgotten: argument enabled is never read', 'missing: no declaration found in src/commands']);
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
