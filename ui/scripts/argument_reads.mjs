// Fails the build when a command declares an argument its body never reads: the pages would send
// it and the core would drop it. A body reads a key as get<"key">(), directly or through a helper
// that takes any command's arguments (const Args<Decl>&) and that the body calls.
//   node scripts/argument_reads.mjs DECLARATIONS.json COMMAND_SOURCE_FOLDER
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

// The C++ text from the opening brace at start to its matching closing brace, strings skipped.
function braceBlock(text, start) {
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

const keysIn = (body) => new Set([...body.matchAll(/<"(\w+)">/g)].map((match) => match[1]));

// For every command declared in the sources: the argument keys its bodies read.
function readsByCommand(sources) {
  const helpers = new Map();
  for (const text of sources) {
    for (const match of text.matchAll(/(\w+)\([^()]*const Args<Decl>& args/g)) {
      helpers.set(match[1], braceBlock(text, text.indexOf('{', match.index)));
    }
  }
  const reads = new Map();
  for (const text of sources) {
    for (const match of text.matchAll(/constexpr auto (k\w+) =\s*command\(\s*"(\w+)"/g)) {
      const [, declaration, name] = match;
      const keys = new Set();
      for (const use of text.matchAll(new RegExp(`const Args<${declaration}>&`, 'g'))) {
        const pending = [braceBlock(text, text.indexOf('{', use.index))];
        const seen = new Set();
        while (pending.length > 0) {
          const body = pending.pop();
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

// commands: [{name, args: [{key}]}] as the declarations program prints them; sources: the texts
// of the command files. One line per fault.
export function unreadArguments(commands, sources) {
  const reads = readsByCommand(sources);
  const problems = [];
  for (const { name, args } of commands) {
    const read = reads.get(name);
    if (!read) {
      problems.push(`${name}: no declaration found in src/commands`);
      continue;
    }
    for (const { key } of args) if (!read.has(key)) problems.push(`${name}: argument ${key} is never read`);
  }
  return problems;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [input, folder] = process.argv.slice(2);
  if (!input || !folder) {
    console.error('usage: argument_reads.mjs DECLARATIONS.json COMMAND_SOURCE_FOLDER');
    process.exit(2);
  }
  const { commands } = JSON.parse(readFileSync(input, 'utf8'));
  const sources = readdirSync(folder)
    .filter((name) => /\.(cpp|h)$/.test(name))
    .map((name) => readFileSync(join(folder, name), 'utf8'));
  const problems = unreadArguments(commands, sources);
  for (const problem of problems) console.error(`error: ${problem}`);
  if (problems.length > 0) process.exit(1);
}
