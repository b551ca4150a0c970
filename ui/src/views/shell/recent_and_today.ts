// The recent history and today's numbers that Home shows: loaded once the engine is ready, again
// when a view changed the saved records, a shortcut take was saved or a restore wrote its
// transcriptions, and today's again when the day changed (on focus, on showing and every minute the
// window is shown).
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

import type { TodayStats, TranscriptionRecord } from '../../kit/commands';
import { useAction, useEvent, useStoreValue, warnFailure } from '../../kit/hooks';
import { shortcutTake } from '../../kit/shortcut_take';
import { useShownInterval } from '../../kit/shown_interval';
import { TODAY_POLL_MS, dayKey } from './effects';

export function useRecentAndToday(engineReady: { current: boolean }) {
  const [recentHistory, setRecentHistory] = useState<TranscriptionRecord[]>([]);
  const [todayStats, setTodayStats] = useState<TodayStats | null>(null);
  const todayDay = useRef<string | null>(null);
  const showToday = (stats: TodayStats) => {
    todayDay.current = dayKey(new Date());
    setTodayStats(stats);
  };

  const { run: loadRecent } = useAction(
    (call) => call('get_transcription_history', { limit: 50 }).then(setRecentHistory),
    {
      onError: warnFailure('Failed to load history:'),
    },
  );
  const { run: loadToday } = useAction(
    async (call, onlyOnNewDay: boolean) => {
      const day = dayKey(new Date());
      if (onlyOnNewDay && todayDay.current === day) return;
      const stats = await call('get_today_stats');
      todayDay.current = day;
      setTodayStats(stats);
    },
    { onError: warnFailure('Failed to load today:') },
  );

  // Shortcut takes are saved by the core without Home; a restore may add today's rows.
  const reloadBoth = useCallback(() => {
    if (!engineReady.current) return;
    void loadRecent();
    void loadToday(false);
  }, [engineReady, loadRecent, loadToday]);
  const takes = useStoreValue(shortcutTake, (state) => state.saved);
  useEffect(() => {
    if (takes > 0) reloadBoth();
  }, [takes, reloadBoth]);
  useEvent('restore-progress', (payload) => {
    if (payload.done === payload.total) reloadBoth();
  });

  // Only a new day runs the action: its busy state would draw the page again for nothing.
  const onNewDay = useCallback(() => {
    if (engineReady.current && todayDay.current !== dayKey(new Date())) void loadToday(true);
  }, [engineReady, loadToday]);
  useEffect(() => {
    window.addEventListener('focus', onNewDay);
    return () => window.removeEventListener('focus', onNewDay);
  }, [onNewDay]);
  useShownInterval(onNewDay, TODAY_POLL_MS);

  return {
    recentHistory,
    todayStats,
    reloadRecent: useCallback(() => void loadRecent(), [loadRecent]),
    reloadToday: useCallback(() => void loadToday(false), [loadToday]),
    updateRecent: useCallback(
      (record: TranscriptionRecord) =>
        setRecentHistory((list) => list.map((item) => (item.id === record.id ? record : item))),
      [],
    ),
    // What the engine's start-up loads.
    loaded: { history: setRecentHistory, today: showToday },
  };
}
