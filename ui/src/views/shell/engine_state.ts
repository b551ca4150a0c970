// The local speech engine as the main page sees it: started at mount and on Retry (database first),
// and the first time it is ready, what needs it.
import { useCallback, useRef, useState } from 'preact/hooks';

import type { EditionProfile } from '../../kit/editions';
import { useAction, useEvent } from '../../kit/hooks';
import { microphoneSentence, soundSystemIsSilent } from '../../kit/microphone_messages';
import { errorText } from '../../kit/shell';
import type { EngineState } from '../../kit/shell_context';
import type { AppStore } from '../../kit/store';
import { afterEngineReady, startEngine, type AfterEngine } from './startup';

// ready says at once whether the engine is up, for effects that read it between renders.
export function useEngine(profile: EditionProfile, store: AppStore, ready: { current: boolean }, after: AfterEngine) {
  const [engine, setEngine] = useState<EngineState>({ kind: 'loading' });
  const start = useAction(async (call) => {
    const wasReady = ready.current;
    setEngine({ kind: 'loading' });
    const started = await startEngine(call, profile, store.getState().settings);
    setEngine(started);
    ready.current = started.kind === 'ready';
    if (ready.current && !wasReady) void afterEngineReady(call, profile, store.getState().settings, after);
  });
  // The microphone chosen in Settings (the system default when none), for an engine without one.
  const failure = useRef<string | null>(null);
  const { run: connect } = useAction(async (call) => {
    try {
      await call('set_audio_device', { deviceName: store.getState().settings.audioDevice });
      setEngine({ kind: 'ready', microphone: true });
    } catch (error) {
      const text = errorText(error);
      const silent = await soundSystemIsSilent(call, text);
      setEngine({ kind: 'ready', microphone: false, soundSystemSilent: silent });
      failure.current = silent ? null : microphoneSentence('open', text);
    }
  });
  // Home's microphone line follows the microphone: a take the shortcut started records on one (a
  // sound system that came late answered the press), and one that stopped by itself during a take is
  // gone until a press or Check Again opens one.
  useEvent('global-recording-started', () =>
    setEngine((current) =>
      current.kind === 'ready' && current.microphone === false ? { kind: 'ready', microphone: true } : current,
    ),
  );
  useEvent('microphone-stopped', () =>
    setEngine((current) => (current.kind === 'ready' ? { kind: 'ready', microphone: false } : current)),
  );
  const connectMicrophone = useCallback(async (): Promise<string | null> => {
    failure.current = null;
    await connect();
    return failure.current;
  }, [connect]);
  return { engine, start: start.run, connectMicrophone };
}
