// Switching the system-wide text expander, from Settings and at start-up. A start that fails turns
// the setting back off, so the switch never shows on while nothing expands, and keeps the core's
// sentence for Settings to show.
import { appStore } from './app_store';
import type { Call } from './hooks';
import { errorText } from './shell';

export async function switchGlobalExpander(call: Call, enabled: boolean): Promise<void> {
  try {
    await call('toggle_global_expander', { enabled });
    appStore.getState().patch({ expanderFailure: null });
  } catch (failure) {
    const text = errorText(failure);
    console.warn('Failed to switch the text expander:', text);
    appStore.getState().patch({ expanderFailure: text });
    if (enabled) appStore.getState().updateSettings({ globalExpansion: false });
  }
}
