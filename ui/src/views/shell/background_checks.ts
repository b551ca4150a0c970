// The main page's background work: update checks on their schedule and the daily summary.
import { appStore } from '../../kit/app_store';
import { localDay, SUMMARY_CHECK_MS, SUMMARY_DATE_KEY, summaryDue, summaryText } from '../../kit/daily_summary';
import { notify } from '../../kit/notify';
import type { Call, Listen } from '../../kit/hooks';
import { shortcutTake } from '../../kit/shortcut_take';
import { takeRoute } from '../../kit/take_route';
import { askUpdater, CHECK_INTERVAL_MS, UpdateChecker } from '../../kit/update_check';
import { updateBusy } from '../../kit/update_install';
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

const NOTIFIED_KEY = 'fw-update-notified-version';
// A prompt owed while the window was away shows when it comes back within this time.
export const PROMPT_OWED_MS = 900_000;

function readNotified(): string | null {
  try {
    return localStorage.getItem(NOTIFIED_KEY);
  } catch {
    return null;
  }
}

// Once per version: the notification, and the prompt now or when the window next comes to the front.
export async function announceUpdate(version: string, now = Date.now()): Promise<void> {
  if (readNotified() === version) return;
  try {
    localStorage.setItem(NOTIFIED_KEY, version);
  } catch {
    // Without storage the notice may come again at the next start.
  }
  if (document.hasFocus() && document.visibilityState === 'visible') {
    updateState.setState({ promptOpen: true });
  } else {
    updateState.setState({ promptOwedAt: now });
  }
  await notify('Ferrowhistle update ready', `Version ${version} is ready to install.`);
}

// The window came to the front: an owed prompt shows if it is recent enough.
export function showOwedPrompt(now = Date.now()): void {
  const { promptOwedAt, update } = updateState.getState();
  if (promptOwedAt === null) return;
  updateState.setState({ promptOwedAt: null, promptOpen: update !== null && now - promptOwedAt <= PROMPT_OWED_MS });
}

// Starts the schedule; the returned function stops it.
export function startBackgroundChecks(call: Call, listen: Listen): () => void {
  const checker = new UpdateChecker({
    now: () => Date.now(),
    busy: updateBusy,
    ask: askUpdater,
    onStatus: (status) => updateState.setState({ status }),
    onResult: (update) => {
      const previous = updateState.getState().update;
      if (!update) {
        updateState.setState({ update: null, promptOpen: false, promptOwedAt: null });
        if (previous) void call('set_update_available', { version: null }).catch((e: unknown) => console.warn(e));
        return;
      }
      // "Later" holds until a different version is found.
      const dismissedVersion = updateState.getState().dismissedVersion;
      updateState.setState({ update, dismissedVersion: dismissedVersion === update.version ? dismissedVersion : null });
      void call('set_update_available', { version: update.version }).catch((e: unknown) => console.warn(e));
      void announceUpdate(update.version).catch((e: unknown) => console.warn('Update notification failed:', e));
    },
  });
  const summary = () =>
    void dailySummary(call).catch((failure: unknown) => console.warn('Daily summary failed:', failure));
  void checker.check('startup');
  summary();
  const interval = window.setInterval(() => void checker.check('interval'), CHECK_INTERVAL_MS);
  const hourly = window.setInterval(summary, SUMMARY_CHECK_MS);
  const onFocus = () => {
    showOwedPrompt();
    void checker.check('focus');
  };
  const onVisible = () => document.visibilityState === 'visible' && onFocus();
  window.addEventListener('focus', onFocus);
  document.addEventListener('visibilitychange', onVisible);
  const stopWake = listen('system-wake', () => void checker.check('wake'));
  let wasBusy = updateBusy();
  const onChange = () => {
    const now = updateBusy();
    if (wasBusy && !now) void checker.idle();
    wasBusy = now;
  };
  const stopStore = appStore.subscribe(onChange);
  const stopRoute = takeRoute.subscribe(onChange);
  const stopShortcutTake = shortcutTake.subscribe(onChange);
  const stopUpdate = updateState.subscribe(onChange);
  return () => {
    window.clearInterval(interval);
    window.clearInterval(hourly);
    window.removeEventListener('focus', onFocus);
    document.removeEventListener('visibilitychange', onVisible);
    stopWake();
    stopStore();
    stopRoute();
    stopShortcutTake();
    stopUpdate();
  };
}
