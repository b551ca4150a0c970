import { describe, expect, it } from 'vitest';

import { findRelease, notesFor, type Release } from './notes';

const release: Release = {
  version: '9.9.9',
  date: '2026-01-01',
  title: 't',
  sections: [
    { heading: 'summary', text: 'Hello' },
    { heading: 'All', items: [{ text: 'everywhere' }, { text: 'mac only', platforms: ['macos'] }] },
    { heading: 'Legal', editions: ['legal'], items: [{ text: 'citations' }] },
    { heading: 'Mac', items: [{ text: 'only mac', platforms: ['macos'] }] },
    { heading: 'Empty list', editions: [], items: [{ text: 'kept', platforms: [] }] },
  ],
};

describe('notesFor', () => {
  it.each([
    ['insurance', 'linux', ['summary', 'All:everywhere', 'Empty list:kept']],
    ['legal', 'macos', ['summary', 'All:everywhere,mac only', 'Legal:citations', 'Mac:only mac', 'Empty list:kept']],
  ] as const)('%s on %s', (edition, platform, expected) => {
    const shown = notesFor(release, edition, platform).map((s) =>
      s.items?.length ? `${s.heading}:${s.items.map((i) => i.text)}` : s.heading,
    );
    expect(shown).toEqual(expected);
  });

  it('finds a release by version', () => {
    expect(findRelease('9.9.9', [release])?.title).toBe('t');
    expect(findRelease('1.0.0', [release])).toBeNull();
  });
});
