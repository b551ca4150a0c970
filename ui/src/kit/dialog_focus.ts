// A dialog keeps the keyboard while it is open: the focus moves into it when it opens, Tab and
// Shift+Tab go round its own controls, and the focus goes back to what opened it when it closes.
// Dialogs over dialogs stack: only the one opened last holds the keyboard.
import type { RefObject } from 'preact';
import { useLayoutEffect } from 'preact/hooks';

const FOCUSABLE = [
  'a[href]',
  'button:not(:disabled)',
  'input:not(:disabled):not([type="hidden"])',
  'select:not(:disabled)',
  'textarea:not(:disabled)',
  '[tabindex]:not([tabindex="-1"])',
  '[contenteditable="true"]',
].join(',');

const open: HTMLElement[] = [];

// The controls Tab reaches in the dialog, in order: those shown and not taken out of the order.
export function tabStops(dialog: HTMLElement): HTMLElement[] {
  return [...dialog.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (element) => element.tabIndex >= 0 && !element.closest('[inert]') && element.getClientRects().length > 0,
  );
}

// Where Tab (or Shift+Tab with `back`) goes from `from` in the dialog; null where the browser's
// own step stays inside.
export function nextStop(stops: HTMLElement[], from: Element | null, back: boolean): HTMLElement | null {
  if (stops.length === 0) return null;
  const at = from ? stops.indexOf(from as HTMLElement) : -1;
  if (at === -1) return back ? stops[stops.length - 1] : stops[0];
  if (back && at === 0) return stops[stops.length - 1];
  if (!back && at === stops.length - 1) return stops[0];
  return null;
}

// `shown` false: the dialog stands aside for now (its element gone), and gives the focus back.
// The focus moves as the dialog is put in the page, not after its first frame: a key pressed before
// a frame late on a busy machine would go to the page behind.
export function useDialogFocus(dialog: RefObject<HTMLElement>, shown = true): void {
  useLayoutEffect(() => {
    const element = dialog.current;
    if (!element || !shown) return;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    open.push(element);
    // A control of the dialog that took the focus itself (a search field) keeps it; else the one the
    // dialog marks as its first choice, or its first.
    if (!element.contains(document.activeElement)) {
      const first = element.querySelector<HTMLElement>('[data-autofocus]') ?? tabStops(element)[0] ?? element;
      first.focus({ preventScroll: true });
    }

    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Tab' || open[open.length - 1] !== element || event.defaultPrevented) return;
      const stops = tabStops(element);
      const target = element.contains(document.activeElement)
        ? nextStop(stops, document.activeElement, event.shiftKey)
        : (stops[0] ?? element);
      if (!target) return;
      event.preventDefault();
      target.focus();
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      open.splice(open.indexOf(element), 1);
      // Back to the opener, unless the focus went elsewhere on purpose meanwhile (another dialog).
      const lost =
        !document.activeElement || document.activeElement === document.body || element.contains(document.activeElement);
      if (lost && opener?.isConnected) opener.focus({ preventScroll: true });
    };
  }, [dialog, shown]);
}

// A file dialog is a window of its own: while it is open the page loses the keyboard, and a
// busy control may let the focus go as well. The control that last held the focus is the one
// that opened it (a menu hands the focus to its button as it closes).
let lastFocused: HTMLElement | null = null;
if (typeof document !== 'undefined') {
  document.addEventListener(
    'focusin',
    (event) => {
      if (event.target instanceof HTMLElement) lastFocused = event.target;
    },
    true,
  );
}

export function fileDialogOpener(): HTMLElement | null {
  const active = document.activeElement;
  if (active instanceof HTMLElement && active !== document.body) return active;
  return lastFocused?.isConnected ? lastFocused : null;
}

const focusLost = () => !document.activeElement || document.activeElement === document.body;
const canTakeFocus = (element: HTMLElement) => element.isConnected && !element.hasAttribute('disabled');

// After the dialog: the focus goes back to its opener, now or as soon as the opener can take it
// again, until the user presses something or the focus goes elsewhere. The opener may still hold
// the focus as the dialog closes and lose it just after: a button disabled while the work the
// chosen file began runs lets it go, and gets it back once it is enabled again.
export function giveFocusBack(opener: HTMLElement | null): void {
  if (!opener?.isConnected) return;
  const refocus = () => {
    if (focusLost() && canTakeFocus(opener)) opener.focus({ preventScroll: true });
  };
  refocus();
  const watch = new MutationObserver(() => (opener.isConnected ? refocus() : stop()));
  const onFocus = (event: FocusEvent) => event.target !== opener && stop();
  const stop = () => {
    watch.disconnect();
    document.removeEventListener('focusin', onFocus, true);
    document.removeEventListener('pointerdown', stop, true);
    document.removeEventListener('keydown', stop, true);
  };
  watch.observe(opener, { attributes: true, attributeFilter: ['disabled'] });
  document.addEventListener('focusin', onFocus, true);
  document.addEventListener('pointerdown', stop, true);
  document.addEventListener('keydown', stop, true);
}
