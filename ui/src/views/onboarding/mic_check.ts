// The microphone step's check: the core's device list, then an audio stream from the webview,
// stopped at once. The core records, so its list decides whether a microphone is there: a webview
// that sees no device of its own does not make a listed microphone missing. The answer says what
// the person should do next.
import type { Call } from '../../kit/hooks';
import { soundSystemSilent } from '../../kit/microphone_messages';
import { PLATFORM_WORDS } from '../../kit/platform_words';
import { errorText } from '../../kit/shell';

export const MIC_WAIT_MS = 20_000;

export type MicCheck =
  | { kind: 'checking'; devices: { name: string; is_default: boolean }[] }
  | { kind: 'confirmed'; devices: { name: string; is_default: boolean }[] }
  | { kind: 'problem'; message: string; devices: { name: string; is_default: boolean }[] };

export const NO_MIC = 'No microphone was found. Connect one, then choose Check Again.';
const CHECK_SOUND_SETTINGS = `Check the microphone in ${PLATFORM_WORDS.soundSettings}, then choose Check Again.`;

export async function checkMicrophone(call: Call, waitMs = MIC_WAIT_MS): Promise<MicCheck> {
  let devices: { name: string; is_default: boolean }[];
  try {
    devices = await call('list_audio_devices');
  } catch (failure) {
    const text = errorText(failure);
    console.warn('Listing microphones failed:', text);
    return {
      kind: 'problem',
      devices: [],
      message: soundSystemSilent(text)
        ? `The sound system is not answering. ${CHECK_SOUND_SETTINGS}`
        : `The microphones could not be listed. ${CHECK_SOUND_SETTINGS}`,
    };
  }
  if (devices.length === 0) return { kind: 'problem', devices, message: NO_MIC };
  const media = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
  if (!media?.getUserMedia) {
    return {
      kind: 'problem',
      devices,
      message:
        'Microphone access could not be confirmed here. You can continue, and the first dictation will tell you if access is blocked.',
    };
  }
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<'timeout'>((resolve) => (timer = setTimeout(() => resolve('timeout'), waitMs)));
  try {
    const answer = await Promise.race([media.getUserMedia({ audio: true }), timeout]);
    if (answer === 'timeout') {
      return {
        kind: 'problem',
        devices,
        message: `Microphone access is not confirmed yet. ${CHECK_SOUND_SETTINGS}`,
      };
    }
    answer.getTracks().forEach((track) => track.stop());
    return { kind: 'confirmed', devices };
  } catch (failure) {
    const name = failure instanceof DOMException ? failure.name : '';
    if (name === 'NotFoundError' || name === 'OverconstrainedError') return { kind: 'confirmed', devices };
    return {
      kind: 'problem',
      devices,
      message: `Microphone access is not confirmed. ${CHECK_SOUND_SETTINGS}`,
    };
  } finally {
    clearTimeout(timer);
  }
}
