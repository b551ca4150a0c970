// When the orb's ring moves. It moves while something happens (a take records or is processed)
// and for a bounded time after each change of state, then rests as a still picture: a window left
// open on Home all day asks for no frames.
export type OrbState = 'idle' | 'recording' | 'processing' | 'result' | 'error';

// One turn of the idle band.
export const SWEEP_MS = 9000;
// The result's arc shows this long before the ring returns to its idle look.
export const RESULT_MS = 3000;

// Milliseconds after the state began from which the ring stands still; null while it keeps
// moving. The idle band turns once and stops at the top, where the still picture has it; with
// reduced motion it does not turn at all.
export function restsAfter(state: OrbState, reducedMotion: boolean): number | null {
  switch (state) {
    case 'recording':
    case 'processing':
      return null;
    case 'result':
      return RESULT_MS + (reducedMotion ? 0 : SWEEP_MS);
    case 'idle':
    case 'error':
      return reducedMotion ? 0 : SWEEP_MS;
  }
}

// Where the idle band is, as a fraction of the circle from the top, `since` ms after the state
// began: 0 before its turn starts and once it has ended.
export function bandAt(state: OrbState, since: number, reducedMotion: boolean): number {
  if (reducedMotion) return 0;
  const turned = since - (state === 'result' ? RESULT_MS : 0);
  return turned > 0 && turned < SWEEP_MS ? turned / SWEEP_MS : 0;
}
