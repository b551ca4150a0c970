// Home: the record orb and its status line, today's numbers, the result of the last take, the
// import of audio files, and the three most recent dictations.
import type { ComponentProps } from 'preact';
import { useEffect, useLayoutEffect, useState } from 'preact/hooks';

import { acceptDroppedPaths } from '../../kit/dictation_messages';
import { useDictationShortcut } from '../../kit/dictation_shortcut';
import { useCommand, useEvent, useStoreValue, warnFailure } from '../../kit/hooks';
import { useShell } from '../../kit/shell_context';
import { shortcutTake } from '../../kit/shortcut_take';
import { mainTake } from '../../kit/take_route';
import { DropTarget, ImportButton, useFileDrop } from './AudioImport';
import { BackgroundDownloads } from './BackgroundDownloads';
import { HomeHeader } from './HomeHeader';
import { useMainTake } from './main_take';
import { Orb, type OrbState } from './Orb';
import { RecentDictations } from './RecentDictations';
import { ResultCard } from './ResultCard';
import { TakeStatus } from './TakeStatus';
import './home.css';

// The orb with the recording's level: each level event (ten a second) renders the orb again, not
// the whole of Home.
function LevelOrb(props: Omit<ComponentProps<typeof Orb>, 'level'>) {
  const [level, setLevel] = useState(0);
  useEvent('audio-level', (value) => setLevel(Number(value) || 0));
  return <Orb {...props} level={level} />;
}

export function Home() {
  const shell = useShell();
  const { engine, retryEngine, connectMicrophone, recentHistory, todayStats } = shell;
  const shortcut = useDictationShortcut();
  const systemRecording = useStoreValue(shortcutTake, (state) => state.recording);
  const systemProcessing = useStoreValue(shortcutTake, (state) => state.processing);
  const systemSequence = useStoreValue(shortcutTake, (state) => state.sequence);
  const systemError = useStoreValue(shortcutTake, (state) => state.error);
  const take = useMainTake(shell);
  const { setResult, setError } = take;
  const [now, setNow] = useState(Date.now());
  const ready = engine.kind === 'ready';

  useEffect(() => mainTake.setState({ toggle: take.toggleTake }));
  useEffect(() => () => mainTake.setState({ toggle: null }), []);

  // Going back Home puts the last result away; the engine's own failure stays until it is retried.
  const homeReturns = useStoreValue(mainTake, (state) => state.homeReturns);
  useEffect(() => {
    if (homeReturns === 0) return;
    setResult(null);
    if (ready) setError(null);
    // A return Home clears the result, not the engine's start.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [homeReturns]);

  // A finished shortcut take shows its text here, and a failure of an earlier take goes: only the
  // latest take's outcome is shown.
  useEffect(() => {
    if (systemSequence === 0) return;
    const { lastText, lastId } = shortcutTake.getState();
    setError(null);
    setResult({ text: lastText, id: lastId, segments: [], warning: null });
    mainTake.setState({ shownSequence: systemSequence });
  }, [systemSequence, setError, setResult]);
  useEffect(() => {
    if (systemRecording) setError(null);
  }, [systemRecording, setError]);

  const recording = take.recordingSince !== null || systemRecording;
  const processing = take.processing !== null || systemProcessing;
  useEffect(() => {
    if (!recording && !processing) return;
    const timer = setInterval(() => setNow(Date.now()), 500);
    return () => clearInterval(timer);
  }, [recording, processing]);

  const importOptions = useCommand((call) => call('audio_import_options'), [], {
    onError: warnFailure('Failed to read the audio types:'),
  });
  const extensions = importOptions.data?.extensions ?? null;
  const startFile = (paths: string[]) => {
    const { accepted, error: refused } = acceptDroppedPaths(paths, extensions);
    if (refused) {
      take.setError(refused);
      return;
    }
    if (accepted.length > 0) void take.transcribeFile(accepted[0], accepted.length - 1);
  };
  const dragging = useFileDrop(ready && !recording && !processing, startFile);

  const error = take.error ?? systemError ?? (engine.kind === 'failed' ? engine.error : null);
  const result = take.result;
  const orbState: OrbState = recording
    ? 'recording'
    : processing
      ? 'processing'
      : result && ready
        ? 'result'
        : error
          ? 'error'
          : 'idle';
  const orbTitle = systemRecording
    ? 'Recording from the hotkey, press it again to stop'
    : recording
      ? 'Recording, tap to stop'
      : processing
        ? 'Transcribing'
        : ready && engine.microphone === false
          ? 'Dictation is off: no microphone is connected'
          : engine.kind === 'failed'
            ? 'Dictation is off until the speech engine starts'
            : 'Tap to record';
  // A press cannot record: no speech engine started, or no microphone.
  const dictationOff =
    (engine.kind === 'failed' && take.recordingSince === null) ||
    (engine.kind === 'ready' && engine.microphone === false);
  const orbSize = result && !recording && !processing ? 96 : recording || processing ? 136 : 128;
  const view = take.processing?.view ?? null;
  const idle = ready && !result && !recording && !processing;
  const showsResult = result !== null && !recording && !processing;
  useLayoutEffect(() => mainTake.setState({ showsResult }), [showsResult]);
  useEffect(() => () => mainTake.setState({ showsResult: false }), []);
  const recent = recentHistory.slice(0, 3);

  return (
    <section class="home" data-orb-state={orbState}>
      <HomeHeader engine={engine} todayStats={todayStats} />
      <LevelOrb
        state={orbState}
        size={orbSize}
        fraction={view?.fraction ?? null}
        percent={view?.percent ?? null}
        disabled={dictationOff || processing || systemRecording}
        off={dictationOff}
        title={orbTitle}
        onPress={take.toggleTake}
      />
      <TakeStatus
        engine={engine}
        retryEngine={retryEngine}
        connectMicrophone={connectMicrophone}
        error={error}
        setError={take.setError}
        recordingSince={take.recordingSince}
        systemRecording={systemRecording}
        systemProcessing={systemProcessing}
        processing={take.processing}
        hasResult={result !== null}
        shortcut={shortcut}
        now={now}
        onCancelFile={() => void take.cancelFile()}
      />
      <BackgroundDownloads retryEngine={retryEngine} />
      {result && !recording && !processing && (
        <ResultCard result={result} copied={take.copied} flashCopied={take.flashCopied} setResult={take.setResult} />
      )}
      {idle && <ImportButton extensions={extensions} onPaths={startFile} onError={take.setError} />}
      {idle && recent.length > 0 && (
        <RecentDictations
          records={recent}
          onOpen={(record) => take.setResult({ text: record.text, id: record.id, segments: [], warning: null })}
        />
      )}
      {dragging && <DropTarget extensions={extensions} />}
    </section>
  );
}
