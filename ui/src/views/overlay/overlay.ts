// The recording pill. The core drives it by calling the six global functions this module
// installs; the page itself only takes the "audio-level" event and lets the user drag the window.
// Plain DOM, no page library: the pill must come up at once in a small window.
import { nameColor } from '../../kit/app_color';
import { STORE_KEYS } from '../../kit/editions';
import { counted, formatClock } from '../../kit/format';
import { MOTION_STEP_MS } from '../../kit/motion';
import { PLATFORM_WORDS } from '../../kit/platform_words';
import { resolvedTheme } from '../../kit/theme';

export const BAR_COUNT = 34;
// The pill moves a step at a time (kit/motion.ts): while it records with each level event, while
// it processes every MOTION_STEP_MS.
const PULSE_MS = 1400;
const SPIN_MS = 1000;
const SWEEP_MS = 1300;
// A take pressed before the speech engine was ready: beside the level bars while it records, in
// place of the progress once it waits for the engine.
export const ENGINE_GETTING_READY = 'Loading local speech engine...';

export interface OverlayResult {
  ok?: unknown;
  words?: unknown;
  app?: unknown;
  reason?: unknown;
  copied?: unknown;
  note?: unknown;
}

export interface OverlayFunctions {
  setRecording(name: unknown): void;
  setTargetIcon(name: unknown, url: unknown): void;
  setProcessing(): void;
  setEngineWaiting(waiting: unknown): void;
  setResult(result: OverlayResult | null | undefined): void;
  setHidden(): void;
}

export interface OverlayDeps {
  listen(event: 'audio-level', handler: (payload: unknown) => void): unknown;
  startDragging(): Promise<unknown>;
  storage(): Pick<Storage, 'getItem'> | undefined;
}

// A level event's value: the mean absolute sample value scaled so that 1/9 already fills a bar.
export function levelValue(payload: unknown): number {
  const number = typeof payload === 'number' && Number.isFinite(payload) ? payload : 0;
  const n = Math.max(0, number);
  return Math.min(1, Math.max(0, Math.sqrt(9 * n)));
}

// The expected processing time of a take of this length, and the fraction shown after t ms.
export function expectedProcessingMs(recordingMs: number): number {
  return 1200 + 0.09 * recordingMs;
}

export function progressFraction(elapsedMs: number, expectedMs: number): number {
  return 0.1 + 0.85 * Math.min(1, elapsedMs / expectedMs);
}

// The recording orb's glow `ms` into the take: it swells and fades back once every 1.4 s.
export function pulseGlow(ms: number): string {
  const swell = (1 - Math.cos((2 * Math.PI * (ms % PULSE_MS)) / PULSE_MS)) / 2;
  const px = (value: number) => `${(value * swell).toFixed(1)}px`;
  return `0 0 ${px(10)} ${px(4)} rgba(239, 68, 68, ${(0.55 - 0.2 * swell).toFixed(3)})`;
}

// The processing spinner's turn (degrees) and the shimmer's place (its background position, %)
// `ms` into the processing.
export function spinDegrees(ms: number): number {
  return (360 * (ms % SPIN_MS)) / SPIN_MS;
}

export function shimmerPercent(ms: number): number {
  return -40 + (180 * (ms % SWEEP_MS)) / SWEEP_MS;
}

export interface ResultView {
  title: string;
  detail: string | null;
  state: 'ok' | 'fail';
}

// What the pill says about a finished dictation.
export function resultView(result: OverlayResult | null | undefined): ResultView {
  const r = result ?? {};
  const app = typeof r.app === 'string' && r.app.trim() !== '' ? r.app.trim() : null;
  const words = typeof r.words === 'number' && Number.isFinite(r.words) ? r.words : 0;
  const wordsText = counted(words, 'word');
  const state = r.ok ? 'ok' : 'fail';
  if (typeof r.note === 'string' && r.note !== '') {
    const split = r.note.indexOf(': ', 1);
    if (split > 0) {
      const rest = r.note.slice(split + 2);
      return { title: r.note.slice(0, split), detail: rest.charAt(0).toUpperCase() + rest.slice(1), state };
    }
    return { title: r.note, detail: null, state };
  }
  if (r.ok && r.copied) return { title: 'Copied', detail: wordsText, state: 'ok' };
  if (r.ok) return { title: app ? `Pasted into ${app}` : 'Pasted', detail: wordsText, state: 'ok' };
  return {
    title: 'Paste failed. Your text is in Ferrowhistle.',
    detail:
      r.reason === 'accessibility' ? `Auto-paste needs ${PLATFORM_WORDS.typingNeeds}` : 'Open Ferrowhistle to copy it',
    state: 'fail',
  };
}

