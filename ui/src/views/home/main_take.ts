// The main-window take (orb or Space on Home) and the transcription of a file dropped or picked on
// Home: their commands, their progress and what they show.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

import { appStore } from '../../kit/app_store';
import type { SpeakerSegment, TranscriptionResult } from '../../kit/commands';
import {
  CLIPBOARD_NOT_RESTORABLE,
  COPY_FAILED,
  IMPORT_CANCELLED,
  NO_PASTE_TARGET,
  SCRATCH_IN_MAIN_WINDOW,
  VOICE_COMMAND_IN_MAIN_WINDOW,
  listTerms,
  mapTakeError,
  otherFilesNote,
} from '../../kit/dictation_messages';
import { useAction, useEvent, useStoreValue, warnFailure, type Call } from '../../kit/hooks';
import { ProgressEstimator, type ProgressView } from '../../kit/progress';
import { errorText } from '../../kit/shell';
import type { ShellContextValue } from '../../kit/shell_context';
import { takeOptions } from '../../kit/settings';
import { addSpelledWords, notifyComplete, shortcutTake } from '../../kit/shortcut_take';
import { takeRoute } from '../../kit/take_route';

export interface TakeResult {
  text: string;
  id: string | null;
  segments: SpeakerSegment[];
  warning: string | null;
}

export interface Processing {
  kind: 'take' | 'file';
  // The name of the file being transcribed.
  fileName?: string;
  startedAt: number;
  status: string;
  view: ProgressView;
  cancelling: boolean;
}

// Reads the clipboard's plain text through the shell; null when it cannot.
async function readClipboardText(): Promise<string | null> {
  try {
    return await navigator.clipboard.readText();
  } catch {
    return null;
  }
}

