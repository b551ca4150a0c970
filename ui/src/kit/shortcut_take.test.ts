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
});
