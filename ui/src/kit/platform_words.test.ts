// @vitest-environment node
// The pages' platform words against the core's table, and no page text, guide or core message
// naming a macOS place on Linux, except where the text is about the other platform.
import { readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

import ts from 'typescript';
import { describe, expect, it } from 'vitest';

import { PLATFORM_WORDS } from './platform_words';

const root = fileURLToPath(new URL('../../../', import.meta.url));
const read = (path: string) => readFileSync(root + path, 'utf8');

function filesUnder(folder: string, wanted: RegExp): string[] {
  return readdirSync(root + folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile() && wanted.test(entry.name))
    .map((entry) => `${entry.parentPath.slice(root.length)}/${entry.name}`.replace(/\/\/+/g, '/'));
}

// kSecretStore{"the secret store"} -> secretStore: 'the secret store'.
function coreWords(): Record<string, string> {
  const words: Record<string, string> = {};
  for (const [, name, value] of read('src/platform/platform_words.h').matchAll(
    /inline constexpr FixedText k(\w+)\{"([^"]*)"\};/g,
  )) {
    words[name.charAt(0).toLowerCase() + name.slice(1)] = value;
  }
  return words;
}

// The string literals of a C++ file, comments skipped.
function cppLiterals(source: string): string[] {
  const literals: string[] = [];
  for (let i = 0; i < source.length; i += 1) {
    const rest = source.startsWith('//', i) ? '\n' : source.startsWith('/*', i) ? '*/' : null;
    if (rest) {
      const end = source.indexOf(rest, i + 2);
      i = end < 0 ? source.length : end + rest.length - 1;
      continue;
    }
    const raw = /^R"([^(\s]*)\(/.exec(source.slice(i, i + 20));
    if (raw && !/\w/.test(source[i - 1] ?? '')) {
      const close = `)${raw[1]}"`;
      const end = source.indexOf(close, i + raw[0].length);
      literals.push(source.slice(i + raw[0].length, end));
      i = end + close.length - 1;
      continue;
    }
    const quote = source[i];
    if (quote !== '"' && quote !== "'") continue;
    if (quote === "'" && /[0-9a-fA-F]/.test(source[i - 1] ?? '')) continue; // a digit separator
    let text = '';
    for (i += 1; i < source.length && source[i] !== quote; i += 1) {
      if (source[i] === '\\') i += 1;
      text += source[i];
    }
    if (quote === '"') literals.push(text);
  }
  return literals;
}

// The texts of a page source: string and template literals and JSX text.
function pageTexts(path: string, source: string): string[] {
  const file = ts.createSourceFile(
    path,
    source,
    ts.ScriptTarget.Latest,
    true,
    path.endsWith('x') ? ts.ScriptKind.TSX : ts.ScriptKind.TS,
  );
  const texts: string[] = [];
  const visit = (node: ts.Node) => {
    if (ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node) || ts.isTemplateLiteralToken(node))
      texts.push(node.text);
    else if (ts.isJsxText(node)) texts.push(node.text);
    ts.forEachChild(node, visit);
  };
  visit(file);
  return texts;
}

const MAC_PLACES = /\b(?:Mac|macOS|Finder|iCloud|Keychain)\b|System Settings/;

// Texts that may name them because they are about the other platform. `text` must be part of the
// allowed text; an empty one allows the whole file.
const ALLOWED: { file: string; text: string; why: string }[] = [
  {
    file: 'ui/src/views/help/Help.tsx',
    text: 'Mac',
    why: 'the platform filter and the tags name the Mac guides the build keeps',
  },
  { file: 'ui/help/getting-started/mac-permissions.md', text: '', why: 'a guide shown only under the Mac filter' },
  {
    file: 'ui/help/troubleshooting/mac-permission-problems.md',
    text: '',
    why: 'a guide shown only under the Mac filter',
  },
  {
    file: 'ui/help/windows/windows-shortcuts.md',
    text: 'where the Mac uses',
    why: 'a Windows guide comparing keys with the Mac',
  },
];

const allowing = (file: string, text: string) =>
  ALLOWED.filter((allowed) => allowed.file === file && text.includes(allowed.text));

describe('platform words', () => {
  it("are the core's words", () => {
    expect(PLATFORM_WORDS).toEqual(coreWords());
  });

  it('leave no macOS place in a page text, guide or core message', () => {
    const pages = filesUnder('ui/src', /\.tsx?$/).filter((path) => !/\.test\.tsx?$|\.d\.ts$|\/testing\//.test(path));
    const core = filesUnder('src', /\.(h|cpp)$/);
    const guides = filesUnder('ui/help', /\.md$/).filter((path) => !path.endsWith('/NOTE.md'));
    expect(pages.length).toBeGreaterThan(100);
    expect(core.length).toBeGreaterThan(100);
    expect(guides.length).toBeGreaterThan(100);
    const naming = [
      ...pages.map((file) => ({ file, texts: pageTexts(file, read(file)) })),
      ...core.map((file) => ({ file, texts: cppLiterals(read(file)) })),
      ...guides.map((file) => ({ file, texts: read(file).split('\n') })),
    ].flatMap(({ file, texts }) => texts.filter((text) => MAC_PLACES.test(text)).map((text) => ({ file, text })));
    expect(
      naming
        .filter(({ file, text }) => allowing(file, text).length === 0)
        .map(({ file, text }) => `${file}: ${text.trim()}`),
    ).toEqual([]);
    // An allowance nothing needs any more goes.
    const used = new Set(naming.flatMap(({ file, text }) => allowing(file, text)));
    expect(ALLOWED.filter((allowed) => !used.has(allowed))).toEqual([]);
  });

  it('reads the texts of literals and JSX, never comments or names', () => {
    expect(
      cppLiterals(
        '// tray\nconst auto a = "in the file manager"; /* folder */ R"x(a "secret store")x"; char c = \'"\'; int n = 1\'000;',
      ),
    ).toEqual(['in the file manager', 'a "secret store"']);
    expect(
      pageTexts(
        'a.tsx',
        '// this computer\nconst backupFolder = 1; const a = <p>Open Sound Settings</p>; const b = `x ${1} in the folder`;',
      ),
    ).toEqual(expect.arrayContaining(['Open Sound Settings', ' in the folder']));
    expect(pageTexts('a.tsx', '// this computer\nconst backupFolder = 1;')).toEqual([]);
  });
});
