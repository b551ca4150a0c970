// Whether a take is under way anywhere: from the orb or Space on Home, or from the desktop's
// shortcut in another application, recording or being transcribed.
import { appStore } from './app_store';
import { useStoreValue } from './hooks';
import { shortcutTake } from './shortcut_take';

export function takeUnderway(): boolean {
  const main = appStore.getState();
  const shortcut = shortcutTake.getState();
  return main.isRecording || main.isProcessing || shortcut.recording || shortcut.processing;
}

export function useTakeUnderway(): boolean {
  const main = useStoreValue(appStore, (state) => state.isRecording || state.isProcessing);
  const shortcut = useStoreValue(shortcutTake, (state) => state.recording || state.processing);
  return main || shortcut;
}
