// How components talk to the core: a load (useCommand), a command or a few in a row behind a button
// (useAction), an effect that keeps talking for as long as the component is mounted
// (useCoreEffect), and an event (useEvent). Each hands its work the typed call to the core, so views
// never import the bridge. Also: reading the store and the platform.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import type { StoreApi } from 'zustand/vanilla';

import type { EventName, Events, Platform } from './commands';
import { corePlatform, guessPlatform } from './platform';
import { errorText, invoke, listen } from './shell';

// The typed call to the core, and the listening to its events, as the hooks hand them out.
export type Call = typeof invoke;
export type Listen = typeof listen;

export interface FailureOptions {
  // Takes a failure's sentence instead of keeping it in `error`: for a view that shows it in a line
  // of its own or only logs it.
  onError?(text: string): void;
}

// For onError: a failure that is only logged (a mirror command, a load the view can do without).
export const warnFailure = (what: string) => (text: string) => console.warn(what, text);

export interface CommandState<T> {
  data: T | undefined;
  error: string | null;
  loading: boolean;
  // Settles when this load has been taken or dropped.
  reload(): Promise<void>;
  // Asks again without a loading state, for a repeated check: an answer equal to the one shown
  // changes nothing, so a page at rest is not drawn again.
  refresh(): Promise<void>;
}

// Whether two answers of the core (plain JSON) hold the same values.
const sameAnswer = (a: unknown, b: unknown) => a === b || JSON.stringify(a) === JSON.stringify(b);

// Loads at mount and whenever a value in deps changes, and again on reload(); a newer load wins, and
// a failed one keeps the last good data.
export function useCommand<T>(
  load: (call: Call) => Promise<T>,
  deps: unknown[] = [],
  options: FailureOptions = {},
): CommandState<T> {
  const [state, setState] = useState<{ data?: T; error: string | null; loading: boolean }>({
    error: null,
    loading: true,
  });
  const generation = useRef(0);
  const latest = useRef({ load, options });
  latest.current = { load, options };

  const ask = useCallback((quietly: boolean) => {
    const mine = ++generation.current;
    if (!quietly) setState((previous) => ({ ...previous, loading: true }));
    return latest.current.load(invoke).then(
      (data) => {
        if (mine !== generation.current) return;
        setState((previous) =>
          quietly && !previous.loading && previous.error === null && sameAnswer(previous.data, data)
            ? previous
            : { data, error: null, loading: false },
        );
      },
      (failure: unknown) => {
        if (mine !== generation.current) return;
        const text = errorText(failure);
        const { onError } = latest.current.options;
        onError?.(text);
        setState((previous) => {
          const error = onError ? null : text;
          return quietly && !previous.loading && previous.error === error
            ? previous
            : { ...previous, error, loading: false };
        });
      },
    );
  }, []);
  const reload = useCallback(() => ask(false), [ask]);
  const refresh = useCallback(() => ask(true), [ask]);

  useEffect(() => {
    void reload();
    return () => {
      generation.current += 1;
    };
    // The caller's deps, as useEffect takes them.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);

  return { data: state.data, error: state.error, loading: state.loading, reload, refresh };
}

export interface Action<A extends unknown[], T> {
  // Resolves with the answer, or with undefined after a failure.
  run(...args: A): Promise<T | undefined>;
  busy: boolean;
  error: string | null;
  clearError(): void;
}

// Steps run on demand (a button, a form): one command or several in a row with one busy state and
// one failure; the first step that fails ends the run.
export function useAction<A extends unknown[], T>(
  steps: (call: Call, ...args: A) => Promise<T>,
  options: FailureOptions = {},
): Action<A, T> {
  const [running, setRunning] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const latest = useRef({ steps, options });
  latest.current = { steps, options };
  const mounted = useRef(true);
  useEffect(
    () => () => {
      mounted.current = false;
    },
    [],
  );

  const run = useCallback(async (...args: A): Promise<T | undefined> => {
    setRunning((count) => count + 1);
    setError(null);
    try {
      return await latest.current.steps(invoke, ...args);
    } catch (failure) {
      const text = errorText(failure);
      const { onError } = latest.current.options;
      if (onError) onError(text);
      else if (mounted.current) setError(text);
      return undefined;
    } finally {
      if (mounted.current) setRunning((count) => count - 1);
    }
  }, []);
  const clearError = useCallback(() => setError(null), []);
  return { run, busy: running > 0, error, clearError };
}

// An effect that talks to the core while the component is mounted (mirrors, polls, schedules): run
// at mount and whenever a value in deps changes; the function it returns stops it.
export function useCoreEffect(effect: (call: Call, listen: Listen) => void | (() => void), deps: unknown[] = []): void {
  // The caller's deps, as useEffect takes them.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useEffect(() => effect(invoke, listen), deps);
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

// A choice the view starts at `given` and the user then changes: set to `given` again only when
// `given` itself changes. Setting it in an effect at mount as well would undo a click made before
// that effect ran.
export function useChoiceFollowing<T>(given: T): [T, (value: T) => void] {
  const [value, setValue] = useState(given);
  const seen = useRef(given);
  useEffect(() => {
    if (seen.current === given) return;
    seen.current = given;
    setValue(given);
  }, [given]);
  return [value, setValue];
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
