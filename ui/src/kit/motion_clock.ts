// A clock for a moving picture drawn by a component, at the pages' pace (motion.ts).
import { useEffect, useState } from 'preact/hooks';

import { MOTION_STEP_MS } from './motion';

// Milliseconds since `running` came on, renewed every MOTION_STEP_MS while it stays on; 0 while off.
export function useMotionClock(running: boolean): number {
  const [elapsed, setElapsed] = useState(0);
  useEffect(() => {
    setElapsed(0);
    if (!running) return;
    const started = Date.now();
    const timer = setInterval(() => setElapsed(Date.now() - started), MOTION_STEP_MS);
    return () => clearInterval(timer);
  }, [running]);
  return running ? elapsed : 0;
}
