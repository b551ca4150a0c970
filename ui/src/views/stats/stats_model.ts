// The Stats view's arithmetic: the buckets of a period, averages, the chart's scale and curve,
// the comparisons with the period before, and the texts made of them. The numbers themselves come
// from the core's statistics commands.
import { counted, dateFormat, grouped } from '../../kit/format';

export type Period = 'today' | '7d' | '30d' | 'all';

export const PERIODS: { id: Period; label: string }[] = [
  { id: 'today', label: 'Today' },
  { id: '7d', label: '7d' },
  { id: '30d', label: '30d' },
  { id: 'all', label: 'All' },
];

// The days argument of the totals: 1, 7, 30, or no limit.
export function periodDays(period: Period): number | null {
  return period === 'today' ? 1 : period === '7d' ? 7 : period === '30d' ? 30 : null;
}

// The days argument of the daily activity: the days the chart draws, and for all the streak's 42;
// all's chart reads weeks.
export function activityDays(period: Period): number {
  return period === '30d' ? 30 : period === 'all' ? 42 : 7;
}

// The days argument of the weekly activity, for all.
export const ALL_DAYS = 36500;

export interface DailyRow {
  date: string;
  word_count: number;
  session_count: number;
  recording_secs: number;
}

export interface WeeklyRow {
  week_start: string;
  word_count: number;
  session_count: number;
  recording_secs: number;
}

export interface HourlyRow extends DailyRow {
  hour: number;
}

// A bucket's tick and label are read only for the points the chart names, so buckets made in
// numbers format them when read.
export interface Bucket {
  key: string;
  readonly tick: string;
  readonly label: string;
  words: number;
  sessions: number;
  seconds: number;
}

const two = (value: number) => String(value).padStart(2, '0');

export function dateKey(date: Date): string {
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
}

export function parseDateKey(key: string): Date {
  const [year, month, day] = key.split('-').map(Number);
  return new Date(year, month - 1, day);
}

function addDays(date: Date, days: number): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + days);
}

export const monthDay = dateFormat({ month: 'short', day: 'numeric' });
const longDate = dateFormat({ month: 'long', day: 'numeric', year: 'numeric' });
const dayLabel = dateFormat({ weekday: 'long', month: 'short', day: 'numeric' });
const weekdayDay = dateFormat({ weekday: 'short', day: 'numeric' });

// Whole local days from one date to another.
export function daysBetween(from: Date, to: Date): number {
  return Math.round((parseDateKey(dateKey(to)).getTime() - parseDateKey(dateKey(from)).getTime()) / 86_400_000);
}

// One bucket per calendar day ending today: 7 for today and 7d, 30 for 30d. Days without a row
// count 0.
export function dailyBuckets(rows: DailyRow[], period: Exclude<Period, 'all'>, today: Date): Bucket[] {
  const byDate = new Map(rows.map((row) => [row.date, row]));
  const count = period === '30d' ? 30 : 7;
  const buckets: Bucket[] = [];
  for (let back = count - 1; back >= 0; back -= 1) {
    const day = addDays(today, -back);
    const row = byDate.get(dateKey(day));
    buckets.push({
      key: dateKey(day),
      get tick() {
        return count <= 7 ? weekdayDay(day) : monthDay(day);
      },
      get label() {
        return dayLabel(day);
      },
      words: row?.word_count ?? 0,
      sessions: row?.session_count ?? 0,
      seconds: row?.recording_secs ?? 0,
    });
  }
  return buckets;
}

// The core's weeks as buckets, "Week of" their first day; without any, this week empty.
export function weeklyBuckets(rows: WeeklyRow[], today: Date): Bucket[] {
  const weeks =
    rows.length > 0 ? rows : [{ week_start: dateKey(today), word_count: 0, session_count: 0, recording_secs: 0 }];
  return weeks.map((row) => {
    const named = () => `Week of ${monthDay(parseDateKey(row.week_start))}`;
    return {
      key: row.week_start,
      get tick() {
        return named();
      },
      get label() {
        return named();
      },
      words: row.word_count,
      sessions: row.session_count,
      seconds: row.recording_secs,
    };
  });
}

const hourOfDay = dateFormat({ hour: 'numeric' });
const hourText = (hour: number, today: Date) =>
  hourOfDay(new Date(today.getFullYear(), today.getMonth(), today.getDate(), hour));

