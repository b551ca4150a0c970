// Home: the record orb and its status line, today's numbers, the result of the last take with its
// Edit & teach flow, the import of audio files, and the three most recent dictations.
import { useEffect, useState } from 'preact/hooks';

import { appStore } from '../../kit/app_store';
import type { LearningTarget, TranscriptionRecord } from '../../kit/commands';
import { AppBadge, ErrorText, KeyCaps } from '../../kit/components';
import { AUDIO_EXTENSIONS, KEPT_RECORDING, acceptDroppedPaths, speakerWarningText, wordCount } from '../../kit/dictation_messages';
import { shortcutKeys, sourceLabel } from '../../kit/format';
import { useEvent, usePlatform, useStoreValue } from '../../kit/hooks';
import { elapsedText } from '../../kit/progress';
import { errorText, invoke } from '../../kit/shell';
import { useShell } from '../../kit/shell_context';
import { shortcutTake } from '../../kit/shortcut_take';
import { mainTake } from '../../kit/take_route';
import { BackgroundDownloads } from './BackgroundDownloads';
import { learnToast } from './learn_toast';
import { useMainTake } from './main_take';
import { Orb, type OrbState } from './Orb';
import './home.css';

function clock(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

function savedText(minutes: number): string {
  const total = Math.round(minutes);
  if (total < 60) return `${total}m`;
  const hours = Math.floor(total / 60);
  const rest = total % 60;
  return rest === 0 ? `${hours}h` : `${hours}h ${rest}m`;
}

function relativeTime(iso: string, now = Date.now()): string {
  const seconds = Math.max(0, Math.round((now - Date.parse(iso)) / 1000));
  if (!Number.isFinite(seconds) || seconds < 60) return 'just now';
  if (seconds < 3600) return `${Math.floor(seconds / 60)}m ago`;
  if (seconds < 86400) return `${Math.floor(seconds / 3600)}h ago`;
  return `${Math.floor(seconds / 86400)}d ago`;
}

// The path of a file dropped from a file manager, from its address.
function droppedPaths(event: DragEvent): string[] {
  const list = event.dataTransfer?.getData('text/uri-list') ?? '';
  return list
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line.startsWith('file://'))
    .map((line) => decodeURIComponent(new URL(line).pathname));
}

