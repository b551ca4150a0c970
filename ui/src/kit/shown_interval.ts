// A repeated check that matters only to someone looking at the page: it runs every `ms` while the
// page is shown, stops while the window is hidden (a hidden window rests), and runs once at once
// when the page shows again, so that nothing shown is older than it would have been.
import { useEffect, useRef } from 'preact/hooks';

export function startShownInterval(check: () => void, ms: number): () => void {
  let timer: ReturnType<typeof setInterval> | undefined;
  const stopTimer = () => {
    clearInterval(timer);
    timer = undefined;
  };
  const follow = (shownAgain: boolean) => {
    if (document.visibilityState === 'hidden') {
      stopTimer();
      return;
    }
    if (timer !== undefined) return;
    if (shownAgain) check();
    timer = setInterval(check, ms);
  };
  const onVisibility = () => follow(true);
  document.addEventListener('visibilitychange', onVisibility);
  follow(false);
  return () => {
    document.removeEventListener('visibilitychange', onVisibility);
    stopTimer();
  };
}

// The check as a hook: the newest callback runs; a change in deps starts the schedule again.
export function useShownInterval(check: () => void, ms: number, deps: unknown[] = []): void {
  const checkRef = useRef(check);
  checkRef.current = check;
  // The caller's deps, as useEffect takes them.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useEffect(() => startShownInterval(() => checkRef.current(), ms), [ms, ...deps]);
}
