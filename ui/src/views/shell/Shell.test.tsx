import { fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { appStore } from '../../kit/app_store';
import { EDITION_PROFILES } from '../../kit/editions';
import { forgetPlatform } from '../../kit/platform';
import { resetShortcutTake, shortcutTake } from '../../kit/shortcut_take';
import { mainTake, takeRoute } from '../../kit/take_route';
import { installFakeBridge, settle, type FakeBridge } from '../../testing/fake_bridge';
import { NO_MICROPHONE, NO_SOUND_SYSTEM } from '../home/TakeStatus';
import { AUTO_PASTE_KEY } from './auto_paste';
import { CONFLICT_POLL_MS, TODAY_POLL_MS } from './effects';
import { Shell } from './Shell';
import { ENGINE_FAILED, LIBRARY_IN_USE } from './startup';

let core: FakeBridge;

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  resetShortcutTake();
  mainTake.setState({ showsResult: false, shownSequence: 0 });
  location.hash = '';
  forgetPlatform();
  core = installFakeBridge({
    'plugin:os|platform': () => 'linux',
    ensure_backend_ready: () => null,
    initialize_engine: () => Promise.reject('no model'),
    get_hotkey_conflicts: () => [],
    hide_window: () => null,
  });
});
afterEach(() => {
  core.restore();
  vi.restoreAllMocks();
});

const mount = (toggleTake?: () => void) =>
  render(<Shell store={appStore} profile={EDITION_PROFILES.insurance} version="0.1.0" toggleTake={toggleTake} />);

