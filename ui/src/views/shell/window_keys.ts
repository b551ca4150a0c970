// The window's own keys. Escape closes what lies on top (the open overlays keep their own keys),
// then leaves a view for Home, then hides the window; Space starts and stops a take on Home.
import { useEffect, useRef } from 'preact/hooks';

import type { AppStore } from '../../kit/store';
import { mainTake } from '../../kit/take_route';
import { isPlainSpace, keepsSpace } from './keys';
import type { OverlayState } from './overlay_state';
import type { Route } from './router';

export interface WindowKeys {
  overlays: OverlayState;
  sheetsOpen: boolean;
  route: Route;
  toggleTake?: () => void;
  go(route: Route): void;
  hide(): void;
  // While the shortcut field of Settings listens, Escape is its own.
  capturingShortcut: { current: boolean };
}

// Presses the Close button of the dialog with this label, unless it is disabled.
const closeDialog = (label: string) =>
  document
    .querySelector<HTMLButtonElement>(`[role="dialog"][aria-label="${label}"] [aria-label="Close"]:not(:disabled)`)
    ?.click();

export function useWindowKeys(store: AppStore, keys: WindowKeys) {
  // The handler reads what was rendered last, so keys pressed in quick succession all count.
  const shown = useRef(keys);
  shown.current = keys;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const now = shown.current;
      const { overlays } = now;
      if (now.capturingShortcut.current) return;
      const escape = event.key === 'Escape';
      const closing = (close: () => void) => {
        if (!escape) return;
        event.preventDefault();
        close();
      };
      if (overlays.notes) return closing(overlays.closeNotes);
      if (overlays.wordList) return closing(() => closeDialog('Import your vocabulary'));
      // A running scan keeps the sheet open; the sheet's own close button is disabled then.
      if (overlays.imports) return closing(() => closeDialog('Packs and documents'));
      if (now.sheetsOpen && escape) {
        event.preventDefault();
        const state = store.getState();
        // The sheet opened last closes first.
        state.patch(state.snippetsOpen ? { snippetsOpen: false } : { dictionaryOpen: false });
        return;
      }
      if (overlays.sheet) return closing(overlays.closeSheet);
      if (escape) {
        event.preventDefault();
        if (now.route !== 'home') now.go('home');
        else now.hide();
        return;
      }
      const toggle = now.toggleTake ?? mainTake.getState().toggle;
      if (isPlainSpace(event) && toggle && !now.sheetsOpen && !keepsSpace(document.activeElement)) {
        if (now.route === 'home' || store.getState().isRecording) {
          event.preventDefault();
          toggle();
        }
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [store]);
}
