// The rows of the downloads that run while dictation keeps working (speaker labels, engine updates).
import { useEffect, useRef, useState } from 'preact/hooks';

import { appStore } from '../../kit/app_store';
import { ErrorText } from '../../kit/components';
import { useAction, useEvent } from '../../kit/hooks';
import {
  applyDownload,
  downloadFootnote,
  downloadPercent,
  downloadTitle,
  isBackgroundDownload,
  type DownloadRows,
} from './downloads';
import { HomeBar } from './HomeBar';

const DONE_ROW_MS = 4000;
const WINDOWS_ENGINE_KINDS = new Set(['speech-engine-upgrade', 'speech-engine-backup']);

export function BackgroundDownloads({ retryEngine }: { retryEngine(): void }) {
  const [rows, setRows] = useState<DownloadRows>({});
  const doneTimers = useRef(new Map<string, ReturnType<typeof setTimeout>>());

  useEffect(() => () => doneTimers.current.forEach((timer) => clearTimeout(timer)), []);

  useEvent('model-download-progress', (payload) => {
    if (!isBackgroundDownload(payload)) return;
    const pending = doneTimers.current.get(payload.kind);
    if (pending) {
      clearTimeout(pending);
      doneTimers.current.delete(payload.kind);
    }
    setRows((current) => applyDownload(current, payload));
    if (payload.state === 'done') {
      const timer = setTimeout(() => {
        doneTimers.current.delete(payload.kind);
        setRows((current) => {
          if (current[payload.kind]?.state !== 'done') return current;
          const { [payload.kind]: _gone, ...rest } = current;
          return rest;
        });
      }, DONE_ROW_MS);
      doneTimers.current.set(payload.kind, timer);
    }
  });

  const retry = useAction(async (call, kind: string) => {
    if (kind === 'speaker-labels') {
      await call('prepare_diarization_engine');
      appStore.getState().updateSettings({ speakerDiarization: true });
    } else if (WINDOWS_ENGINE_KINDS.has(kind)) {
      await call('retry_windows_engine_download');
    } else {
      retryEngine();
    }
  });

  const list = Object.values(rows);
  if (list.length === 0) return null;
  return (
    <div class="home-downloads">
      {list.map((row) => {
        const percent = downloadPercent(row);
        return (
          <div key={row.kind} class="home-download-row" data-kind={row.kind} data-state={row.state}>
            <p class="home-line">
              <span>{downloadTitle(row)}</span>
              {percent !== null && row.state !== 'failed' && <span>{percent}%</span>}
              {row.state === 'failed' && (
                <button class="button" onClick={() => void retry.run(row.kind)}>
                  Retry
                </button>
              )}
            </p>
            {row.state !== 'failed' && row.state !== 'done' && <HomeBar percent={percent} />}
            <p class="muted">{downloadFootnote(row)}</p>
          </div>
        );
      })}
      <ErrorText error={retry.error} />
    </div>
  );
}
