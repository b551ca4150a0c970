import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { appStore } from '../../kit/app_store';
import { EDITION_PROFILES } from '../../kit/editions';
import { DEFAULT_SETTINGS } from '../../kit/settings';
import { invoke } from '../../kit/shell';
import { installFakeBridge, type FakeBridge } from '../../testing/fake_bridge';
import {
  ENGINE_FAILED,
  LIBRARY_IN_USE,
  afterEngineReady,
  missingDeviceToast,
  seedBuiltInSnippets,
  startEngine,
} from './startup';

let core: FakeBridge;

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  core = installFakeBridge({ ensure_backend_ready: () => null, initialize_engine: () => null });
});
afterEach(() => {
  core.restore();
  vi.restoreAllMocks();
});

describe('start-up', () => {
  it('opens the database, then starts the engine for the edition, language and microphone', async () => {
    await expect(
      startEngine(invoke, EDITION_PROFILES.insurance, { ...DEFAULT_SETTINGS, language: 'de' }),
    ).resolves.toEqual({
      kind: 'ready',
      microphone: true,
    });
    expect(core.calls.map((call) => call.command)).toEqual(['ensure_backend_ready', 'initialize_engine']);
    expect(core.callsOf('initialize_engine')).toEqual([{ edition: 'insurance', language: 'de' }]);

    await startEngine(invoke, EDITION_PROFILES.general, { ...DEFAULT_SETTINGS, audioDevice: 'USB Mic' });
    expect(core.callsOf('initialize_engine')[1]).toEqual({ edition: 'general', language: 'en', deviceName: 'USB Mic' });
  });

  it("says the library's failure in the core's sentence, any engine failure in one of its own", async () => {
    // The engine is never started without the library, and its failure is never blamed on it.
    const damaged =
      "Ferrowhistle's library file is damaged, so it cannot be opened and nothing can be saved. Move /home/a/ferrowhistle.db somewhere else to keep it, then choose Retry to start a new library; a backup can be restored into it from Settings.";
    core.handle('ensure_backend_ready', () => Promise.reject(damaged));
    await expect(startEngine(invoke, EDITION_PROFILES.insurance, DEFAULT_SETTINGS)).resolves.toEqual({
      kind: 'failed',
      error: damaged,
    });
    expect(core.callsOf('initialize_engine')).toEqual([]);
    core.handle('ensure_backend_ready', () => null);
    core.handle('initialize_engine', () => Promise.reject('model download failed'));
    await expect(startEngine(invoke, EDITION_PROFILES.insurance, DEFAULT_SETTINGS)).resolves.toEqual({
      kind: 'failed',
      error: ENGINE_FAILED,
    });
  });

  it.each([
    ['no microphone', 'Failed to initialize audio: No input device available', false],
    [
      'a sound system that does not answer',
      'Failed to initialize audio: Failed to get device config: The sound system did not answer within 10 s.',
      true,
    ],
  ])('is ready for files when the engine loaded but %s could be opened', async (_name, failure, soundSystemSilent) => {
    core.handle('initialize_engine', () => Promise.reject(failure));
    await expect(startEngine(invoke, EDITION_PROFILES.insurance, DEFAULT_SETTINGS)).resolves.toEqual({
      kind: 'ready',
      microphone: false,
      soundSystemSilent,
    });
  });

  it('names a damaged model file and what to do, rather than blaming the connection', async () => {
    const damaged =
      'The speech model file is damaged: /home/ada/.local/share/ferrowhistle/models/ggml-base.en.bin. Delete this file and try again, and Ferrowhistle downloads the model afresh.';
    core.handle('initialize_engine', () => Promise.reject(damaged));
    await expect(startEngine(invoke, EDITION_PROFILES.insurance, DEFAULT_SETTINGS)).resolves.toEqual({
      kind: 'failed',
      error: damaged,
    });
  });

  it('says why when another program holds the library', async () => {
    core.handle('ensure_backend_ready', () => Promise.reject(LIBRARY_IN_USE));
    await expect(startEngine(invoke, EDITION_PROFILES.insurance, DEFAULT_SETTINGS)).resolves.toEqual({
      kind: 'failed',
      error: LIBRARY_IN_USE,
    });
    expect(core.callsOf('initialize_engine')).toEqual([]);
  });

  it('loads history, today and the microphone status, starts the expander and the edition dictionary', async () => {
    core.handle('get_transcription_history', () => []);
    core.handle('get_today_stats', () => ({ words: 12, sessions: 2, time_saved_minutes: 1 }));
    core.handle('get_audio_input_status', () => ({ active_device: 'default', missing_device: 'USB Mic' }));
    core.handle('toggle_global_expander', () => null);
    core.handle('ensure_preloaded_dictionary', () => Promise.reject('Unknown preloaded dictionary category: x'));
    const toast = vi.fn();
    const today = vi.fn();
    await afterEngineReady(invoke, EDITION_PROFILES.insurance, DEFAULT_SETTINGS, { history: () => {}, today, toast });
    expect(core.callsOf('get_transcription_history')).toEqual([{ limit: 50 }]);
    expect(today).toHaveBeenCalledWith({ words: 12, sessions: 2, time_saved_minutes: 1 });
    expect(toast).toHaveBeenCalledWith({ kind: 'told', text: missingDeviceToast('USB Mic'), ms: 10_000 });
    expect(missingDeviceToast('USB Mic')).toBe(
      '"USB Mic" is not connected, so the system default microphone is in use. You can choose another in Settings.',
    );
    expect(core.callsOf('toggle_global_expander')).toEqual([{ enabled: true }]);
    expect(core.callsOf('ensure_preloaded_dictionary')).toEqual([{ category: 'insurance' }]);

    await afterEngineReady(
      invoke,
      EDITION_PROFILES.general,
      { ...DEFAULT_SETTINGS, globalExpansion: false },
      {
        history: () => {},
        today,
        toast,
      },
    );
    expect(core.callsOf('toggle_global_expander')).toHaveLength(1);
    expect(core.callsOf('ensure_preloaded_dictionary')).toHaveLength(1);
  });

  it('turns the text expander setting off when it cannot start, keeping the reason for Settings', async () => {
    const refusal =
      'Global text expansion could not start. It needs an X11 session that lets programs watch the keyboard.';
    appStore.setState({ settings: { ...DEFAULT_SETTINGS, globalExpansion: true }, expanderFailure: null });
    for (const command of [
      'get_transcription_history',
      'get_today_stats',
      'get_audio_input_status',
      'ensure_preloaded_dictionary',
    ] as const) {
      core.handle(command, () => null as never);
    }
    core.handle('toggle_global_expander', () => Promise.reject(refusal));
    await afterEngineReady(invoke, EDITION_PROFILES.insurance, appStore.getState().settings, {
      history: () => {},
      today: () => {},
      toast: () => {},
    });
    expect(appStore.getState().settings.globalExpansion).toBe(false);
    expect(appStore.getState().expanderFailure).toBe(refusal);
  });

  it('seeds the general set, then the edition set, and reloads the expander only when something was added', async () => {
    const seeded = new Set<string>();
    core.handle('seed_preloaded_snippets', ({ snippets }) => {
      const fresh = snippets.filter((snippet) => !seeded.has(snippet.trigger));
      fresh.forEach((snippet) => seeded.add(snippet.trigger));
      return fresh.length;
    });
    core.handle('refresh_global_expander', () => null);
    await expect(seedBuiltInSnippets(invoke, EDITION_PROFILES.healthcare)).resolves.toBeGreaterThan(0);
    const sets = core.callsOf('seed_preloaded_snippets');
    expect(sets.map((call) => call.setName)).toEqual(['general', 'healthcare']);
    expect(sets[0].snippets.map((snippet) => snippet.trigger)).toEqual(['/sig', '/ty', '/fup', '/today', '/now']);
    expect(
      sets[1].snippets.every(
        (snippet) => snippet.category === 'medical' && snippet.spoken_name && snippet.case_sensitive,
      ),
    ).toBe(true);
    expect(core.callsOf('refresh_global_expander')).toHaveLength(1);

    // A second start adds nothing and leaves the expander alone.
    await expect(seedBuiltInSnippets(invoke, EDITION_PROFILES.healthcare)).resolves.toBe(0);
    expect(core.callsOf('refresh_global_expander')).toHaveLength(1);

    // A failing set counts as nothing added.
    core.handle('seed_preloaded_snippets', () => Promise.reject('Database not initialized'));
    await expect(seedBuiltInSnippets(invoke, EDITION_PROFILES.insurance)).resolves.toBe(0);
    expect(core.callsOf('refresh_global_expander')).toHaveLength(1);
  });
});
