// The screen shown alone while this edition's first speech engine downloads.
import type { ModelDownloadProgress } from '../../kit/commands';
import { ProgressBar } from '../../kit/components';
import { byteSize } from '../../kit/format';

export function downloadFigures(payload: ModelDownloadProgress): string {
  return payload.total_bytes
    ? `${byteSize(payload.downloaded_bytes)} / ${byteSize(payload.total_bytes)}`
    : byteSize(payload.downloaded_bytes);
}

export const LOADING_HINT = 'The speech model is on this computer already; loading it takes a few seconds.';

export function FirstDownload({ payload }: { payload: ModelDownloadProgress }) {
  // The core's event of a load from disk names no kind of download.
  const loading = !payload.kind;
  const indeterminate = payload.progress < 0;
  const fraction = Math.max(0, Math.min(1, payload.progress));
  const percent = Math.round(fraction * 100);
  const steps = payload.step_total ?? 0;
  const circumference = 2 * Math.PI * 54;
  return (
    <section class="shell-first-download" role="status">
      <svg
        class={`shell-first-download-orb${indeterminate ? ' spinning' : ''}`}
        viewBox="0 0 120 120"
        aria-hidden="true"
      >
        <circle class="track" cx="60" cy="60" r="54" />
        <circle
          class="fill"
          cx="60"
          cy="60"
          r="54"
          stroke-dasharray={circumference}
          stroke-dashoffset={indeterminate ? circumference * 0.75 : circumference * (1 - fraction)}
        />
      </svg>
      {steps > 1 && (
        <>
          <p class="shell-first-download-step">
            Step {payload.step_current ?? 1} of {steps}
          </p>
          <div class="shell-first-download-dots">
            {Array.from({ length: steps }, (_, index) => (
              <span key={index} class={index + 1 <= (payload.step_current ?? 1) ? 'on' : ''} />
            ))}
          </div>
        </>
      )}
      <h1>Setting Up Ferrowhistle</h1>
      <p class="shell-first-download-status">{payload.status}</p>
      <p class="shell-first-download-hint">
        {loading
          ? LOADING_HINT
          : payload.downloaded_bytes > 0
            ? 'Continuing saved setup progress for this edition.'
            : 'Needed the first time this edition downloads its local speech engine.'}
      </p>
      <ProgressBar fraction={indeterminate ? null : percent / 100} label="Setting up" />
      {!loading && (
        <p class="shell-first-download-figures">
          <span>{downloadFigures(payload)}</span>
          {!indeterminate && <span>{percent}%</span>}
        </p>
      )}
    </section>
  );
}
