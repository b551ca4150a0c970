import { invoke } from './shell';

// When the page asks the updater for a new version: on start, every 4 hours, on wake and focus
// when enough time passed, and once more when a deferred check can run because the page is idle.
export type CheckReason = 'startup' | 'interval' | 'wake' | 'focus' | 'idle';
export type CheckDecision = 'run' | 'skip' | 'defer';

export const CHECK_INTERVAL_MS = 14_400_000;
export const WAKE_GAP_MS = 300_000;
export const FOCUS_GAP_MS = 1_800_000;

export interface CheckSituation {
  inFlight: boolean;
  busy: boolean;
  // Time of the last check in ms, or null before the first one.
  lastCheckAt: number | null;
  now: number;
}

export function decideCheck(reason: CheckReason, situation: CheckSituation): CheckDecision {
  if (situation.inFlight) return 'skip';
  if (situation.busy) return reason === 'idle' ? 'skip' : 'defer';
  if (reason === 'startup' || reason === 'idle' || reason === 'interval') return 'run';
  if (situation.lastCheckAt === null) return 'run';
  const gap = reason === 'wake' ? WAKE_GAP_MS : FOCUS_GAP_MS;
  return situation.now - situation.lastCheckAt >= gap ? 'run' : 'skip';
}

// The update's notes as prompt lines: markdown markers stripped, empty lines and a title line dropped.
export function promptNoteLines(notes: string): string[] {
  const lines = notes
    .split(/\r?\n/)
    .map((line) =>
      line
        .replace(/^\s*#+\s*/, '')
        .replace(/^\s*[-*]\s+/, '')
        .replace(/\*\*/g, '')
        .trim(),
    )
    .filter((line) => line !== '');
  if (lines.length > 0 && /^(what'?s new|ferrowhistle\s+\d)/i.test(lines[0])) lines.shift();
  return lines;
}

export interface FoundUpdate {
  version: string;
  notes: string;
}

// The updater's answer when the build names no update source: nothing was checked.
export const NO_UPDATE_SOURCE = 'unconfigured';
export type UpdaterAnswer = FoundUpdate | null | typeof NO_UPDATE_SOURCE;
export type CheckStatus = 'checking' | 'ok' | 'failed' | typeof NO_UPDATE_SOURCE;

export async function askUpdater(): Promise<UpdaterAnswer> {
  const answer = await invoke('plugin:updater|check');
  if (!answer.configured) return NO_UPDATE_SOURCE;
  return answer.update ? { version: answer.update.version, notes: answer.update.body } : null;
}

export interface UpdateCheckerDeps {
  now(): number;
  busy(): boolean;
  ask(reason: CheckReason): Promise<UpdaterAnswer>;
  onStatus(status: CheckStatus): void;
  onResult(update: FoundUpdate | null): void;
}

// Keeps the check state between reasons: the time of the last check, a check in flight and a
// deferred one, which runs with the reason "idle" when the page is no longer busy.
export class UpdateChecker {
  private lastCheckAt: number | null = null;
  private inFlight = false;
  private deferred = false;

  constructor(private readonly deps: UpdateCheckerDeps) {}

  get hasDeferred(): boolean {
    return this.deferred;
  }

  async check(reason: CheckReason): Promise<CheckDecision> {
    const decision = decideCheck(reason, {
      inFlight: this.inFlight,
      busy: this.deps.busy(),
      lastCheckAt: this.lastCheckAt,
      now: this.deps.now(),
    });
    if (decision === 'defer') this.deferred = true;
    if (decision !== 'run') return decision;
    this.deferred = false;
    this.inFlight = true;
    this.lastCheckAt = this.deps.now();
    this.deps.onStatus('checking');
    try {
      const update = await this.deps.ask(reason);
      if (update === NO_UPDATE_SOURCE) {
        this.deps.onStatus(NO_UPDATE_SOURCE);
        this.deps.onResult(null);
        return 'run';
      }
      if (update && this.deps.busy()) {
        this.deferred = true;
        return 'defer';
      }
      this.deps.onStatus('ok');
      this.deps.onResult(update);
      return 'run';
    } catch (error) {
      this.deps.onStatus('failed');
      console.warn('Update check failed:', error);
      return 'run';
    } finally {
      this.inFlight = false;
    }
  }

  // The page stopped being busy: a deferred check runs now.
  idle(): Promise<CheckDecision> | null {
    return this.deferred ? this.check('idle') : null;
  }
}
