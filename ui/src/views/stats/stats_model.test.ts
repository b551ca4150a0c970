import { describe, expect, it } from 'vitest';

import {
  axisNumber,
  chartScale,
  dailyBuckets,
  delta,
  headline,
  hourlyBuckets,
  labelEvery,
  monotonePath,
  monthDay,
  niceStep,
  paceSeries,
  savedSeries,
  savedTime,
  sharePercent,
  shortNumber,
  streakCells,
  trailingMean,
  weeklyBuckets,
  type Bucket,
} from './stats_model';

describe('the chart scale', () => {
  it.each([
    [0.3, 0.5],
    [1, 1],
    [1.1, 2],
    [2.2, 2.5],
    [2.5, 2.5],
    [3, 5],
    [7, 10],
    [10, 10],
    [26, 50],
    [2400, 2500],
  ])('the nice step for %s is %s', (value, step) => {
    expect(niceStep(value)).toBeCloseTo(step, 10);
  });

  it.each([
    [0.3, 1],
    [2.2, 5],
    [2.5, 5],
    [24, 25],
  ])('the whole-number step for %s is %s', (value, step) => {
    expect(niceStep(value, true)).toBe(step);
  });

  it.each([
    [[0, 1], { max: 10, step: 5, top: 15 }],
    [[40, 100], { max: 100, step: 25, top: 125 }],
    [[1000], { max: 1000, step: 250, top: 1250 }],
  ])('values %j give %j', (values, scale) => {
    expect(chartScale(values)).toEqual(scale);
  });

  it.each([
    [5, false, 1],
    [8, false, 1],
    [12, true, 3],
    [30, false, 5],
    [53, false, 9],
  ])('with %s points (hours: %s) every %s-th label shows', (count, hours, every) => {
    expect(labelEvery(count, hours)).toBe(every);
  });
});

describe('the curve', () => {
  const numbers = (path: string) => path.match(/-?\d+(\.\d+)?/g)!.map(Number);

  it('passes through every point and stays flat where the values are equal', () => {
    const points: [number, number][] = [
      [0, 100],
      [10, 50],
      [20, 50],
      [30, 0],
    ];
    const path = monotonePath(points);
    expect(path.startsWith('M0 100 C')).toBe(true);
    expect(path).toContain(' 10 50 C');
    expect(path.endsWith(' 30 0')).toBe(true);
    // The flat segment's control points keep its height.
    const segments = path.split(' C').slice(1).map(numbers);
    expect(segments[1]).toEqual([13.33, 50, 16.67, 50, 20, 50]);
  });

  it('never overshoots a monotone run, even after a steep rise', () => {
    const points: [number, number][] = [
      [0, 0],
      [1, 0.1],
      [2, 10],
      [3, 10.1],
    ];
    const ys = monotonePath(points)
      .split(' C')
      .slice(1)
      .flatMap((segment) => numbers(segment).filter((_, index) => index % 2 === 1));
    for (const y of ys) expect(y).toBeGreaterThanOrEqual(0);
    for (const y of ys) expect(y).toBeLessThanOrEqual(10.1);
  });

  it('is a lone point for one value', () => {
    expect(monotonePath([[5, 7]])).toBe('M5 7');
  });

  it('averages each point with the ones before it', () => {
    expect(trailingMean([7, 1, 4, 10], 2)).toEqual([7, 4, 2.5, 7]);
    expect(trailingMean([3], 7)).toEqual([3]);
  });
});

describe('comparisons', () => {
  it.each([
    [104, 100, { text: '4%', direction: 'up', title: '4% more than the 7 days before' }],
    [100.4, 100, { text: 'steady', direction: 'steady', title: 'About the same as the 7 days before' }],
    [50, 100, { text: '50%', direction: 'down', title: '50% less than the 7 days before' }],
    [10, 0, null],
    [10, null, null],
    [Number.NaN, 100, null],
  ])('%s against %s', (current, previous, expected) => {
    expect(delta(current, previous, 'the 7 days before')).toEqual(expected);
  });
});

describe('texts', () => {
  it.each([
    [0, '0'],
    [999.4, '999'],
    [1000, '1.0K'],
    [12_345, '12.3K'],
    [2_500_000, '2.5M'],
  ])('%s in short form is %s', (value, text) => {
    expect(shortNumber(value)).toBe(text);
  });

  it('drops ".0" on the axis', () => {
    expect([axisNumber(2000), axisNumber(2500), axisNumber(1_000_000), axisNumber(25)]).toEqual([
      '2K',
      '2.5K',
      '1M',
      '25',
    ]);
  });

  it.each([
    [0.4, '0 minutes', '0m'],
    [1, '1 minute', '1m'],
    [59.4, '59 minutes', '59m'],
    [90, '1.5 hours', '1.5h'],
    [64_326, '1,072.1 hours', '1,072.1h'],
    [6_000_060, '100,001.0 hours', '100,001.0h'],
  ])('%s minutes saved read "%s" and "%s"', (minutes, sentence, figure) => {
    expect(savedTime(minutes)).toEqual({ sentence, figure });
  });

  it.each([
    ['today', 0, 0, 'Nothing dictated yet today.'],
    ['7d', 0, 0, 'Nothing dictated in the last 7 days.'],
    ['30d', 1, 0.5, 'You spoke 1 word in the last 30 days.'],
    ['7d', 999, 0, 'You spoke 999 words in the last 7 days.'],
    ['today', 1520, 38, 'You spoke 1.5K words today, about 38 minutes you did not spend typing.'],
    ['30d', 4340, 64_326, 'You spoke 4.3K words in the last 30 days, about 1,072.1 hours you did not spend typing.'],
    ['7d', 100_001, 0, 'You spoke 100.0K words in the last 7 days.'],
    ['30d', 1_520_000, 0, 'You spoke 1.5M words in the last 30 days.'],
  ] as const)('%s with %s words', (period, words, saved, text) => {
    expect(headline(period, words, saved, null)).toBe(text);
  });

  it.each([
    [5, 1000, '<1'],
    [0, 1000, '0'],
    [333, 1000, '33'],
    [1000, 1000, '100'],
  ])('%s of %s words is a share of %s', (words, total, share) => {
    expect(sharePercent(words, total)).toBe(share);
  });
});

