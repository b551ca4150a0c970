// The shortcut take: started and stopped by the global recording shortcut in any application. The
// core records, transcribes, pastes and shows the pill by itself; the page only follows it from
// the core's events. The flags live here, shared by every part of the page.
import { createStore } from 'zustand/vanilla';

import { appStore } from './app_store';
import type { ShortcutTakeOutcome } from './commands';
import {
  TYPING_UNAVAILABLE,
  isTypingUnavailable,
  mapStartError,
  notificationBody,
  shortProductName,
} from './dictation_messages';
import { invoke } from './shell';
import { takeRoute } from './take_route';
import { warnError } from './warn';

export interface ShortcutTakeState {
  recording: boolean;
  processing: boolean;
  lastText: string;
  lastId: string | null;
  // Grows with each finished shortcut take; Home shows its text.
  sequence: number;
  // Grows with each shortcut take the core saved, pasted or not: Home's figures follow it.
  saved: number;
  error: string | null;
}

const initialShortcutTake: ShortcutTakeState = {
  recording: false,
  processing: false,
  lastText: '',
  lastId: null,
  sequence: 0,
  saved: 0,
  error: null,
};

export const shortcutTake = createStore<ShortcutTakeState>(() => ({ ...initialShortcutTake }));

// For tests.
export function resetShortcutTake(): void {
  shortcutTake.setState({ ...initialShortcutTake });
}

// Adds the take's spelled-out words to the dictionary; the added terms' texts, none on failure.
export async function addSpelledWords(words: string[] | null | undefined): Promise<string[]> {
  if (!appStore.getState().settings.spellAddToDictionary || !words || words.length === 0) return [];
  try {
    const added = await invoke('add_spelled_words_to_dictionary', { words });
    if (added.length === 0) return [];
    const state = appStore.getState();
    state.setDictionaryTerms([...state.dictionaryTerms, ...added]);
    invoke('refresh_recognition_context').catch(warnError('Failed to refresh the recognition context'));
    return added.map((term) => term.term);
  } catch (error) {
    console.warn('Failed to add spelled words:', error);
    return [];
  }
}

// A system notification, best effort; not while the main window is in front.
export function notify(title: string, body: string, evenWhenFocused = true): void {
  try {
    if (typeof Notification === 'undefined') return;
    if (!evenWhenFocused && document.visibilityState === 'visible' && document.hasFocus()) return;
    const send = () => new Notification(title, { body });
    if (Notification.permission === 'granted') send();
    else if (Notification.permission === 'default') {
      void Notification.requestPermission().then(
        (answer) => answer === 'granted' && send(),
        () => undefined,
      );
    }
  } catch {
    // Notifications are best effort.
  }
}

export function notifyComplete(text: string): void {
  if (text === '' || !appStore.getState().settings.notifications) return;
  notify('Transcription Complete', notificationBody(text));
}

// A start that failed, shown on Home and as a notification while the window is not in front.
function fail(message: string): void {
  shortcutTake.setState({ recording: false, processing: false, error: message });
  notify(shortProductName(), message, false);
}

// "global-toggle-recording": the shortcut pressed while the core records. The core finishes a
// shortcut take itself; a take the window started is stopped by the window.
export function onGlobalToggle(): void {
  const state = shortcutTake.getState();
  const route = takeRoute.getState();
  if (!state.recording && !state.processing && route.toggleRoute) {
    route.toggleRoute();
    return;
  }
  shortcutTake.setState({ recording: false, processing: true, error: null });
}

// "shortcut-take-finished": the outcome of the take the core finished, for Home and the library.
// The core has announced it on the desktop already.
export function onShortcutTakeFinished(outcome: ShortcutTakeOutcome): void {
  const saved = (state: ShortcutTakeState) => (outcome.id === null ? state.saved : state.saved + 1);
  if (outcome.error !== null) {
    // A take the core saved counts in today's figures even when its paste failed.
    const message = isTypingUnavailable(outcome.error) ? TYPING_UNAVAILABLE : mapStartError(outcome.error);
    shortcutTake.setState((state) => ({ recording: false, processing: false, error: message, saved: saved(state) }));
    return;
  }
  if (outcome.addedTerms.length > 0) {
    const state = appStore.getState();
    state.setDictionaryTerms([...state.dictionaryTerms, ...outcome.addedTerms]);
  }
  shortcutTake.setState((state) =>
    outcome.id === null
      ? { recording: false, processing: false }
      : {
          recording: false,
          processing: false,
          lastText: outcome.text,
          lastId: outcome.id,
          sequence: state.sequence + 1,
          saved: saved(state),
        },
  );
}

// The core has set the tray and shown the pill already.
export function onGlobalStarted(): void {
  shortcutTake.setState({ error: null, recording: true });
}

export function onGlobalError(message: string): void {
  fail(mapStartError(typeof message === 'string' ? message : ''));
}

// During the welcome steps no view shows a failed start, so the notification tells it even while
// the window is in front.
export function onGlobalErrorBeforeHome(message: string): void {
  const text = mapStartError(typeof message === 'string' ? message : '');
  shortcutTake.setState({ recording: false, processing: false, error: text });
  notify(shortProductName(), text);
}

// The core has hidden the pill and set the tray back already.
export function onForceStopped(): void {
  shortcutTake.setState({ recording: false, processing: false });
}
