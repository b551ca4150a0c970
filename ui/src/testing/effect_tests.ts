// The set-up and tear-down of a test of the page's standing effects: fake timers, a quiet console,
// a fake core answering `handlers` and a fresh store; `stop` ends what the test started.
import { vi } from 'vitest';

import { EDITION_PROFILES } from '../kit/editions';
import { createAppStore, guardedStorage, type AppStore } from '../kit/store';
import { installFakeBridge, type FakeBridge, type Handlers } from './fake_bridge';

export function startEffectTest(handlers: Handlers): { core: FakeBridge; store: AppStore } {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  const core = installFakeBridge(handlers);
  return {
    core,
    store: createAppStore(
      EDITION_PROFILES.insurance,
      guardedStorage(() => localStorage),
    ),
  };
}

export function endEffectTest(core: FakeBridge, stop: () => void): void {
  stop();
  core.restore();
  vi.useRealTimers();
  vi.restoreAllMocks();
}
