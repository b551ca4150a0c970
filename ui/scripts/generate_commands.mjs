// Writes src/kit/commands.generated.ts from the core's command and event declarations (the JSON
// printed by fw_print_declarations): every command with its argument and answer types, every event
// with its payload's type, and the records they name. With --check it only compares, and fails when
// the file is not current.
//   node scripts/generate_commands.mjs DECLARATIONS.json OUTPUT.ts [--check]
import { readFileSync, writeFileSync, existsSync } from 'node:fs';

const [input, output, flag] = process.argv.slice(2);
if (!input || !output) {
  console.error('usage: generate_commands.mjs DECLARATIONS.json OUTPUT.ts [--check]');
  process.exit(2);
}
const { commands, events } = JSON.parse(readFileSync(input, 'utf8'));

const named = new Map(); // name -> { text, source }

// An argument left out may also be sent as null; a record's optional key is only ever absent.
function members(list, optionalIsNullable) {
  return list.map(({ key, type, optional }) => {
    const written = write(type);
    if (!optional) return `${key}: ${written}`;
    return `${key}?: ${optionalIsNullable && type.kind !== 'nullable' ? `${written} | null` : written}`;
  });
}

function fields(list, optionalIsNullable) {
  return list.length === 0 ? 'None' : `{ ${members(list, optionalIsNullable).join('; ')} }`;
}

function define(name, source, text) {
  const seen = named.get(name);
  if (seen && seen.source !== source) throw new Error(`two different types are named ${name}`);
  if (!seen) named.set(name, { source, text });
}

function write(type) {
  switch (type.kind) {
    case 'null':
      return 'null';
    case 'flag':
      return 'boolean';
    case 'integer':
    case 'number':
      return 'number';
    case 'text':
      return 'string';
    case 'json':
      return 'unknown';
    case 'list': {
      // Only these are written as a union, which needs brackets before [].
      const union =
        type.element.kind === 'nullable' || (type.element.kind === 'one_of' && type.element.words.length > 1);
      const element = write(type.element);
      return union ? `(${element})[]` : `${element}[]`;
    }
    case 'nullable':
      return `${write(type.element)} | null`;
    case 'one_of':
      return type.words.map((word) => `'${word}'`).join(' | ');
    case 'record': {
      if (!type.name) return type.fields.length === 0 ? 'None' : fields(type.fields, false);
      const body = members(type.fields, false)
        .map((member) => `  ${member};\n`)
        .join('');
      define(type.name, JSON.stringify(type), `export interface ${type.name} {\n${body}}`);
      return type.name;
    }
    case 'tuple':
      return `[${type.elements.map(write).join(', ')}]`;
    case 'any_of': {
      const body = type.alternatives.map(write).join('\n  | ');
      define(type.name, JSON.stringify(type), `export type ${type.name} =\n  | ${body};`);
      return type.name;
    }
    default:
      throw new Error(`unknown type kind ${type.kind}`);
  }
}

const lines = commands.map(({ name, args, answer }) => `  ${name}: Command<${fields(args, true)}, ${write(answer)}>;`);
const sent = events.map(({ name, payload }) => `  '${name}': ${write(payload)};`);
const text = `// Generated from the core's command and event declarations by scripts/generate_commands.mjs; do not edit.
// The build writes it again from the C++ declarations before it checks the pages.

export type None = Record<string, never>;
export interface Command<Args, Result> {
  args: Args;
  result: Result;
}

${[...named.values()].map((entry) => entry.text).join('\n\n')}

export interface Commands {
${lines.join('\n')}
}

export interface Events {
${sent.join('\n')}
}
`;

const current = existsSync(output) ? readFileSync(output, 'utf8') : '';
if (flag === '--check') {
  if (current !== text) {
    console.error(`${output} is not current: build the pages (or run this script) and commit it`);
    process.exit(1);
  }
} else if (current !== text) {
  writeFileSync(output, text);
}
