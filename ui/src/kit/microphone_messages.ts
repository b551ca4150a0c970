// What the pages say when the microphone cannot be listed or opened: one sentence naming what to do.
// The core's own chain of causes goes to the log, never to the view.
import type { Call } from './hooks';
import { PLATFORM_WORDS } from './platform_words';
import { errorText } from './shell';

// The core's sentences: the sound system did not answer at its deadline; a take records; the
// chosen microphone is not there.
const SOUND_SYSTEM_SILENT = 'The sound system did not answer';
const RECORDING = 'Cannot change audio device while recording';
const NOT_CONNECTED = 'That microphone is not connected.';

export const SOUND_SYSTEM_NOT_ANSWERING = `The sound system is not answering; check that sound works in ${PLATFORM_WORDS.soundSettings}, then try again.`;
export const MICROPHONES_NOT_LISTED = `The microphones could not be listed; check the microphone in ${PLATFORM_WORDS.soundSettings}, then try again.`;
export const MICROPHONE_NOT_OPENED = `That microphone could not be opened; check that it is connected and not in use in ${PLATFORM_WORDS.soundSettings}, then choose it again.`;

// Whether the core's failure comes from a sound system that does not answer.
export function soundSystemSilent(error: string): boolean {
  return error.includes(SOUND_SYSTEM_SILENT);
}

// Whether the sound system is what keeps the microphone away, when the failure at hand does not
// say (the engine reports only that no input device was found): the core's device list names it.
export async function soundSystemIsSilent(call: Call, error: string): Promise<boolean> {
  if (soundSystemSilent(error)) return true;
  return call('list_audio_devices').then(
    () => false,
    (failure: unknown) => soundSystemSilent(errorText(failure)),
  );
}

// The sentence for a failure of `what` ("list" the microphones or "open" one), the core's text logged.
export function microphoneSentence(what: 'list' | 'open', error: string): string {
  console.warn(what === 'list' ? 'Listing microphones failed:' : 'Opening the microphone failed:', error);
  if (soundSystemSilent(error)) return SOUND_SYSTEM_NOT_ANSWERING;
  if (what === 'list') return MICROPHONES_NOT_LISTED;
  if (error.startsWith(RECORDING))
    return 'The microphone cannot change while a take records; stop the take, then choose it again.';
  // The core's own sentence for a microphone that was unplugged names what to do already.
  return error.startsWith(NOT_CONNECTED) ? error : MICROPHONE_NOT_OPENED;
}
