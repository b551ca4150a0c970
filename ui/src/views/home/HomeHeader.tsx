// The top of Home: today's numbers (a way into Stats) and the state of the local speech engine.
import type { TodayStats } from '../../kit/commands';
import { counted } from '../../kit/format';
import type { EngineState } from '../../kit/shell_context';
import { savedText } from './home_text';

export function HomeHeader({ engine, todayStats }: { engine: EngineState; todayStats: TodayStats | null }) {
  const ready = engine.kind === 'ready';
  return (
    <div class="home-top">
      {ready && todayStats ? (
        <button
          class="home-today"
          onClick={() => (location.hash = '#/stats')}
          title="Estimated against typing at 40 words per minute"
        >
          <span>{counted(todayStats.words, 'word')} today</span>
          <span>{counted(todayStats.sessions, 'dictation')}</span>
          <span>~{savedText(todayStats.time_saved_minutes)} est. saved vs typing</span>
        </button>
      ) : (
        <span />
      )}
      {ready ? (
        <span class="home-engine" data-engine="ready">
          Local speech engine ready
        </span>
      ) : engine.kind === 'loading' ? (
        <span class="home-engine" data-engine="loading">
          Loading local speech engine
        </span>
      ) : (
        <span data-engine="failed" />
      )}
    </div>
  );
}
