import { fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import type { DashboardStats } from '../../kit/commands';
import { grouped } from '../../kit/format';
import { forgetPlatform } from '../../kit/platform';
import { installFakeBridge, type FakeBridge } from '../../testing/fake_bridge';
import { Sparkline } from './Sparkline';
import { Stats } from './Stats';
import { dateKey, daysBetween, monthDay } from './stats_model';

const dashboard = (fields: Partial<DashboardStats> = {}): DashboardStats => ({
  total_words: 1520,
  total_duration_ms: 700_000,
  total_recording_secs: 700,
  total_sessions: 12,
  time_saved_minutes: 38,
  average_wpm: 131.6,
  active_days: 3,
  active_days_streak: 2,
  best_streak: 4,
  undated_sessions: 0,
  ...fields,
});

let core: FakeBridge;
const today = dateKey(new Date());

beforeEach(() => {
  forgetPlatform();
  core = installFakeBridge({
    'plugin:os|platform': () => 'linux',
    get_app_icon: () => null,
    get_dashboard_stats: () => dashboard(),
    get_top_apps: () => [
      { app_name: 'Outlook', word_count: 1000, session_count: 8 },
      { app_name: 'Slack', word_count: 5, session_count: 1 },
    ],
    get_daily_activity: () => [{ date: today, word_count: 1520, session_count: 12, recording_secs: 700 }],
    get_previous_period_stats: () => ({
      total_words: 1000,
      total_sessions: 12,
      total_recording_secs: 0,
      average_wpm: 0,
      time_saved_minutes: 37.9,
    }),
    get_hourly_activity: () => [],
    get_weekly_activity: () => [
      { week_start: '2024-03-05', word_count: 20, session_count: 2, recording_secs: 10 },
      { week_start: '2024-03-07', word_count: 1500, session_count: 10, recording_secs: 690 },
    ],
  });
});
afterEach(() => core.restore());

const period = (name: string) =>
  fireEvent.click([...document.querySelectorAll('.segmented button')].find((button) => button.textContent === name)!);

describe('the Stats view', () => {
  it('asks for today with the five calls, and shows the headline, figures and comparisons', async () => {
    render(<Stats />);
    expect(
      await screen.findByText('You spoke 1.5K words today, about 38 minutes you did not spend typing.'),
    ).toBeTruthy();
    expect(core.callsOf('get_dashboard_stats')).toEqual([{ days: 1 }]);
    expect(core.callsOf('get_top_apps')).toEqual([{ days: 1, limit: 5 }]);
    expect(core.callsOf('get_daily_activity')).toEqual([{ days: 7 }]);
    expect(core.callsOf('get_previous_period_stats')).toEqual([{ days: 1 }]);
    expect(core.callsOf('get_hourly_activity')).toEqual([{ days: 8 }]);
    await waitFor(() => expect(document.querySelectorAll('.stats-delta')).toHaveLength(3));
    expect(
      [...document.querySelectorAll('.stats-delta')].map((item) => [item.textContent, item.getAttribute('title')]),
    ).toEqual([
      ['52%', '52% more than yesterday at this time'],
      ['steady', 'About the same as yesterday at this time'],
      ['steady', 'About the same as yesterday at this time'],
    ]);
    expect([...document.querySelectorAll('.stats-source-share')].map((item) => item.textContent)).toEqual([
      '66%',
      '<1%',
    ]);
    expect(screen.getByText('Words by hour')).toBeTruthy();
    // A dictation is called a dictation here as in every view.
    expect([...document.querySelectorAll('.stats-figure-label')].map((item) => item.textContent)).toEqual([
      'Words',
      'Time saved vs typing',
      'Speaking pace',
      'Dictations',
    ]);
  });

  it.each([
    ['7d', 'Words per day', 7, { days: 7 }],
    ['30d', 'Words per day', 30, { days: 30 }],
    ['All', 'Words per week', 42, { days: null }],
  ])('renders %s with its chart and its own calls', async (name, title, activity, totals) => {
    render(<Stats />);
    await screen.findByText('Words by hour');
    period(name);
    expect(await screen.findByText(title)).toBeTruthy();
    expect(core.callsOf('get_daily_activity').at(-1)).toEqual({ days: activity });
    expect(core.callsOf('get_dashboard_stats').at(-1)).toEqual(totals);
    if (name === 'All') {
      expect(core.callsOf('get_weekly_activity')).toEqual([{ days: 36500 }]);
      expect(core.callsOf('get_previous_period_stats')).toHaveLength(1);
      expect(screen.getByText('at 40 wpm')).toBeTruthy();
      // Since the first week's first day, counted in days.
      const first = new Date(2024, 2, 5);
      expect(document.querySelector('.stats-streak-footer')!.textContent).toBe(
        `3 of ${grouped(daysBetween(first, new Date()) + 1)} days active since ${monthDay(first)} · best streak 4 days`,
      );
    }
  });

  it('says which dictations only All counts, and only when there are some', async () => {
    render(<Stats />);
    await screen.findByText('Words by hour');
    expect(document.querySelector('.stats-note')).toBeNull();
    core.handle('get_dashboard_stats', () => dashboard({ undated_sessions: 3 }));
    period('7d');
    expect(
      await screen.findByText(
        '3 dictations have a date in the future or one that cannot be read; All counts them, the other periods do not.',
      ),
    ).toBeTruthy();
  });

  it('reads the chart by keyboard into a live region', async () => {
    render(<Stats />);
    await screen.findByText('Words by hour');
    period('7d');
    const chart = await screen.findByRole('img', {
      name: /^Words per day, .*Use the left and right arrow keys to read each day\.$/,
    });
    fireEvent.focus(chart);
    const live = document.querySelector('[aria-live="polite"]')!;
    expect(live.textContent).toMatch(/: 1,520 words, 12 dictations$/);
    fireEvent.keyDown(chart, { key: 'ArrowLeft' });
    expect(live.textContent).toMatch(/: 0 words, 0 dictations$/);
    fireEvent.keyDown(chart, { key: 'Home' });
    fireEvent.keyDown(chart, { key: 'Escape' });
    expect(live.textContent).toBe('');
  });

  it('invites a first dictation when there is nothing yet', async () => {
    core.handle('get_dashboard_stats', () =>
      dashboard({ total_words: 0, total_sessions: 0, best_streak: 0, active_days_streak: 0 }),
    );
    render(<Stats />);
    expect(await screen.findByText('Your stats will appear here')).toBeTruthy();
  });

  it('invites a first dictation on Wayland without a shortcut to press where none is registered', async () => {
    core.handle('get_dashboard_stats', () =>
      dashboard({ total_words: 0, total_sessions: 0, best_streak: 0, active_days_streak: 0 }),
    );
    core.handle('get_desktop_session', () => ({
      session: 'wayland',
      shortcut_route: 'command',
      commands: null,
      assigned: null,
      keys_reach_every_app: false,
      can_add_shortcuts: false,
    }));
    render(<Stats />);
    const invitation = (await screen.findByText('Your stats will appear here')).nextElementSibling!;
    await waitFor(() =>
      expect(invitation.textContent).toMatch(
        /streak\. To dictate from any app, bind the command in Settings → General\.$/,
      ),
    );
    expect(invitation.querySelector('kbd')).toBeNull();
  });

  it('draws All over nineteen years of weeks with its totals, six week labels and each week readable', async () => {
    // 993 weeks back from this week, as the core answers them; the oldest starts on its first day.
    const now = new Date();
    const start = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 992 * 7 - 6);
    const weeks = Array.from({ length: 993 }, (_, index) => ({
      week_start: dateKey(new Date(start.getFullYear(), start.getMonth(), start.getDate() + index * 7)),
      word_count: 1000 + index,
      session_count: index % 5,
      recording_secs: 60,
    }));
    core.handle('get_weekly_activity', () => weeks);
    render(<Stats />);
    await screen.findByText('Words by hour');
    period('All');
    const since = `since ${monthDay(start)}, ${start.getFullYear()}`;
    const chart = await screen.findByRole('img', {
      name: `Words per week, ${since}. Use the left and right arrow keys to read each week.`,
    });
    const weekOf = (index: number) =>
      `Week of ${monthDay(new Date(start.getFullYear(), start.getMonth(), start.getDate() + index * 7))}`;
    // Every ⌈993 / 6⌉ = 166th week is named, and only those.
    const ticks = [...chart.querySelectorAll('text.axis')].filter((text) => text.textContent!.startsWith('Week of'));
    expect(ticks.map((text) => text.textContent)).toEqual([0, 166, 332, 498, 664, 830].map(weekOf));
    expect(document.querySelector('.stats-chart-figures')!.textContent).toBe(
      `2.0K peak, ${weekOf(992)}1.5K avg per week`,
    );
    // The sessions' bars: one path for the weeks before the last, one for the last.
    const bars = document.querySelectorAll('.stats-sparkline .bar');
    expect([...bars].map((bar) => bar.tagName.toLowerCase())).toEqual(['path', 'path']);
    expect(bars[0].getAttribute('d')!.match(/M/g)).toHaveLength(992);
    expect(bars[1].getAttribute('class')).toBe('bar last');
    fireEvent.focus(chart);
    const live = document.querySelector('[aria-live="polite"]')!;
    expect(live.textContent).toBe(`${weekOf(992)}: 1,992 words, 2 dictations`);
    fireEvent.keyDown(chart, { key: 'Home' });
    expect(live.textContent).toBe(`${weekOf(0)}: 1,000 words, 0 dictations`);
    expect(document.querySelector('.stats-tooltip-label')!.textContent).toBe(weekOf(0));
  });

  it('draws bars as tall as their values, the last one apart', () => {
    const { container } = render(<Sparkline values={[2, 0, 4]} kind="bars" />);
    const [before, last] = [...container.querySelectorAll('path')].map((path) => path.getAttribute('d'));
    // 28 high with 2 of padding: 4 reaches the top, 2 half way, 0 stays on the baseline.
    expect(before).toBe('M5 14h23.333V26h-23.333ZM38.333 26h23.333V26h-23.333Z');
    expect(last).toBe('M71.667 2h23.333V26h-23.333Z');
    expect(container.querySelector('path.last')).not.toBeNull();
  });

  it('lets bars too thin for a gap touch', () => {
    const { container } = render(<Sparkline values={Array.from({ length: 100 }, () => 4)} kind="bars" />);
    const before = container.querySelector('path.bar:not(.last)')!.getAttribute('d')!;
    expect(before.startsWith('M0 2h1V26h-1ZM1 2h1V26h-1Z')).toBe(true);
    expect(container.querySelector('path.last')!.getAttribute('d')).toBe('M99 2h1V26h-1Z');
  });

  it('draws a single value as a flat sparkline', () => {
    const { container } = render(<Sparkline values={[42]} />);
    const points = container.querySelector('polyline')!.getAttribute('points')!.split(' ');
    expect(points).toHaveLength(2);
    expect(new Set(points.map((point) => point.split(',')[1])).size).toBe(1);
  });
});
