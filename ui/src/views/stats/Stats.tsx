// Stats: how much was dictated in a period, against the period before, with the chart, the streak
// and the top applications.
import { ArrowDown, ArrowUp } from 'lucide-preact';
import type { ComponentChildren } from 'preact';
import { useMemo, useState } from 'preact/hooks';

import type { DashboardStats } from '../../kit/commands';
import { AppBadge, ErrorText, KeyCaps } from '../../kit/components';
import { useDictationShortcut } from '../../kit/dictation_shortcut';
import { counted, grouped } from '../../kit/format';
import { useCoreEffect } from '../../kit/hooks';
import { errorText } from '../../kit/shell';
import { Chart, type ChartProps } from './Chart';
import { Sparkline } from './Sparkline';
import {
  ALL_DAYS,
  COMPARISONS,
  PERIODS,
  activityDays,
  barPercent,
  dailyBuckets,
  dateKey,
  daysBetween,
  delta,
  headline,
  hourlyBuckets,
  monthDay,
  paceSeries,
  parseDateKey,
  periodDays,
  savedSeries,
  savedTime,
  sharePercent,
  shortNumber,
  streakCaption,
  streakCells,
  streakDays,
  trailingMean,
  weeklyBuckets,
  type Bucket,
  type DailyRow,
  type Delta,
  type HourlyRow,
  type Period,
  type WeeklyRow,
} from './stats_model';
import './stats.css';

type Previous = Pick<DashboardStats, 'total_words' | 'total_sessions' | 'average_wpm' | 'time_saved_minutes'>;

interface Loaded {
  dashboard?: DashboardStats;
  top?: { app_name: string; word_count: number; session_count: number }[];
  daily?: DailyRow[];
  // All's chart: the core groups the days into weeks.
  weekly?: WeeklyRow[];
  previous?: Previous | null;
  hourly?: HourlyRow[] | null;
  error?: string;
}

// The answers for the period, each shown as it comes; nothing of another period's answers shows
// while a new one loads.
function useStatsData(period: Period): Loaded {
  const [loaded, setLoaded] = useState<{ period: Period; data: Loaded }>({ period, data: {} });
  useCoreEffect(
    (call) => {
      let live = true;
      setLoaded({ period, data: {} });
      const put = (part: Partial<Loaded>) =>
        live &&
        setLoaded((current) => ({ period, data: { ...(current.period === period ? current.data : {}), ...part } }));
      const days = periodDays(period);
      call('get_dashboard_stats', { days }).then(
        (dashboard) => put({ dashboard }),
        (error: unknown) => put({ error: errorText(error) }),
      );
      call('get_top_apps', { days, limit: 5 }).then(
        (top) => put({ top }),
        (error: unknown) => put({ top: [], error: errorText(error) }),
      );
      call('get_daily_activity', { days: activityDays(period) }).then(
        (daily) => put({ daily }),
        (error: unknown) => put({ daily: [], error: errorText(error) }),
      );
      if (period === 'all') {
        call('get_weekly_activity', { days: ALL_DAYS }).then(
          (weekly) => put({ weekly }),
          (error: unknown) => put({ weekly: [], error: errorText(error) }),
        );
      }
      if (days !== null) {
        call('get_previous_period_stats', { days }).then(
          (previous) => put({ previous }),
          () => put({ previous: null }),
        );
      }
      if (period === 'today') {
        call('get_hourly_activity', { days: 8 }).then(
          (hourly) => put({ hourly }),
          () => put({ hourly: null }),
        );
      }
      return () => {
        live = false;
      };
    },
    [period],
  );
  return loaded.period === period ? loaded.data : {};
}

// The answer the chart of a period is drawn from.
function seriesRows(period: Period, data: Loaded): unknown {
  return period === 'all' ? data.weekly : period === 'today' ? data.hourly : data.daily;
}

interface Series {
  chart: ChartProps;
  buckets: Bucket[];
  since: Date | null;
}

