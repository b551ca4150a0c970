// The main page after onboarding: title bar, banners, the routed view, the footer, the overlays
// and toasts, with the start-up sequence and the standing effects behind them.
import { useCallback, useMemo, useRef, useState } from 'preact/hooks';

import type { ModelDownloadProgress, SpeechModelStatus } from '../../kit/commands';
import type { EditionProfile } from '../../kit/editions';
import { useAction, useCommand, useCoreEffect, useEvent, useStoreValue, warnFailure } from '../../kit/hooks';
import { ShellContext, type EngineState, type ShellContextValue } from '../../kit/shell_context';
import { onForceStopped, onGlobalStarted, onGlobalToggle, onShortcutTakeFinished } from '../../kit/shortcut_take';
import type { AppStore } from '../../kit/store';
import { mainTake, takeRoute } from '../../kit/take_route';
import { syncTakeSettings } from '../../kit/take_settings';
import { RestartBanner } from '../settings/BackupTab';
import { Tour } from '../tour/Tour';
import { startBackgroundChecks } from './background_checks';
import { followStartNotices } from './start_notices';
import { ConflictBanner, UpdateBanner, useHotkeyConflicts } from './Banners';
import { useAutoPaste } from './auto_paste';
import { startStandingEffects } from './effects';
import { useEngine } from './engine_state';
import { FirstDownload } from './FirstDownload';
import { followLegalCitations } from './legal_citations';
import { Footer } from './Footer';
import { OFFLINE_GUIDE, OfflineSetup } from './OfflineSetup';
import { Overlays } from './Overlays';
import { useOverlays } from './overlay_state';
import { useRecentAndToday } from './recent_and_today';
import { followRecordingShortcut } from './recording_shortcut';
import { RoutedView } from './RoutedView';
import { navigate, useRoute, type Route } from './router';
import { TitleBar } from './TitleBar';
import { Toasts, useToasts } from './Toasts';
import { useWindowKeys } from './window_keys';
import './shell.css';

export interface ShellProps {
  store: AppStore;
  profile: EditionProfile;
  version: string;
  // The page side of dictation starts and stops the main-window take with Space.
  toggleTake?: () => void;
}

// The first download of the speech engine takes the whole window; a finished one clears a second
// later, and a failed one gives the window back, so the engine's error and Retry show.
function useFirstDownload(): ModelDownloadProgress | null {
  const [shown, setShown] = useState<ModelDownloadProgress | null>(null);
  useEvent('model-download-progress', (payload) => {
    if (payload.background) return;
    if (payload.state === 'failed') return setShown(null);
    setShown(payload);
    if (payload.progress >= 1)
      window.setTimeout(() => setShown((current) => (current === payload ? null : current)), 1000);
  });
  return shown;
}

// When the engine could not start and no model is on disk (a first start without internet), the
// status of the model it needs; null otherwise.
function useMissingModel(engine: EngineState): SpeechModelStatus | null {
  const failed = engine.kind === 'failed';
  const status = useCommand((call) => (failed ? call('get_speech_model_status') : Promise.resolve(null)), [failed], {
    onError: warnFailure('Failed to look for the speech model:'),
  });
  return failed && status.data && !status.data.found ? status.data : null;
}