export function Home() {
  const shell = useShell();
  const { engine, retryEngine, recentHistory, todayStats, accessibilityGranted } = shell;
  const platform = usePlatform();
  const hotkey = useStoreValue(appStore, (state) => state.settings.hotkey);
  const systemRecording = useStoreValue(shortcutTake, (state) => state.recording);
  const systemProcessing = useStoreValue(shortcutTake, (state) => state.processing);
  const systemSequence = useStoreValue(shortcutTake, (state) => state.sequence);
  const systemError = useStoreValue(shortcutTake, (state) => state.error);
  const take = useMainTake(shell);
  const [level, setLevel] = useState(0);
  const [now, setNow] = useState(Date.now());
  const [dragging, setDragging] = useState(false);
  const [editing, setEditing] = useState<string | null>(null);
  const [pasteError, setPasteError] = useState<string | null>(null);
  const ready = engine.kind === 'ready';
  const keys = shortcutKeys(hotkey, platform);

  useEvent('audio-level', (value) => setLevel(Number(value) || 0));
  useEffect(() => mainTake.setState({ toggle: take.toggleTake }));
  useEffect(() => () => mainTake.setState({ toggle: null }), []);

  // Going back Home puts the last result away; the engine's own failure stays until it is retried.
  const homeReturns = useStoreValue(mainTake, (state) => state.homeReturns);
  useEffect(() => {
    if (homeReturns === 0) return;
    take.setResult(null);
    setEditing(null);
    if (ready) take.setError(null);
  }, [homeReturns]);

  // A finished shortcut take shows its text here.
  useEffect(() => {
    if (systemSequence === 0) return;
    const { lastText, lastId } = shortcutTake.getState();
    take.setResult({ text: lastText, id: lastId, segments: [], warning: null });
  }, [systemSequence]);

  const recording = take.recordingSince !== null || systemRecording;
  const processing = take.processing !== null || systemProcessing;
  useEffect(() => {
    if (!recording && !processing) return;
    const timer = setInterval(() => setNow(Date.now()), 500);
    return () => clearInterval(timer);
  }, [recording, processing]);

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
  const view = take.processing?.view ?? null;
  const orbTitle = systemRecording
    ? 'Recording from the hotkey, press it again to stop'
    : recording
      ? 'Recording, tap to stop'
      : processing
        ? 'Transcribing'
        : 'Tap to record';
  const orbSize = result && !recording && !processing ? 96 : recording || processing ? 136 : 128;

  const startFile = (paths: string[]) => {
    const { accepted, error: refused } = acceptDroppedPaths(paths);
    if (refused) {
      take.setError(refused);
      return;
    }
    if (accepted.length > 0) void take.transcribeFile(accepted[0], accepted.length - 1);
  };

  const pickFile = async () => {
    try {
      const path = await invoke('plugin:dialog|open', {
        title: 'Import audio file',
        filters: [{ name: 'Audio', extensions: AUDIO_EXTENSIONS }],
      });
      if (typeof path === 'string' && path !== '') startFile([path]);
    } catch (failure) {
      take.setError(errorText(failure));
    }
  };

  // The drop target covers the window while files are dragged over it.
  useEffect(() => {
    const over = (event: DragEvent) => {
      if (!event.dataTransfer?.types.includes('Files') && !event.dataTransfer?.types.includes('text/uri-list')) return;
      event.preventDefault();
      setDragging(true);
    };
    const leave = (event: DragEvent) => {
      if (event.relatedTarget === null) setDragging(false);
    };
    const drop = (event: DragEvent) => {
      event.preventDefault();
      setDragging(false);
      if (!ready || recording || processing) return;
      startFile(droppedPaths(event));
    };
    window.addEventListener('dragover', over);
    window.addEventListener('dragleave', leave);
    window.addEventListener('drop', drop);
    return () => {
      window.removeEventListener('dragover', over);
      window.removeEventListener('dragleave', leave);
      window.removeEventListener('drop', drop);
    };
  });

  const copy = async () => {
    if (!result) return;
    try {
      await invoke('copy_text_private', { text: result.text });
      take.flashCopied();
    } catch (failure) {
      setPasteError(errorText(failure));
    }
  };

  const paste = async () => {
    if (!result) return;
    setPasteError(null);
    if (!accessibilityGranted) {
      invoke('open_accessibility_settings').catch((failure: unknown) => console.warn('Failed to open settings:', failure));
      return;
    }
    try {
      await invoke('paste_to_previous_app', { text: result.text });
    } catch (failure) {
      setPasteError(errorText(failure) || 'Paste failed. Please try again.');
    }
  };

  const applyEdit = async () => {
    if (!result || editing === null) return;
    const edited = editing;
    const changed = edited !== result.text;
    let targets: LearningTarget[] = [];
    let saveFailed = false;
    if (changed) {
      try {
        targets = (await invoke('learn_from_edit', { original: result.text, edited })).targets ?? [];
      } catch (failure) {
        console.warn('Failed to learn from the edit:', failure);
      }
    }
    if (changed && result.id) {
      try {
        let record: TranscriptionRecord | undefined = recentHistory.find((item) => item.id === result.id);
        if (!record) record = (await invoke('get_transcription_history', { limit: 50 })).find((item) => item.id === result.id);
        if (!record) throw new Error('not found');
        await invoke('save_transcription', {
          record: { ...record, tags: record.tags ?? [], target_app: record.target_app ?? '', text: edited, updated_at: new Date().toISOString() },
        });
        shell.reloadRecent();
      } catch (failure) {
        console.warn('Failed to save the edit:', failure);
        saveFailed = true;
      }
    }
    take.setResult({ ...result, text: edited });
    setEditing(null);
    shell.toast(learnToast(targets, saveFailed), targets.length > 1 ? 5000 : 3500);
  };

  const showRecording = error?.includes(KEPT_RECORDING);
  const recent = recentHistory.slice(0, 3);
  const warning = speakerWarningText(result?.warning);

  return (
    <section class="home" data-orb-state={orbState}>
      <div class="home-top">
        {ready && todayStats ? (
          <button class="today" onClick={() => (location.hash = '#/stats')} title="Estimated against typing at 40 words per minute">
            <span>{todayStats.words === 1 ? '1 word' : `${todayStats.words} words`} today</span>
            <span>{todayStats.sessions} {todayStats.sessions === 1 ? 'dictation' : 'dictations'}</span>
            <span>~{savedText(todayStats.time_saved_minutes)} est. saved vs typing</span>
          </button>
        ) : (
          <span />
        )}
        {ready ? (
          <span class="home-engine" data-engine="ready">Local speech engine ready</span>
        ) : engine.kind === 'loading' ? (
          <span class="home-engine" data-engine="loading">Loading local speech engine</span>
        ) : (
          <span data-engine="failed" />
        )}
      </div>

      <Orb
        state={orbState}
        size={orbSize}
        level={level}
        fraction={view?.fraction ?? null}
        percent={view?.percent ?? null}
        disabled={!ready || processing || systemRecording}
        title={orbTitle}
        onPress={take.toggleTake}
      />

      <div class="home-status" role="status">
        {error && !recording && !processing ? (
          <div class="home-failure">
            <ErrorText error={error} />
            {engine.kind === 'failed' && error === engine.error && (
              <button class="button primary" onClick={retryEngine}>
                Retry
              </button>
            )}
            {showRecording && (
              <button class="button" onClick={() => invoke('reveal_untranscribed_takes').catch((failure: unknown) => take.setError(errorText(failure)))}>
                Show recording
              </button>
            )}
          </div>
        ) : take.recordingSince !== null ? (
          <p class="home-line">
            <span class="rec-dot" /> <span class="timer">{clock(now - take.recordingSince)}</span> Recording, tap the orb or press Space to stop
          </p>
        ) : systemRecording ? (
          <p class="home-line">
            Recording from any app, press <KeyCaps keys={keys} /> to stop
          </p>
        ) : take.processing ? (
          <div class="home-progress">
            <p class="home-line">
              <span>{take.processing.status}</span>
              <span>{view?.percent != null ? `${view.percent}%` : 'Active'}</span>
            </p>
            <div class={`bar${view?.percent == null ? ' indeterminate' : ''}`}>
              <span style={{ width: `${view?.percent ?? 0}%` }} />
            </div>
            <p class="home-line muted">
              <span>{elapsedText(now - take.processing.startedAt)}</span>
              <span>{take.processing.cancelling ? 'Cancelling' : view?.label}</span>
              {take.processing.kind === 'file' && (
                <button class="button" onClick={() => void take.cancelFile()} disabled={take.processing.cancelling}>
                  Cancel
                </button>
              )}
            </p>
          </div>
        ) : ready ? (
          <p class="home-line">
            {result ? 'Press to record again, or use' : 'Press to record here, or use'} <KeyCaps keys={keys} /> from any app
          </p>
        ) : (
          <p class="home-line">Loading local speech engine...</p>
        )}
      </div>

      <BackgroundDownloads retryEngine={retryEngine} />

      {result && !recording && !processing && (
        <div class="result-card" data-record={result.id ?? ''}>
          {editing !== null ? (
            <>
              <textarea aria-label="Edit transcript" value={editing} onInput={(event) => setEditing((event.target as HTMLTextAreaElement).value)} />
              <p class="muted">Edit the words, then apply. Corrections teach the app for next time.</p>
              <div class="result-actions">
                <button class="button" onClick={() => setEditing(null)}>
                  Cancel
                </button>
                <button class="button primary" onClick={() => void applyEdit()}>
                  Apply &amp; Learn
                </button>
              </div>
            </>
          ) : (
            <>
              {result.segments.length >= 2 ? (
                result.segments.map((segment, index) => (
                  <div key={index} class="segment">
                    <h4>Speaker {index + 1}</h4>
                    <p>{segment.text}</p>
                  </div>
                ))
              ) : (
                <p class="result-text">{result.text}</p>
              )}
              {warning && <p class="muted">{warning}</p>}
              <div class="result-actions">
                <span class="muted">
                  {wordCount(result.text) === 1 ? '1 word' : `${wordCount(result.text)} words`}
                  {take.copied && ' · Copied'}
                </span>
                <span class="spacer" />
                <button class="button" title="Edit to teach the app, corrections improve future transcriptions" onClick={() => setEditing(result.text)}>
                  Edit &amp; teach
                </button>
                <button class="button" onClick={() => void copy()}>
                  {take.copied ? 'Copied' : 'Copy'}
                </button>
                {accessibilityGranted ? (
                  <button class="button primary" onClick={() => void paste()}>
                    Paste to App
                  </button>
                ) : (
                  <button class="button primary" title="Paste-to-app requires Accessibility permission" onClick={() => void paste()}>
                    Enable Accessibility
                  </button>
                )}
              </div>
              <ErrorText error={pasteError} />
            </>
          )}
        </div>
      )}

      {ready && !result && !recording && !processing && (
        <div class="home-import">
          <button class="button" onClick={() => void pickFile()}>
            Import audio file
          </button>
          <p class="muted">or drop an audio file anywhere · m4a, mp3, wav, flac</p>
        </div>
      )}

      {ready && !result && !recording && !processing && recent.length > 0 && (
        <div class="recent">
          <div class="recent-head">
            <h3>Recent</h3>
            <button class="link" onClick={() => (location.hash = '#/library')}>
              View all
            </button>
          </div>
          {recent.map((record) => (
            <button
              key={record.id}
              class="recent-item"
              data-record={record.id}
              onClick={() => take.setResult({ text: record.text, id: record.id, segments: [], warning: null })}
            >
              <span class="recent-meta">
                <AppBadge name={record.target_app || sourceLabel(record.source)} />
                <span>{record.target_app || sourceLabel(record.source)}</span>
                <span class="muted">
                  {relativeTime(record.created_at)}
                  {record.audio_length_secs > 0 && ` · ${clock(record.audio_length_secs * 1000)}`}
                </span>
              </span>
              <span class="recent-text">{record.text}</span>
            </button>
          ))}
        </div>
      )}

      {dragging && (
        <div class="drop-target">
          <strong>Drop audio file</strong>
          <span>MP3, WAV, M4A, FLAC, OGG</span>
        </div>
      )}
    </section>
  );
}
