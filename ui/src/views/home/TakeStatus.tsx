// The line under the orb: a failure with what can be done about it, the running take's clock, a
// shortcut take in another app, the transcription's progress, or how to start.
import { ErrorText, KeyCaps } from '../../kit/components';
import { KEPT_RECORDING } from '../../kit/dictation_messages';
import { useAction } from '../../kit/hooks';
import { elapsedText } from '../../kit/progress';
import type { EngineState } from '../../kit/shell_context';
import { clock } from './home_text';
import type { Processing } from './main_take';

export interface TakeStatusProps {
  engine: EngineState;
  retryEngine(): void;
  error: string | null;
  setError(text: string | null): void;
  recordingSince: number | null;
  systemRecording: boolean;
  systemProcessing: boolean;
  processing: Processing | null;
  hasResult: boolean;
  keys: string[];
  now: number;
  onCancelFile(): void;
}

export function TakeStatus(props: TakeStatusProps) {
  const { engine, error, recordingSince, processing, keys, now } = props;
  const reveal = useAction((call) => call('reveal_untranscribed_takes'), { onError: props.setError });
  const busy = recordingSince !== null || props.systemRecording || processing !== null || props.systemProcessing;
  const view = processing?.view ?? null;

  return (
    <div class="home-status" role="status">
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
        <p class="home-line">
          <span class="home-rec-dot" /> <span class="home-timer">{clock(now - recordingSince)}</span> Recording, tap the orb or press Space to stop
        </p>
      ) : props.systemRecording ? (
        <p class="home-line">
          Recording from any app, press <KeyCaps keys={keys} /> to stop
        </p>
      ) : processing ? (
        <div class="home-progress">
          <p class="home-line">
            <span>{processing.status}</span>
            <span>{view?.percent != null ? `${view.percent}%` : 'Active'}</span>
          </p>
          <div class={`home-bar${view?.percent == null ? ' indeterminate' : ''}`}>
            <span style={{ width: `${view?.percent ?? 0}%` }} />
          </div>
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
      ) : engine.kind === 'ready' ? (
        <p class="home-line">
          {props.hasResult ? 'Press to record again, or use' : 'Press to record here, or use'} <KeyCaps keys={keys} /> from any app
        </p>
      ) : (
        <p class="home-line">Loading local speech engine...</p>
      )}
    </div>
  );
}
