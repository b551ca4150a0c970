// The shortcut take: started and stopped by the global recording shortcut in any application. The
// page stops the take, pastes the text into the application that had focus and reports the
// outcome on the overlay pill. The flags live here, shared by every part of the page.
import { createStore } from 'zustand/vanilla';

import { appStore } from './app_store';
import { TYPING_UNAVAILABLE, isTypingUnavailable, listTerms, mapStartError, notificationBody, shortProductName, wordCount } from './dictation_messages';
import { errorText, invoke } from './shell';
import { settingsForApp, speakerCountArgument, type Settings } from './settings';
import { takeRoute } from './take_route';

export const TOGGLE_DEBOUNCE_MS = 100;
// The pill when the text is on the clipboard because no keys could reach the program in front.
export const COPIED_FOR_PASTE = 'Copied: press Ctrl+V to paste';

export interface ShortcutTakeState {
  recording: boolean;
  processing: boolean;
  lastText: string;
  lastId: string | null;
  // Grows with each finished shortcut take; Home shows its text.
  sequence: number;
  error: string | null;
}

export const shortcutTake = createStore<ShortcutTakeState>(() => ({
  recording: false,
  processing: false,
  lastText: '',
  lastId: null,
  sequence: 0,
  error: null,
}));

let lastToggle = -Infinity;

// For tests: forgets the last accepted toggle.
export function resetShortcutTake(): void {
  lastToggle = -Infinity;
  shortcutTake.setState({ recording: false, processing: false, lastText: '', lastId: null, sequence: 0, error: null });
}

const warn = (what: string) => (error: unknown) => console.warn(`${what}:`, error);

export function takeOptions(settings: Settings) {
  return {
    removeFillers: settings.removeFillers === true,
    autoPunctuate: settings.autoPunctuate !== false,
    snippetExpansion: settings.snippetExpansion !== false,
    speakerDiarization: settings.speakerDiarization === true,
    autoSave: settings.autoSave !== false,
    speakerCount: speakerCountArgument(settings.speakerCount),
  };
}

// Adds the take's spelled-out words to the dictionary; the added terms' texts, none on failure.
export async function addSpelledWords(words: string[] | null | undefined): Promise<string[]> {
  if (!appStore.getState().settings.spellAddToDictionary || !words || words.length === 0) return [];
  try {
    const added = await invoke('add_spelled_words_to_dictionary', { words });
    if (added.length === 0) return [];
    const state = appStore.getState();
    state.setDictionaryTerms([...state.dictionaryTerms, ...added]);
    invoke('refresh_recognition_context').catch(warn('Failed to refresh the recognition context'));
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
      void Notification.requestPermission().then((answer) => answer === 'granted' && send(), () => undefined);
    }
  } catch {
    // Notifications are best effort.
  }
}

export function notifyComplete(text: string): void {
  if (text === '' || !appStore.getState().settings.notifications) return;
  notify('Transcription Complete', notificationBody(text));
}

function fail(message: string): void {
  shortcutTake.setState({ recording: false, processing: false, error: message });
  invoke('update_tray_status', { recording: false }).catch(warn('Failed to update the tray'));
  notify(shortProductName(), message, false);
}

