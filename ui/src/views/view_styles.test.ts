// @vitest-environment node
// Every view's styles stay in the view: each rule of a view's stylesheet names a class with the
// view's prefix (its folder's name: "home-…", "library-…"), so it can style nothing of another
// view, and its animations carry the prefix too. Kit classes (button, chip, on, selected) appear
// only inside such a rule; what every view shares lives in src/styles/base.css.
import { readFileSync, readdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const viewsFolder = fileURLToPath(new URL('.', import.meta.url));

function stylesheets(): { view: string; file: string; text: string }[] {
  return readdirSync(viewsFolder, { withFileTypes: true })
    .filter((entry) => entry.isDirectory())
    .flatMap((folder) =>
      readdirSync(`${viewsFolder}/${folder.name}`)
        .filter((name) => name.endsWith('.css'))
        .map((name) => ({
          view: folder.name,
          file: `${folder.name}/${name}`,
          text: readFileSync(`${viewsFolder}/${folder.name}/${name}`, 'utf8'),
        })),
    );
}

// The selectors of the rules and the names of the animations, outside comments.
function ruleHeads(css: string): { selectors: string[]; keyframes: string[] } {
  const selectors: string[] = [];
  const keyframes: string[] = [];
  const text = css.replace(/\/\*[\s\S]*?\*\//g, '');
  // The kind of each open block: a rule's declarations are skipped, a keyframes block's steps too.
  const open: ('group' | 'rule' | 'keyframes')[] = [];
  let prelude = '';
  for (const char of text) {
    if (char === '{') {
      const head = prelude.trim();
      prelude = '';
      if (open.some((kind) => kind !== 'group')) {
        open.push('rule');
      } else if (head.startsWith('@keyframes')) {
        keyframes.push(head.slice('@keyframes'.length).trim());
        open.push('keyframes');
      } else if (head.startsWith('@')) {
        open.push('group');
      } else {
        selectors.push(...head.split(',').map((selector) => selector.trim()));
        open.push('rule');
      }
    } else if (char === '}') {
      open.pop();
      prelude = '';
    } else if (char === ';' && !open.some((kind) => kind !== 'group')) {
      prelude = '';
    } else {
      prelude += char;
    }
  }
  return { selectors, keyframes };
}

const prefixOf = (view: string) => view.replace(/_/g, '-');

// A page root (#root, #recall-root) is one element of the view's own page.
function scoped(selector: string, prefix: string): boolean {
  if (selector.startsWith('#')) return true;
  return [...selector.matchAll(/\.([a-zA-Z][\w-]*)/g)].some(
    ([, name]) => name === prefix || name.startsWith(`${prefix}-`),
  );
}

describe("views' styles", () => {
  it('reads the rules of a stylesheet, in media queries too, and the names of its animations', () => {
    expect(
      ruleHeads(`/* .x { } */ @import 'a.css'; .home, .home-top > .button { color: red; }
        @media (max-width: 600px) { .home-orb:disabled { opacity: 0.5; } }
        @keyframes home-spin { from { opacity: 0; } to { opacity: 1; } }`),
    ).toEqual({ selectors: ['.home', '.home-top > .button', '.home-orb:disabled'], keyframes: ['home-spin'] });
  });

  it.each(stylesheets().map(({ view, file, text }) => [file, view, text]))(
    '%s names its view in every rule and animation',
    (_file, view, text) => {
      const prefix = prefixOf(view);
      const { selectors, keyframes } = ruleHeads(text);
      expect(selectors.length).toBeGreaterThan(0);
      expect(selectors.filter((selector) => !scoped(selector, prefix))).toEqual([]);
      expect(keyframes.filter((name) => !name.startsWith(`${prefix}-`))).toEqual([]);
    },
  );
});
