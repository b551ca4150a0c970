// What Settings says about the wait for a take's text when recognition runs on the processor.
import type { EngineSpeed } from '../../kit/commands';

function waitText(ms: number): string {
  const seconds = Math.max(1, Math.round(ms / 1000));
  if (seconds < 90) return `about ${seconds} ${seconds === 1 ? 'second' : 'seconds'}`;
  return `about ${Math.round(seconds / 60)} minutes`;
}

// Null where there is nothing to say: no engine yet, no take measured, or a graphics card in use.
export function engineSpeedLine(speed: EngineSpeed | null | undefined): string | null {
  if (!speed || speed.backend !== 'cpu' || speed.take_ms == null || speed.measured_takes < 1) return null;
  const measured =
    speed.measured_takes === 1
      ? 'measured on your first take'
      : `the average of your ${speed.measured_takes} takes so far`;
  return (
    `Speech recognition runs on this computer's processor. After you stop, a take waits ${waitText(speed.take_ms)} ` +
    `for its text (${measured}). A computer with a graphics card (GPU) would shorten that wait.`
  );
}
