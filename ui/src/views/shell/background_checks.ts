// The main page's background work: update checks on their schedule and the daily summary.
import { appStore } from '../../kit/app_store';
import { localDay, SUMMARY_CHECK_MS, SUMMARY_DATE_KEY, summaryDue, summaryText } from '../../kit/daily_summary';
import { notify } from '../../kit/notify';
import type { Call, Listen } from '../../kit/hooks';
import { takeRoute } from '../../kit/take_route';
import { askUpdater, CHECK_INTERVAL_MS, UpdateChecker } from '../../kit/update_check';
import { updateState } from '../../kit/update_state';

function readDay(): string | null {
  try {
    return localStorage.getItem(SUMMARY_DATE_KEY);
  } catch {
    return null;
  }
}
function writeDay(day: string) {
  try {
    localStorage.setItem(SUMMARY_DATE_KEY, day);
  } catch {
    // A storage failure only means the summary may come twice.
  }
}

export async function dailySummary(call: Call, now = new Date()): Promise<void> {
  if (!appStore.getState().settings.notifications || !summaryDue(now, readDay())) return;
  const stats = await call('get_today_stats');
  const text = summaryText(stats.words, stats.time_saved_minutes);
  if (!text) return;
  await notify('Daily Voice Summary', text);
  writeDay(localDay(now));
}

const busy = () => {
  const state = appStore.getState();
  return state.isRecording || state.isProcessing || takeRoute.getState().templateRecording;
};

// Starts the schedule; the returned function stops it.
export function startBackgroundChecks(call: Call, listen: Listen): () => void {
  const checker = new UpdateChecker({
    now: () => Date.now(),
    busy,
    ask: askUpdater,
    onStatus: (status) => updateState.setState({ status }),
    onResult: (update) => {
      const previous = updateState.getState().update;
      updateState.setState({ update });
      if (!update && previous) void call('set_update_available', { version: null }).catch((e: unknown) => console.warn(e));
      if (update) void call('set_update_available', { version: update.version }).catch((e: unknown) => console.warn(e));
    },
  });
  const summary = () => void dailySummary(call).catch((failure: unknown) => console.warn('Daily summary failed:', failure));
  void checker.check('startup');
  summary();
  const interval = window.setInterval(() => void checker.check('interval'), CHECK_INTERVAL_MS);
  const hourly = window.setInterval(summary, SUMMARY_CHECK_MS);
  const onFocus = () => void checker.check('focus');
  const onVisible = () => document.visibilityState === 'visible' && onFocus();
  window.addEventListener('focus', onFocus);
  document.addEventListener('visibilitychange', onVisible);
  const stopWake = listen('system-wake', () => void checker.check('wake'));
  let wasBusy = busy();
  const onChange = () => {
    const now = busy();
    if (wasBusy && !now) void checker.idle();
    wasBusy = now;
  };
  const stopStore = appStore.subscribe(onChange);
  const stopRoute = takeRoute.subscribe(onChange);
  return () => {
    window.clearInterval(interval);
    window.clearInterval(hourly);
    window.removeEventListener('focus', onFocus);
    document.removeEventListener('visibilitychange', onVisible);
    stopWake();
    stopStore();
    stopRoute();
  };
}