describe('the main page shell', () => {
  it("keeps Home's figures for today in step with shortcut takes and restores", async () => {
    let today = { words: 31, sessions: 2, time_saved_minutes: 0 };
    core.handle('initialize_engine', () => null);
    core.handle('get_today_stats', () => today);
    core.handle('get_transcription_history', () => []);
    mount();
    expect(await screen.findByText('31 words today')).toBeTruthy();

    // Every take the core saved moves the figures, whatever its paste did: pasted, or with no app to
    // paste into (an error, the text copied); a "scratch that" saves nothing.
    const outcome = {
      id: 'a',
      text: 'Roof claim approved.',
      words: 3,
      targetApp: null,
      pasted: true,
      copied: false,
      note: null,
      error: null,
      addedTerms: [],
    };
    today = { words: 83, sessions: 5, time_saved_minutes: 1 };
    core.emit('shortcut-take-finished', outcome);
    expect(await screen.findByText('83 words today')).toBeTruthy();
    today = { words: 108, sessions: 7, time_saved_minutes: 1 };
    core.emit('shortcut-take-finished', {
      ...outcome,
      id: 'b',
      pasted: false,
      copied: true,
      error: 'No app to paste into. The text is on your clipboard: click where you want it and press Ctrl+V.',
    });
    expect(await screen.findByText('108 words today')).toBeTruthy();
    const reads = core.callsOf('get_today_stats').length;
    core.emit('shortcut-take-finished', {
      ...outcome,
      id: null,
      text: '',
      words: 0,
      pasted: false,
      note: 'Removed the last dictation',
    });
    await settle();
    expect(core.callsOf('get_today_stats')).toHaveLength(reads);
    expect(shortcutTake.getState().saved).toBe(2);

    today = { words: 90, sessions: 6, time_saved_minutes: 1 };
    core.emit('restore-progress', { done: 1000, total: 2000 });
    core.emit('restore-progress', { done: 2000, total: 2000 });
    expect(await screen.findByText('90 words today')).toBeTruthy();
    expect(core.callsOf('get_transcription_history').length).toBeGreaterThanOrEqual(3);
  });

  it('shows the engine failure with Retry, and the shortcut in the platform the core names', async () => {
    mount();
    expect(screen.getByText('Loading local speech engine...')).toBeTruthy();
    expect(await screen.findByText(ENGINE_FAILED)).toBeTruthy();
    core.handle('initialize_engine', () => null);
    fireEvent.click(screen.getByText('Retry'));
    expect(await screen.findByText('Local speech engine ready')).toBeTruthy();
    expect([...document.querySelectorAll('.home-line .keycap')].map((cap) => cap.textContent)).toEqual([
      'Ctrl',
      'Shift',
      'Space',
    ]);
    expect(screen.getByText('Insurance Edition · On Device')).toBeTruthy();
    expect(screen.getByText('v0.1.0')).toBeTruthy();
    // The foot says what is true of a program without servers of its own.
    const foot = document.querySelector('.shell-footer')!.textContent!;
    expect(foot).toContain('Audio and text stay on this computer');
    expect(foot).not.toMatch(/servers/);
  });

  it('follows the microphone on Home: a press a late sound system answered clears the line, a device gone shows it', async () => {
    const silent = 'The sound system did not answer within 10 s.';
    core.handle('initialize_engine', () => Promise.reject(`Failed to initialize audio: ${silent}`));
    core.handle('list_audio_devices', () => Promise.reject(silent));
    mount();
    expect(await screen.findByText(NO_SOUND_SYSTEM)).toBeTruthy();
    const finished = (text: string, note: string | null) => ({
      id: text,
      text,
      words: 1,
      targetApp: null,
      pasted: true,
      copied: false,
      note,
      error: null,
      addedTerms: [],
    });

    // The sound system answered the shortcut's press at last: the take records, and is pasted.
    core.emit('global-recording-started', null);
    core.emit('shortcut-take-finished', finished('Roof.', null));
    expect(await screen.findByText('Press to record again, or use', { exact: false })).toBeTruthy();
    expect(screen.queryByText(NO_SOUND_SYSTEM)).toBeNull();

    // The microphone was pulled out during the next take, which ends with what it kept.
    core.emit('global-recording-started', null);
    core.emit('microphone-stopped', null);
    core.emit('global-toggle-recording', null);
    core.emit(
      'shortcut-take-finished',
      finished('Claim.', 'Pasted: The microphone stopped after 1.5 s; the rest was not recorded.'),
    );
    expect(await screen.findByText(NO_MICROPHONE)).toBeTruthy();

    // Plugged back in, the next press records.
    core.emit('global-recording-started', null);
    await waitFor(() => expect(screen.queryByText(NO_MICROPHONE)).toBeNull());
  });

  it('says why the library is unavailable and starts by itself once the core has opened it', async () => {
    core.handle('ensure_backend_ready', () => Promise.reject(LIBRARY_IN_USE));
    core.handle('initialize_engine', () => null);
    mount();
    expect(await screen.findByText(LIBRARY_IN_USE)).toBeTruthy();
    expect(core.callsOf('initialize_engine')).toEqual([]);
    core.handle('ensure_backend_ready', () => null);
    core.emit('library-unavailable', null);
    expect(await screen.findByText('Local speech engine ready')).toBeTruthy();
    expect(core.callsOf('initialize_engine')).toHaveLength(1);
  });

  it('without a model on disk shows what to put where, opens the folder and looks again for it', async () => {
    const status = {
      file_name: 'ggml-large-v3-turbo.bin',
      size_bytes: 1624555275,
      download_url: null,
      sha256: null,
      folder: '/home/u/models',
      found: false,
      problem: null as string | null,
    };
    core.handle('get_speech_model_status', () => status);
    core.handle('reveal_models_folder', () => null);
    mount();
    expect(await screen.findByText('The speech model could not be downloaded')).toBeTruthy();
    expect(document.querySelector('.shell-offline-facts')?.textContent).toBe(
      'Fileggml-large-v3-turbo.bin, 1.5 GB (1,624,555,275 bytes)Folder/home/u/models',
    );
    fireEvent.click(screen.getByText('Open Models Folder'));
    await waitFor(() => expect(core.callsOf('reveal_models_folder')).toHaveLength(1));
    // No file manager may answer: the note says where the folder is either way.
    expect(
      await screen.findByText(
        'Asked the file manager to show /home/u/models; if no window opens, open that folder yourself.',
      ),
    ).toBeTruthy();

    fireEvent.click(screen.getByText('Look Again'));
    expect(await screen.findByText('ggml-large-v3-turbo.bin is not in the folder yet.')).toBeTruthy();
    expect(core.callsOf('initialize_engine')).toHaveLength(1);

    // A copy cut off on the way is named with its size, not called missing.
    status.problem =
      'ggml-large-v3-turbo.bin in the models folder has 1,000 bytes, but the whole file has 1,624,555,275 bytes.';
    fireEvent.click(screen.getByText('Look Again'));
    expect(await screen.findByText(status.problem)).toBeTruthy();
    expect(core.callsOf('initialize_engine')).toHaveLength(1);

    status.found = true;
    core.handle('initialize_engine', () => null);
    fireEvent.click(screen.getByText('Look Again'));
    expect(await screen.findByText('Local speech engine ready')).toBeTruthy();
    expect(core.callsOf('initialize_engine')).toHaveLength(2);
    expect(screen.queryByText('The speech model could not be downloaded')).toBeNull();
  });

  it('shows the conflict banner until dismissed, and Open Settings opens Settings', async () => {
    core.handle('get_hotkey_conflicts', () => ['Ferrowhistle Legal']);
    mount();
    expect(await screen.findByText(/Ferrowhistle Legal is also running/)).toBeTruthy();
    fireEvent.click(screen.getByText('Open Settings'));
    expect(screen.getByRole('dialog').textContent).toContain('Settings');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(screen.getByLabelText('Dismiss'));
    expect(screen.queryByText(/Ferrowhistle Legal is also running/)).toBeNull();
  });

  it('tells what the start has for the user once, when the window is first seen', async () => {
    let visibility: DocumentVisibilityState = 'hidden';
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
    const undone = 'The update to Ferrowhistle 0.2.0 was undone.';
    core.handle('take_start_notices', () => [undone]);
    mount();
    await settle();
    expect(core.callsOf('take_start_notices')).toHaveLength(0);
    visibility = 'visible';
    document.dispatchEvent(new Event('visibilitychange'));
    await screen.findByText(undone);
    // An update undone is a failure: told as one, and not on a timer.
    expect(screen.getByText(undone).closest('[role="alert"]')).not.toBeNull();
    document.dispatchEvent(new Event('visibilitychange'));
    await settle();
    expect(core.callsOf('take_start_notices')).toHaveLength(1);
  });

  it('asks again for shortcut conflicts while the window is shown and when it shows, never while hidden', async () => {
    let visibility: DocumentVisibilityState = 'visible';
    const setVisibility = (state: DocumentVisibilityState) => {
      visibility = state;
      document.dispatchEvent(new Event('visibilitychange'));
    };
    vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      mount();
      const asked = () => core.callsOf('get_hotkey_conflicts').length;
      await waitFor(() => expect(asked()).toBe(1));
      await vi.advanceTimersByTimeAsync(CONFLICT_POLL_MS);
      expect(asked()).toBe(2);

      setVisibility('hidden');
      await vi.advanceTimersByTimeAsync(10 * CONFLICT_POLL_MS);
      expect(asked()).toBe(2);

      setVisibility('visible');
      await waitFor(() => expect(asked()).toBe(3));
      await vi.advanceTimersByTimeAsync(CONFLICT_POLL_MS);
      expect(asked()).toBe(4);
    } finally {
      vi.useRealTimers();
    }
  });

  it("changes nothing on Home while its repeated checks find nothing new, and reads today's figures again on a new day", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    vi.setSystemTime(new Date(2026, 2, 9, 23, 58));
    const tour = appStore.getState().hasCompletedTour;
    appStore.setState({ hasCompletedTour: true });
    try {
      core.handle('initialize_engine', () => null);
      core.handle('get_today_stats', () => ({ words: 31, sessions: 2, time_saved_minutes: 0 }));
      core.handle('get_transcription_history', () => []);
      const view = mount();
      expect(await screen.findByText('31 words today')).toBeTruthy();
      await settle();
      // A page written to is drawn again: at rest nothing may be written.
      const written: MutationRecord[] = [];
      const watcher = new MutationObserver((records) => written.push(...records));
      watcher.observe(view.container, { subtree: true, childList: true, attributes: true, characterData: true });
      const todayCalls = core.callsOf('get_today_stats').length;
      const conflictCalls = core.callsOf('get_hotkey_conflicts').length;
      await vi.advanceTimersByTimeAsync(TODAY_POLL_MS);
      await settle();
      expect(core.callsOf('get_hotkey_conflicts').length).toBeGreaterThan(conflictCalls);
      expect(core.callsOf('get_today_stats')).toHaveLength(todayCalls);
      expect(written.map((record) => `${record.type} ${record.target.textContent}`)).toEqual([]);

      core.handle('get_today_stats', () => ({ words: 0, sessions: 0, time_saved_minutes: 0 }));
      await vi.advanceTimersByTimeAsync(TODAY_POLL_MS);
      expect(await screen.findByText('0 words today')).toBeTruthy();
      expect(core.callsOf('get_today_stats')).toHaveLength(todayCalls + 1);
      watcher.disconnect();
    } finally {
      appStore.setState({ hasCompletedTour: tour });
      vi.useRealTimers();
    }
  });

  it('navigates as toggles, returns Home on Escape, and hides the window on Escape at Home', async () => {
    mount();
    fireEvent.click(screen.getByLabelText('Library'));
    await waitFor(() => expect(screen.getByRole('heading').textContent).toBe('Library'));
    expect(screen.getByLabelText('Library').getAttribute('title')).toBe('Close Library');
    fireEvent.click(screen.getByLabelText('Library'));
    await waitFor(() => expect(location.hash).toBe('#/home'));
    fireEvent.click(screen.getByLabelText('Stats'));
    await waitFor(() => expect(screen.getByRole('heading').textContent).toBe('Stats'));
    fireEvent.keyDown(window, { key: 'Escape' });
    await waitFor(() => expect(location.hash).toBe('#/home'));
    await waitFor(() => expect(screen.queryByRole('heading')).toBeNull());
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(core.callsOf('hide_window')).toHaveLength(1);
  });

  it('keeps Templates open while a template section records', async () => {
    mount();
    fireEvent.click(screen.getByLabelText('Templates'));
    expect(await screen.findByText('Dictation Templates')).toBeTruthy();
    const stop = vi.fn();
    takeRoute.setState({ templateRecording: true, toggleRoute: stop });
    await waitFor(() =>
      expect(screen.getByLabelText('Templates').getAttribute('title')).toBe('Recording a template section'),
    );
    fireEvent.click(screen.getByLabelText('Stats'));
    await waitFor(() => expect(screen.getAllByText('Finish the current template section first')).toHaveLength(1));
    fireEvent.keyDown(window, { key: 'Escape' });
    await waitFor(() => expect(screen.getAllByText('Finish the current template section first')).toHaveLength(2));
    expect(location.hash).toBe('#/templates');
    core.emit('global-toggle-recording', null);
    expect(stop).toHaveBeenCalledTimes(1);
    takeRoute.setState({ templateRecording: false, toggleRoute: null });
  });

  it('starts a take with Space unless a control has the focus', async () => {
    const toggleTake = vi.fn();
    mount(toggleTake);
    fireEvent.keyDown(window, { key: ' ', code: 'Space' });
    expect(toggleTake).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(window, { key: ' ', code: 'Space', repeat: true });
    fireEvent.keyDown(window, { key: ' ', code: 'Space', ctrlKey: true });
    screen.getByRole('switch').focus();
    fireEvent.keyDown(window, { key: ' ', code: 'Space' });
    expect(toggleTake).toHaveBeenCalledTimes(1);
  });

  it('steps the tour aside during a take, keys included, and brings it back at the same step', async () => {
    mount();
    window.dispatchEvent(new CustomEvent('fw-start-tour'));
    await screen.findByText(/^Step 1 of/);
    // The keyboard is the tour's, on its Next button.
    await waitFor(() => expect(document.activeElement?.textContent).toBe('Next'));
    fireEvent.click(screen.getByText('Next'));
    await screen.findByText(/^Step 2 of/);
    // Keys faster than the tour re-renders each move it one step.
    const press = (key: string) => window.dispatchEvent(new KeyboardEvent('keydown', { key }));
    press('ArrowRight');
    press('ArrowRight');
    await screen.findByText(/^Step 4 of/);
    press('ArrowLeft');
    press('ArrowLeft');
    await screen.findByText(/^Step 2 of/);
    // A take from Home, then one from the desktop's shortcut in another application.
    const takes: [() => void, () => void][] = [
      [
        () => appStore.setState({ isRecording: true }),
        () => appStore.setState({ isRecording: false, isProcessing: true }),
      ],
      [
        () => shortcutTake.setState({ recording: true }),
        () => shortcutTake.setState({ recording: false, processing: true }),
      ],
    ];
    for (const steps of takes) {
      for (const step of steps) {
        step();
        await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Guided tour' })).toBeNull());
        fireEvent.keyDown(window, { key: 'Enter' });
      }
      appStore.setState({ isProcessing: false });
      shortcutTake.setState({ processing: false });
      expect(await screen.findByText(/^Step 2 of/)).toBeTruthy();
      await waitFor(() => expect(document.activeElement?.textContent).toBe('Next'));
    }
    // A take that leaves its result on Home: the tour waits until Home is as it left it.
    shortcutTake.setState({ recording: true });
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Guided tour' })).toBeNull());
    shortcutTake.setState({ recording: false });
    mainTake.setState({ showsResult: true });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(screen.queryByRole('dialog', { name: 'Guided tour' })).toBeNull();
    mainTake.setState({ showsResult: false });
    expect(await screen.findByText(/^Step 2 of/)).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog', { name: 'Guided tour' })).toBeNull());
  });

  // The switch shows the core's setting: a copy kept by the page never replaces it, and reaches the
  // core only when the core has none (the user chose before the core kept it).
  it.each([
    { kept: 'on', core: false, shown: 'false', handedOver: [] },
    { kept: 'off', core: true, shown: 'true', handedOver: [] },
    { kept: 'off', core: null, shown: 'false', handedOver: [{ enabled: false }] },
    { kept: null, core: null, shown: 'true', handedOver: [] },
  ])(
    'shows the core Auto-paste switch at load (kept $kept, core $core)',
    async ({ kept, core: stored, shown, handedOver }) => {
      if (kept === null) localStorage.removeItem(AUTO_PASTE_KEY);
      else localStorage.setItem(AUTO_PASTE_KEY, kept);
      core.handle('get_auto_paste_enabled', () => stored);
      core.handle('set_auto_paste_enabled', () => null);
      mount();
      await waitFor(() => expect(core.callsOf('get_auto_paste_enabled')).toHaveLength(1));
      await settle();
      expect(screen.getByRole('switch').getAttribute('aria-checked')).toBe(shown);
      expect(core.callsOf('set_auto_paste_enabled')).toEqual(handedOver);
    },
  );

  it('follows the Auto-paste switch wherever it changes, and asks again once the library opens', async () => {
    localStorage.setItem(AUTO_PASTE_KEY, 'on');
    let open = false;
    core.handle('get_auto_paste_enabled', () => (open ? false : Promise.reject('Database not initialized')));
    core.handle('set_auto_paste_enabled', () => null);
    mount();
    const toggle = screen.getByRole('switch');
    await waitFor(() => expect(core.callsOf('get_auto_paste_enabled')).toHaveLength(1));
    expect(toggle.getAttribute('aria-checked')).toBe('true');
    open = true;
    core.emit('library-unavailable', null);
    await waitFor(() => expect(toggle.getAttribute('aria-checked')).toBe('false'));
    expect(localStorage.getItem(AUTO_PASTE_KEY)).toBe('off');

    // The tray's item, or another window: the core tells every page.
    core.emit('auto-paste-changed', true);
    await waitFor(() => expect(toggle.getAttribute('title')).toBe('Auto-paste to previous app: ON'));
    expect(core.callsOf('set_auto_paste_enabled')).toEqual([]);
    // The title bar: the user's choice goes to the core.
    fireEvent.click(toggle);
    expect(toggle.getAttribute('title')).toBe('Auto-paste to previous app: OFF');
    await waitFor(() => expect(core.callsOf('set_auto_paste_enabled')).toEqual([{ enabled: false }]));
    expect(core.callsOf('update_tray_dashboard')).toEqual([]);
  });

  // Legal-citation formatting is the core's setting too: the page's stored copy never replaces it at
  // load, and reaches the core only when the core has none.
  it.each([
    { kept: true, core: false, shown: false, handedOver: [] },
    { kept: false, core: true, shown: true, handedOver: [] },
    { kept: false, core: null, shown: false, handedOver: [{ enabled: false }] },
  ])(
    'shows the core legal-citation setting at load (kept $kept, core $core)',
    async ({ kept, core: stored, shown, handedOver }) => {
      appStore.getState().updateSettings({ formatLegalCitations: kept });
      core.handle('get_legal_citations_enabled', () => stored);
      core.handle('set_legal_citations_enabled', () => null);
      mount();
      await waitFor(() => expect(core.callsOf('get_legal_citations_enabled')).toHaveLength(1));
      await settle();
      expect(appStore.getState().settings.formatLegalCitations).toBe(shown);
      expect(core.callsOf('set_legal_citations_enabled')).toEqual(handedOver);
    },
  );

  it('follows the legal-citation setting wherever it changes, and asks again once the library opens', async () => {
    appStore.getState().updateSettings({ formatLegalCitations: true });
    let open = false;
    core.handle('get_legal_citations_enabled', () => (open ? false : Promise.reject('Database not initialized')));
    core.handle('set_legal_citations_enabled', () => null);
    mount();
    await waitFor(() => expect(core.callsOf('get_legal_citations_enabled')).toHaveLength(1));
    await settle();
    expect(appStore.getState().settings.formatLegalCitations).toBe(true);
    open = true;
    core.emit('library-unavailable', null);
    await waitFor(() => expect(appStore.getState().settings.formatLegalCitations).toBe(false));

    // Another window: the core tells every page, and the page sends nothing back.
    core.emit('legal-citations-changed', true);
    expect(appStore.getState().settings.formatLegalCitations).toBe(true);
    await settle();
    expect(core.callsOf('set_legal_citations_enabled')).toEqual([]);
    // The user's change, in Settings or from a restored backup, goes to the core.
    appStore.getState().updateSettings({ formatLegalCitations: false });
    expect(core.callsOf('set_legal_citations_enabled')).toEqual([{ enabled: false }]);
  });

  it('closes the sheet opened last with Escape, and leaves Escape to the shortcut field while it listens', async () => {
    appStore.setState({ dictionaryOpen: false, snippetsOpen: false });
    mount();
    fireEvent.click(screen.getByLabelText('Settings'));
    fireEvent.click(await screen.findByText('Manage Dictionary'));
    expect(await screen.findByText('Teach the app names and terms it should spell your way')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByText('Teach the app names and terms it should spell your way')).toBeNull();
    expect(screen.getByText('Everything stays on this computer')).toBeTruthy();

    fireEvent.click(screen.getByText('Change'));
    const field = screen.getByRole('textbox', { name: 'Shortcut' });
    await waitFor(() => expect(document.activeElement).toBe(field));
    fireEvent.keyDown(field, { key: 'Escape', code: 'Escape' });
    await waitFor(() => expect(screen.getByText('Change')).toBeTruthy());
    expect(screen.getByText('Everything stays on this computer')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByText('Everything stays on this computer')).toBeNull();
  });
});
