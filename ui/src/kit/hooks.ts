// Shared hooks: calling a command with its loading and error state, listening to an event for as
// long as a component is mounted, and reading the store.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import type { StoreApi } from 'zustand/vanilla';

import type { EventName, Events, Platform } from './commands';
import { corePlatform, guessPlatform } from './platform';
import { errorText, listen } from './shell';

export interface CommandState<T> {
  data: T | undefined;
  error: string | null;
  loading: boolean;
  reload(): void;
}

// Calls the command at mount and whenever a value in deps changes; a newer call wins.
export function useCommand<T>(call: () => Promise<T>, deps: unknown[] = []): CommandState<T> {
  const [state, setState] = useState<{ data?: T; error: string | null; loading: boolean }>({
    error: null,
    loading: true,
  });
  const generation = useRef(0);
  const callRef = useRef(call);
  callRef.current = call;

  const reload = useCallback(() => {
    const mine = ++generation.current;
    setState((previous) => ({ ...previous, loading: true }));
    callRef.current().then(
      (data) => mine === generation.current && setState({ data, error: null, loading: false }),
      (error: unknown) =>
        mine === generation.current && setState((previous) => ({ ...previous, error: errorText(error), loading: false })),
    );
  }, []);

  useEffect(() => {
    reload();
    return () => {
      generation.current += 1;
    };
  }, deps);

  return { data: state.data, error: state.error, loading: state.loading, reload };
}

// The same for a command called on demand (a button): run() gives the answer, or undefined after
// a failure, whose sentence is then in error.
export function useAction<A extends unknown[], T>(action: (...args: A) => Promise<T>) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = useCallback(
    async (...args: A): Promise<T | undefined> => {
      setBusy(true);
      setError(null);
      try {
        return await action(...args);
      } catch (failure) {
        setError(errorText(failure));
        return undefined;
      } finally {
        setBusy(false);
      }
    },
    [action],
  );
  return { run, busy, error, clearError: () => setError(null) };
}

// Listens to the event while the component is mounted; the newest handler always gets the payload.
export function useEvent<E extends EventName>(event: E, handler: (payload: Events[E]) => void): void {
  const handlerRef = useRef(handler);
  handlerRef.current = handler;
  useEffect(() => listen(event, (payload) => handlerRef.current(payload)), [event]);
}

// A value of the store, re-rendering when it changes.
export function useStoreValue<S, T>(store: StoreApi<S>, select: (state: S) => T): T {
  const selectRef = useRef(select);
  selectRef.current = select;
  const [value, setValue] = useState(() => select(store.getState()));
  useEffect(() => {
    const update = () => setValue(() => selectRef.current(store.getState()));
    update();
    return store.subscribe(update);
  }, [store]);
  return value;
}

// The platform as the core reports it; a guess from the browser until it answers.
export function usePlatform(): Platform {
  const [platform, setPlatform] = useState<Platform>(guessPlatform);
  useEffect(() => {
    let live = true;
    void corePlatform().then((answer) => live && setPlatform(answer));
    return () => {
      live = false;
    };
  }, []);
  return platform;
}
