// The main page after onboarding: title bar, the routed view, the footer, the banner and toasts,
// the start-up sequence and the standing effects.
import type { ComponentChildren } from 'preact';
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';

import type { ModelDownloadProgress, TodayStats, TranscriptionRecord } from '../../kit/commands';
import type { EditionProfile } from '../../kit/editions';
import { shortcutKeys } from '../../kit/format';
import { useEvent, usePlatform, useStoreValue } from '../../kit/hooks';
import { promptNoteLines } from '../../kit/update_check';
import { updateState } from '../../kit/update_state';
import { ShellContext, type EngineState, type SettingsTab, type ShellContextValue } from '../../kit/shell_context';
import { invoke } from '../../kit/shell';
import { mainTake, takeRoute } from '../../kit/take_route';
import { onForceStopped, onGlobalError, onGlobalStarted, onGlobalToggle } from '../../kit/shortcut_take';
import type { AppStore } from '../../kit/store';
import { DictionarySheet } from '../dictionary/DictionarySheet';
import { Help } from '../help/Help';
import { Home } from '../home/Home';
import { Library } from '../library/Library';
import { ImportsSheet, type ImportsTabKey } from '../imports/ImportsSheet';
import type { WordListPreview } from '../imports/types';
import { WordListReview } from '../imports/WordListReview';
import { ReleaseNotes } from '../release_notes/ReleaseNotes';
import { RestartBanner } from '../settings/BackupTab';
import { SettingsSheet } from '../settings/SettingsSheet';
import { SnippetsSheet } from '../snippets/SnippetsSheet';
import { Stats } from '../stats/Stats';
import { Templates } from '../templates/Templates';
import { Tour } from '../tour/Tour';
import { tourSteps } from '../tour/tour_steps';
import { startBackgroundChecks } from './background_checks';
import {
  CONFLICT_POLL_MS,
  TODAY_POLL_MS,
  conflictText,
  dayKey,
  mirrorAutoPaste,
  readAutoPaste,
  startStandingEffects,
} from './effects';
import { isPlainSpace, keepsSpace } from './keys';
import { navigate, useRoute, type Route } from './router';
import { afterEngineReady, startEngine } from './startup';
import { FirstDownload } from './FirstDownload';
import { TitleBar } from './TitleBar';
import './shell.css';

type Sheet = { kind: 'settings'; tab: SettingsTab } | { kind: 'help'; topic?: string; guide?: string; counter: number } | null;

// Every request for Help counts, so that asking again for the same topic reopens it.
// The tour starts this long after the engine is first ready.
const TOUR_START_MS = 600;
let helpRequests = 0;

const VIEW_TITLES: Record<Exclude<Route, 'home'>, string> = {
  templates: 'Templates',
  stats: 'Stats',
  library: 'Library',
};

// A view or sheet whose page is not part of this build yet.
function Pending({ title, children }: { title: string; children?: ComponentChildren }) {
  return (
    <section class="pending-view">
      <h2>{title}</h2>
      {children}
    </section>
  );
}

export interface ShellProps {
  store: AppStore;
  profile: EditionProfile;
  version: string;
  // The page side of dictation starts and stops the main-window take with Space.
  toggleTake?: () => void;
}

