// Messages at the foot of the window: one that tells what happened goes after its time; a failure
// has no timer and stays, in the look of a failed note, until the user acts on it.
import { useCallback, useRef, useState } from 'preact/hooks';

import { NoteLine } from '../../kit/note';
import type { Toast } from '../../kit/shell_context';

export interface ShownToast {
  id: number;
  kind: Toast['kind'];
  text: string;
}

const TOLD_MS = 2600;

export function useToasts() {
  const [toasts, setToasts] = useState<ShownToast[]>([]);
  const lastId = useRef(0);
  const dismiss = useCallback((id: number) => setToasts((list) => list.filter((item) => item.id !== id)), []);
  const toast = useCallback(
    (message: Toast) => {
      const id = ++lastId.current;
      setToasts((list) => [...list, { id, kind: message.kind, text: message.text }]);
      if (message.kind === 'told') setTimeout(() => dismiss(id), message.ms ?? TOLD_MS);
    },
    [dismiss],
  );
  return { toasts, toast, dismiss };
}

export function Toasts({ toasts, onDismiss }: { toasts: ShownToast[]; onDismiss(id: number): void }) {
  return (
    <div class="shell-toasts" aria-live="polite">
      {toasts.map((item) =>
        item.kind === 'failed' ? (
          <NoteLine
            key={item.id}
            note={{ text: item.text, kind: 'failed', at: 'toast' }}
            at="toast"
            onDismiss={() => onDismiss(item.id)}
            class="shell-toast-failed"
          />
        ) : (
          <div key={item.id} class="shell-toast">
            {item.text}
          </div>
        ),
      )}
    </div>
  );
}
