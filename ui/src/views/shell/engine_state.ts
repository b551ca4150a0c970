// The local speech engine as the main page sees it: started at mount and on Retry (database first),
// and the first time it is ready, what needs it.
import { useState } from 'preact/hooks';

import type { EditionProfile } from '../../kit/editions';
import { useAction } from '../../kit/hooks';
import type { EngineState } from '../../kit/shell_context';
import type { AppStore } from '../../kit/store';
import { afterEngineReady, startEngine, type AfterEngine } from './startup';

// ready says at once whether the engine is up, for effects that read it between renders.
export function useEngine(profile: EditionProfile, store: AppStore, ready: { current: boolean }, after: AfterEngine) {
  const [engine, setEngine] = useState<EngineState>({ kind: 'loading' });
  const start = useAction(async (call) => {
    const wasReady = ready.current;
    setEngine({ kind: 'loading' });
    const failure = await startEngine(call, profile, store.getState().settings);
    if (failure) {
      ready.current = false;
      setEngine({ kind: 'failed', error: failure });
      return;
    }
    ready.current = true;
    setEngine({ kind: 'ready' });
    if (!wasReady) void afterEngineReady(call, profile, store.getState().settings, after);
  });
  return { engine, start: start.run };
}
