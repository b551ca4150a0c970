import { afterEach, describe, expect, it } from 'vitest';

import { giveFocusBack } from './dialog_focus';

afterEach(() => document.body.replaceChildren());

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
