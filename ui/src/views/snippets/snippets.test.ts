import { describe, expect, it } from 'vitest';

import type { ExpanderSnippet } from '../../kit/commands';
import { NOT_SHORTCUTS, exportSnippets, importMessage, previewExpansion, readSnippetFile } from './snippet_files';
import {
  SPOKEN_NAME_UNUSABLE,
  normalizeSpokenName,
  spokenNameError,
  spokenNameHint,
  storedSpokenName,
} from './spoken_name';

const snippet = (id: string, trigger: string, spoken_name = ''): ExpanderSnippet => ({
  id,
  trigger,
  expansion: `text of ${trigger}`,
  category: 'general',
  case_sensitive: true,
  enabled: true,
  created_at: '2026-01-01T00:00:00+00:00',
  spoken_name,
});

describe('spoken names', () => {
  it.each([
    ['  Insert   normal    exam ', 'normal exam', 'normal exam'],
    ['insert, insert: Normal-Exam!', 'Normal-Exam!', 'normal exam'],
    ['Inserted note', 'Inserted note', 'inserted note'],
    ['INSERT', '', ''],
    ['sign off', 'sign off', 'sign off'],
    ['Bücher 2', 'Bücher 2', 'bücher 2'],
  ])('%j is stored as %j and compared as %j', (typed, stored, key) => {
    expect(storedSpokenName(typed)).toBe(stored);
    expect(normalizeSpokenName(typed)).toBe(key);
  });

  const existing = [snippet('1', '/pe', 'normal exam'), snippet('2', '/ros', '')];
  it.each([
    ['', null, null],
    ['insert', null, SPOKEN_NAME_UNUSABLE],
    ['!!', null, SPOKEN_NAME_UNUSABLE],
    ['Insert Normal   Exam', null, 'The spoken name "Normal Exam" is already used by /pe'],
    ['normal-exam', null, 'The spoken name "normal-exam" is already used by /pe'],
    ['normal exam', '1', null],
    ['review', null, null],
  ])('%j (editing %s) gives %j', (typed, self, message) => {
    expect(spokenNameError(typed, existing, self)).toBe(message);
  });

  it('hints the phrase to say, and where to turn expansion on', () => {
    expect(spokenNameHint('insert normal exam', true)).toBe(
      'Say "insert normal exam" while dictating to add this text.',
    );
    expect(spokenNameHint(' ', false)).toBe(
      'Say "insert <name>" while dictating to add this text. Turn on Text shortcut expansion in Settings first.',
    );
  });
});

describe('shortcut files', () => {
  it('reads back what it exports', () => {
    const list = [snippet('1', '/sig', 'signature'), { ...snippet('2', '/ty'), enabled: false, category: 'email' }];
    const text = exportSnippets(list);
    expect(text).toContain('\n  {\n    "id": "1"');
    expect(readSnippetFile(text)).toEqual({
      snippets: [
        {
          trigger: '/sig',
          expansion: 'text of /sig',
          category: 'general',
          case_sensitive: true,
          enabled: true,
          spoken_name: 'signature',
        },
        {
          trigger: '/ty',
          expansion: 'text of /ty',
          category: 'email',
          case_sensitive: true,
          enabled: false,
          spoken_name: '',
        },
      ],
      dropped: 0,
    });
  });

  it('fills defaults and drops incomplete entries', () => {
    const text = JSON.stringify([
      { trigger: '/a', expansion: 'A', category: '', case_sensitive: 'no', spoken_name: 7 },
      { trigger: '/b' },
      { trigger: 3, expansion: 'x' },
      'text',
    ]);
    expect(readSnippetFile(text)).toEqual({
      snippets: [
        { trigger: '/a', expansion: 'A', category: 'general', case_sensitive: true, enabled: true, spoken_name: '' },
      ],
      dropped: 3,
    });
  });

  it.each(['{"trigger": "/a", "expansion": "A"}', '{"snippets": []}', 'not json', '"text"'])('refuses %s', (text) => {
    expect(() => readSnippetFile(text)).toThrow(NOT_SHORTCUTS);
  });

  it.each([
    [{ added: 1, duplicates: 0, invalid: 0, spoken_names_dropped: 0 }, 0, 'Added 1 shortcut.'],
    [
      { added: 3, duplicates: 2, invalid: 0, spoken_names_dropped: 0 },
      0,
      'Added 3 shortcuts, skipped 2 shortcuts whose trigger already exists.',
    ],
    [
      { added: 0, duplicates: 0, invalid: 0, spoken_names_dropped: 0 },
      1,
      'Added 0 shortcuts, ignored 1 incomplete entry.',
    ],
    [
      { added: 2, duplicates: 1, invalid: 1, spoken_names_dropped: 1 },
      2,
      'Added 2 shortcuts, skipped 1 shortcut whose trigger already exists, ignored 3 incomplete entries, added 1 shortcut without its spoken name because another shortcut already uses it.',
    ],
  ])('reports %o with %i dropped as %s', (answer, dropped, message) => {
    expect(importMessage(answer, dropped)).toBe(message);
  });
});

describe('previewExpansion', () => {
  const now = new Date(2026, 1, 14, 14, 30);
  it.each([
    ['%date%', 'February 14, 2026'],
    ['%shortdate%', '02/14/2026'],
    ['%time%', '2:30 PM'],
    ['%datetime%', 'February 14, 2026 at 2:30 PM'],
    ['%day%', 'Saturday'],
    [
      'From %clipboard% to {name}, {Claim_2} but not {two words} or %other%',
      'From [clipboard] to ___, ___ but not {two words} or %other%',
    ],
  ])('%s becomes %s', (expansion, preview) => {
    expect(previewExpansion(expansion, now)).toBe(preview);
  });
});
