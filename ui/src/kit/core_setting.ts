// Settings the core keeps in its library, which pages read rather than keep. The library may be
// held by another program at start; the core says once it opens, and the setting is read then.
import type { CallName, ResultOf } from './commands';
import type { Call, Listen } from './hooks';
import { warnError } from './warn';

// Reads the core's setting with `command` now, and again once the library opens, until `known`
// says the page has it (the core's answer, or the user's newer choice). The answer goes to
// `answer`; the returned function stops the reading.
export function readCoreSetting<K extends CallName>(
  call: Call,
  listen: Listen,
  command: K,
  reader: { known(): boolean; answer(value: ResultOf<K>): void; failure: string },
): () => void {
  let stopped = false;
  const ask = call as (name: K) => Promise<ResultOf<K>>;
  const read = () => {
    ask(command).then((value) => {
      if (!stopped && !reader.known()) reader.answer(value);
    }, warnError(reader.failure));
  };
  const stopLibrary = listen('library-unavailable', (reason) => {
    if (reason === null && !reader.known()) read();
  });
  read();
  return () => {
    stopped = true;
    stopLibrary();
  };
}
