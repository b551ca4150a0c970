// The page's one bridge to the core, typed by commands.ts. It is also published as
// window.__FERROWHISTLE__ so that plain scripts (and the end-to-end tests) reach the core the same
// way the page's modules do. Tests put a fake in its place with installBridge (see src/testing/).
import { connectToShell, createBridge, type Bridge } from './bridge';
import type { ArgsOf, CallName, EventName, Events, ResultOf } from './commands';
import { fileDialogOpener, giveFocusBack } from './dialog_focus';

declare global {
  interface Window {
    __FERROWHISTLE__: Bridge;
  }
}

let current: Bridge = createBridge(() => connectToShell());
if (typeof window !== 'undefined') window.__FERROWHISTLE__ = current;

// Replaces the bridge the page's modules use (for tests); gives back the previous one.
export function installBridge(bridge: Bridge): Bridge {
  const previous = current;
  current = bridge;
  if (typeof window !== 'undefined') window.__FERROWHISTLE__ = bridge;
  return previous;
}

// Arguments may be left out only where every one of them is optional.
// {} is the point: an empty argument object fits.
// eslint-disable-next-line @typescript-eslint/no-empty-object-type
type ArgsParameter<K extends CallName> = {} extends ArgsOf<K> ? [args?: ArgsOf<K>] : [args: ArgsOf<K>];

// Resolves with the answer; rejects with the core's sentence, unchanged.
export function invoke<K extends CallName>(command: K, ...args: ArgsParameter<K>): Promise<ResultOf<K>> {
  const answer = current.invoke<ResultOf<K>>(command, (args[0] ?? {}) as Record<string, unknown>);
  if (command !== 'plugin:dialog|open' && command !== 'plugin:dialog|save') return answer;
  // Chosen or cancelled, the keyboard goes back to the control that opened the dialog.
  const opener = fileDialogOpener();
  return answer.finally(() => giveFocusBack(opener));
}

// Calls handler with each payload of the event until the returned function is called.
export function listen<E extends EventName>(event: E, handler: (payload: Events[E]) => void): () => void {
  return current.listen(event, handler as (payload: unknown) => void);
}

// What the page says where the core's sentence names its own insides rather than what happened to
// the user. The core keeps those sentences: other callers of its commands rely on them.
export const LIBRARY_NOT_OPEN =
  'Your Ferrowhistle library is not open yet. Try again in a moment; if it stays closed, restart Ferrowhistle.';
export const LIBRARY_NOT_READ =
  'Ferrowhistle could not read or save your library. Try again; if it keeps failing, restart Ferrowhistle.';
const INSIDES: [RegExp, string][] = [
  [/\bDatabase not initialized\b/, LIBRARY_NOT_OPEN],
  [/\b(Query error|Database connection error): /, LIBRARY_NOT_READ],
];

// The text of a failure as the page shows it: the core's sentence as it came, or the user's
// sentence in place of one that names the core's insides (logged as it came).
export function errorText(error: unknown): string {
  const text = typeof error === 'string' ? error : error instanceof Error ? error.message : String(error);
  const told = INSIDES.find(([inside]) => inside.test(text));
  if (!told) return text;
  console.warn('The core answered:', text);
  return told[1];
}
