// The pace of the pages' moving pictures: a step every MOTION_STEP_MS (ten a second, the pace of the
// recording's level events), never a frame every sixtieth of a second. Where the desktop draws
// without a GPU, each frame of a window costs the processor whatever changed in it.
export const MOTION_STEP_MS = 100;

// Smoothing given per frame at 60 frames a second (the share of the way to the target taken each
// frame), for `ms` since the last step: the same motion at any pace.
export function smoothingOver(perFrame: number, ms: number): number {
  return 1 - Math.pow(1 - perFrame, Math.max(0, ms) / (1000 / 60));
}