const bucket = (words: number, seconds: number, sessions = 1): Bucket => ({
  key: '',
  tick: '',
  label: '',
  words,
  sessions,
  seconds,
});

describe('buckets', () => {
  const today = new Date(2024, 2, 20, 14, 30);

  it('fills the 7 days ending today, missing days with 0', () => {
    const buckets = dailyBuckets(
      [
        { date: '2024-03-20', word_count: 5, session_count: 1, recording_secs: 2 },
        { date: '2024-03-15', word_count: 9, session_count: 2, recording_secs: 4 },
        { date: '2024-03-01', word_count: 99, session_count: 9, recording_secs: 9 },
      ],
      '7d',
      today,
    );
    expect(buckets.map((item) => [item.key, item.words])).toEqual([
      ['2024-03-14', 0],
      ['2024-03-15', 9],
      ['2024-03-16', 0],
      ['2024-03-17', 0],
      ['2024-03-18', 0],
      ['2024-03-19', 0],
      ['2024-03-20', 5],
    ]);
  });

  it("takes the core's weeks as they come, and this week alone when there are none", () => {
    const week = (week_start: string, word_count: number) => ({
      week_start,
      word_count,
      session_count: 1,
      recording_secs: 1,
    });
    const weeks = weeklyBuckets([week('2024-03-05', 3), week('2024-03-07', 0), week('2024-03-14', 8)], today);
    expect(weeks.map((item) => [item.key, item.words])).toEqual([
      ['2024-03-05', 3],
      ['2024-03-07', 0],
      ['2024-03-14', 8],
    ]);
    expect(weeks[0].label).toBe(`Week of ${monthDay(new Date(2024, 2, 5))}`);
    expect(weeks[2].tick).toBe(weeks[2].label);
    expect(weeklyBuckets([], today).map((item) => [item.key, item.words, item.sessions])).toEqual([
      ['2024-03-20', 0, 0],
    ]);
  });

  it('names a day by weekday for a week and by month for a month', () => {
    const rows = [{ date: '2024-03-20', word_count: 5, session_count: 1, recording_secs: 2 }];
    expect(dailyBuckets(rows, '7d', today).at(-1)!.tick).toBe(
      new Date(2024, 2, 20).toLocaleDateString(undefined, { weekday: 'short', day: 'numeric' }),
    );
    expect(dailyBuckets(rows, '30d', today).at(-1)!.tick).toBe(monthDay(new Date(2024, 2, 20)));
    expect(dailyBuckets(rows, '30d', today).at(-1)!.label).toBe(
      new Date(2024, 2, 20).toLocaleDateString(undefined, { weekday: 'long', month: 'short', day: 'numeric' }),
    );
  });

  it('starts the hours of a first day at 6, or at an earlier first dictation', () => {
    const first = hourlyBuckets([], today);
    expect(first.buckets).toHaveLength(14 - 6 + 1);
    const early = hourlyBuckets(
      [{ date: '2024-03-20', hour: 4, word_count: 12, session_count: 1, recording_secs: 6 }],
      today,
    );
    expect(early.buckets[0].words).toBe(12);
    expect(early.buckets).toHaveLength(14 - 4 + 1);
    const night = hourlyBuckets([], new Date(2024, 2, 20, 2, 0));
    expect(night.buckets).toHaveLength(1);
  });

  it('takes the usual day as earlier words per day since the earliest earlier date', () => {
    const { buckets, usual } = hourlyBuckets(
      [
        { date: '2024-03-16', hour: 9, word_count: 40, session_count: 1, recording_secs: 20 },
        { date: '2024-03-19', hour: 9, word_count: 40, session_count: 1, recording_secs: 20 },
        { date: '2024-03-20', hour: 9, word_count: 7, session_count: 1, recording_secs: 3 },
      ],
      today,
    );
    const nine = buckets.findIndex((item) => item.key.endsWith('T09'));
    expect(buckets[nine].words).toBe(7);
    expect(usual[nine]).toBe(20);
  });

  it('runs the time saved without going below 0, and carries the pace over quiet buckets', () => {
    expect(savedSeries([bucket(40, 120), bucket(400, 60), bucket(0, 0)])).toEqual([0, 9, 9]);
    expect(paceSeries([bucket(0, 0), bucket(100, 60), bucket(0, 0)], 120)).toEqual([120, 100, 100]);
  });

  it('marks streak days against the median of the days with words', () => {
    const rows = [
      { date: '2024-03-20', word_count: 100, session_count: 1, recording_secs: 1 },
      { date: '2024-03-19', word_count: 10, session_count: 1, recording_secs: 1 },
      { date: '2024-03-17', word_count: 50, session_count: 1, recording_secs: 1 },
    ];
    expect(streakCells(rows, 7, today)).toEqual(['', '', '', 'on', '', 'lo', 'on']);
    expect(streakCells([], 7, today)).toEqual(['', '', '', '', '', '', '']);
  });
});
