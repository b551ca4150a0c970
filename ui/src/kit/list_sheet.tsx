// The list-and-detail sheet (the Personal Dictionary, Text Shortcuts): a head with the title, Help
// and Close, the sheet's failure and notice lines, a list with its tools and foot beside a detail
// pane, and the sheet's own foot. The views give the rows, the forms and the buttons.
import { CircleHelp, Minus, Plus, X } from 'lucide-preact';
import type { ComponentChildren } from 'preact';
import type { RefObject } from 'preact';
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

import { ErrorText } from './components';
import { saveJsonExport } from './files';
import { useAction } from './hooks';
import type { ListDraft } from './list_draft';
import { NoteLine } from './note';

export interface ListSheetProps {
  // The view's own class on the sheet.
  class: string;
  title: string;
  line: string;
  onHelp(): void;
  onClose(): void;
  error: string | null;
  message: string | null;
  onDismissMessage(): void;
  children: ComponentChildren;
}

// The sheet's failure and notice lines: one at a time, so that a success and a later failure (or
// the other way round) never stand together.
export function useSheetLines() {
  const [error, setErrorLine] = useState<string | null>(null);
  const [message, setMessageLine] = useState<string | null>(null);
  const setError = useCallback((text: string | null) => {
    setErrorLine(text);
    if (text) setMessageLine(null);
  }, []);
  const setMessage = useCallback((text: string | null) => {
    setMessageLine(text);
    if (text) setErrorLine(null);
  }, []);
  return { error, message, setError, setMessage };
}

export function ListSheet(props: ListSheetProps) {
  return (
    <div class={`panel-sheet ${props.class}`}>
      <header class="panel-sheet-head">
        <div class="grow">
          <h2 class="panel-sheet-title">{props.title}</h2>
          <p class="panel-sheet-line">{props.line}</p>
        </div>
        <button class="icon-button" aria-label="Help" onClick={props.onHelp}>
          <CircleHelp size={16} />
        </button>
        <button class="icon-button" aria-label="Close" onClick={props.onClose}>
          <X size={16} />
        </button>
      </header>
      {props.error && <ErrorText error={props.error} class="sheet-alert" />}
      {props.message && (
        // What was done, with the success mark and colour: never mistaken for the failure above.
        <NoteLine
          note={{ text: props.message, kind: 'done', at: 'sheet' }}
          at="sheet"
          onDismiss={props.onDismissMessage}
          class="sheet-note"
        />
      )}
      {props.children}
    </div>
  );
}

export interface EmptyText {
  title: string;
  line: string;
}

export interface ListPaneProps {
  tools: ComponentChildren;
  loading?: boolean;
  // Shown in place of the rows when there are none.
  empty: EmptyText | null;
  // The add and remove buttons of a list whose records are edited here; remove is absent while
  // nothing that can be removed is open.
  edit?: { noun: string; onAdd(): void; onRemove?: () => void };
  count: ComponentChildren;
  detail: ComponentChildren;
  // The rows, each a ListRow.
  children: ComponentChildren;
}

// The list's rows are one Tab stop: the row last stood on (or the chosen one, or the first) takes
// Tab, and the arrow keys, Home and End move between the rows. A list of thousands of terms is then
// passed with one press on the way to the sheet's buttons.
function useOneTabStop(list: RefObject<HTMLUListElement>) {
  const current = useRef(0);
  const rows = () => [...(list.current?.querySelectorAll<HTMLButtonElement>(':scope > li > button') ?? [])];
  const standOn = (items: HTMLButtonElement[], at: number) => {
    current.current = at;
    items.forEach((item, index) => (item.tabIndex = index === at ? 0 : -1));
  };
  useLayoutEffect(() => {
    const items = rows();
    if (items.length === 0) return;
    const focused = items.indexOf(document.activeElement as HTMLButtonElement);
    const selected = items.findIndex((item) => item.classList.contains('selected'));
    standOn(items, focused >= 0 ? focused : selected >= 0 ? selected : Math.min(current.current, items.length - 1));
  });
  const onFocusIn = (event: FocusEvent) => {
    const items = rows();
    const at = items.indexOf(event.target as HTMLButtonElement);
    if (at >= 0) standOn(items, at);
  };
  const onKeyDown = (event: KeyboardEvent) => {
    const items = rows();
    const moves: Record<string, number> = {
      ArrowDown: current.current + 1,
      ArrowUp: current.current - 1,
      Home: 0,
      End: items.length - 1,
    };
    if (!(event.key in moves) || items.length === 0) return;
    event.preventDefault();
    const at = Math.min(Math.max(moves[event.key], 0), items.length - 1);
    standOn(items, at);
    items[at].focus();
    items[at].scrollIntoView?.({ block: 'nearest' });
  };
  return { onFocusIn, onKeyDown };
}