// The theme of the main page's store: the first store key that holds one wins; dark otherwise.
export function storedTheme(storage: Pick<Storage, 'getItem'> | undefined): unknown {
  try {
    for (const key of STORE_KEYS) {
      const text = storage?.getItem(key);
      if (!text) continue;
      const theme = (JSON.parse(text) as { state?: { settings?: { theme?: unknown } } })?.state?.settings?.theme;
      if (theme !== undefined && theme !== null) return theme;
    }
  } catch {
    // Unreadable storage keeps the dark look.
  }
  return 'dark';
}

type StateClass = 'recording' | 'processing' | 'ok' | 'fail' | null;

export function installOverlay(doc: Document, deps: OverlayDeps): OverlayFunctions {
  const find = <T extends HTMLElement>(selector: string) => doc.querySelector(selector) as T;
  const pill = find<HTMLDivElement>('#pill');
  const timer = find<HTMLSpanElement>('.timer');
  const bars = find<HTMLDivElement>('.bars');
  const progressFill = find<HTMLDivElement>('.progress-fill');
  const shimmer = find<HTMLDivElement>('.shimmer');
  const orb = find<HTMLDivElement>('.orb');
  const title = find<HTMLSpanElement>('.message-title');
  const detail = find<HTMLSpanElement>('.message-detail');
  const targetName = find<HTMLSpanElement>('.target-name');
  const square = find<HTMLSpanElement>('.target-square');
  const letter = find<HTMLSpanElement>('.target-letter');
  const icon = find<HTMLImageElement>('.target-icon');
  find<HTMLSpanElement>('.engine-note').textContent = ENGINE_GETTING_READY;

  let seconds = 0;
  let recordingSince = 0;
  let timerInterval: ReturnType<typeof setInterval> | undefined;
  let levelHistory: number[] = new Array(BAR_COUNT).fill(0);
  let levelActive = false;
  let targetApp: string | null = null;
  let progressTimer: ReturnType<typeof setInterval> | undefined;
  let stateClass: StateClass = null;
  let hidden = true;
  let determinate = false;
  let engineWaiting = false;
  // How long the take being processed recorded, for the estimate once the engine is ready.
  let processedRecordingMs = 0;

  const barElements: HTMLSpanElement[] = [];
  for (let i = 0; i < BAR_COUNT; i += 1) {
    const bar = doc.createElement('span');
    bar.className = 'bar';
    bars.appendChild(bar);
    barElements.push(bar);
  }

  function render() {
    const classes = ['pill'];
    if (stateClass) classes.push(stateClass);
    if (determinate) classes.push('determinate');
    if (engineWaiting && (stateClass === 'recording' || stateClass === 'processing')) classes.push('engine-waiting');
    if (targetApp !== null) classes.push('has-app');
    if (hidden) classes.push('hidden');
    pill.className = classes.join(' ');
  }

  function switchTo(next: StateClass) {
    stateClass = next;
    hidden = false;
    if (next !== 'processing') determinate = false;
    orb.style.boxShadow = '';
    orb.style.transform = '';
    render();
  }

  function drawBars() {
    levelHistory.forEach((value, index) => {
      barElements[index].style.height = `${3 + 23 * value}px`;
    });
  }

  function showMessage(text: string, second: string | null = null) {
    title.textContent = text;
    detail.textContent = second ?? '';
    detail.hidden = second === null;
  }

  function stopTimer() {
    if (timerInterval !== undefined) clearInterval(timerInterval);
    timerInterval = undefined;
  }

  function stopLevels() {
    levelActive = false;
  }

  function stopProgress() {
    if (progressTimer !== undefined) clearInterval(progressTimer);
    progressTimer = undefined;
  }

  function applyAppearance() {
    doc.documentElement.setAttribute('data-theme', resolvedTheme(storedTheme(deps.storage())));
  }

  function setDeterminate(on: boolean) {
    if (determinate !== on) {
      determinate = on;
      render();
    }
  }

  // The spinner and the shimmer while no percentage is shown; the filled ring stands still.
  function moveProcessing(ms: number) {
    orb.style.transform = determinate ? '' : `rotate(${spinDegrees(ms).toFixed(1)}deg)`;
    shimmer.style.backgroundPosition = `${shimmerPercent(ms).toFixed(1)}% 0`;
  }

  // The clock of the processing state: counts from the moment it is called. The clock and the
  // progress every 200 ms, the motion a step between.
  function runProcessingClock(tick: () => void) {
    stopProgress();
    const started = Date.now();
    let steps = 0;
    const run = () => {
      const elapsed = Date.now() - started;
      if (steps % 2 === 0) {
        timer.textContent = formatClock(Math.floor(elapsed / 1000));
        tick();
      }
      steps += 1;
      moveProcessing(elapsed);
    };
    run();
    progressTimer = setInterval(run, MOTION_STEP_MS);
  }

  function waitForEngine() {
    setDeterminate(false);
    showMessage(ENGINE_GETTING_READY);
    runProcessingClock(() => {});
  }

  function estimateProgress(recordingMs: number) {
    showMessage('Transcribing...');
    const started = Date.now();
    const expected = expectedProcessingMs(recordingMs);
    runProcessingClock(() => {
      const elapsed = Date.now() - started;
      if (recordingMs === 0 || elapsed > 1.15 * expected) {
        setDeterminate(false);
        showMessage(recordingMs > 0 ? 'Finishing up...' : 'Transcribing...');
        return;
      }
      const fraction = progressFraction(elapsed, expected);
      setDeterminate(true);
      orb.style.setProperty('--progress', fraction.toFixed(3));
      progressFill.style.width = `${(fraction * 100).toFixed(1)}%`;
      showMessage(`Transcribing ${Math.round(fraction * 100)}%`);
    });
  }

  deps.listen('audio-level', (payload) => {
    if (!levelActive) return;
    levelHistory = [...levelHistory.slice(1), levelValue(payload)];
    drawBars();
    orb.style.boxShadow = pulseGlow(Date.now() - recordingSince);
  });

  let dragFrom: { x: number; y: number } | null = null;
  pill.addEventListener('mousedown', (event) => {
    dragFrom = { x: event.screenX, y: event.screenY };
  });
  doc.addEventListener('mousemove', (event) => {
    if (!dragFrom) return;
    if (Math.abs(event.screenX - dragFrom.x) > 2 || Math.abs(event.screenY - dragFrom.y) > 2) {
      dragFrom = null;
      deps.startDragging().catch(() => {});
    }
  });
  doc.addEventListener('mouseup', () => {
    dragFrom = null;
  });

  const functions: OverlayFunctions = {
    setRecording(name) {
      stopProgress();
      applyAppearance();
      if (typeof name === 'string' && name.trim() !== '') {
        targetApp = name.trim();
        targetName.textContent = targetApp;
        letter.textContent = targetApp.charAt(0).toUpperCase();
        square.style.background = nameColor(targetApp);
        square.classList.remove('has-icon');
        icon.removeAttribute('src');
      } else {
        targetApp = null;
      }
      switchTo('recording');
      stopTimer();
      seconds = 0;
      recordingSince = Date.now();
      timer.textContent = formatClock(0);
      timerInterval = setInterval(() => {
        seconds += 1;
        timer.textContent = formatClock(seconds);
      }, 1000);
      levelHistory = new Array(BAR_COUNT).fill(0);
      drawBars();
      levelActive = true;
    },

    setTargetIcon(name, url) {
      if (targetApp === null || name !== targetApp) return;
      if (typeof url !== 'string' || !url.startsWith('data:image/png')) return;
      letter.textContent = '';
      square.style.background = 'transparent';
      icon.src = url;
      square.classList.add('has-icon');
    },

    setProcessing() {
      const recordingMs = seconds * 1000;
      stopTimer();
      stopLevels();
      switchTo('processing');
      processedRecordingMs = recordingMs;
      if (engineWaiting) {
        waitForEngine();
        return;
      }
      estimateProgress(recordingMs);
    },

    setEngineWaiting(waiting) {
      const was = engineWaiting;
      engineWaiting = waiting === true;
      render();
      // Ready while the take waited: the transcription's estimate starts now.
      if (was && !engineWaiting && stateClass === 'processing') estimateProgress(processedRecordingMs);
    },

    setResult(result) {
      engineWaiting = false;
      stopTimer();
      stopLevels();
      stopProgress();
      const view = resultView(result);
      showMessage(view.title, view.detail);
      switchTo(view.state);
    },

    setHidden() {
      engineWaiting = false;
      stopTimer();
      stopLevels();
      stopProgress();
      hidden = true;
      render();
    },
  };

  applyAppearance();
  drawBars();
  render();
  return functions;
}
