import { describe, expect, it } from 'vitest';

import { frontValue, parseFrontMatter } from './front_matter';
import { parseGuide } from './guides';

const VALID = [
  'title: Paste problems',
  'summary: "Text did not appear"',
  'section: Troubleshooting',
  'editions: [all]',
  'platforms: [mac, windows]',
  'order: 3',
];

function guide(lines: string[], path = 'help/troubleshooting/paste-problems.md') {
  return parseGuide(path, ['---', ...lines, '---', '', 'Body text.'].join('\n'));
}

describe('front matter', () => {
  it.each([
    ['[a, "b, c", \'d\']', ['a', 'b, c', 'd']],
    ['-12.5', -12.5],
    ['3', 3],
    ['true', true],
    ['false', false],
    ['"say \\"hi\\" \\\\ there"', 'say "hi" \\ there'],
    ["'it''s'", "it's"],
    ['plain text: with colon', 'plain text: with colon'],
  ])('reads %s', (raw, value) => {
    expect(frontValue(raw)).toEqual(value);
  });

  it('reads lists of dash items, drops a BOM and carriage returns, skips comments', () => {
    const parsed = parseFrontMatter(
      '\uFEFF---\r\n# a comment\r\nkeywords:\r\n  - one\r\n- two\r\n\r\ntitle: T\r\n---\r\nbody',
    );
    expect(parsed).toEqual({ fields: { keywords: ['one', 'two'], title: 'T' }, body: 'body' });
  });

  it.each([
    ['no block', 'title: x\n'],
    ['unclosed', '---\ntitle: x\n'],
    ['unreadable line', '---\ntitle x\n---\n'],
    ['stray list item', '---\n- orphan\n---\n'],
  ])('rejects %s', (_, source) => {
    expect(parseFrontMatter(source)).toBeNull();
  });
});

describe('guide rules', () => {
  it('accepts a complete guide with an id from its path', () => {
    const parsed = guide([...VALID, 'video: paste-help', 'keywords: [Clipboard, paste]']);
    expect(parsed).toMatchObject({
      id: 'troubleshooting/paste-problems',
      section: 'troubleshooting',
      order: 3,
      keywords: ['clipboard', 'paste'],
    });
    expect(parsed?.text).toBe('body text.');
  });

  it.each(['title', 'summary', 'section', 'editions', 'platforms', 'order'])(
    'leaves out a guide without %s',
    (field) => {
      expect(guide(VALID.filter((line) => !line.startsWith(`${field}:`)))).toBeNull();
    },
  );

  it.each([
    ['an unknown section', 'section: Extras'],
    ['an unknown edition', 'editions: [enterprise]'],
    ['an unknown platform', 'platforms: [amiga]'],
    ['an order that is text', 'order: first'],
    ['a video key with "--"', 'video: bad--key'],
    ['a video key in capitals', 'video: Intro'],
    ['keywords that are not a list', 'keywords: paste'],
    ['editions that are not a list', 'editions: all'],
  ])('leaves out a guide with %s', (_, line) => {
    const key = line.split(':')[0];
    expect(guide([...VALID.filter((other) => !other.startsWith(`${key}:`)), line])).toBeNull();
  });

  it.each([
    'help/Trouble/paste.md',
    'help/troubleshooting/paste_problems.md',
    'help/paste.md',
    'help/troubleshooting/paste.txt',
  ])('leaves out a guide at %s', (path) => {
    expect(guide(VALID, path)).toBeNull();
  });
});
