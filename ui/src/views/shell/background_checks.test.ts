import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { updateState } from '../../kit/update_state';
import { announceUpdate, PROMPT_OWED_MS, showOwedPrompt } from './background_checks';

describe('announcing a found update', () => {
  const shown: { title: string; body: string }[] = [];
  let focused = true;

  beforeEach(() => {
    shown.length = 0;
    localStorage.clear();
    class FakeNotification {
      static permission = 'granted';
      static requestPermission = () => Promise.resolve('granted');
      constructor(title: string, options: { body: string }) {
        shown.push({ title, body: options.body });
      }
    }
    vi.stubGlobal('Notification', FakeNotification);
    vi.spyOn(document, 'hasFocus').mockImplementation(() => focused);
    updateState.setState({ update: { version: '0.2.0', notes: '' }, promptOpen: false, promptOwedAt: null });
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('notifies once per version and opens the prompt when the window is in front', async () => {
    focused = true;
    await announceUpdate('0.2.0');
    await announceUpdate('0.2.0');
    expect(shown).toEqual([{ title: 'Ferrowhistle update ready', body: 'Version 0.2.0 is ready to install.' }]);
    expect(updateState.getState().promptOpen).toBe(true);
    await announceUpdate('0.3.0');
    expect(shown).toHaveLength(2);
  });

  it('owes the prompt to a window that is away, for 15 minutes', async () => {
    focused = false;
    await announceUpdate('0.2.0', 1_000);
    expect(updateState.getState()).toMatchObject({ promptOpen: false, promptOwedAt: 1_000 });
    showOwedPrompt(1_000 + PROMPT_OWED_MS);
    expect(updateState.getState()).toMatchObject({ promptOpen: true, promptOwedAt: null });

    updateState.setState({ promptOpen: false, promptOwedAt: 1_000 });
    showOwedPrompt(1_000 + PROMPT_OWED_MS + 1);
    expect(updateState.getState()).toMatchObject({ promptOpen: false, promptOwedAt: null });
  });
});
