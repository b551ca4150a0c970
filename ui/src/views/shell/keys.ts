// The main window's own keys and when they apply.

// Elements that keep Space for themselves.
const INTERACTIVE_TAGS = new Set(['INPUT', 'TEXTAREA', 'SELECT', 'BUTTON', 'A', 'SUMMARY']);
const INTERACTIVE_ROLES = new Set(['button', 'switch', 'radio', 'checkbox', 'tab', 'menuitem']);

export function keepsSpace(element: Element | null): boolean {
  if (!element || !(element instanceof HTMLElement)) return false;
  if (INTERACTIVE_TAGS.has(element.tagName)) return true;
  if (element.isContentEditable || element.getAttribute('contenteditable') === 'true') return true;
  return INTERACTIVE_ROLES.has(element.getAttribute('role') ?? '');
}

export function isPlainSpace(event: KeyboardEvent): boolean {
  return (
    (event.key === ' ' || event.code === 'Space') &&
    !event.repeat &&
    !event.metaKey &&
    !event.ctrlKey &&
    !event.altKey &&
    !event.shiftKey
  );
}
