import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { transcriptionResult } from '../testing/answers';
import { installFakeBridge } from '../testing/fake_bridge';
import { resetShortcutTake, shortcutTake, toggleShortcutTake } from './shortcut_take';

describe('the shortcut toggle', () => {
  let fake: ReturnType<typeof installFakeBridge>;
  beforeEach(() => {
    resetShortcutTake();
    fake = installFakeBridge({
      store_previous_app: () => null,
      start_recording: () => null,
      show_overlay: () => null,
      update_tray_status: () => null,
      overlay_processing: () => null,
      get_previous_app: () => 'Editor',
      stop_recording_and_transcribe: () => transcriptionResult({ id: 'x' }),
      hide_overlay: () => null,
    });
  });
  afterEach(() => fake.restore());

  it('ignores a second toggle 50 ms after the first', async () => {
    await toggleShortcutTake(true, 1000);
    await toggleShortcutTake(true, 1050);
    expect(fake.callsOf('start_recording')).toHaveLength(1);
    expect(fake.callsOf('stop_recording_and_transcribe')).toHaveLength(0);
    expect(shortcutTake.getState().recording).toBe(true);
  });

  it('stops the take on a toggle after the debounce; an empty text hides the overlay', async () => {
    await toggleShortcutTake(true, 1000);
    await toggleShortcutTake(true, 1200);
    expect(fake.callsOf('stop_recording_and_transcribe')).toHaveLength(1);
    expect(fake.callsOf('hide_overlay')).toHaveLength(1);
    expect(fake.callsOf('system_paste_transcription')).toHaveLength(0);
    expect(shortcutTake.getState()).toMatchObject({ recording: false, processing: false });
  });

  it.each([
    // Auto-paste on, nothing pasted: the desktop let no keys reach the program in front.
    [true, false, { success: true, copied: true, note: 'Copied: press Ctrl+V to paste' }],
    [false, false, { success: true, copied: true, note: null }],
    [true, true, { success: true, copied: false, note: null, targetApp: 'Editor' }],
  ])('auto-paste %s, pasted %s: the pill says what became of the text', async (autoPaste, pasted, shown) => {
    fake.handle('stop_recording_and_transcribe', () => transcriptionResult({ id: 'x', text: 'Roof claim approved.' }));
    fake.handle('system_paste_transcription', () => pasted);
    fake.handle('get_last_paste_app', () => 'Editor');
    fake.handle('overlay_result', () => null);
    await toggleShortcutTake(autoPaste, 1000);
    await toggleShortcutTake(autoPaste, 1200);
    expect(fake.callsOf('overlay_result')).toEqual([expect.objectContaining(shown)]);
  });
});
