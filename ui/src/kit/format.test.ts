import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';

import { titleLines, editionProfile } from './editions';
import {
  byteSize,
  counted,
  formatClock,
  grouped,
  nounFor,
  relativeTime,
  shortcutKeys,
  sourceLabel,
  wordCount,
} from './format';

describe('shortcutKeys', () => {
  it.each([
    ['CommandOrControl+Shift+Space', 'macos', ['⌘', '⇧', 'Space']],
    ['CommandOrControl+Shift+Space', 'linux', ['Ctrl', 'Shift', 'Space']],
    ['CommandOrControl+Shift+Space', 'windows', ['Ctrl', 'Shift', 'Space']],
    ['CmdOrCtrl+Alt+KeyK', 'macos', ['⌘', '⌥', 'K']],
    ['Control+Option+Digit5', 'macos', ['⌃', '⌥', '5']],
    ['Ctrl+Option+Digit5', 'linux', ['Ctrl', 'Alt', '5']],
    ['Super+Enter', 'linux', ['Super', '↩']],
    ['Meta+Return', 'windows', ['Win', '↩']],
    ['Command+Backspace', 'macos', ['⌘', '⌫']],
    ['Shift+Delete', 'windows', ['Shift', '⌦']],
    ['Alt+Escape', 'linux', ['Alt', 'esc']],
    ['Shift+Tab', 'macos', ['⇧', 'Tab']],
    ['Ctrl+ArrowUp', 'linux', ['Ctrl', '↑']],
    ['Ctrl+Down', 'linux', ['Ctrl', '↓']],
    ['Alt+Left+Right', 'linux', ['Alt', '←', '→']],
    ['Shift+a', 'linux', ['Shift', 'A']],
    ['Ctrl+F5', 'linux', ['Ctrl', 'F5']],
    ['Ctrl++', 'linux', ['Ctrl', '+']],
    ['', 'linux', ['Ctrl', 'Shift', 'Space']],
    ['  ', 'macos', ['⌘', '⇧', 'Space']],
  ] as const)('%j on %s', (shortcut, platform, keys) => {
    expect(shortcutKeys(shortcut, platform)).toEqual(keys);
  });
});

describe('formatClock', () => {
  it.each([
    [0, '0:00'],
    [5, '0:05'],
    [59.4, '0:59'],
    [59.5, '1:00'],
    [61, '1:01'],
    [600, '10:00'],
    [3725, '62:05'],
    [-3, '0:00'],
    [Number.NaN, '0:00'],
  ])('%s seconds -> %s', (seconds, text) => {
    expect(formatClock(seconds)).toBe(text);
  });
});

describe('relativeTime', () => {
  // A fixed local noon, so "earlier today" and "yesterday" do not depend on when tests run.
  const now = new Date(2026, 2, 18, 12, 0, 0);
  const ago = (ms: number) => new Date(now.getTime() - ms).toISOString();
  const minute = 60_000;
  it.each([
    ['59 seconds ago', ago(59_000), 'Just now'],
    ['in the future', ago(-5 * minute), 'Just now'],
    ['one minute ago', ago(minute), '1m ago'],
    ['59 minutes ago', ago(59 * minute), '59m ago'],
    ['61 minutes ago', ago(61 * minute), '1h ago'],
    ['this morning', new Date(2026, 2, 18, 0, 30).toISOString(), '11h ago'],
    ['late yesterday, under 24 hours', new Date(2026, 2, 17, 23, 0).toISOString(), 'Yesterday'],
    ['early yesterday', new Date(2026, 2, 17, 1, 0).toISOString(), 'Yesterday'],
    ['two days ago', new Date(2026, 2, 16, 13, 0).toISOString(), '2d ago'],
    ['six days ago', new Date(2026, 2, 12, 9, 0).toISOString(), '6d ago'],
  ])('%s', (_name, time, text) => {
    expect(relativeTime(time, now)).toBe(text);
  });

  it('gives the short month and day after a week, and nothing for a broken time', () => {
    const then = new Date(2026, 2, 1, 9, 0);
    expect(relativeTime(then.toISOString(), now)).toBe(
      then.toLocaleDateString(undefined, { month: 'short', day: 'numeric' }),
    );
    expect(relativeTime('not a time', now)).toBe('');
  });
});

describe('labels and counts', () => {
  it.each([
    ['system_hotkey', 'Global hotkey'],
    ['microphone', 'Microphone'],
    ['file:claim-call.m4a', 'claim-call.m4a'],
    ['file:', 'Imported file'],
    ['', 'Dictation'],
    ['voice_command', 'voice_command'],
  ])('source %j -> %j', (source, label) => expect(sourceLabel(source)).toBe(label));

  it.each([
    ['', 0],
    ['   ', 0],
    ['one', 1],
    [' two  words ', 2],
    ['line\nbreak\tand tab', 4],
  ])('%j has %d words', (text, count) => expect(wordCount(text)).toBe(count));
});

describe('edition profiles', () => {
  it('falls back to the general edition and writes the title bar lines', () => {
    expect(editionProfile('unknown').id).toBe('general');
    expect(titleLines(editionProfile('insurance'))).toEqual({
      name: 'Ferrowhistle',
      subtitle: 'Insurance Edition · On Device',
    });
    expect(titleLines(editionProfile('general'))).toEqual({
      name: 'Ferrowhistle',
      subtitle: '100% Private · On Device',
    });
  });
});

describe('numbers as every view writes them', () => {
  it.each([
    [1, '1', '1.0', '1 term', 'term'],
    [4_340, '4,340', '4,340.0', '4,340 terms', 'terms'],
    [100_001, '100,001', '100,001.0', '100,001 terms', 'terms'],
  ])('%s is "%s", "%s" with a decimal, "%s"', (value, whole, oneDecimal, withNoun, noun) => {
    expect(grouped(value)).toBe(whole);
    expect(grouped(value, 1)).toBe(oneDecimal);
    expect(counted(value, 'term')).toBe(withNoun);
    expect(nounFor(value, 'term')).toBe(noun);
  });
});

describe('byteSize', () => {
  // The core writes sizes from the same table (tests/util/number_text_test.cpp).
  const table = JSON.parse(
    readFileSync(path.resolve(__dirname, '../../../tests/fixtures/sizes/byte_sizes.json'), 'utf8'),
  ) as [number, string][];
  it.each(table)('%d bytes -> %s', (bytes, text) => {
    expect(byteSize(bytes)).toBe(text);
  });

  it.each([
    [-5, '0 bytes'],
    [Number.NaN, '0 bytes'],
    [1536.4, '1.5 KB'],
  ])('%s -> %s', (bytes, text) => {
    expect(byteSize(bytes)).toBe(text);
  });
});