export function useMainTake(shell: ShellContextValue) {
  const [recordingSince, setRecordingSince] = useState<number | null>(null);
  const [processing, setProcessing] = useState<Processing | null>(null);
  const [result, setResult] = useState<TakeResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const estimator = useRef<ProgressEstimator | null>(null);
  const busy = useRef(false);
  const systemRecording = useStoreValue(shortcutTake, (state) => state.recording);
  const systemProcessing = useStoreValue(shortcutTake, (state) => state.processing);

  // A new take or file puts away what went wrong before, its own kind's or a shortcut take's.
  const clearErrors = () => {
    setError(null);
    shortcutTake.setState({ error: null });
  };

  const flashCopied = () => {
    setCopied(true);
    setTimeout(() => setCopied(false), 2000);
  };

  const refresh = useCallback((status: string | null, progress: number) => {
    const tracker = estimator.current;
    if (!tracker) return;
    const now = Date.now();
    tracker.onProgress(progress, status, now);
    setProcessing((current) =>
      current ? { ...current, status: status || current.status, view: tracker.view(now) } : current,
    );
  }, []);

  // The bar moves between the core's reports.
  const processingShown = processing !== null;
  useEffect(() => {
    if (!processingShown) return;
    const timer = setInterval(() => {
      const tracker = estimator.current;
      if (tracker) setProcessing((current) => (current ? { ...current, view: tracker.view(Date.now()) } : current));
    }, 250);
    return () => clearInterval(timer);
  }, [processingShown]);

  useEvent('transcription-progress', (payload) => {
    if (!estimator.current) return;
    refresh(payload.partial_text ? payload.partial_text : null, Number(payload.progress));
  });
  useEvent('transcription-chunk', (payload) => estimator.current?.onChunk(payload, Date.now()));

  const beginProcessing = (kind: Processing['kind'], status: string, recordingMs: number | null, fileName?: string) => {
    const now = Date.now();
    estimator.current = new ProgressEstimator(now, recordingMs);
    estimator.current.onProgress(0.02, status, now);
    setProcessing({ kind, fileName, startedAt: now, status, view: estimator.current.view(now), cancelling: false });
  };
  const endProcessing = (learn: boolean) => {
    if (learn) estimator.current?.learn(Date.now());
    estimator.current = null;
    setProcessing(null);
  };

  // Step 5 of a take and the success of a file: show it, keep the spelled words, reload.
  const showResult = async (call: Call, answer: TranscriptionResult) => {
    const segments = answer.speaker_segments ?? [];
    setResult({
      text: answer.text ?? '',
      id: answer.id || null,
      segments,
      warning: answer.speaker_label_warning ?? null,
    });
    const added = await addSpelledWords(answer.spelled_words);
    if (added.length > 0)
      shell.toast({ kind: 'told', text: `Added ${listTerms(added)} to your Personal Dictionary`, ms: 3500 });
    shell.reloadRecent();
    shell.reloadToday();
    call('update_tray_dashboard', {}).catch(warnFailure('Failed to update the tray:'));
  };

  const copyIfWanted = async (call: Call, text: string): Promise<boolean> => {
    if (!appStore.getState().settings.autoCopy) return true;
    try {
      await call('copy_text_private', { text });
      flashCopied();
      return true;
    } catch {
      setError(COPY_FAILED);
      return false;
    }
  };

  // Pastes into the application that had focus, without losing what the user had copied: when
  // the clipboard can be neither saved nor read back, the text is not pasted at all.
  const pasteToPrevious = async (call: Call, text: string) => {
    const autoCopy = appStore.getState().settings.autoCopy;
    let saved = false;
    let heldText: string | null = null;
    if (!autoCopy) {
      saved = await call('clipboard_snapshot_save').then(
        (answer) => answer === true,
        () => false,
      );
      if (!saved) {
        heldText = await readClipboardText();
        if (heldText === null) {
          setError(CLIPBOARD_NOT_RESTORABLE);
          return;
        }
      }
    }
    try {
      await call('paste_to_previous_app', { text });
    } catch (failure) {
      const message = errorText(failure);
      // A take started in the window with no other application before it has nowhere to go: the
      // text is shown here, which is all there is to say.
      if (!message.startsWith(NO_PASTE_TARGET))
        setError(mapTakeError(message, 'Paste failed. The text is on your clipboard.'));
    } finally {
      if (saved) await call('clipboard_snapshot_restore').catch(warnFailure('Failed to restore the clipboard:'));
      else if (heldText !== null && (await readClipboardText()) === text) {
        await navigator.clipboard
          .writeText(heldText)
          .catch((error: unknown) => console.warn('Failed to restore the clipboard:', error));
      }
    }
  };

  // Each step of a take maps its own failure to the sentence Home shows.
  const start = useAction(async (call) => {
    if (takeRoute.getState().templateRecording) {
      shell.toast({ kind: 'told', text: 'Finish the current template section first', ms: 2600 });
      return;
    }
    // A take may start while the engine still loads (the core recognises it once it is ready).
    if (shell.engine.kind === 'failed' || busy.current || processing) return;
    busy.current = true;
    try {
      await call('store_previous_app').catch(warnFailure('Failed to remember the front application:'));
      setResult(null);
      clearErrors();
      await call('start_recording', {});
      setRecordingSince(Date.now());
      appStore.getState().patch({ isRecording: true });
    } catch (failure) {
      setError(mapTakeError(errorText(failure)));
    } finally {
      busy.current = false;
    }
  });

  const stop = useAction(async (call, since: number) => {
    busy.current = true;
    setRecordingSince(null);
    appStore.getState().patch({ isRecording: false, isProcessing: true });
    beginProcessing('take', 'Preparing audio...', Date.now() - since);
    let learned = false;
    try {
      const answer = await call('stop_recording_and_transcribe', takeOptions(appStore.getState().settings));
      if (answer.scratch_command) {
        setError(SCRATCH_IN_MAIN_WINDOW);
        return;
      }
      if (answer.voice_command) {
        setError(VOICE_COMMAND_IN_MAIN_WINDOW);
        return;
      }
      learned = true;
      await showResult(call, answer);
      const text = (answer.text ?? '').trim();
      if (!(await copyIfWanted(call, text))) return;
      if (shell.autoPaste && text !== '') await pasteToPrevious(call, text);
      notifyComplete(text);
    } catch (failure) {
      setError(mapTakeError(errorText(failure)));
    } finally {
      endProcessing(learned);
      appStore.getState().patch({ isProcessing: false });
      busy.current = false;
    }
  });

  const toggleTake = () => {
    if (recordingSince !== null) {
      if (!busy.current) void stop.run(recordingSince);
    } else if (!systemRecording && !systemProcessing) void start.run();
  };

  // While this take records, the recording shortcut stops it.
  const toggleRef = useRef(toggleTake);
  toggleRef.current = toggleTake;
  const recording = recordingSince !== null;
  useEffect(() => {
    if (!recording) return;
    takeRoute.setState({ toggleRoute: () => toggleRef.current() });
    return () => takeRoute.setState({ toggleRoute: null });
  }, [recording]);

  useEvent('recording-force-stopped', (message) => {
    if (recordingSince === null) return;
    setRecordingSince(null);
    appStore.getState().patch({ isRecording: false });
    endProcessing(false);
    setError(typeof message === 'string' ? message : '');
  });

  const transcription = useAction(async (call, filePath: string, others: number) => {
    if (shell.engine.kind !== 'ready' || recordingSince !== null || processing || busy.current) return;
    busy.current = true;
    setResult(null);
    clearErrors();
    appStore.getState().patch({ isProcessing: true });
    beginProcessing('file', 'Preparing file...', null, filePath.split(/[\\/]/).pop());
    let learned = false;
    try {
      const answer = await call('transcribe_file', { filePath, ...takeOptions(appStore.getState().settings) });
      learned = true;
      await showResult(call, answer);
      if (others > 0) setError(otherFilesNote(others));
      await copyIfWanted(call, (answer.text ?? '').trim());
      notifyComplete((answer.text ?? '').trim());
    } catch (failure) {
      const text = errorText(failure);
      if (text !== IMPORT_CANCELLED) setError(mapTakeError(text));
    } finally {
      endProcessing(learned);
      appStore.getState().patch({ isProcessing: false });
      busy.current = false;
    }
  });

  const cancelling = useAction(async (call) => {
    setProcessing((current) => (current ? { ...current, cancelling: true } : current));
    const still = await call('cancel_file_import').catch(() => false);
    if (still === false) setProcessing((current) => (current ? { ...current, cancelling: false } : current));
  });

  return {
    recordingSince,
    processing,
    result,
    setResult,
    error,
    setError,
    copied,
    flashCopied,
    toggleTake,
    transcribeFile: transcription.run,
    cancelFile: cancelling.run,
  };
}