async function stop(autoPaste: boolean): Promise<void> {
  shortcutTake.setState({ recording: false, processing: true });
  invoke('update_tray_status', { recording: false }).catch(warn('Failed to update the tray'));
  let pasting = false;
  let words = 0;
  try {
    await invoke('overlay_processing').catch(warn('Failed to show processing'));
    const previousApp = await invoke('get_previous_app').catch(() => null);
    const { settings, appModes } = appStore.getState();
    const forApp = settingsForApp(settings, appModes, previousApp);
    const result = await invoke('stop_recording_and_transcribe', takeOptions(forApp));
    const text = (result.text ?? '').trim();
    if (result.scratch_command) {
      const outcome = await invoke('scratch_last_dictation').catch((error: unknown) => ({
        message: errorText(error),
        removed: false,
      }));
      await sendOutcome(outcome.removed === true, 0, null, false, outcome.message || 'Nothing to remove: the last dictation went somewhere else.');
      return;
    }
    if (result.voice_command) {
      const outcome = await invoke('run_voice_command', { id: result.voice_command, autoPaste }).then(
        (answer) => answer,
        (error: unknown) => ({ message: errorText(error), ran: false }),
      );
      await sendOutcome(outcome.ran === true, 0, null, false, outcome.message || 'The voice command did not run.');
      return;
    }
    words = wordCount(text);
    shortcutTake.setState((state) => ({ lastText: text, lastId: result.id ?? null, sequence: state.sequence + 1 }));
    if (text === '') {
      invoke('hide_overlay').catch(warn('Failed to hide the overlay'));
      return;
    }
    pasting = true;
    const pasted = await invoke('system_paste_transcription', {
      text,
      autoPaste,
      autoCopy: forApp.autoCopy === true,
    });
    pasting = false;
    let targetApp = previousApp;
    if (pasted) targetApp = (await invoke('get_last_paste_app').catch(() => null)) ?? previousApp;
    const added = await addSpelledWords(result.spelled_words);
    // Auto-paste on and nothing pasted: the desktop let no keys reach the program in front.
    const copiedOnly = !pasted && autoPaste;
    const outcome = pasted ? (targetApp ? `Pasted into ${targetApp}` : 'Pasted') : copiedOnly ? COPIED_FOR_PASTE : 'Copied';
    const note = added.length > 0 ? `${outcome}: added ${listTerms(added)} to your dictionary` : copiedOnly ? COPIED_FOR_PASTE : null;
    await sendOutcome(true, words, targetApp, !pasted, note);
    notifyComplete(text);
  } catch (failure) {
    const error = errorText(failure);
    if (pasting) {
      const targetApp = await invoke('get_last_paste_app').catch(() => null);
      const reason = isTypingUnavailable(error) ? 'accessibility' : 'other';
      invoke('overlay_result', { success: false, words, targetApp, reason }).catch(warn('Failed to report the paste'));
    } else {
      invoke('hide_overlay').catch(warn('Failed to hide the overlay'));
    }
    fail(/osascript|1002/.test(error) ? TYPING_UNAVAILABLE : mapStartError(error));
  } finally {
    shortcutTake.setState({ processing: false });
  }
}

async function sendOutcome(success: boolean, words: number, targetApp: string | null, copied: boolean, note: string | null) {
  await invoke('overlay_result', { success, words, targetApp, reason: null, copied, note }).catch(
    warn('Failed to report the outcome'),
  );
}

async function start(): Promise<void> {
  shortcutTake.setState({ recording: true });
  try {
    await invoke('store_previous_app').catch(warn('Failed to remember the front application'));
    await Promise.all([
      invoke('start_recording', { systemRecording: true }),
      invoke('show_overlay').catch(warn('Failed to show the overlay')),
    ]);
    invoke('update_tray_status', { recording: true }).catch(warn('Failed to update the tray'));
  } catch (failure) {
    invoke('hide_overlay').catch(warn('Failed to hide the overlay'));
    fail(mapStartError(errorText(failure)));
  }
}

// The shortcut's toggle. A toggle within 100 ms of the last accepted one, or while a take is being
// finished, is ignored.
export function toggleShortcutTake(autoPaste: boolean, now = Date.now()): Promise<void> {
  const state = shortcutTake.getState();
  if (now - lastToggle < TOGGLE_DEBOUNCE_MS || state.processing) return Promise.resolve();
  lastToggle = now;
  const route = takeRoute.getState();
  if (route.templateRecording) {
    if (!state.recording && !state.processing) route.toggleRoute?.();
    return Promise.resolve();
  }
  shortcutTake.setState({ error: null });
  return state.recording ? stop(autoPaste) : start();
}

// "global-toggle-recording": the shortcut pressed while the core records.
export function onGlobalToggle(autoPaste: boolean): Promise<void> {
  const state = shortcutTake.getState();
  const route = takeRoute.getState();
  if (!state.recording && !state.processing) {
    if (route.toggleRoute) {
      route.toggleRoute();
      return Promise.resolve();
    }
    // The page missed the start: the core is recording a shortcut take.
    shortcutTake.setState({ recording: true });
  }
  return toggleShortcutTake(autoPaste);
}

export function onGlobalStarted(): void {
  shortcutTake.setState({ error: null, recording: true });
  invoke('update_tray_status', { recording: true }).catch(warn('Failed to update the tray'));
}

export function onGlobalError(message: string): void {
  fail(mapStartError(typeof message === 'string' ? message : ''));
}

export function onForceStopped(): void {
  shortcutTake.setState({ recording: false, processing: false });
  invoke('update_tray_status', { recording: false }).catch(warn('Failed to update the tray'));
  invoke('hide_overlay').catch(warn('Failed to hide the overlay'));
}
