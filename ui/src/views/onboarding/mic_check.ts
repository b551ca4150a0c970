// The microphone step's check: the core's device list, then an audio stream from the webview,
// stopped at once. The answer says what the person should do next.
import type { Call } from '../../kit/hooks';
import { errorText } from '../../kit/shell';

export const MIC_WAIT_MS = 20_000;

export type MicCheck =
  | { kind: 'checking'; devices: { name: string; is_default: boolean }[] }
  | { kind: 'confirmed'; devices: { name: string; is_default: boolean }[] }
  | { kind: 'problem'; message: string; devices: { name: string; is_default: boolean }[] };

const NO_MIC = 'No microphone was found. Connect one, then choose Check Again.';

export async function checkMicrophone(call: Call, productWithEdition: string, waitMs = MIC_WAIT_MS): Promise<MicCheck> {
  let devices: { name: string; is_default: boolean }[];
  try {
    devices = await call('list_audio_devices');
  } catch (failure) {
    console.warn('Listing microphones failed:', errorText(failure));
    return {
      kind: 'problem',
      devices: [],
      message: `Microphone access denied. Open System Settings > Privacy & Security > Microphone and enable access for ${productWithEdition}.`,
    };
  }
  if (devices.length === 0) return { kind: 'problem', devices, message: NO_MIC };
  const media = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
  if (!media?.getUserMedia) {
    return {
      kind: 'problem',
      devices,
      message: 'Microphone access could not be confirmed here. You can continue, and the first dictation will tell you if access is blocked.',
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
        message:
          'Microphone access is not confirmed yet. Answer the system prompt or allow access in your privacy settings, then choose Check Again.',
      };
    }
    answer.getTracks().forEach((track) => track.stop());
    return { kind: 'confirmed', devices };
  } catch (failure) {
    const name = failure instanceof DOMException ? failure.name : '';
    if (name === 'NotFoundError' || name === 'OverconstrainedError') return { kind: 'problem', devices, message: NO_MIC };
    return {
      kind: 'problem',
      devices,
      message: 'Microphone access is not confirmed. Allow access in your system privacy settings, then choose Check Again.',
    };
  } finally {
    clearTimeout(timer);
  }
}