function chartSeries(period: Period, data: Loaded, now: Date): Series {
  if (period === 'today') {
    const hourly = data.hourly;
    const { buckets, usual } = hourlyBuckets(hourly ?? [], now);
    return {
      buckets,
      since: null,
      chart: {
        title: 'Words by hour',
        subtitle: `Today, ${monthDay(now)}`,
        unit: 'hour',
        buckets,
        lineLabel: 'Today',
        average: hourly ? { values: usual, legend: 'Usual day, 7 day average', tooltip: 'Usual' } : null,
        markLast: true,
      },
    };
  }
  if (period === 'all') {
    const rows = data.weekly ?? [];
    const weeks = weeklyBuckets(rows, now);
    // The oldest week starts on the first day with activity.
    const since = rows.length > 0 ? parseDateKey(rows[0].week_start) : null;
    const first = since ?? now;
    const year = first.getFullYear() === now.getFullYear() ? '' : `, ${first.getFullYear()}`;
    return {
      buckets: weeks,
      since,
      chart: {
        title: 'Words per week',
        subtitle: `since ${monthDay(first)}${year}`,
        unit: 'week',
        buckets: weeks,
        lineLabel: 'Weekly words',
        average:
          weeks.length > 1
            ? {
                values: trailingMean(
                  weeks.map((week) => week.words),
                  4,
                ),
                legend: '4 week average',
                tooltip: '4 week avg',
              }
            : null,
        markLast: false,
      },
    };
  }
  const days = dailyBuckets(data.daily ?? [], period, now);
  const words = days.map((day) => day.words);
  const mean = words.reduce((sum, value) => sum + value, 0) / Math.max(1, words.length);
  return {
    buckets: days,
    since: null,
    chart: {
      title: 'Words per day',
      subtitle: `${monthDay(parseDateKey(days[0].key))} to ${monthDay(now)}`,
      unit: 'day',
      buckets: days,
      lineLabel: 'Daily words',
      average:
        period === '7d'
          ? { values: words.map(() => mean), legend: `Average ${shortNumber(mean)}/day`, tooltip: 'Average' }
          : { values: trailingMean(words, 7), legend: '7 day average', tooltip: '7 day avg' },
      markLast: false,
    },
  };
}

function DeltaBadge({ value, neutral }: { value: Delta | null; neutral?: boolean }) {
  if (!value) return null;
  const Arrow = value.direction === 'up' ? ArrowUp : value.direction === 'down' ? ArrowDown : null;
  return (
    <span class={`stats-delta ${neutral ? 'neutral' : value.direction}`} title={value.title}>
      {Arrow && <Arrow size={11} />}
      {value.text}
    </span>
  );
}

function Figure(props: {
  label: string;
  value: string;
  title?: string;
  note?: ComponentChildren;
  chart: ComponentChildren;
}) {
  return (
    <div class="stats-card figure" title={props.title}>
      <p class="stats-figure-label">{props.label}</p>
      <p class="stats-figure-value">
        {props.value} {props.note}
      </p>
      {props.chart}
    </div>
  );
}

export function Stats() {
  const [period, setPeriod] = useState<Period>('today');
  const shortcut = useDictationShortcut();
  const data = useStatsData(period);
  // The time the chart's answer came: the other answers arriving do not draw the chart again.
  const chartRows = seriesRows(period, data);
  // A moment, taken again when these change.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const now = useMemo(() => new Date(), [period, chartRows]);

  const switcher = (
    <div class="segmented" role="group" aria-label="Period">
      {PERIODS.map((item) => (
        <button
          key={item.id}
          class={period === item.id ? 'on' : ''}
          aria-pressed={period === item.id}
          onClick={() => setPeriod(item.id)}
        >
          {item.label}
        </button>
      ))}
    </div>
  );

  const answered = Object.keys(data).length > 0;
  const { dashboard } = data;
  let body: ComponentChildren;
  if (!answered) {
    body = <div class="stats-spinner" role="status" aria-label="Loading" />;
  } else if (!dashboard) {
    body = data.error ? (
      <ErrorText error={data.error} />
    ) : (
      <div class="stats-spinner" role="status" aria-label="Loading" />
    );
  } else if (dashboard.total_words === 0 && dashboard.total_sessions === 0 && dashboard.best_streak === 0) {
    body = (
      <div class="stats-empty">
        <p class="stats-empty-title">Your stats will appear here</p>
        <p>
          Start dictating to see your word count, time saved, WPM, and streak.{' '}
          {shortcut.keys ? (
            <>
              Try pressing <KeyCaps keys={shortcut.keys} /> from any app.
            </>
          ) : (
            shortcut.advice
          )}
        </p>
      </div>
    );
  } else {
    body = <StatsBody period={period} data={data} dashboard={dashboard} now={now} />;
  }

  return (
    <section class="stats" data-period={period}>
      <header class="stats-header">
        <h2>Stats</h2>
        {switcher}
      </header>
      {body}
    </section>
  );
}

// Rows with a date after today, or one that is not a time, are in no period but All.
export function undatedNote(count: number): string {
  const which = count === 1 ? 'dictation has a date' : 'dictations have a date';
  return `${grouped(count)} ${which} in the future or one that cannot be read; All counts ${count === 1 ? 'it' : 'them'}, the other periods do not.`;
}

