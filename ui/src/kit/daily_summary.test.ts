import { describe, expect, it } from 'vitest';

import { localDay, summaryDue, summaryText } from './daily_summary';

const at = (hour: number, minute = 0, day = 13) => new Date(2026, 11, day, hour, minute);

describe('summaryDue', () => {
  it.each([
    [at(17, 59), null, false],
    [at(18, 0), null, true],
    [at(23, 59), null, true],
    [at(18, 0), '2026-12-13', false],
    [at(19, 0), '2026-12-12', true],
    [at(9, 0, 14), '2026-12-13', false],
    [at(18, 0, 14), '2026-12-13', true],
  ])('%s with last sent %s: %s', (now, last, expected) => {
    expect(summaryDue(now, last)).toBe(expected);
  });

  it('writes the local day as YYYY-MM-DD', () => {
    expect(localDay(new Date(2026, 0, 5, 23, 30))).toBe('2026-01-05');
  });
});

describe('summaryText', () => {
  it.each([
    [0, 5, null],
    [100, 0.4, null],
    [
      40,
      1,
      'You saved an estimated 1 minute today by dictating 40 words instead of typing (estimate at 40 words per minute).',
    ],
    [
      400,
      9.6,
      'You saved an estimated 10 minutes today by dictating 400 words instead of typing (estimate at 40 words per minute).',
    ],
    [
      100_001,
      4340,
      'You saved an estimated 4,340 minutes today by dictating 100,001 words instead of typing (estimate at 40 words per minute).',
    ],
  ])('%d words, %d minutes', (words, minutes, expected) => {
    expect(summaryText(words, minutes)).toBe(expected);
  });
});
