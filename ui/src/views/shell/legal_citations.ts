// Legal-citation formatting belongs to the core, which keeps it in the library so that a take
// finished without a page formats citations as the user chose. The store shows the core's setting,
// and only the user's changes (in Settings, or from a restored backup) are sent; the core tells
// every page of each change. The store's older copy reaches the core only when the core has none
// (the user chose before the core kept the setting), never over the core's.
import { readCoreSetting } from '../../kit/core_setting';
import type { Call, Listen } from '../../kit/hooks';
import type { AppStore } from '../../kit/store';
import { warnError } from '../../kit/warn';

// Reads the core's setting into the store (again once a library held elsewhere opens), follows its
// changes, and sends the user's.
export function followLegalCitations(call: Call, listen: Listen, store: AppStore): () => void {
  // Whether the store already shows the core's setting, or the user's newer choice.
  let known = false;
  // Set while the core's setting is laid into the store, so that it is not sent back.
  let told = false;
  const shown = () => store.getState().settings.formatLegalCitations !== false;
  const send = (on: boolean) =>
    call('set_legal_citations_enabled', { enabled: on }).catch(warnError('Failed to set legal citation formatting'));
  const show = (on: boolean) => {
    known = true;
    if (shown() === on) return;
    told = true;
    try {
      store.getState().updateSettings({ formatLegalCitations: on });
    } finally {
      told = false;
    }
  };
  const stopReading = readCoreSetting(call, listen, 'get_legal_citations_enabled', {
    known: () => known,
    // The core tells every page once it has the setting.
    answer: (on) => (on !== null ? show(on) : void send(shown())),
    failure: 'Failed to read legal citation formatting',
  });
  const stopChanges = listen('legal-citations-changed', show);
  const stopStore = store.subscribe((next, previous) => {
    if (told || next.settings.formatLegalCitations === previous.settings.formatLegalCitations) return;
    known = true;
    void send(next.settings.formatLegalCitations !== false);
  });
  return () => {
    stopReading();
    stopChanges();
    stopStore();
  };
}