function StatsBody({
  period,
  data,
  dashboard,
  now,
}: {
  period: Period;
  data: Loaded;
  dashboard: DashboardStats;
  now: Date;
}) {
  const daily = data.daily ?? [];
  const rows = seriesRows(period, data);
  // The chart reads only the rows of data.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const { chart, buckets, since } = useMemo(() => chartSeries(period, data, now), [period, rows, now]);
  // The charts are drawn again only when their series change, not as each other answer comes.
  const average = dashboard.average_wpm;
  const drawn = useMemo(
    () => ({
      chart: <Chart {...chart} />,
      words: <Sparkline values={buckets.map((bucket) => bucket.words)} />,
      saved: <Sparkline values={savedSeries(buckets)} kind="dashed" />,
      pace: average > 0 ? <Sparkline values={paceSeries(buckets, average)} band={average} /> : null,
      sessions: <Sparkline values={buckets.map((bucket) => bucket.sessions)} kind="bars" />,
    }),
    [chart, buckets, average],
  );
  const previous = period === 'all' ? null : data.previous;
  const comparison = period === 'all' ? '' : COMPARISONS[period];
  const saved = savedTime(dashboard.time_saved_minutes);
  const sinceText = `since ${monthDay(since ?? now)}`;
  const todayWords = daily.find((row) => row.date === dateKey(now))?.word_count ?? 0;
  const streak = dashboard.active_days_streak;
  const cells = streakCells(daily, streakDays(period), now);
  const top = data.top ?? [];
  const total = dashboard.total_words;
  const dayCount = period === 'all' ? (since ? daysBetween(since, now) + 1 : 1) : period === '30d' ? 30 : 7;

  return (
    <>
      <p class="stats-headline">{headline(period, dashboard.total_words, dashboard.time_saved_minutes, since)}</p>
      <div class="stats-figures">
        <Figure
          label="Words"
          value={shortNumber(dashboard.total_words)}
          note={
            period === 'all' ? (
              <span class="stats-caption">{sinceText}</span>
            ) : (
              <DeltaBadge value={delta(dashboard.total_words, previous?.total_words, comparison)} />
            )
          }
          chart={drawn.words}
        />
        <Figure
          label="Time saved vs typing"
          title="Estimated against typing the same words at 40 words per minute"
          value={saved.figure}
          note={
            period === 'all' ? (
              <span class="stats-caption">at 40 wpm</span>
            ) : (
              <DeltaBadge value={delta(dashboard.time_saved_minutes, previous?.time_saved_minutes, comparison)} />
            )
          }
          chart={drawn.saved}
        />
        <Figure
          label="Speaking pace"
          value={`${Math.round(dashboard.average_wpm)} wpm`}
          note={<DeltaBadge value={delta(dashboard.average_wpm, previous?.average_wpm, comparison)} neutral />}
          chart={drawn.pace}
        />
        <Figure
          label="Dictations"
          value={grouped(dashboard.total_sessions)}
          note={<DeltaBadge value={delta(dashboard.total_sessions, previous?.total_sessions, comparison)} />}
          chart={drawn.sessions}
        />
      </div>
      {drawn.chart}
      <div class="stats-row">
        <section class="stats-card streak">
          <header>
            <h3>Streak</h3>
            <span class="muted">{streakCaption(period)}</span>
          </header>
          <p class="stats-streak-count">
            <strong>{counted(streak, 'day')}</strong>{' '}
            <span class="muted">
              {streak === 0
                ? 'dictate today to start one'
                : `in a row, through ${todayWords > 0 ? 'today' : 'yesterday'}`}
            </span>
          </p>
          <div class={`stats-streak-strip${cells.length > 31 ? ' wrap' : ''}`}>
            {cells.map((cell, index) => (
              <span key={index} class={`stats-streak-cell ${cell}`} />
            ))}
          </div>
          <p class="muted stats-streak-footer">
            {period === 'today'
              ? todayWords > 0
                ? 'Active today'
                : 'No dictation yet today'
              : `${grouped(dashboard.active_days)} of ${counted(dayCount, 'day')} active ${period === 'all' ? sinceText : 'in this period'}`}
            {` · best streak ${counted(dashboard.best_streak, 'day')}`}
          </p>
        </section>
        <section class="stats-card stats-sources">
          <header>
            <h3>Top sources</h3>
            <span class="muted">words by app · share of {shortNumber(total)}</span>
          </header>
          {top.length === 0 ? (
            <p class="muted">No app data for this period yet.</p>
          ) : (
            <ul>
              {top.map((row) => (
                <li key={row.app_name} class="stats-source-row">
                  <AppBadge name={row.app_name} size={16} />
                  <span class="stats-source-name">{row.app_name}</span>
                  <span class="stats-source-bar">
                    <span style={{ width: `${barPercent(row.word_count, top[0].word_count)}%` }} />
                  </span>
                  <span class="stats-source-words">{shortNumber(row.word_count)}</span>
                  <span class="stats-source-share">{sharePercent(row.word_count, total)}%</span>
                </li>
              ))}
            </ul>
          )}
        </section>
      </div>
      {dashboard.undated_sessions > 0 && <p class="muted stats-note">{undatedNote(dashboard.undated_sessions)}</p>}
    </>
  );
}