export function Shell({ store, profile, version, toggleTake }: ShellProps) {
  const route = useRoute();
  const hotkey = useStoreValue(store, (state) => state.settings.hotkey);
  const dictionaryOpen = useStoreValue(store, (state) => state.dictionaryOpen);
  const snippetsOpen = useStoreValue(store, (state) => state.snippetsOpen);
  const sheetsOpen = dictionaryOpen || snippetsOpen;
  // While the shortcut field of Settings listens, Escape is its own.
  const capturingShortcut = useRef(false);
  const [engine, setEngine] = useState<EngineState>({ kind: 'loading' });
  const [recentHistory, setRecentHistory] = useState<TranscriptionRecord[]>([]);
  const [todayStats, setTodayStats] = useState<TodayStats | null>(null);
  const [accessibilityGranted, setAccessibilityGranted] = useState(true);
  const [autoPaste, setAutoPaste] = useState(readAutoPaste);
  const [sheet, setSheet] = useState<Sheet>(null);
  // The packs and documents sheet sits above the dictionary sheet that opens it.
  const [imports, setImports] = useState<ImportsTabKey | null>(null);
  const [wordList, setWordList] = useState<{ preview: WordListPreview; categories: { value: string; label: string }[] } | null>(null);
  const [notes, setNotes] = useState<{ version: string; fallback?: string[] } | null>(null);
  const [touring, setTouring] = useState(false);
  const platform = usePlatform();
  const update = useStoreValue(updateState, (state) => state.update);
  const dismissedUpdate = useStoreValue(updateState, (state) => state.dismissedVersion);
  const [toasts, setToasts] = useState<{ id: number; text: string }[]>([]);
  const [conflicts, setConflicts] = useState<string[]>([]);
  const [dismissedConflicts, setDismissedConflicts] = useState<string | null>(null);
  const engineReady = useRef(false);
  const todayDay = useRef<string | null>(null);
  const toastId = useRef(0);

  const toast = useCallback((text: string, ms = 2600) => {
    const id = ++toastId.current;
    setToasts((list) => [...list, { id, text }]);
    setTimeout(() => setToasts((list) => list.filter((item) => item.id !== id)), ms);
  }, []);

  const loadToday = useCallback((onlyOnNewDay: boolean) => {
    const day = dayKey(new Date());
    if (onlyOnNewDay && todayDay.current === day) return;
    invoke('get_today_stats').then(
      (stats) => {
        todayDay.current = day;
        setTodayStats(stats);
      },
      (error: unknown) => console.warn('Failed to load today:', error),
    );
  }, []);

  const reloadRecent = useCallback(() => {
    invoke('get_transcription_history', { limit: 50 }).then(setRecentHistory, (error: unknown) =>
      console.warn('Failed to load history:', error),
    );
  }, []);
  const updateRecent = useCallback((record: TranscriptionRecord) => {
    setRecentHistory((list) => list.map((item) => (item.id === record.id ? record : item)));
  }, []);

  const runEngine = useCallback(async () => {
    const wasReady = engineReady.current;
    setEngine({ kind: 'loading' });
    const failure = await startEngine(profile, store.getState().settings);
    if (failure) {
      engineReady.current = false;
      setEngine({ kind: 'failed', error: failure });
      return;
    }
    engineReady.current = true;
    setEngine({ kind: 'ready' });
    if (wasReady) return;
    void afterEngineReady(profile, store.getState().settings, {
      history: setRecentHistory,
      today: (stats) => {
        todayDay.current = dayKey(new Date());
        setTodayStats(stats);
      },
      toast,
    });
  }, [profile, store, toast]);

  // Start-up and the standing effects.
  useEffect(() => {
    void runEngine();
    const stop = startStandingEffects(store, {
      engineReady: () => engineReady.current,
      restartEngine: () => void runEngine(),
    });
    invoke('check_accessibility_permission').then(
      (granted) => setAccessibilityGranted(granted !== false),
      (error: unknown) => console.warn('Failed to check Accessibility:', error),
    );
    return stop;
  }, []);

  // The Auto-paste switch, mirrored at start and on every change.
  useEffect(() => mirrorAutoPaste(autoPaste), [autoPaste]);
  // The first download of the speech engine takes the whole window; a finished one clears a second later.
  const [firstDownload, setFirstDownload] = useState<ModelDownloadProgress | null>(null);
  useEvent('model-download-progress', (payload) => {
    if (payload.background) return;
    // A failed or cancelled download gives the window back, so the engine's error and Retry show.
    if (payload.state === 'failed' || payload.state === 'cancelled') return setFirstDownload(null);
    setFirstDownload(payload);
    if (payload.progress >= 1) window.setTimeout(() => setFirstDownload((current) => (current === payload ? null : current)), 1000);
  });

  useEvent('tray-toggle-auto-paste', () => setAutoPaste((on) => !on));

  // Other running editions on the same shortcut.
  useEffect(() => {
    let live = true;
    const check = () =>
      invoke('get_hotkey_conflicts').then(
        (names) => live && setConflicts(Array.isArray(names) ? names : []),
        (error: unknown) => console.warn('Failed to check shortcut conflicts:', error),
      );
    void check();
    const timer = setInterval(check, CONFLICT_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [hotkey]);
  const conflictKey = `${hotkey}\n${conflicts.join('\n')}`;
  const showConflicts = conflicts.length > 0 && dismissedConflicts !== conflictKey;

  // Today's numbers when the day changed: on focus and every minute.
  useEffect(() => {
    const onFocus = () => engineReady.current && loadToday(true);
    window.addEventListener('focus', onFocus);
    const timer = setInterval(onFocus, TODAY_POLL_MS);
    return () => {
      window.removeEventListener('focus', onFocus);
      clearInterval(timer);
    };
  }, [loadToday]);

  // Other parts of the page open Help with a DOM event.
  useEffect(() => {
    const onOpenHelp = (event: Event) => {
      const detail = (event as CustomEvent<{ topic?: string; guide?: string }>).detail ?? {};
      setSheet({ kind: 'help', topic: detail.topic, guide: detail.guide, counter: ++helpRequests });
    };
    window.addEventListener('fw-open-help', onOpenHelp);
    return () => window.removeEventListener('fw-open-help', onOpenHelp);
  }, []);

  useEffect(() => startBackgroundChecks(), []);
  useEvent('tray-open-update', () => {
    const known = updateState.getState().update;
    if (known) setNotes({ version: known.version, fallback: promptNoteLines(known.notes) });
  });

  // The tour: from Help, and once after the engine is first ready until it was taken or skipped.
  useEffect(() => {
    const onStartTour = () => setTouring(true);
    window.addEventListener('fw-start-tour', onStartTour);
    return () => window.removeEventListener('fw-start-tour', onStartTour);
  }, []);
  const tourOffered = useRef(false);
  useEffect(() => {
    if (engine.kind !== 'ready' || tourOffered.current || store.getState().hasCompletedTour) return;
    tourOffered.current = true;
    const timer = window.setTimeout(() => setTouring(true), TOUR_START_MS);
    return () => window.clearTimeout(timer);
  }, [engine.kind]);
  const endTour = () => {
    setTouring(false);
    store.getState().completeTour();
  };

  useEffect(() => {
    const onOpenImports = (event: Event) => {
      const tab = (event as CustomEvent<{ tab?: string }>).detail?.tab;
      setImports(tab === 'documents' ? 'documents' : 'packs');
    };
    const onOpenWordList = (event: Event) => setWordList((event as CustomEvent<NonNullable<typeof wordList>>).detail);
    window.addEventListener('fw-open-imports', onOpenImports);
    window.addEventListener('fw-open-word-list', onOpenWordList);
    return () => {
      window.removeEventListener('fw-open-imports', onOpenImports);
      window.removeEventListener('fw-open-word-list', onOpenWordList);
    };
  }, []);

  // While a template section records, Templates cannot be left.
  const templateRecording = useStoreValue(takeRoute, (state) => state.templateRecording);
  const go = useCallback(
    (target: Route) => {
      if (target !== 'templates' && takeRoute.getState().templateRecording && location.hash === '#/templates') {
        toast('Finish the current template section first', 2600);
        return;
      }
      if (target === 'home') mainTake.setState((state) => ({ homeReturns: state.homeReturns + 1 }));
      navigate(target);
    },
    [toast],
  );
  // The shortcut take: the core tells the page when the recording shortcut starts or stops one.
  const autoPasteRef = useRef(autoPaste);
  autoPasteRef.current = autoPaste;
  useEvent('global-toggle-recording', () => void onGlobalToggle(autoPasteRef.current));
  useEvent('global-recording-started', onGlobalStarted);
  useEvent('global-recording-error', onGlobalError);
  useEvent('recording-force-stopped', onForceStopped);

  const hide = () => invoke('hide_window').catch((error: unknown) => console.warn('Failed to hide the window:', error));

  // Window-wide keys; the open overlays keep them for themselves. The handler reads what was
  // rendered last, so keys pressed in quick succession all count.
  const shown = useRef({ sheet, sheetsOpen, imports, wordList, notes, route, toggleTake, go });
  shown.current = { sheet, sheetsOpen, imports, wordList, notes, route, toggleTake, go };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const now = shown.current;
      if (capturingShortcut.current) return;
      if (now.notes) {
        if (event.key === 'Escape') {
          event.preventDefault();
          setNotes(null);
        }
        return;
      }
      if (now.wordList) {
        if (event.key === 'Escape') {
          event.preventDefault();
          document.querySelector<HTMLButtonElement>('.word-list-sheet [aria-label="Close"]')?.click();
        }
        return;
      }
      if (now.imports) {
        // A running scan keeps the sheet open; the sheet's own close button is disabled then.
        if (event.key === 'Escape') {
          event.preventDefault();
          document.querySelector<HTMLButtonElement>('.imports-sheet [aria-label="Close"]:not(:disabled)')?.click();
        }
        return;
      }
      if (now.sheetsOpen && event.key === 'Escape') {
        event.preventDefault();
        const state = store.getState();
        // The sheet opened last closes first.
        state.patch(state.snippetsOpen ? { snippetsOpen: false } : { dictionaryOpen: false });
        return;
      }
      if (now.sheet) {
        if (event.key === 'Escape') {
          event.preventDefault();
          setSheet(null);
        }
        return;
      }
      if (event.key === 'Escape') {
        event.preventDefault();
        if (now.route !== 'home') now.go('home');
        else void hide();
        return;
      }
      const toggle = now.toggleTake ?? mainTake.getState().toggle;
      if (isPlainSpace(event) && toggle && !now.sheetsOpen && !keepsSpace(document.activeElement)) {
        if (now.route === 'home' || store.getState().isRecording) {
          event.preventDefault();
          toggle();
        }
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [store]);

  const context = useMemo<ShellContextValue>(
    () => ({
      engine,
      retryEngine: () => void runEngine(),
      recentHistory,
      todayStats,
      reloadRecent,
      reloadToday: () => loadToday(false),
      updateRecent,
      accessibilityGranted,
      autoPaste,
      openSettings: (tab = 'general') => setSheet({ kind: 'settings', tab }),
      openHelp: (detail = {}) => setSheet({ kind: 'help', ...detail, counter: ++helpRequests }),
      toast,
    }),
    [engine, runEngine, recentHistory, todayStats, reloadRecent, loadToday, updateRecent, accessibilityGranted, autoPaste, toast],
  );

  return (
    <ShellContext.Provider value={context}>
      <div class="window">
        <TitleBar
          profile={profile}
          route={route}
          templateRecording={templateRecording}
          onNavigate={go}
          autoPaste={autoPaste}
          onAutoPaste={setAutoPaste}
          onHelp={() => setSheet({ kind: 'help', counter: ++helpRequests })}
          onSettings={() => setSheet({ kind: 'settings', tab: 'general' })}
          onClose={() => void hide()}
        />
        {showConflicts && (
          <div class="banner" role="status">
            <span>{conflictText(conflicts)}</span>
            <button class="button" onClick={() => setSheet({ kind: 'settings', tab: 'general' })}>
              Open Settings
            </button>
            <button class="banner-dismiss" aria-label="Dismiss" onClick={() => setDismissedConflicts(conflictKey)}>
              ×
            </button>
          </div>
        )}
        {update && dismissedUpdate !== update.version && (
          <div class="banner" role="status">
            <span>Ferrowhistle {update.version} is ready</span>
            <button class="button" onClick={() => setNotes({ version: update.version, fallback: promptNoteLines(update.notes) })}>
              What's new
            </button>
            <button class="banner-dismiss" aria-label="Later" onClick={() => updateState.setState({ dismissedVersion: update.version })}>
              Later
            </button>
          </div>
        )}
        {engine.kind !== 'ready' && firstDownload ? (
          <FirstDownload payload={firstDownload} />
        ) : (
          <>
            <RestartBanner store={store} />
            <main class="view">
              {route === 'home' ? (
                <Home />
              ) : route === 'library' ? (
                <Library />
              ) : route === 'stats' ? (
                <Stats />
              ) : route === 'templates' ? (
                <Templates />
              ) : (
                <Pending title={VIEW_TITLES[route]} />
              )}
            </main>
            <footer class="footer" data-tour="footer">
              <span class="footer-local">
                <span class="footer-dot" />
                Local
              </span>
              <span
                class="footer-bytes"
                title="Recognition runs on this computer. No audio and no text is sent to our servers."
              >
                0 audio/text bytes to our servers
              </span>
              <span class="footer-spacer" />
              <button class="footer-link" title="Release notes" onClick={() => setNotes({ version })}>
                v{version}
              </button>
              <button class="footer-link" onClick={() => setSheet({ kind: 'settings', tab: 'audit' })}>
                Audit
              </button>
            </footer>
          </>
        )}
        {sheet && (
          <div class="sheet-backdrop" onClick={() => setSheet(null)}>
            <div class="sheet" role="dialog" onClick={(event) => event.stopPropagation()}>
              {sheet.kind === 'help' ? (
                <Help request={sheet} onClose={() => setSheet(null)} />
              ) : (
                <SettingsSheet
                  tab={sheet.tab}
                  onClose={() => setSheet(null)}
                  onCapturing={(on) => (capturingShortcut.current = on)}
                />
              )}
            </div>
          </div>
        )}
        {dictionaryOpen && (
          <div class="sheet-backdrop" onClick={() => store.getState().patch({ dictionaryOpen: false })}>
            <div class="sheet" role="dialog" aria-label="Personal Dictionary" onClick={(event) => event.stopPropagation()}>
              <DictionarySheet onClose={() => store.getState().patch({ dictionaryOpen: false })} />
            </div>
          </div>
        )}
        {snippetsOpen && (
          <div class="sheet-backdrop" onClick={() => store.getState().patch({ snippetsOpen: false })}>
            <div class="sheet" role="dialog" aria-label="Text Shortcuts" onClick={(event) => event.stopPropagation()}>
              <SnippetsSheet onClose={() => store.getState().patch({ snippetsOpen: false })} />
            </div>
          </div>
        )}
        {imports && (
          <div class="sheet-backdrop">
            <div class="sheet" role="dialog" aria-label="Packs and documents" onClick={(event) => event.stopPropagation()}>
              <ImportsSheet tab={imports} onClose={() => setImports(null)} />
            </div>
          </div>
        )}
        {wordList && (
          <div class="sheet-backdrop">
            <div class="sheet" role="dialog" aria-label="Import your vocabulary" onClick={(event) => event.stopPropagation()}>
              <WordListReview
                preview={wordList.preview}
                categories={wordList.categories}
                onClose={(summary) => {
                  setWordList(null);
                  if (summary) window.dispatchEvent(new CustomEvent('fw-word-list-imported', { detail: { summary } }));
                }}
              />
            </div>
          </div>
        )}
        {notes && (
          <div class="sheet-backdrop" onClick={() => setNotes(null)}>
            <div class="sheet" role="dialog" aria-label="Release notes" onClick={(event) => event.stopPropagation()}>
              <ReleaseNotes version={notes.version} fallback={notes.fallback} onClose={() => setNotes(null)} />
            </div>
          </div>
        )}
        {touring && <Tour steps={tourSteps(shortcutKeys(hotkey, platform))} onEnd={endTour} />}
        <div class="toasts" aria-live="polite">
          {toasts.map((item) => (
            <div key={item.id} class="toast">
              {item.text}
            </div>
          ))}
        </div>
      </div>
    </ShellContext.Provider>
  );
}
