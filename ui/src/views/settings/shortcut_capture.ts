// Turns a key press in the shortcut field into the shortcut text the core registers.
import type { Platform } from '../../kit/commands';
import { shortcutKeys } from '../../kit/format';

export interface KeyPress {
  key: string;
  code: string;
  metaKey: boolean;
  ctrlKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

export type Capture =
  | { kind: 'ignore' }
  | { kind: 'cancel' }
  | { kind: 'refused'; message: string }
  | { kind: 'shortcut'; shortcut: string };

// The modifier keys named as the platform's key caps name them.
export function modifierRequired(platform: Platform): string {
  const keys =
    platform === 'macos'
      ? ['⌘', '⇧', '⌥', '⌃']
      : ['Control', 'Shift', 'Alt', 'Super'].map((key) => shortcutKeys(key, platform)[0]);
  return `At least one modifier key is required (${keys.join(', ')})`;
}
export const RESERVED = 'The system reserves that shortcut. Try a different combination.';

const NAMED_CODES: Record<string, string> = {
  Space: 'Space',
  Enter: 'Enter',
  NumpadEnter: 'Enter',
  Tab: 'Tab',
  Backspace: 'Backspace',
  Delete: 'Delete',
  ArrowUp: 'ArrowUp',
  ArrowDown: 'ArrowDown',
  ArrowLeft: 'ArrowLeft',
  ArrowRight: 'ArrowRight',
  Minus: '-',
  Equal: '=',
  BracketLeft: '[',
  BracketRight: ']',
  Backslash: '\\',
  Semicolon: ';',
  Quote: "'",
  Comma: ',',
  Period: '.',
  Slash: '/',
  Backquote: '`',
};

// ⌘ alone with these keys belongs to the Mac itself.
const MAC_RESERVED = new Set(['Q', 'W', 'H', 'M', 'Tab', 'Space']);

// The key's name in a shortcut, from its physical position (so Shift or Alt never change it).
function keyName(code: string): string | null {
  if (code in NAMED_CODES) return NAMED_CODES[code];
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1];
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1];
  if (/^F([1-9]|1[0-2])$/.test(code)) return code;
  return null;
}

export function captureShortcut(press: KeyPress, platform: Platform): Capture {
  if (press.key === 'Escape') return { kind: 'cancel' };
  const key = keyName(press.code);
  if (key === null) return { kind: 'ignore' };
  const modifiers: string[] =
    platform === 'macos'
      ? [...(press.metaKey ? ['Command'] : []), ...(press.ctrlKey ? ['Control'] : [])]
      : [...(press.ctrlKey ? ['Control'] : []), ...(press.metaKey ? ['Super'] : [])];
  if (press.shiftKey) modifiers.push('Shift');
  if (press.altKey) modifiers.push('Alt');
  if (modifiers.length === 0) return { kind: 'refused', message: modifierRequired(platform) };
  if (platform === 'macos' && modifiers.length === 1 && modifiers[0] === 'Command' && MAC_RESERVED.has(key)) {
    return { kind: 'refused', message: RESERVED };
  }
  return { kind: 'shortcut', shortcut: [...modifiers, key].join('+') };
}
