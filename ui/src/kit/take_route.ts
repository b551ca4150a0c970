// Who receives the recording shortcut's toggle while the main window records something other than
// a shortcut take: a recording template section sets templateRecording and its toggleRoute.
import { createStore } from 'zustand/vanilla';

export interface TakeRoute {
  templateRecording: boolean;
  toggleRoute: (() => void) | null;
}

export const takeRoute = createStore<TakeRoute>(() => ({ templateRecording: false, toggleRoute: null }));

// The shortcut's toggle while a template section records: handed to the section; true when taken.
export function routeShortcutToggle(): boolean {
  const { templateRecording, toggleRoute } = takeRoute.getState();
  if (!templateRecording) return false;
  toggleRoute?.();
  return true;
}

// Home's main-window take: Space on Home starts and stops it through here. `homeReturns` grows each
// time the user goes back Home (Home button, brand, Escape), which puts the last result away.
// `showsResult` says whether Home shows a take's result card (the tour waits while it does), and
// `shownSequence` which finished shortcut take Home has shown (a later one is about to show).
export const mainTake = createStore<{
  toggle: (() => void) | null;
  homeReturns: number;
  showsResult: boolean;
  shownSequence: number;
}>(() => ({
  toggle: null,
  homeReturns: 0,
  showsResult: false,
  shownSequence: 0,
}));
