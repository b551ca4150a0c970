// The sheets over the routed view, each in its dialog; a click beside one closes it where that
// cannot lose work.
import type { ComponentChildren } from 'preact';
import { useRef } from 'preact/hooks';

import { useDialogFocus } from '../../kit/dialog_focus';

import { useStoreValue } from '../../kit/hooks';
import type { AppStore } from '../../kit/store';
import { DictionarySheet } from '../dictionary/DictionarySheet';
import { Help } from '../help/Help';
import { ImportsSheet } from '../imports/ImportsSheet';
import { WordListReview } from '../imports/WordListReview';
import { ReleaseNotes } from '../release_notes/ReleaseNotes';
import { SettingsSheet } from '../settings/SettingsSheet';
import { SnippetsSheet } from '../snippets/SnippetsSheet';
import type { OverlayState } from './overlay_state';
import { UpdatePrompt } from './UpdatePrompt';

function Dialog({
  label,
  onBackdrop,
  children,
}: {
  label?: string;
  onBackdrop?: () => void;
  children: ComponentChildren;
}) {
  const dialog = useRef<HTMLDivElement>(null);
  useDialogFocus(dialog);
  return (
    <div class="shell-sheet-backdrop" onClick={onBackdrop}>
      <div
        class="shell-sheet"
        ref={dialog}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        tabIndex={-1}
        onClick={(event) => event.stopPropagation()}
      >
        {children}
      </div>
    </div>
  );
}

export function Overlays({
  store,
  overlays,
  onCapturing,
}: {
  store: AppStore;
  overlays: OverlayState;
  onCapturing(on: boolean): void;
}) {
  const dictionaryOpen = useStoreValue(store, (state) => state.dictionaryOpen);
  const snippetsOpen = useStoreValue(store, (state) => state.snippetsOpen);
  const { sheet, imports, wordList, notes } = overlays;
  const closeDictionary = () => store.getState().patch({ dictionaryOpen: false });
  const closeSnippets = () => store.getState().patch({ snippetsOpen: false });
  return (
    <>
      {sheet && (
        <Dialog label={sheet.kind === 'help' ? 'Help' : 'Settings'} onBackdrop={overlays.closeSheet}>
          {sheet.kind === 'help' ? (
            <Help request={sheet} onClose={overlays.closeSheet} />
          ) : (
            <SettingsSheet tab={sheet.tab} onClose={overlays.closeSheet} onCapturing={onCapturing} />
          )}
        </Dialog>
      )}
      {dictionaryOpen && (
        <Dialog label="Personal Dictionary" onBackdrop={closeDictionary}>
          <DictionarySheet onClose={closeDictionary} />
        </Dialog>
      )}
      {snippetsOpen && (
        <Dialog label="Text Shortcuts" onBackdrop={closeSnippets}>
          <SnippetsSheet onClose={closeSnippets} />
        </Dialog>
      )}
      {imports && (
        <Dialog label="Packs and documents">
          <ImportsSheet tab={imports} onClose={overlays.closeImports} />
        </Dialog>
      )}
      {wordList && (
        <Dialog label="Import your vocabulary">
          <WordListReview
            preview={wordList.preview}
            categories={wordList.categories}
            onClose={(summary) => {
              overlays.closeWordList();
              if (summary) window.dispatchEvent(new CustomEvent('fw-word-list-imported', { detail: { summary } }));
            }}
          />
        </Dialog>
      )}
      <UpdatePrompt onReleaseNotes={(version, fallback) => overlays.showNotes({ version, fallback })} />
      {notes && (
        <Dialog label="Release notes" onBackdrop={overlays.closeNotes}>
          <ReleaseNotes version={notes.version} fallback={notes.fallback} onClose={overlays.closeNotes} />
        </Dialog>
      )}
    </>
  );
}