// Today's hours up to the current one, and the usual day: each hour's words on earlier days
// divided by the days from the earliest earlier date to today. The chart starts at 6, or earlier
// when the current hour, a dictation today or a usual value comes earlier.
export function hourlyBuckets(rows: HourlyRow[], now: Date): { buckets: Bucket[]; usual: number[] } {
  const todayKey = dateKey(now);
  const words = new Array<number>(24).fill(0);
  const sessions = new Array<number>(24).fill(0);
  const seconds = new Array<number>(24).fill(0);
  const earlier = new Array<number>(24).fill(0);
  let earliest: string | null = null;
  for (const row of rows) {
    if (row.hour < 0 || row.hour > 23) continue;
    if (row.date === todayKey) {
      words[row.hour] += row.word_count;
      sessions[row.hour] += row.session_count;
      seconds[row.hour] += row.recording_secs;
    } else if (row.date < todayKey) {
      earlier[row.hour] += row.word_count;
      if (earliest === null || row.date < earliest) earliest = row.date;
    }
  }
  const spanDays =
    earliest === null
      ? 1
      : Math.max(1, Math.round((parseDateKey(todayKey).getTime() - parseDateKey(earliest).getTime()) / 86_400_000));
  const usualAll = earlier.map((sum) => sum / spanDays);
  const current = now.getHours();
  let start = Math.min(6, current);
  for (let hour = 0; hour < 24; hour += 1) {
    if (words[hour] > 0 || usualAll[hour] > 0) {
      start = Math.min(start, hour);
      break;
    }
  }
  const buckets: Bucket[] = [];
  for (let hour = start; hour <= current; hour += 1) {
    buckets.push({
      key: `${todayKey}T${two(hour)}`,
      tick: hourText(hour, now),
      label: `${hourText(hour, now)} to ${hourText((hour + 1) % 24, now)}`,
      words: words[hour],
      sessions: sessions[hour],
      seconds: seconds[hour],
    });
  }
  return { buckets, usual: usualAll.slice(start, current + 1) };
}

// Each value averaged with up to n - 1 values before it.
export function trailingMean(values: number[], n: number): number[] {
  return values.map((_, index) => {
    const window = values.slice(Math.max(0, index - n + 1), index + 1);
    return window.reduce((sum, value) => sum + value, 0) / window.length;
  });
}

// The smallest of 1, 2, 2.5, 5 or 10 times a power of ten that is not below value; with `whole`,
// the smallest such number that is also a whole number.
export function niceStep(value: number, whole = false): number {
  if (!(value > 0)) return 1;
  const power = 10 ** Math.floor(Math.log10(value));
  for (const factor of [1, 2, 2.5, 5, 10]) {
    const step = factor * power;
    if (whole && Math.abs(step - Math.round(step)) > 1e-9) continue;
    if (step >= value * (1 - 1e-12)) return step;
  }
  return 10 * power;
}

// The y axis: the grid step for a quarter of the maximum, and the top at the maximum plus 6 %
// rounded up to a whole step. The chart counts words and sessions, so a step is a whole number:
// an axis of 2.5-steps would read 0, 3, 5, 8 once its labels are rounded.
export function chartScale(values: number[]): { max: number; step: number; top: number } {
  const max = Math.max(10, ...values.filter(Number.isFinite));
  const step = niceStep(max / 4, true);
  return { max, step, top: Math.ceil((max * 1.06) / step) * step };
}

// A monotone cubic curve through the points, as an SVG path.
export function monotonePath(points: [number, number][]): string {
  const n = points.length;
  if (n === 0) return '';
  const at = ([x, y]: [number, number]) => `${round(x)} ${round(y)}`;
  if (n === 1) return `M${at(points[0])}`;
  const slopes: number[] = [];
  for (let k = 0; k < n - 1; k += 1) {
    const dx = points[k + 1][0] - points[k][0];
    slopes.push(dx === 0 ? 0 : (points[k + 1][1] - points[k][1]) / dx);
  }
  const tangents = points.map((_, k) => {
    if (k === 0) return slopes[0];
    if (k === n - 1) return slopes[n - 2];
    const before = slopes[k - 1];
    const after = slopes[k];
    if (before === 0 || after === 0 || Math.sign(before) !== Math.sign(after)) return 0;
    return (before + after) / 2;
  });
  for (let k = 0; k < n - 1; k += 1) {
    if (slopes[k] === 0) continue;
    const a = tangents[k] / slopes[k];
    const b = tangents[k + 1] / slopes[k];
    const sum = a * a + b * b;
    if (sum > 9) {
      const scale = 3 / Math.sqrt(sum);
      tangents[k] = scale * a * slopes[k];
      tangents[k + 1] = scale * b * slopes[k];
    }
  }
  let path = `M${at(points[0])}`;
  for (let k = 0; k < n - 1; k += 1) {
    const [x0, y0] = points[k];
    const [x1, y1] = points[k + 1];
    const third = (x1 - x0) / 3;
    path += ` C${at([x0 + third, y0 + tangents[k] * third])} ${at([x1 - third, y1 - tangents[k + 1] * third])} ${at([x1, y1])}`;
  }
  return path;
}

function round(value: number): number {
  return Math.round(value * 100) / 100;
}

// Which x labels to draw: every point up to 8, every third hour, else every ⌈n/6⌉-th point.
export function labelEvery(count: number, hours: boolean): number {
  if (count <= 8) return 1;
  return hours ? 3 : Math.ceil(count / 6);
}

export interface Delta {
  text: string;
  direction: 'up' | 'down' | 'steady';
  title: string;
}

