// How far along the core is while it transcribes a main-window take or a file. The core reports
// little during decoding, so the bar is estimated from the recording's length and the speed this
// computer showed before (kept in local storage), or from the chunk events of long files.
import type { Events } from './commands';

export const SPEED_FACTOR_KEY = 'fw.decodeSpeedFactor';
export const MS_PER_UNIT_KEY = 'fw.longDecodeMsPerUnit';

// The sink's bounds the event also carries play no part in the estimate.
type Chunk = Omit<Events['transcription-chunk'], 'floor' | 'ceil'>;

export interface ProgressView {
  // 0..1, or null when the bar is indeterminate.
  fraction: number | null;
  // Whole percent (1..99, 100 only at completion), or null.
  percent: number | null;
  label: 'Working' | 'Complete' | 'Finishing up' | 'Still working' | 'Active';
}

export interface NumberStorage {
  get(key: string): number | null;
  set(key: string, value: number): void;
}

export const localNumbers: NumberStorage = {
  get(key) {
    try {
      const raw = localStorage.getItem(key);
      const value = raw === null ? NaN : Number(raw);
      return Number.isFinite(value) ? value : null;
    } catch {
      return null;
    }
  },
  set(key, value) {
    try {
      localStorage.setItem(key, String(value));
    } catch {
      // A storage failure loses only the learned speed.
    }
  },
};

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

const STALL_MS = 8000;

function isFinishingStage(status: string): boolean {
  return /speaker|cleaning/i.test(status);
}

function isBeforeDecoding(status: string): boolean {
  return /preparing|loading|download|waiting/i.test(status);
}

// A phase whose progress value says nothing about how far the core is.
function isUnmeasurable(status: string, progress: number): boolean {
  const text = status.trim().toLowerCase();
  if (text.includes('processing chunk')) return false;
  if (text === '') return true;
  if (/detecting speakers|adding speaker labels|aligning speaker labels/.test(text)) return true;
  return text === 'transcribing...' && progress <= 0.15;
}

// A file's stages before recognition take a moment of a long import, however far along the core
// counts them; once a file is cut into windows their own events carry the bar from there.
const FILE_PREPARATION_SHARE = 0.1;

function windowCount(status: string): number | null {
  const found = /processing chunk \d+\s*\/\s*(\d+)/i.exec(status);
  return found ? Number(found[1]) : null;
}

function fileStageFraction(status: string, progress: number): number {
  if (isFinishingStage(status)) return progress;
  const windows = windowCount(status);
  return windows === 1 ? progress : Math.min(progress, FILE_PREPARATION_SHARE);
}

export function shortTakeExpectedMs(recordingMs: number, speedFactor: number): number {
  return (1200 + 0.09 * recordingMs) * speedFactor;
}

// The part of the current chunk thought done: linear up to 0.8, then slowing towards 0.97.
export function easeChunk(t: number): number {
  return t <= 0.8 ? t : 0.8 + 0.17 * (1 - Math.exp(-(t - 0.8) / 0.17));
}

function validChunk(chunk: Chunk): boolean {
  return (
    chunk.count >= 2 &&
    [chunk.done_units, chunk.current_units, chunk.total_units].every(Number.isFinite) &&
    chunk.total_units > 0
  );
}

export class ProgressEstimator {
  private decodingStart: number | null = null;
  private progress = 0;
  private lastProgressAt: number;
  private status = '';
  private finishingSeen = false;
  // `base`: where the bar stood when the chunk events began; they carry it on from there.
  private tracker: { first: number; latest: number; chunk: Chunk; base: number } | null = null;
  private shown = 0;

  // `recordingMs` is null for a file: its length is not known before the core has read it.
  constructor(
    private readonly startedAt: number,
    private readonly recordingMs: number | null,
    private readonly storage: NumberStorage = localNumbers,
  ) {
    this.lastProgressAt = startedAt;
  }

  speedFactor(): number {
    const stored = this.storage.get(SPEED_FACTOR_KEY);
    return stored === null ? 1 : clamp(stored, 0.2, 3);
  }

  private storedMsPerUnit(): number | null {
    const stored = this.storage.get(MS_PER_UNIT_KEY);
    return stored === null ? null : clamp(stored, 5, 4000);
  }

  // A status text and progress value from the core ("transcription-progress" or the page's own).
  onProgress(progress: number, status: string | null, now: number): void {
    this.progress = clamp(Number.isFinite(progress) ? progress : 0, 0, 1);
    this.lastProgressAt = now;
    if (status !== null && status !== '') this.status = status;
    if (isFinishingStage(this.status)) this.finishingSeen = true;
    else if (this.decodingStart === null && !isBeforeDecoding(this.status)) this.decodingStart = now;
  }

