// Home's progress bar: filled to the percentage, or without one a piece that slides across once
// every 1.4 s, moved a step at a time (kit/motion.ts).
import { useMotionClock } from '../../kit/motion_clock';

const SLIDE_MS = 1400;

// The sliding piece's left edge (%) `ms` into its motion: from just before the bar's start to its
// end, slower at both ends.
export function slideLeft(ms: number): number {
  const part = (ms % SLIDE_MS) / SLIDE_MS;
  return -30 + 130 * ((1 - Math.cos(Math.PI * part)) / 2);
}

export function HomeBar({ percent }: { percent: number | null }) {
  const elapsed = useMotionClock(percent === null);
  return (
    <div class={`home-bar${percent === null ? ' indeterminate' : ''}`}>
      <span style={percent === null ? { left: `${slideLeft(elapsed).toFixed(1)}%` } : { width: `${percent}%` }} />
    </div>
  );
}
