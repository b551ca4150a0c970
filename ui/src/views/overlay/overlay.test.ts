import { readFileSync } from 'node:fs';

import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { BAR_COUNT, installOverlay, levelValue, resultView, storedTheme, type OverlayFunctions } from './overlay';

// Vitest runs in the pages' folder.
const page = readFileSync('overlay.html', 'utf8');

let levels: (payload: unknown) => void;
let drags: number;
let overlay: OverlayFunctions;
const pill = () => document.getElementById('pill')!;
const classes = () => [...pill().classList].filter((name) => name !== 'pill').sort();
const text = (selector: string) => document.querySelector(selector)!.textContent;
const barHeights = () => [...document.querySelectorAll<HTMLElement>('.bar')].map((bar) => bar.style.height);

function install() {
  document.body.innerHTML = /<body>([\s\S]*)<script/.exec(page)![1];
  drags = 0;
  overlay = installOverlay(document, {
    listen: (_event, handler) => (levels = handler),
    startDragging: () => {
      drags += 1;
      return Promise.reject('no window');
    },
    storage: () => localStorage,
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  install();
});
afterEach(() => vi.useRealTimers());

describe('the pill', () => {
  it('starts hidden, in the dark look', () => {
    expect(classes()).toEqual(['hidden']);
    expect(document.documentElement.getAttribute('data-theme')).toBe('dark');
    expect(document.querySelectorAll('.bar')).toHaveLength(BAR_COUNT);
  });

  it('records into a named application with a counting timer and moving level bars', () => {
    overlay.setRecording('  Outlook ');
    expect(classes()).toEqual(['has-app', 'recording']);
    expect(text('.target-name')).toBe('Outlook');
    expect(text('.target-letter')).toBe('O');
    expect(text('.timer')).toBe('0:00');
    vi.advanceTimersByTime(3000);
    expect(text('.timer')).toBe('0:03');

    levels(1 / 9);
    levels(0.0001);
    const heights = barHeights();
    expect(heights.at(-2)).toBe('26px');
    expect(Number.parseFloat(heights.at(-1)!)).toBeCloseTo(3 + 23 * Math.sqrt(0.0009), 3);
    expect(heights[0]).toBe('3px');
  });

  it('moves while it records only with each level event: the bars and the pulsing glow', () => {
    overlay.setRecording(null);
    const orb = document.querySelector<HTMLElement>('.orb')!;
    const drawn = () => [orb.style.boxShadow, ...barHeights()].join();
    const glows: string[] = [];
    for (const level of [0.01, 0.02, 0.03, 0.04, 0.05, 0.06, 0.07]) {
      vi.advanceTimersByTime(100);
      levels(level);
      glows.push(orb.style.boxShadow);
    }
    // The glow swells and fades back once every 1.4 s.
    expect(new Set(glows).size).toBe(glows.length);
    expect(glows[0]).toMatch(/rgba\(239, 68, 68, 0\.5\d+\)/);
    const still = drawn();
    vi.advanceTimersByTime(990);
    expect(drawn()).toBe(still);

    // Another state takes the glow off.
    overlay.setResult({ ok: true, words: 1 });
    expect(orb.style.boxShadow).toBe('');
  });

  it('steps its spinner and shimmer ten times a second while it processes without a percentage', () => {
    overlay.setRecording(null);
    overlay.setProcessing();
    const orb = document.querySelector<HTMLElement>('.orb')!;
    const shimmer = document.querySelector<HTMLElement>('.shimmer')!;
    // The spinner's turn (degrees) and the shimmer's place (%).
    const shown = () =>
      [orb.style.transform, shimmer.style.backgroundPosition].map((value) =>
        Number.parseFloat(/-?[\d.]+/.exec(value)![0]),
      );
    const steps = [];
    for (let step = 0; step < 10; step += 1) {
      steps.push(shown());
      vi.advanceTimersByTime(50);
      expect(shown()).toEqual(steps.at(-1));
      vi.advanceTimersByTime(50);
    }
    expect(steps[0]).toEqual([0, -40]);
    expect(steps[5][0]).toBeCloseTo(180, 6);
    expect(steps[5][1]).toBeCloseTo(-40 + (180 * 500) / 1300, 1);
    expect(new Set(steps.map((step) => step.join())).size).toBe(10);

    // With a percentage the ring is filled and stands still.
    overlay.setRecording(null);
    vi.advanceTimersByTime(10_000);
    overlay.setProcessing();
    vi.advanceTimersByTime(300);
    expect(classes()).toContain('determinate');
    expect(orb.style.transform).toBe('');
  });

  it('shows no target label for no name or blanks, and takes icons only for the current target', () => {
    overlay.setRecording('Word');
    overlay.setRecording('   ');
    expect(classes()).toEqual(['recording']);
    overlay.setRecording(null);
    expect(classes()).toEqual(['recording']);

    overlay.setRecording('Slack');
    overlay.setTargetIcon('Teams', 'data:image/png;base64,AAAA');
    expect(document.querySelector('.target-square')!.classList.contains('has-icon')).toBe(false);
    overlay.setTargetIcon('Slack', 'data:image/jpeg;base64,AAAA');
    expect(document.querySelector('.target-square')!.classList.contains('has-icon')).toBe(false);
    overlay.setTargetIcon('Slack', 'data:image/png;base64,AAAA');
    expect(document.querySelector('.target-square')!.classList.contains('has-icon')).toBe(true);
    expect(document.querySelector<HTMLImageElement>('.target-icon')!.getAttribute('src')).toBe(
      'data:image/png;base64,AAAA',
    );
    expect(text('.target-letter')).toBe('');
  });

  it('ignores levels outside recording', () => {
    levels(0.5);
    expect(barHeights().every((height) => height === '3px')).toBe(true);
    overlay.setRecording(null);
    overlay.setProcessing();
    levels(0.5);
    expect(barHeights().every((height) => height === '3px')).toBe(true);
  });

  it('estimates the progress of a 10 s recording and then says it is finishing', () => {
    overlay.setRecording('Notes');
    vi.advanceTimersByTime(10_000);
    overlay.setProcessing();
    expect(classes()).toEqual(['determinate', 'has-app', 'processing']);
    expect(text('.message-title')).toBe('Transcribing 10%');
    expect(document.querySelector<HTMLElement>('.progress-fill')!.style.width).toBe('10.0%');
    expect(document.querySelector<HTMLElement>('.orb')!.style.getPropertyValue('--progress')).toBe('0.100');

    vi.advanceTimersByTime(1000); // expected 2100 ms: 0.1 + 0.85 × 1000/2100
    expect(text('.message-title')).toBe('Transcribing 50%');
    expect(text('.timer')).toBe('0:01');
    vi.advanceTimersByTime(1400); // 2400 ms: still within 1.15 × expected
    expect(text('.message-title')).toBe('Transcribing 95%');
    vi.advanceTimersByTime(200); // 2600 ms > 2415 ms
    expect(text('.message-title')).toBe('Finishing up...');
    expect(classes()).toEqual(['has-app', 'processing']);
  });

  it('says "Transcribing..." without a percentage when nothing was recorded', () => {
    overlay.setRecording(null);
    overlay.setProcessing();
    expect(text('.message-title')).toBe('Transcribing...');
    expect(classes()).toEqual(['processing']);
    vi.advanceTimersByTime(2000);
    expect(text('.timer')).toBe('0:02');
    expect(text('.message-title')).toBe('Transcribing...');
  });

  it('says the speech engine is getting ready while a take records and waits, then estimates from then on', () => {
    overlay.setEngineWaiting(true);
    overlay.setRecording('Notes');
    expect(classes()).toEqual(['engine-waiting', 'has-app', 'recording']);
    expect(text('.engine-note')).toBe('Loading local speech engine...');
    vi.advanceTimersByTime(10_000);

    overlay.setProcessing();
    expect(classes()).toEqual(['engine-waiting', 'has-app', 'processing']);
    expect(text('.message-title')).toBe('Loading local speech engine...');
    vi.advanceTimersByTime(30_000);
    expect(text('.message-title')).toBe('Loading local speech engine...');
    expect(text('.timer')).toBe('0:30');

    // Ready: the 10 s take's estimate starts at 10% and the clock again at 0.
    overlay.setEngineWaiting(false);
    expect(classes()).toEqual(['determinate', 'has-app', 'processing']);
    expect(text('.message-title')).toBe('Transcribing 10%');
    expect(text('.timer')).toBe('0:00');

    // A result ends the waiting too: the next take records without the note.
    overlay.setEngineWaiting(true);
    overlay.setResult({ ok: false, note: 'This recording could not be transcribed.' });
    overlay.setRecording('Notes');
    expect(classes()).toEqual(['has-app', 'recording']);
  });

  it('shows the result without the target label, and hides over the state it was in', () => {
    overlay.setRecording('Word');
    overlay.setResult({ ok: true, words: 12, app: 'Word' });
    expect(classes()).toEqual(['has-app', 'ok']);
    expect(text('.message-title')).toBe('Pasted into Word');
    expect(text('.message-detail')).toBe('12 words');
    vi.advanceTimersByTime(5000);
    expect(text('.timer')).toBe('0:00');
    overlay.setHidden();
    expect(classes()).toEqual(['has-app', 'hidden', 'ok']);
    overlay.setRecording(null);
    expect(classes()).toEqual(['recording']);
  });

  it('starts a drag of its window on the first move of more than 2 px and ignores a refusal', async () => {
    pill().dispatchEvent(new MouseEvent('mousedown', { screenX: 10, screenY: 10, bubbles: true }));
    document.dispatchEvent(new MouseEvent('mousemove', { screenX: 12, screenY: 12 }));
    expect(drags).toBe(0);
    document.dispatchEvent(new MouseEvent('mousemove', { screenX: 13, screenY: 10 }));
    document.dispatchEvent(new MouseEvent('mousemove', { screenX: 30, screenY: 10 }));
    expect(drags).toBe(1);
    document.dispatchEvent(new MouseEvent('mouseup'));
    document.dispatchEvent(new MouseEvent('mousemove', { screenX: 90, screenY: 90 }));
    expect(drags).toBe(1);
  });
});

describe('result texts', () => {
  it.each([
    [{ ok: true, copied: true, words: 1 }, 'Copied', '1 word', 'ok'],
    [{ ok: true, words: 3 }, 'Pasted', '3 words', 'ok'],
    [{ ok: true, words: 'many', app: '  ' }, 'Pasted', '0 words', 'ok'],
    [
      { ok: false, reason: 'accessibility' },
      'Paste failed. Your text is in Ferrowhistle.',
      'Auto-paste needs an X11 session that lets programs press keys',
      'fail',
    ],
    [
      { ok: false, reason: 'no_target' },
      'Paste failed. Your text is in Ferrowhistle.',
      'Open Ferrowhistle to copy it',
      'fail',
    ],
    [null, 'Paste failed. Your text is in Ferrowhistle.', 'Open Ferrowhistle to copy it', 'fail'],
    [
      { ok: false, note: 'Nothing to remove: the last dictation went somewhere else.' },
      'Nothing to remove',
      'The last dictation went somewhere else.',
      'fail',
    ],
    [{ ok: true, note: ': starts with the separator' }, ': starts with the separator', null, 'ok'],
    [{ ok: true, note: 'Removed' }, 'Removed', null, 'ok'],
    [
      { ok: true, note: 'Pasted into Mail: added 2 terms to your dictionary' },
      'Pasted into Mail',
      'Added 2 terms to your dictionary',
      'ok',
    ],
  ])('%j', (result, title, detail, state) => {
    expect(resultView(result as never)).toEqual({ title, detail, state });
  });
});

describe('levels and appearance', () => {
  it.each([
    [0, 0],
    [-1, 0],
    ['0.5', 0],
    [Number.NaN, 0],
    [1 / 36, 0.5],
    [1 / 9, 1],
    [0.5, 1],
  ])('payload %s fills %s of a bar', (payload, value) => {
    expect(levelValue(payload)).toBeCloseTo(value, 6);
  });

  it('takes the theme of the first store key that holds one; dark otherwise', () => {
    const store = (theme: unknown) => JSON.stringify({ state: { settings: { theme } }, version: 0 });
    expect(storedTheme(localStorage)).toBe('dark');
    localStorage.setItem('cobblestarn-storage', store('light'));
    expect(storedTheme(localStorage)).toBe('light');
    localStorage.setItem('tarnwickel-storage', store('system'));
    expect(storedTheme(localStorage)).toBe('system');
    localStorage.setItem('ferrowhistle-storage', '{broken');
    expect(storedTheme(localStorage)).toBe('dark');

    localStorage.clear();
    localStorage.setItem('cobblestarn-storage', store('light'));
    overlay.setRecording(null);
    expect(document.documentElement.getAttribute('data-theme')).toBe('light');
  });
});
