import { describe, expect, it } from 'vitest';

import { anchorId, parseInline, parseMarkdown, plainText, type Block } from './markdown';

describe('inline', () => {
  it.each([
    ['plain', [{ kind: 'text', text: 'plain' }]],
    [
      'a `co*de*` b',
      [
        { kind: 'text', text: 'a ' },
        { kind: 'code', text: 'co*de*' },
        { kind: 'text', text: ' b' },
      ],
    ],
    ['<kbd><b>Ctrl</b></kbd>', [{ kind: 'kbd', text: 'Ctrl' }]],
    [
      '**bold** and __also__',
      [
        { kind: 'strong', children: [{ kind: 'text', text: 'bold' }] },
        { kind: 'text', text: ' and ' },
        { kind: 'strong', children: [{ kind: 'text', text: 'also' }] },
      ],
    ],
    ['** not bold**', [{ kind: 'text', text: '** not bold**' }]],
    [
      'in*side*word',
      [
        { kind: 'text', text: 'in' },
        { kind: 'em', children: [{ kind: 'text', text: 'side' }] },
        { kind: 'text', text: 'word' },
      ],
    ],
    ['snake_case_name', [{ kind: 'text', text: 'snake_case_name' }]],
    [
      'an _emphasis_ here',
      [
        { kind: 'text', text: 'an ' },
        { kind: 'em', children: [{ kind: 'text', text: 'emphasis' }] },
        { kind: 'text', text: ' here' },
      ],
    ],
    ['\\*not\\* \\| \\\\ \\q', [{ kind: 'text', text: '*not* | \\ \\q' }]],
  ])('%s', (source, expected) => {
    expect(parseInline(source)).toEqual(expected);
  });
});

describe('blocks', () => {
  it.each([
    ['How do I *paste*?', 'how-do-i-paste'],
    ['!!!', 'section'],
    ['Step 2: Auto-paste', 'step-2-auto-paste'],
  ])('anchor of %s', (text, id) => {
    expect(anchorId(text)).toBe(id);
  });

  it('reads headings, rules and code', () => {
    const blocks = parseMarkdown('# Top\n### Deep\n---\n```\n# not a heading\n```\n* * *');
    expect(blocks.map((block) => block.kind)).toEqual(['heading', 'heading', 'rule', 'code', 'rule']);
    expect(blocks[0]).toMatchObject({ level: 2, id: 'top' });
    expect(blocks[1]).toMatchObject({ level: 3, id: 'deep' });
    expect(blocks[3]).toEqual({ kind: 'code', text: '# not a heading' });
  });

  it.each([
    ['> Tip: Try it.', 'tip', 'Tip', 'Try it.'],
    ['> **Important:** Keep it.', 'important', 'Important', 'Keep it.'],
    ['> **Note**: Read it.', 'note', 'Note', 'Read it.'],
    ['> Just a quote.', null, null, 'Just a quote.'],
  ])('callout %s', (source, kind, label, text) => {
    const [block] = parseMarkdown(source);
    expect(block).toMatchObject({ kind: 'callout', callout: kind, label });
    expect(plainText((block as Extract<Block, { kind: 'callout' }>).blocks)).toBe(text);
  });

  it('reads a table with alignment, escaped bars, code cells and missing cells', () => {
    const [table] = parseMarkdown('| A | B | C |\n|:--|--:|:-:|\n| `a|b` | x \\| y |\n| 1 | 2 | 3 | 4 |');
    expect(table).toMatchObject({ kind: 'table', align: ['left', 'right', 'center'] });
    const rows = (table as Extract<Block, { kind: 'table' }>).rows.map((row) =>
      row.map((cell) => plainText([{ kind: 'paragraph', content: cell }])),
    );
    expect(rows).toEqual([
      ['a|b', 'x | y', ''],
      ['1', '2', '3'],
    ]);
  });

  it('nests an indented numbered list inside its item and joins continuation lines', () => {
    const [list] = parseMarkdown('- First\n  1. one\n  2. two\n- Second\n  goes on\n\n3) three\n4) four');
    expect(list).toMatchObject({ kind: 'list', ordered: false });
    const items = (list as Extract<Block, { kind: 'list' }>).items;
    expect(items).toHaveLength(2);
    expect(items[0].children[0]).toMatchObject({ kind: 'list', ordered: true, start: 1 });
    expect(plainText(items[0].children)).toBe('one two');
    expect(plainText([{ kind: 'paragraph', content: items[1].content }])).toBe('Second goes on');
    const ordered = parseMarkdown('3) three\n4) four')[0];
    expect(ordered).toMatchObject({ kind: 'list', ordered: true, start: 3 });
  });

  it('joins paragraph lines until a blank line or another block', () => {
    const blocks = parseMarkdown('one\ntwo\n- item\n\nthree\n| a |\n|---|\n| b |');
    expect(blocks.map((block) => block.kind)).toEqual(['paragraph', 'list', 'paragraph', 'table']);
    expect(plainText([blocks[0]])).toBe('one two');
  });

  it('keeps a passage of a build condition apart, up to its closing line', () => {
    const blocks = parseMarkdown('Always.\n::: if No Videos\nNone here.\n\n- a list\n:::\nAfter.');
    expect(blocks.map((block) => block.kind)).toEqual(['paragraph', 'only', 'paragraph']);
    const only = blocks[1] as Extract<Block, { kind: 'only' }>;
    expect(only.condition).toBe('no videos');
    expect(only.blocks.map((block) => block.kind)).toEqual(['paragraph', 'list']);
    expect(plainText(blocks)).toBe('Always. None here. a list After.');
  });
});
