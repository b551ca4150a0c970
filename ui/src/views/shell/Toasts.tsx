// Short notes at the bottom of the window, each for its own time.
import { useCallback, useRef, useState } from 'preact/hooks';

export function useToasts() {
  const [toasts, setToasts] = useState<{ id: number; text: string }[]>([]);
  const lastId = useRef(0);
  const toast = useCallback((text: string, ms = 2600) => {
    const id = ++lastId.current;
    setToasts((list) => [...list, { id, text }]);
    setTimeout(() => setToasts((list) => list.filter((item) => item.id !== id)), ms);
  }, []);
  return { toasts, toast };
}

export function Toasts({ toasts }: { toasts: { id: number; text: string }[] }) {
  return (
    <div class="shell-toasts" aria-live="polite">
      {toasts.map((item) => (
        <div key={item.id} class="shell-toast">
          {item.text}
        </div>
      ))}
    </div>
  );
}
