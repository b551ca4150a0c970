// Background downloads on Home: one row per download kind, fed by the core's progress payloads.
import type { ModelDownloadProgress } from '../../kit/commands';
import { byteSize } from '../../kit/format';

// A background download's payload, which always names its kind.
export type BackgroundDownload = ModelDownloadProgress & { kind: string };
export type DownloadRows = Record<string, BackgroundDownload>;

export function isBackgroundDownload(payload: ModelDownloadProgress | null): payload is BackgroundDownload {
  return Boolean(payload?.background) && payload?.kind !== undefined;
}

// Folds one payload into the rows. A restart of a kind already downloading (nothing downloaded
// yet) only refreshes its status, so the row keeps its figures instead of dropping to zero.
export function applyDownload(rows: DownloadRows, payload: BackgroundDownload): DownloadRows {
  const current = rows[payload.kind];
  if (payload.state === 'downloading' && payload.downloaded_bytes === 0 && current?.state === 'downloading') {
    return { ...rows, [payload.kind]: { ...current, status: payload.status } };
  }
  return { ...rows, [payload.kind]: payload };
}

function labelOf(row: ModelDownloadProgress): string {
  return row.label?.trim() || 'speech engine';
}

export function downloadTitle(row: ModelDownloadProgress): string {
  const label = labelOf(row);
  if (row.state === 'failed') return `Could not download the ${label}.`;
  if (row.state === 'done') return `${label.charAt(0).toUpperCase()}${label.slice(1)} ready.`;
  if (row.state === 'verifying') return `Verifying ${label}`;
  let title = `Downloading ${label}`;
  if (row.total_bytes) title += `, ${byteSize(row.downloaded_bytes)} of ${byteSize(row.total_bytes)}`;
  else if (row.downloaded_bytes > 0) title += `, ${byteSize(row.downloaded_bytes)}`;
  if (row.eta_secs != null && Number.isFinite(row.eta_secs) && row.eta_secs >= 0) {
    title += row.eta_secs < 60 ? ', less than a minute left' : `, about ${Math.ceil(row.eta_secs / 60)} min left`;
  }
  return title;
}

// The row's percentage, or null when it has none to show.
export function downloadPercent(row: ModelDownloadProgress): number | null {
  if (row.state === 'verifying') return null;
  if (row.total_bytes) return Math.min(100, Math.max(0, Math.round((row.downloaded_bytes / row.total_bytes) * 100)));
  if (Number.isFinite(row.progress) && row.progress >= 0 && row.progress <= 1) return Math.round(row.progress * 100);
  return null;
}

export function downloadFootnote(row: ModelDownloadProgress): string {
  if (row.state === 'failed')
    return `${row.error ? `${row.error} ` : ''}Dictation keeps working with the current engine.`;
  if (row.state === 'done') return 'Switching over between dictations.';
  if (row.state === 'verifying') return 'Checking the file before it is used. Dictation keeps working.';
  return 'Dictation keeps working while it downloads.';
}
