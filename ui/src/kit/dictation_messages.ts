// What the page shows for the core's failures during dictation. Technical failures (a missing
// model, a broken runtime) are masked with a plain sentence; a take whose audio was kept keeps
// its message unchanged, so the user learns where the recording is.
import { edition } from './edition';
import { PLATFORM_WORDS } from './platform_words';

const TECHNICAL_WORDS = /\b(model|runtime|backend|engine|asset|download|path|archive|package|dll|onnx|bin|gpu)\b/i;

export const KEPT_RECORDING = 'Your recording was kept as';

// The core's sentence for a press that finds no speech engine: it names the engine for the user, and
// is what the command-line client prints too.
export const ENGINE_NOT_READY = 'The speech engine is not ready. Open Ferrowhistle to see why, then try again.';

export function mapStartError(error: string): string {
  if (error === ENGINE_NOT_READY) return error;
  return TECHNICAL_WORDS.test(error) ? 'Recording could not start. Please try again.' : error;
}

export function mapTakeError(error: string, fallback = 'Transcription failed. Please try again.'): string {
  if (error.includes(KEPT_RECORDING) || error === ENGINE_NOT_READY) return error;
  return TECHNICAL_WORDS.test(error) ? fallback : error;
}

// The product name as messages use it: without the edition part.
export function shortProductName(name = edition.productName): string {
  return name
    .replace(/\s*[—–-]\s*/g, ' ')
    .replace(/\bEdition\b/g, '')
    .replace(/\s+/g, ' ')
    .trim();
}

// The core's sentence when keys cannot be sent to other apps: X11 grants no permission for it,
// the display either offers it or does not.
export const TYPING_UNAVAILABLE = `Typing into other apps needs ${PLATFORM_WORDS.typingNeeds}, which this session does not have.`;

// Whether a paste failed for want of what typing into other apps needs: the core names it in its
// sentence.
export function isTypingUnavailable(error: string): boolean {
  return error.includes(PLATFORM_WORDS.typingNeeds);
}

const SPEAKERS_NOT_SET_UP = 'Speaker labels are not set up yet. Your transcript will come without labels.';
// How the core's sentences for a transcript it could not save begin; it puts them after any
// speaker-label warning.
const NOT_SAVED = 'This transcript could not be saved to the history';

// A result's warning as the page shows it: a speaker-label failure in one plain sentence, and a
// save that failed in the core's own words, so that the take is never taken for saved.
export function resultWarningText(warning: string | null | undefined): string | null {
  if (!warning) return null;
  const notSaved = warning.indexOf(NOT_SAVED);
  if (notSaved >= 0) {
    const speakers = resultWarningText(warning.slice(0, notSaved).trim());
    return speakers ? `${speakers} ${warning.slice(notSaved)}` : warning.slice(notSaved);
  }
  if (warning === SPEAKERS_NOT_SET_UP) return warning;
  return 'Speaker labels could not be added for this recording. Your transcript is still available.';
}

// "a", "a and b", "a, b and c".
export function listTerms(terms: string[]): string {
  if (terms.length <= 1) return terms.join('');
  return `${terms.slice(0, -1).join(', ')} and ${terms[terms.length - 1]}`;
}

export function wordCount(text: string): number {
  const trimmed = text.trim();
  return trimmed === '' ? 0 : trimmed.split(/\s+/).length;
}

export function notificationBody(text: string): string {
  return text.length > 80 ? `${text.slice(0, 80)}...` : text;
}

export const SCRATCH_IN_MAIN_WINDOW =
  '"Scratch that" on its own removes your last dictation from the app it was pasted into. Use it with the dictation shortcut. Nothing was changed here.';
export const VOICE_COMMAND_IN_MAIN_WINDOW =
  'That is one of your voice commands. Voice commands run with the dictation shortcut, in the app you are typing in. Nothing was changed here.';
export const CLIPBOARD_NOT_RESTORABLE = `Your clipboard holds something ${edition.productName.split(/\s*[—–]\s*/)[0]} cannot put back, so the text was not pasted. Use Copy or Paste to App on the transcript instead.`;
export const COPY_FAILED = 'Could not copy to the clipboard. Your transcript is shown here, use Copy to try again.';
export const IMPORT_CANCELLED = 'Import cancelled.';
// How the core's answer begins when no application is known to paste into.
export const NO_PASTE_TARGET = 'No app to paste into.';

// ---- Files dropped or picked on Home ----

function extensionOf(path: string): string {
  const name = path.split(/[\\/]/).pop() ?? '';
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

// "WAV, MP3, M4A, FLAC, OGG or AAC" for the extensions the core reads.
export function audioTypesText(extensions: string[]): string {
  const names = extensions.map((extension) => extension.toUpperCase());
  return names.length < 2 ? names.join('') : `${names.slice(0, -1).join(', ')} or ${names[names.length - 1]}`;
}

// The accepted paths, or the reason none was. extensions: the types the core reads (null while
// they are being asked for: the core then refuses what it cannot read).
export function acceptDroppedPaths(
  paths: string[],
  extensions: string[] | null,
): { accepted: string[]; error: string | null } {
  if (extensions === null) return { accepted: paths, error: null };
  const accepted = paths.filter((path) => extensions.includes(extensionOf(path)));
  if (accepted.length > 0 || paths.length === 0) return { accepted, error: null };
  const ext = extensionOf(paths[0]);
  if (ext === 'dss' || ext === 'ds2') {
    return {
      accepted,
      error: `.${ext} dictation recorder files cannot be imported yet. Save the recording as WAV or MP3 with the software that came with your recorder (Olympus ODMS or Philips SpeechExec), then import that file.`,
    };
  }
  if (ext === 'wma') {
    return {
      accepted,
      error: `.wma files can be imported on Windows only. On ${PLATFORM_WORDS.thisComputer}, save the recording as WAV, MP3 or M4A first, then import that file.`,
    };
  }
  return { accepted, error: `That file type cannot be transcribed. Use ${audioTypesText(extensions)}.` };
}

export function otherFilesNote(others: number): string {
  return others === 1
    ? 'Only the first file was transcribed. Drop the other file one at a time.'
    : `Only the first file was transcribed. Drop the other ${others} files one at a time.`;
}