export function ListPane(props: ListPaneProps) {
  const { edit } = props;
  const list = useRef<HTMLUListElement>(null);
  const keys = useOneTabStop(list);
  // After "+" the new record's first field takes the focus, so that typing goes into it.
  const detail = useRef<HTMLDivElement>(null);
  const [added, setAdded] = useState(0);
  useEffect(() => {
    if (added > 0) detail.current?.querySelector<HTMLElement>('input, textarea, select')?.focus();
  }, [added]);
  return (
    <div class="panel-sheet-body">
      <div class="master">
        <div class="master-tools">{props.tools}</div>
        <ul class="master-list" ref={list} onFocusIn={keys.onFocusIn} onKeyDown={keys.onKeyDown}>
          {props.loading ? (
            <li class="empty-state">Loading...</li>
          ) : props.empty ? (
            <li class="empty-state">
              <p class="empty-state-title">{props.empty.title}</p>
              <p>{props.empty.line}</p>
            </li>
          ) : (
            props.children
          )}
        </ul>
        <div class="master-foot">
          {edit && (
            <>
              <button
                class="icon-button"
                aria-label={`Add ${edit.noun}`}
                onClick={() => {
                  edit.onAdd();
                  setAdded((count) => count + 1);
                }}
              >
                <Plus size={14} />
              </button>
              <button
                class="icon-button"
                aria-label={`Remove ${edit.noun}`}
                disabled={!edit.onRemove}
                onClick={edit.onRemove}
              >
                <Minus size={14} />
              </button>
            </>
          )}
          <span class="grow" />
          {props.count}
        </div>
      </div>
      <div class="detail" ref={detail}>
        {props.detail}
      </div>
    </div>
  );
}

export function ListRow({
  selected,
  onClick,
  top,
  line,
}: {
  selected: boolean;
  onClick(): void;
  top: ComponentChildren;
  line?: ComponentChildren;
}) {
  return (
    <li>
      <button class={`master-row${selected ? ' selected' : ''}`} onClick={onClick}>
        <span class="master-row-top">{top}</span>
        {line !== undefined && line !== null && <span class="master-row-line">{line}</span>}
      </button>
    </li>
  );
}

// The detail pane while nothing is chosen.
export function EmptyState({ title, line, children }: EmptyText & { children?: ComponentChildren }) {
  return (
    <div class="empty-state">
      <p class="empty-state-title">{title}</p>
      <p>{line}</p>
      {children}
    </div>
  );
}

// The sheet's foot: while a record is open in the form, Delete for a stored one, Cancel and Save;
// else the view's own buttons, then Done when the sheet has it.
export function SheetFoot({
  editing,
  onDone,
  children,
}: {
  editing?: { noun: string; editor: ListDraft<{ id: string | null }> };
  onDone?: () => void;
  children?: ComponentChildren;
}) {
  const editor = editing?.editor;
  if (editing && editor?.draft) {
    const stored = Boolean(editor.draft.id);
    return (
      <footer class="panel-sheet-foot">
        {stored && (
          <button class="button danger" onClick={() => editor.remove?.()}>
            Delete
          </button>
        )}
        <span class="grow" />
        <button class="button" onClick={editor.close}>
          Cancel
        </button>
        <button class="button primary" disabled={editor.saving} onClick={editor.save}>
          {stored ? 'Save Changes' : `Add ${editing.noun}`}
        </button>
      </footer>
    );
  }
  return (
    <footer class="panel-sheet-foot">
      {children}
      {onDone && (
        <button class="button primary" onClick={onDone}>
          Done
        </button>
      )}
    </footer>
  );
}

// Saves the list as a JSON file where the user chooses; a failure goes to the sheet's line.
export function ExportButton({
  title,
  fileName,
  content,
  disabled,
  onError,
}: {
  title: string;
  fileName(): string;
  content(): string;
  disabled: boolean;
  onError(text: string): void;
}) {
  const exporting = useAction(() => saveJsonExport(title, fileName(), content()), { onError });
  return (
    <button class="button" disabled={disabled} onClick={() => void exporting.run()}>
      Export
    </button>
  );
}
