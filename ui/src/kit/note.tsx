// What an action came to, told beside the control the user pressed and kept there until the user
// moves on: another control pressed, Escape, or its own Dismiss. A pane holds one note at a time,
// so a success and a later failure never stand together; the two look different.
import { CircleAlert, CircleCheck, X } from 'lucide-preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';

export type NoteKind = 'done' | 'failed';

export interface Note {
  text: string;
  kind: NoteKind;
  // Which control of the pane the note belongs beside.
  at: string;
}

export function useNote() {
  const [note, setNote] = useState<Note | null>(null);
  return {
    note,
    say: (text: string, kind: NoteKind, at: string) => setNote({ text, kind, at }),
    clear: () => setNote(null),
  };
}

const CONTROL = 'button, a[href], input, select, textarea, [role="menuitem"], [role="tab"], [role="switch"]';

export function NoteLine({
  note,
  at,
  onDismiss,
  class: className,
}: {
  note: Note | null;
  at: string;
  onDismiss(): void;
  class?: string;
}) {
  const line = useRef<HTMLParagraphElement>(null);
  const dismiss = useRef(onDismiss);
  dismiss.current = onDismiss;
  const shown = note !== null && note.at === at;
  // A note below or above the part of its pane in sight comes into view: one told out of sight
  // looks as if nothing happened.
  useLayoutEffect(() => {
    if (shown) line.current?.scrollIntoView?.({ block: 'nearest' });
  }, [shown, note]);
  // Listening from the moment the note is drawn, so that no press after it goes unseen.
  useLayoutEffect(() => {
    if (!shown) return;
    // Captured, so that the control pressed next clears this note before it tells its own.
    const onClick = (event: MouseEvent) => {
      const target = event.target as Element | null;
      if (target?.closest(CONTROL) && !line.current?.contains(target)) dismiss.current();
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') dismiss.current();
    };
    document.addEventListener('click', onClick, true);
    document.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('click', onClick, true);
      document.removeEventListener('keydown', onKey, true);
    };
  }, [shown, note]);
  if (!shown) return null;
  return (
    <p
      ref={line}
      class={`note-line ${note.kind}${className ? ` ${className}` : ''}`}
      role={note.kind === 'failed' ? 'alert' : 'status'}
    >
      {note.kind === 'done' ? (
        <CircleCheck class="note-line-mark" size={14} aria-hidden="true" />
      ) : (
        <CircleAlert class="note-line-mark" size={14} aria-hidden="true" />
      )}
      <span class="note-line-text">{note.text}</span>
      <button class="icon-button" aria-label="Dismiss" onClick={onDismiss}>
        <X size={12} />
      </button>
    </p>
  );
}
