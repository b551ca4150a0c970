import { describe, expect, it } from 'vitest';

import { parseGuide, type Guide } from './guides';
import { highlightParts, scoreGuide, searchGuides, searchTokens, snippetFor } from './search';

function make(slug: string, title: string, body: string, extra: { summary?: string; keywords?: string } = {}): Guide {
  const source = [
    '---',
    `title: ${title}`,
    `summary: ${extra.summary ?? 'A guide.'}`,
    'section: Dictation',
    'editions: [all]',
    'platforms: [all]',
    'order: 1',
    ...(extra.keywords ? [`keywords: ${extra.keywords}`] : []),
    '---',
    body,
  ].join('\n');
  return parseGuide(`help/dictation/${slug}.md`, source)!;
}

describe('tokens', () => {
  it.each([
    ['Auto-paste', ['auto-paste']],
    ['  100% C++ #tag ', ['100%', 'c++', '#tag']],
    ['-dash- ./path/. "quoted"', ['dash', 'path', 'quoted']],
    ['...', []],
  ])('%s', (query, tokens) => {
    expect(searchTokens(query)).toEqual(tokens);
  });
});

describe('scoring', () => {
  it('adds title, keyword, summary and text points per token', () => {
    const guide = make('paste', 'Paste problems', 'paste paste paste paste paste paste', {
      summary: 'When paste fails',
      keywords: '[paste, clipboard]',
    });
    // title begins a word 12, keyword equal 9, summary 4, text 1 + 6/3
    expect(scoreGuide(guide, ['paste'])).toBeCloseTo(12 + 9 + 4 + 3);
    expect(scoreGuide(guide, ['aste'])).toBeCloseTo(8 + 6 + 4 + 3);
    expect(scoreGuide(guide, ['paste', 'missing'])).toBe(0);
  });

  it('ranks the title holding both words together above guides with them apart', () => {
    const together = make('a', 'Speaker labels', 'About them.');
    const apart = make('b', 'Labels for every speaker', 'Labels and speaker.');
    const textOnly = make('c', 'Conversations', 'speaker labels in the text');
    const results = searchGuides([apart, textOnly, together], 'speaker labels');
    expect(results.map((result) => result.guide.id)).toEqual(['dictation/a', 'dictation/b', 'dictation/c']);
  });

  it('keeps the hyphen of auto-paste and breaks ties by title', () => {
    const one = make('one', 'Beta', 'Turn auto-paste on.');
    const two = make('two', 'Alpha', 'Turn auto-paste on.');
    const neither = make('three', 'Gamma', 'Auto paste without hyphen.');
    expect(searchGuides([one, two, neither], 'auto-paste').map((result) => result.guide.title)).toEqual([
      'Alpha',
      'Beta',
    ]);
  });

  it('cuts a snippet around the first hit and falls back to the summary', () => {
    const long = make('long', 'Long', `${'word '.repeat(30)}target ${'more '.repeat(40)}`);
    const snippet = snippetFor(long, ['target']);
    expect(snippet.startsWith('...')).toBe(true);
    expect(snippet.endsWith('...')).toBe(true);
    expect(snippet.indexOf('target')).toBe(53);
    expect(snippetFor(long, ['absent'])).toBe('A guide.');
  });

  it('marks every token in a text', () => {
    expect(highlightParts('Auto-paste and paste', ['paste'])).toEqual([
      { text: 'Auto-', hit: false },
      { text: 'paste', hit: true },
      { text: ' and ', hit: false },
      { text: 'paste', hit: true },
    ]);
  });
});
