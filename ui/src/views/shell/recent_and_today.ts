// The recent history and today's numbers that Home shows: loaded once the engine is ready, again
// when a view changed the saved records, and today's again when the day changed (on focus and
// every minute).
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

import type { TodayStats, TranscriptionRecord } from '../../kit/commands';
import { useAction, warnFailure } from '../../kit/hooks';
import { TODAY_POLL_MS, dayKey } from './effects';

export function useRecentAndToday(engineReady: { current: boolean }) {
  const [recentHistory, setRecentHistory] = useState<TranscriptionRecord[]>([]);
  const [todayStats, setTodayStats] = useState<TodayStats | null>(null);
  const todayDay = useRef<string | null>(null);
  const showToday = (stats: TodayStats) => {
    todayDay.current = dayKey(new Date());
    setTodayStats(stats);
  };

  const recent = useAction((call) => call('get_transcription_history', { limit: 50 }).then(setRecentHistory), {
    onError: warnFailure('Failed to load history:'),
  });
  const today = useAction(
    async (call, onlyOnNewDay: boolean) => {
      const day = dayKey(new Date());
      if (onlyOnNewDay && todayDay.current === day) return;
      const stats = await call('get_today_stats');
      todayDay.current = day;
      setTodayStats(stats);
    },
    { onError: warnFailure('Failed to load today:') },
  );

  useEffect(() => {
    const onFocus = () => engineReady.current && void today.run(true);
    window.addEventListener('focus', onFocus);
    const timer = setInterval(onFocus, TODAY_POLL_MS);
    return () => {
      window.removeEventListener('focus', onFocus);
      clearInterval(timer);
    };
  }, []);

  return {
    recentHistory,
    todayStats,
    reloadRecent: useCallback(() => void recent.run(), []),
    reloadToday: useCallback(() => void today.run(false), []),
    updateRecent: useCallback(
      (record: TranscriptionRecord) => setRecentHistory((list) => list.map((item) => (item.id === record.id ? record : item))),
      [],
    ),
    // What the engine's start-up loads.
    loaded: { history: setRecentHistory, today: showToday },
  };
}
