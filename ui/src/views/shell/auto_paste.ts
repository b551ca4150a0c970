// The title bar's Auto-paste switch shows the core's setting, which the tray's item changes too;
// the core tells every page of each change. The page keeps the last value it was told in local
// storage only to show it at once while it asks. That copy reaches the core only when the core has
// none (the user chose before the core kept the setting), never over the core's.
import { useCallback, useRef, useState } from 'preact/hooks';

import { readCoreSetting } from '../../kit/core_setting';
import { useAction, useCoreEffect, warnFailure, type Call, type Listen } from '../../kit/hooks';
import { warnError } from '../../kit/warn';

export const AUTO_PASTE_KEY = 'fw-orb-auto-paste';

// The page's copy: null when it has none or cannot read it.
function keptAutoPaste(): boolean | null {
  try {
    const kept = localStorage.getItem(AUTO_PASTE_KEY);
    return kept === null ? null : kept !== 'off';
  } catch {
    return null;
  }
}

// What the switch shows before the core answers: on unless kept as off.
export function readAutoPaste(): boolean {
  return keptAutoPaste() ?? true;
}

function keepAutoPaste(on: boolean): void {
  try {
    localStorage.setItem(AUTO_PASTE_KEY, on ? 'on' : 'off');
  } catch {
    // A storage failure behaves as a missing copy: the core's answer is shown once it comes.
  }
}

export interface AutoPasteView {
  // The core's setting (told, or just chosen on this page).
  show(on: boolean): void;
  // Whether the page already shows the core's setting, or the user's newer choice.
  known(): boolean;
}

// Reads the core's setting (again once a library held elsewhere opens) and follows its changes.
export function followAutoPaste(call: Call, listen: Listen, view: AutoPasteView): () => void {
  const stopReading = readCoreSetting(call, listen, 'get_auto_paste_enabled', {
    known: () => view.known(),
    answer: (on) => {
      if (on !== null) return view.show(on);
      const kept = keptAutoPaste();
      if (kept !== null) {
        call('set_auto_paste_enabled', { enabled: kept }).catch(warnError('Failed to hand the Auto-paste switch over'));
      }
    },
    failure: 'Failed to read the Auto-paste switch',
  });
  const stopChanges = listen('auto-paste-changed', (on) => view.show(on));
  return () => {
    stopReading();
    stopChanges();
  };
}

// The switch as the page shows it, and the user's choice, which goes to the core.
export function useAutoPaste(): [boolean, (on: boolean) => void] {
  const [on, setOn] = useState(readAutoPaste);
  const known = useRef(false);
  const show = useCallback((value: boolean) => {
    known.current = true;
    keepAutoPaste(value);
    setOn(value);
  }, []);
  useCoreEffect((call, listen) => followAutoPaste(call, listen, { show, known: () => known.current }));
  const { run } = useAction((call, value: boolean) => call('set_auto_paste_enabled', { enabled: value }), {
    onError: warnFailure('Failed to set auto-paste:'),
  });
  const choose = useCallback(
    (value: boolean) => {
      show(value);
      void run(value);
    },
    [show, run],
  );
  return [on, choose];
}