export const COMPARISONS: Record<Exclude<Period, 'all'>, string> = {
  today: 'yesterday at this time',
  '7d': 'the 7 days before',
  '30d': 'the 30 days before',
};

// The change against the previous period, or null when there is nothing to compare with.
export function delta(current: number, previous: number | null | undefined, comparison: string): Delta | null {
  if (typeof previous !== 'number' || !(previous > 0) || !Number.isFinite(current)) return null;
  const percent = Math.round(((current - previous) / previous) * 100);
  if (Math.abs(percent) < 1) return { text: 'steady', direction: 'steady', title: `About the same as ${comparison}` };
  const size = Math.abs(percent);
  return {
    text: `${size}%`,
    direction: percent > 0 ? 'up' : 'down',
    title: `${size}% ${percent > 0 ? 'more' : 'less'} than ${comparison}`,
  };
}

// "1.2M", "3.4K", or the rounded number with grouping.
export function shortNumber(value: number): string {
  if (Math.abs(value) >= 1_000_000) return `${(value / 1_000_000).toFixed(1)}M`;
  if (Math.abs(value) >= 1_000) return `${(value / 1_000).toFixed(1)}K`;
  return grouped(Math.round(value));
}

// The short form without a trailing ".0", for axis labels.
export function axisNumber(value: number): string {
  return shortNumber(value).replace(/\.0(?=[KM]$)/, '');
}

// Saved time in a sentence and as a figure.
export function savedTime(minutes: number): { sentence: string; figure: string } {
  const whole = Math.round(Math.max(0, minutes));
  if (whole < 60) return { sentence: counted(whole, 'minute'), figure: `${whole}m` };
  const hours = grouped(minutes / 60, 1);
  return { sentence: `${hours} hours`, figure: `${hours}h` };
}

export function periodWords(period: Period, since: Date | null): string {
  if (period === 'today') return 'today';
  if (period === '7d') return 'in the last 7 days';
  if (period === '30d') return 'in the last 30 days';
  return `since ${longDate(since ?? new Date())}`;
}

export function headline(period: Period, words: number, savedMinutes: number, since: Date | null): string {
  if (!(words > 0))
    return period === 'today' ? 'Nothing dictated yet today.' : `Nothing dictated ${periodWords(period, since)}.`;
  // From a thousand on in the short form, as the figures beside it: "1.5K words".
  const count = words >= 1000 ? `${shortNumber(words)} words` : counted(Math.round(words), 'word');
  const spoken = `You spoke ${count} ${periodWords(period, since)}`;
  if (savedMinutes < 1) return `${spoken}.`;
  return `${spoken}, about ${savedTime(savedMinutes).sentence} you did not spend typing.`;
}

// The running sum of the time saved against typing at 40 wpm, never below 0.
export function savedSeries(buckets: Bucket[]): number[] {
  let sum = 0;
  return buckets.map((bucket) => (sum = Math.max(0, sum + bucket.words / 40 - bucket.seconds / 60)));
}

// Words per minute of each bucket that has speech; other buckets repeat the value before.
export function paceSeries(buckets: Bucket[], average: number): number[] {
  let last = average;
  return buckets.map((bucket) => {
    if (bucket.seconds > 0 && bucket.words > 0) last = bucket.words / (bucket.seconds / 60);
    return last;
  });
}

export type StreakCell = 'on' | 'lo' | '';

// The last days of the strip: "on" at or above the median of the days with words, "lo" for other
// days with words, empty for days without.
export function streakCells(rows: DailyRow[], days: number, today: Date): StreakCell[] {
  const byDate = new Map(rows.map((row) => [row.date, row.word_count]));
  const words = Array.from({ length: days }, (_, index) => byDate.get(dateKey(addDays(today, index - days + 1))) ?? 0);
  const active = words.filter((value) => value > 0).sort((a, b) => a - b);
  if (active.length === 0) return words.map(() => '');
  const middle = Math.floor(active.length / 2);
  const median = active.length % 2 === 1 ? active[middle] : (active[middle - 1] + active[middle]) / 2;
  return words.map((value) => (value <= 0 ? '' : value >= median ? 'on' : 'lo'));
}

export function streakDays(period: Period): number {
  return period === '30d' ? 30 : period === 'all' ? 42 : 7;
}

export function streakCaption(period: Period): string {
  return period === '30d' ? 'last 30 days' : period === 'all' ? 'last 6 weeks' : 'last 7 days';
}

// A share of the period's words as a whole percent, "<1" for a share between 0 and 1.
export function sharePercent(words: number, total: number): string {
  if (!(total > 0)) return '0';
  const share = (words / total) * 100;
  if (share > 0 && share < 1) return '<1';
  return String(Math.round(share));
}

// A bar's length against the first row, at least 2 %.
export function barPercent(words: number, first: number): number {
  if (!(first > 0)) return 2;
  return Math.max(2, (words / first) * 100);
}
