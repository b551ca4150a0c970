// The platform the program runs on, as the core reports it: key caps and shortcut names follow it.
import type { Platform } from './commands';
import { invoke } from './shell';

let platform: Promise<Platform> | undefined;

// A guess from the browser, until the core answers.
export function guessPlatform(): Platform {
  const agent = typeof navigator === 'undefined' ? '' : navigator.userAgent;
  if (/Mac OS X|Macintosh/.test(agent)) return 'macos';
  if (/Windows/.test(agent)) return 'windows';
  return 'linux';
}

export function corePlatform(): Promise<Platform> {
  platform ??= invoke('plugin:os|platform').then(
    (answer) => (answer === 'macos' || answer === 'windows' || answer === 'linux' ? answer : guessPlatform()),
    () => guessPlatform(),
  );
  return platform;
}

// For tests: ask the core again.
export function forgetPlatform(): void {
  platform = undefined;
}
