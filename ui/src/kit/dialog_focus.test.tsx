import { render } from 'preact';
import { useRef } from 'preact/hooks';
import { afterEach, describe, expect, it } from 'vitest';

import { giveFocusBack, useDialogFocus } from './dialog_focus';

function Sheet() {
  const dialog = useRef<HTMLDivElement>(null);
  useDialogFocus(dialog);
  return (
    <div ref={dialog} role="dialog" tabIndex={-1}>
      <input aria-label="Search" />
      <button>Done</button>
    </div>
  );
}

afterEach(() => document.body.replaceChildren());

describe('a dialog opening', () => {
  // Preact renders at once and runs its effects a frame later: a key pressed before that frame
  // would go to the page behind.
  it('has the focus as soon as it is in the page, and gives it back when it goes', () => {
    const opener = document.body.appendChild(document.createElement('button'));
    const page = document.body.appendChild(document.createElement('div'));
    opener.focus();
    render(<Sheet />, page);
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Search');
    render(null, page);
    expect(document.activeElement).toBe(opener);
  });
});

describe('after a file dialog', () => {
  const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

  // A chosen file starts work that disables its button: the focus leaves with it and comes back
  // once the button is enabled again.
  it('goes back to the button that held it through its work', async () => {
    const opener = document.body.appendChild(document.createElement('button'));
    opener.focus();
    giveFocusBack(opener);
    // As the webview does with a focused button that gets disabled.
    opener.blur();
    opener.disabled = true;
    await flush();
    expect(document.activeElement).toBe(document.body);
    opener.disabled = false;
    await flush();
    expect(document.activeElement).toBe(opener);
  });

  it('leaves the focus where the user put it meanwhile', async () => {
    const opener = document.body.appendChild(document.createElement('button'));
    const other = document.body.appendChild(document.createElement('input'));
    opener.focus();
    giveFocusBack(opener);
    opener.disabled = true;
    other.focus();
    opener.disabled = false;
    await flush();
    expect(document.activeElement).toBe(other);
  });
});