  onChunk(chunk: Chunk, now: number): void {
    if (!validChunk(chunk)) return;
    const previous = this.tracker?.chunk;
    if (!previous || chunk.done_units < previous.done_units || chunk.total_units !== previous.total_units) {
      // The core's coarse stages may have moved the bar already; the chunks go on from there
      // rather than waiting, still, for the estimate to catch up.
      this.tracker = { first: now, latest: now, chunk, base: clamp(this.shown, 0.1, 0.97) };
    } else {
      this.tracker = { ...this.tracker!, latest: now, chunk };
    }
    this.lastProgressAt = now;
  }

  private msPerUnit(): number {
    const tracker = this.tracker!;
    const perUnit =
      tracker.chunk.done_units > 0
        ? (tracker.latest - tracker.first) / tracker.chunk.done_units
        : (this.storedMsPerUnit() ?? 90 * this.speedFactor());
    return clamp(perUnit, 5, 4000);
  }

  private chunkEstimate(now: number): { fraction: number; overdue: boolean } {
    const tracker = this.tracker!;
    const { done_units: done, current_units: current, total_units: total } = tracker.chunk;
    const since = now - tracker.latest;
    if (current === 0 && done >= total) {
      return { fraction: 0.97 + 0.02 * (1 - Math.exp(-since / 2000)), overdue: since > 60_000 };
    }
    const chunkMs = Math.max(1, current * this.msPerUnit());
    const eased = easeChunk(since / chunkMs);
    return {
      fraction: tracker.base + (0.97 - tracker.base) * clamp((done + current * eased) / total, 0, 1),
      overdue: since > Math.max(30_000, 4 * chunkMs),
    };
  }

  view(now: number): ProgressView {
    const finishing = isFinishingStage(this.status);
    let estimate: number | null = null;
    let label: ProgressView['label'] = 'Working';
    let overdue = false;
    if (this.tracker) {
      const chunk = this.chunkEstimate(now);
      estimate = chunk.fraction;
      overdue = chunk.overdue;
    } else if (this.decodingStart !== null && !finishing && this.recordingMs !== null) {
      const expected = shortTakeExpectedMs(this.recordingMs, this.speedFactor());
      const decoding = now - this.decodingStart;
      estimate = Math.max(this.progress, 0.1 + 0.85 * Math.min(1, decoding / expected));
      if (decoding > 1.15 * expected) {
        label = 'Finishing up';
        overdue = true;
      }
    }
    if (now - this.lastProgressAt > STALL_MS || (this.tracker && overdue)) label = 'Still working';

    let fraction: number | null = null;
    if (estimate !== null && !overdue) fraction = estimate;
    else if (this.progress > 0 && this.progress < 1 && !isUnmeasurable(this.status, this.progress)) {
      fraction = this.recordingMs === null ? fileStageFraction(this.status, this.progress) : this.progress;
    }
    if (fraction === null) return { fraction: null, percent: null, label: 'Active' };
    // Within one take the bar only moves forward, except while the core finishes up.
    if (!finishing) fraction = Math.max(fraction, this.shown);
    this.shown = fraction;
    const percent = clamp(Math.round(fraction * 100), 1, 99);
    return { fraction, percent, label };
  }

  // After a finished take: keeps what it showed about this computer's speed.
  learn(now: number): void {
    const tracker = this.tracker;
    if (tracker) {
      const { chunk } = tracker;
      if (chunk.current_units === 0 && chunk.done_units >= chunk.total_units && tracker.latest > tracker.first) {
        const fresh = clamp((tracker.latest - tracker.first) / chunk.total_units, 5, 4000);
        const old = this.storedMsPerUnit();
        this.storage.set(MS_PER_UNIT_KEY, old === null ? fresh : clamp(0.5 * old + 0.5 * fresh, 5, 4000));
      }
      return;
    }
    if (this.decodingStart === null || this.finishingSeen || this.recordingMs === null || this.recordingMs < 1000)
      return;
    const ratio = clamp((now - this.decodingStart) / shortTakeExpectedMs(this.recordingMs, 1), 0.2, 3);
    this.storage.set(SPEED_FACTOR_KEY, clamp(0.6 * this.speedFactor() + 0.4 * ratio, 0.2, 3));
  }
}

// "1:05 elapsed".
export function elapsedText(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')} elapsed`;
}
