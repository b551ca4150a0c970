// When the orb's ring is drawn. It moves while something happens (a take records or is processed)
// and for a bounded time after each change of state, then rests as a still picture: a window left
// open on Home all day asks for no frames. It moves a step at a time (kit/motion.ts): with each
// new level while a take records, every MOTION_STEP_MS while one is processed or the idle band
// turns, and only where the result's arc changes.
import { MOTION_STEP_MS } from '../../kit/motion';

export type OrbState = 'idle' | 'recording' | 'processing' | 'result' | 'error';

// One turn of the idle band.
export const SWEEP_MS = 9000;
// The result's arc grows to the whole ring in GROW_MS, stays, fades from FADE_FROM_MS a step every
// FADE_STEP_MS, and is gone at RESULT_MS, when the ring stands still in its idle look.
export const GROW_MS = 450;
export const FADE_FROM_MS = 900;
export const FADE_STEP_MS = 300;
export const RESULT_MS = 3000;

// Milliseconds from `since` (after the state began) until the ring is drawn again; null when it
// stays as drawn until something changes (a level, the state, the size, the theme). The idle band
// turns once and stops at the top, where the still picture has it; with reduced motion it does not
// turn at all.
export function nextStepAfter(state: OrbState, since: number, reducedMotion: boolean): number | null {
  // The next step on the state's own grid of steps, however early or late this one was drawn: the
  // first grid point at least half a step away.
  const onGrid = (step: number) => step / 2 + step - ((since + step / 2) % step);
  switch (state) {
    case 'recording':
      return null;
    case 'processing':
      return onGrid(MOTION_STEP_MS);
    case 'result':
      if (since < GROW_MS) return onGrid(MOTION_STEP_MS);
      if (since < FADE_FROM_MS) return FADE_FROM_MS - since;
      return since < RESULT_MS ? Math.min(onGrid(FADE_STEP_MS), RESULT_MS - since) : null;
    case 'idle':
    case 'error':
      return reducedMotion || since >= SWEEP_MS ? null : Math.min(onGrid(MOTION_STEP_MS), SWEEP_MS - since);
  }
}

// Where the idle band is, as a fraction of the circle from the top, `since` ms after the state
// began: 0 before its turn, once it has ended, and after a result.
export function bandAt(state: OrbState, since: number, reducedMotion: boolean): number {
  if (reducedMotion || state === 'result') return 0;
  return since > 0 && since < SWEEP_MS ? since / SWEEP_MS : 0;
}

// How much of the result's arc is lit (0 to 1) and how bright (1 down to 0), `since` ms after it
// showed; null once it is gone.
export function resultArc(since: number): { grown: number; fade: number } | null {
  if (since >= RESULT_MS) return null;
  const grown = Math.min(1, since / GROW_MS);
  const fade = since < FADE_FROM_MS ? 1 : Math.max(0, 1 - (since - FADE_FROM_MS) / (RESULT_MS - FADE_FROM_MS));
  return { grown, fade };
}
