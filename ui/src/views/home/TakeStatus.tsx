// The line under the orb: a failure with what can be done about it, the running take's clock, a
// shortcut take in another app, the transcription's progress, or how to start.
import { useState } from 'preact/hooks';

import { ErrorText, KeyCaps } from '../../kit/components';
import { KEPT_RECORDING } from '../../kit/dictation_messages';
import type { DictationShortcut } from '../../kit/dictation_shortcut';
import { useAction } from '../../kit/hooks';
import { PLATFORM_WORDS } from '../../kit/platform_words';
import { elapsedText } from '../../kit/progress';
import type { EngineState } from '../../kit/shell_context';
import { clock } from './home_text';
import { HomeBar } from './HomeBar';
import type { Processing } from './main_take';

// While the engine loads; a take recorded meanwhile is recognised once it is ready.
export const ENGINE_LOADING = 'Loading local speech engine...';
export const NO_MICROPHONE = 'No microphone is connected, so dictation is off. Audio files can still be transcribed.';
export const NO_SOUND_SYSTEM = `The sound system is not answering, so dictation is off; check that sound works in ${PLATFORM_WORDS.soundSettings}, then choose Check Again.`;

export interface TakeStatusProps {
  engine: EngineState;
  retryEngine(): void;
  connectMicrophone(): Promise<string | null>;
  error: string | null;
  setError(text: string | null): void;
  recordingSince: number | null;
  systemRecording: boolean;
  systemProcessing: boolean;
  processing: Processing | null;
  hasResult: boolean;
  shortcut: DictationShortcut;
  now: number;
  onCancelFile(): void;
}

// A ready engine without a microphone: files work; Check Again opens one connected meanwhile.
function NoMicrophone({ connect, soundSystem }: { connect(): Promise<string | null>; soundSystem: boolean }) {
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const check = async () => {
    setBusy(true);
    setFailure(await connect());
    setBusy(false);
  };
  return (
    <div class="home-failure home-no-microphone">
      <p class="home-line">{soundSystem ? NO_SOUND_SYSTEM : NO_MICROPHONE}</p>
      {failure && <ErrorText error={failure} />}
      <button class="button" disabled={busy} onClick={() => void check()}>
        Check Again
      </button>
    </div>
  );
}

export function TakeStatus(props: TakeStatusProps) {
  const { engine, error, recordingSince, processing, shortcut, now } = props;
  const reveal = useAction((call) => call('reveal_untranscribed_takes'), { onError: props.setError });
  const busy = recordingSince !== null || props.systemRecording || processing !== null || props.systemProcessing;
  const view = processing?.view ?? null;

  return (
    <div class="home-status" role="status" data-tour="take-status">
      {error && !busy ? (
        <div class="home-failure">
          <ErrorText error={error} />
          {engine.kind === 'failed' && error === engine.error && (
            <button class="button primary" onClick={props.retryEngine}>
              Retry
            </button>
          )}
          {error.includes(KEPT_RECORDING) && (
            <button class="button" onClick={() => void reveal.run()}>
              Show recording
            </button>
          )}
        </div>
      ) : recordingSince !== null ? (
        <>
          <p class="home-line">
            <span class="home-rec-dot" /> <span class="home-timer">{clock(now - recordingSince)}</span> Recording, tap
            the orb or press Space to stop
          </p>
          {engine.kind === 'loading' && <p class="home-line muted">{ENGINE_LOADING}</p>}
        </>
      ) : props.systemRecording ? (
        <>
          <p class="home-line">
            {shortcut.keys ? (
              <>
                Recording from any app, press <KeyCaps keys={shortcut.keys} /> to stop
              </>
            ) : (
              'Recording from any app, press your shortcut again to stop'
            )}
          </p>
          {engine.kind === 'loading' && <p class="home-line muted">{ENGINE_LOADING}</p>}
        </>
      ) : processing ? (
        <div class="home-progress">
          {processing.fileName && <p class="home-line home-file-name">{processing.fileName}</p>}
          <p class="home-line">
            <span>{processing.status}</span>
            <span>{view?.percent != null ? `${view.percent}%` : 'Active'}</span>
          </p>
          <HomeBar percent={view?.percent ?? null} />
          <p class="home-line muted">
            <span>{elapsedText(now - processing.startedAt)}</span>
            <span>{processing.cancelling ? 'Cancelling' : view?.label}</span>
            {processing.kind === 'file' && (
              <button class="button" onClick={props.onCancelFile} disabled={processing.cancelling}>
                Cancel
              </button>
            )}
          </p>
        </div>
      ) : engine.kind === 'ready' && engine.microphone === false ? (
        <NoMicrophone connect={props.connectMicrophone} soundSystem={engine.soundSystemSilent === true} />
      ) : engine.kind === 'ready' ? (
        <p class="home-line">
          {shortcut.keys ? (
            <>
              {props.hasResult ? 'Press to record again, or use' : 'Press to record here, or use'}{' '}
              <KeyCaps keys={shortcut.keys} /> from any app
            </>
          ) : (
            `${props.hasResult ? 'Press to record again.' : 'Press to record here.'} ${shortcut.advice}`
          )}
        </p>
      ) : (
        <p class="home-line">{ENGINE_LOADING}</p>
      )}
    </div>
  );
}
