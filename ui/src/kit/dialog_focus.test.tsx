import { render } from 'preact';
import { useRef } from 'preact/hooks';
import { afterEach, describe, expect, it } from 'vitest';

import { useDialogFocus } from './dialog_focus';

function Sheet() {
  const dialog = useRef<HTMLDivElement>(null);
  useDialogFocus(dialog);
  return (
    <div ref={dialog} role="dialog" tabIndex={-1}>
      <button>Done</button>
    </div>
  );
}

afterEach(() => document.body.replaceChildren());

describe('a dialog opening', () => {
  // Preact renders at once and waits a frame for its effects: a key pressed before that frame
  // would go to the page behind.
  it('has the focus as soon as it is in the page, and gives it back when it goes', () => {
    const opener = document.body.appendChild(document.createElement('button'));
    const page = document.body.appendChild(document.createElement('div'));
    opener.focus();
    render(<Sheet />, page);
    expect(page.querySelector('[role="dialog"]')!.contains(document.activeElement)).toBe(true);
    render(null, page);
    expect(document.activeElement).toBe(opener);
  });
});