export function Shell({ store, profile, version, toggleTake }: ShellProps) {
  const route = useRoute();
  const hotkey = useStoreValue(store, (state) => state.settings.hotkey);
  const dictionaryOpen = useStoreValue(store, (state) => state.dictionaryOpen);
  const snippetsOpen = useStoreValue(store, (state) => state.snippetsOpen);
  const templateRecording = useStoreValue(takeRoute, (state) => state.templateRecording);
  const capturingShortcut = useRef(false);
  const [autoPaste, setAutoPaste] = useAutoPaste();
  const { toasts, toast, dismiss: dismissToast } = useToasts();
  const firstDownload = useFirstDownload();

  const engineReady = useRef(false);
  const records = useRecentAndToday(engineReady);
  const engine = useEngine(profile, store, engineReady, { ...records.loaded, toast });
  const startEngine = engine.start;
  const overlays = useOverlays(store, engine.engine.kind === 'ready');
  const missingModel = useMissingModel(engine.engine);

  // Start-up and the standing effects: settings mirrored into the core, background checks.
  useCoreEffect((call) => {
    void engine.start();
    return startStandingEffects(call, store, {
      engineReady: () => engineReady.current,
      restartEngine: () => void engine.start(),
    });
  });
  // The shortcut take's settings are the core's: read at start, the user's changes written back.
  useCoreEffect((call, listen) => syncTakeSettings(call, listen, store));
  useCoreEffect((call, listen) => followLegalCitations(call, listen, store));
  useCoreEffect((call, listen) => followRecordingShortcut(call, listen, store));
  const access = useCommand((call) => call('check_accessibility_permission'), [], {
    onError: warnFailure('Failed to check typing into other apps:'),
  });
  const conflicts = useHotkeyConflicts(hotkey);
  useCoreEffect((call, listen) => startBackgroundChecks(call, listen));
  useCoreEffect((call) => followStartNotices(call, toast));
  // A library that another program held at start opens by itself; the engine start follows it.
  useEvent('library-unavailable', (reason) => {
    if (reason === null && !engineReady.current) void engine.start();
  });

  // While a template section records, Templates cannot be left.
  const go = useCallback(
    (target: Route) => {
      if (target !== 'templates' && takeRoute.getState().templateRecording && location.hash === '#/templates') {
        toast({ kind: 'told', text: 'Finish the current template section first', ms: 2600 });
        return;
      }
      if (target === 'home') mainTake.setState((state) => ({ homeReturns: state.homeReturns + 1 }));
      navigate(target);
    },
    [toast],
  );
  // The shortcut take: the core starts and finishes it and tells the page how it went.
  useEvent('global-toggle-recording', onGlobalToggle);
  useEvent('shortcut-take-finished', onShortcutTakeFinished);
  useEvent('global-recording-started', onGlobalStarted);
  useEvent('recording-force-stopped', onForceStopped);

  const hiding = useAction((call) => call('hide_window'), { onError: warnFailure('Failed to hide the window:') });
  const hide = () => void hiding.run();
  useWindowKeys(store, {
    overlays,
    sheetsOpen: dictionaryOpen || snippetsOpen,
    route,
    toggleTake,
    go,
    hide,
    capturingShortcut,
  });

  const context = useMemo<ShellContextValue>(
    () => ({
      engine: engine.engine,
      retryEngine: () => void startEngine(),
      connectMicrophone: engine.connectMicrophone,
      recentHistory: records.recentHistory,
      todayStats: records.todayStats,
      reloadRecent: records.reloadRecent,
      reloadToday: records.reloadToday,
      updateRecent: records.updateRecent,
      accessibilityGranted: access.data !== false,
      autoPaste,
      openSettings: overlays.openSettings,
      openHelp: overlays.openHelp,
      toast,
    }),
    [
      engine.engine,
      startEngine,
      engine.connectMicrophone,
      records.recentHistory,
      records.todayStats,
      records.reloadRecent,
      records.reloadToday,
      records.updateRecent,
      access.data,
      autoPaste,
      overlays.openSettings,
      overlays.openHelp,
      toast,
    ],
  );

  return (
    <ShellContext.Provider value={context}>
      <div class="shell-window">
        <TitleBar
          profile={profile}
          route={route}
          templateRecording={templateRecording}
          onNavigate={go}
          autoPaste={autoPaste}
          onAutoPaste={setAutoPaste}
          onHelp={() => overlays.openHelp()}
          onSettings={() => overlays.openSettings('general')}
          onClose={hide}
        />
        <ConflictBanner hotkey={hotkey} conflicts={conflicts} onOpenSettings={() => overlays.openSettings('general')} />
        <UpdateBanner />
        {engine.engine.kind !== 'ready' && firstDownload ? (
          <FirstDownload payload={firstDownload} />
        ) : (
          <>
            <RestartBanner store={store} />
            {missingModel && route === 'home' ? (
              // Home only: the library, settings and backups stay within reach without a model.
              <main class="shell-view">
                <OfflineSetup
                  status={missingModel}
                  retryEngine={() => void engine.start()}
                  openGuide={() => overlays.openHelp({ guide: OFFLINE_GUIDE })}
                />
              </main>
            ) : (
              <RoutedView route={route} />
            )}
            <Footer
              version={version}
              onNotes={() => overlays.showNotes({ version })}
              onAudit={() => overlays.openSettings('audit')}
            />
          </>
        )}
        <Overlays store={store} overlays={overlays} onCapturing={(on) => (capturingShortcut.current = on)} />
        {overlays.touring && <Tour onEnd={overlays.endTour} />}
        <Toasts toasts={toasts} onDismiss={dismissToast} />
      </div>
    </ShellContext.Provider>
  );
}
