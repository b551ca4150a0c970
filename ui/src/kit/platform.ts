// The platform the program runs on, as the core reports it: key caps and shortcut names follow it.
import type { Platform } from './commands';
import { invoke } from './shell';

let platform: Promise<Platform> | undefined;

function guess(): Platform {
  const agent = typeof navigator === 'undefined' ? '' : navigator.userAgent;
  if (/Mac OS X|Macintosh/.test(agent)) return 'macos';
  if (/Windows/.test(agent)) return 'windows';
  return 'linux';
}

export function corePlatform(): Promise<Platform> {
  platform ??= invoke('plugin:os|platform').then(
    (answer) => (answer === 'macos' || answer === 'windows' || answer === 'linux' ? answer : guess()),
    () => guess(),
  );
  return platform;
}

// For tests: ask the core again.
export function forgetPlatform(): void {
  platform = undefined;
}
