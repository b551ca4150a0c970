// The prompt for a known update: what it changes, its full release notes, "Later" and "Update now".
import { useEffect, useRef } from 'preact/hooks';

import { appStore } from '../../kit/app_store';
import { useDialogFocus } from '../../kit/dialog_focus';
import { useStoreValue } from '../../kit/hooks';
import { takeRoute } from '../../kit/take_route';
import { promptNoteLines } from '../../kit/update_check';
import { updateNow } from '../../kit/update_install';
import { updateState } from '../../kit/update_state';

export function UpdatePrompt({ onReleaseNotes }: { onReleaseNotes(version: string, fallback: string[]): void }) {
  const update = useStoreValue(updateState, (state) => state.update);
  const open = useStoreValue(updateState, (state) => state.promptOpen);
  const taking = useStoreValue(appStore, (state) => state.isRecording || state.isProcessing);
  const template = useStoreValue(takeRoute, (state) => state.templateRecording);
  const busy = taking || template;
  const later = () =>
    updateState.setState((state) => ({
      promptOpen: false,
      promptOwedAt: null,
      dismissedVersion: state.update?.version ?? null,
    }));
  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && later();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open]);
  if (!open || !update) return null;
  return (
    <Prompt version={update.version} notes={update.notes} busy={busy} later={later} onReleaseNotes={onReleaseNotes} />
  );
}

function Prompt({
  version,
  notes,
  busy,
  later,
  onReleaseNotes,
}: {
  version: string;
  notes: string;
  busy: boolean;
  later(): void;
  onReleaseNotes(version: string, fallback: string[]): void;
}) {
  const dialog = useRef<HTMLDivElement>(null);
  useDialogFocus(dialog);
  const lines = promptNoteLines(notes);
  return (
    <div class="shell-sheet-backdrop" onClick={later}>
      <div
        class="shell-sheet shell-update-prompt"
        ref={dialog}
        role="dialog"
        aria-modal="true"
        aria-label="Update"
        tabIndex={-1}
        onClick={(event) => event.stopPropagation()}
      >
        <header class="panel-sheet-head">
          <h2 class="panel-sheet-title grow">Ferrowhistle {version} is ready</h2>
        </header>
        <div class="shell-update-prompt-body">
          {lines.length > 0 ? (
            <ul>
              {lines.map((line) => (
                <li key={line}>{line}</li>
              ))}
            </ul>
          ) : (
            <p>This update has no listed changes yet.</p>
          )}
          <button class="link" onClick={() => onReleaseNotes(version, lines)}>
            See full release notes
          </button>
        </div>
        <footer class="panel-sheet-foot">
          <span class="grow" />
          <button class="button" onClick={later}>
            Later
          </button>
          <button class="button primary" disabled={busy} onClick={() => void updateNow()}>
            Update now
          </button>
        </footer>
      </div>
    </div>
  );
}
