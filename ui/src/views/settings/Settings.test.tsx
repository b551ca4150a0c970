import { act, fireEvent, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { MICROPHONE_NOT_OPENED } from '../../kit/microphone_messages';
import { appStore } from '../../kit/app_store';
import type { VoiceCommand } from '../../kit/commands';
import { forgetPlatform } from '../../kit/platform';
import { DEFAULT_SETTINGS } from '../../kit/settings';
import { installFakeBridge, settle, type FakeBridge } from '../../testing/fake_bridge';
import { renderInShell } from '../../testing/view_shell';
import { ROW_COMMAND_LINE, ROW_PORTAL_LINE, ROW_REGISTERED_LINE } from './GeneralTab';
import { SettingsSheet } from './SettingsSheet';

let core: FakeBridge;

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  appStore.setState({ settings: { ...DEFAULT_SETTINGS }, appModes: [], dictionaryOpen: false, snippetsOpen: false });
  forgetPlatform();
  core = installFakeBridge({
    'plugin:os|platform': () => 'linux',
    'plugin:autostart|is_enabled': () => false,
    list_audio_devices: () => [{ name: 'USB Mic', is_default: true }],
    get_audio_input_status: () => ({ active_device: 'USB Mic', missing_device: null }),
    list_vocab_sets: () => [{ name: 'Smith v. Jones', active: false, term_count: 12 }],
    get_expander_snippets: () => [],
  });
});
afterEach(() => {
  core.restore();
  vi.restoreAllMocks();
});

const open = (tab: Parameters<typeof SettingsSheet>[0]['tab'] = 'general') => {
  const onCapturing = vi.fn();
  renderInShell(<SettingsSheet tab={tab} onClose={() => {}} onCapturing={onCapturing} />);
  return onCapturing;
};

describe('Settings, General', () => {
  const commands = {
    toggle_recording: '/usr/bin/ferrowhistle --toggle-recording',
    quick_recall: '/usr/bin/ferrowhistle --quick-recall',
  };
  const assigned = { toggle_recording: 'Ctrl+Alt+D', quick_recall: '' };
  const registered = { toggle_recording: 'Ctrl+Shift+Space', quick_recall: 'Ctrl+Shift+V' };
  // A Wayland desktop whose shortcuts run the command lines, and which may take them as its own.
  const commandRoute = (canAdd: boolean) => () => ({
    session: 'wayland' as const,
    shortcut_route: 'command' as const,
    commands,
    assigned: null,
    keys_reach_every_app: false,
    can_add_shortcuts: canAdd,
  });
  // The session words table: every sentence and control of the general tab follows the session. On
  // Wayland no X11 or XTEST word, no key caps or Change for a chord the program cannot grab; the
  // shortcut row says where the shortcut lives, or gives the command to bind with a Copy button.
  const X11_WORDS = /X11|XTEST|Xwayland/;
  it.each([
    [
      'an X11 session',
      'x11',
      'chord',
      null,
      true,
      /^This is an X11 session/,
      ['Ctrl', 'Shift', 'Space'],
      'Start and stop dictation from any app',
      0,
      true,
    ],
    [
      'Wayland, a command to bind, no typing',
      'wayland',
      'command',
      null,
      false,
      /commands you bind in the desktop's keyboard settings, pasted text waits on the clipboard for Ctrl\+V,/,
      [],
      ROW_COMMAND_LINE,
      2,
      false,
    ],
    [
      'Wayland, a command to bind, the desktop types',
      'wayland',
      'command',
      null,
      true,
      /commands you bind in the desktop's keyboard settings, pasting types into the app you were using,/,
      [],
      ROW_COMMAND_LINE,
      2,
      false,
    ],
    [
      "Wayland, the desktop's shortcut portal",
      'wayland',
      'desktop_portal',
      assigned,
      true,
      /the desktop runs the shortcuts for Ferrowhistle, pasting types/,
      ['Ctrl+Alt+D'],
      ROW_PORTAL_LINE,
      0,
      false,
    ],
    [
      "Wayland, the desktop's shortcut settings",
      'wayland',
      'desktop_settings',
      registered,
      true,
      /registered in the desktop's shortcut settings, pasting types/,
      ['Ctrl+Shift+Space'],
      ROW_REGISTERED_LINE,
      0,
      false,
    ],
  ] as const)('on %s', async (_, session, route, given, keys, line, caps, rowLine, copies, changeable) => {
    core.handle('get_desktop_session', () => ({
      session,
      shortcut_route: route,
      commands,
      assigned: given,
      keys_reach_every_app: keys,
      can_add_shortcuts: false,
    }));
    open();
    expect(await screen.findByText(line)).toBeTruthy();
    const row = screen.getByText('Keyboard shortcut').closest('.settings-row') as HTMLElement;
    await waitFor(() => expect(row.textContent).toContain(rowLine));
    expect([...row.querySelectorAll('kbd')].map((cap) => cap.textContent)).toEqual(caps);
    expect(screen.queryAllByRole('button', { name: 'Change' })).toHaveLength(changeable ? 1 : 0);
    // The dictation's command in its own row, Quick Recall's in the session's row, each once.
    expect(screen.queryAllByRole('button', { name: /^Copy the command/ })).toHaveLength(copies);
    if (copies > 0)
      expect([...row.querySelectorAll('code')].map((code) => code.textContent)).toEqual([commands.toggle_recording]);
    if (session === 'wayland') expect(document.body.textContent).not.toMatch(X11_WORDS);
    if (session === 'wayland') expect(document.body.textContent).not.toContain('bind the command in Settings');
  });

  it('shows the triggers once the desktop starts running the shortcuts after the program started', async () => {
    let route: 'command' | 'desktop_portal' = 'command';
    core.handle('get_desktop_session', () => ({
      session: 'wayland',
      shortcut_route: route,
      commands,
      assigned: route === 'command' ? null : assigned,
      keys_reach_every_app: true,
      can_add_shortcuts: false,
    }));
    open();
    const row = () => screen.getByText('Keyboard shortcut').closest('.settings-row') as HTMLElement;
    await waitFor(() => expect(row().textContent).toContain(ROW_COMMAND_LINE));
    route = 'desktop_portal';
    act(() => core.emit('desktop-shortcuts-changed', null));
    await waitFor(() => expect(row().textContent).toContain(ROW_PORTAL_LINE));
    expect([...row().querySelectorAll('kbd')].map((cap) => cap.textContent)).toEqual(['Ctrl+Alt+D']);
    expect(screen.queryAllByRole('button', { name: /^Copy the command/ })).toHaveLength(0);
  });

  it.each([
    ['offered', true, 1],
    ['not offered (no GNOME settings)', false, 0],
  ] as const)(
    "adding the commands to the desktop's shortcuts when %s asks first and says what was added",
    async (_, offered, buttons) => {
      const sentence =
        "Added to your desktop's custom shortcuts: “Start and stop dictation” on Ctrl+Shift+Space and “Quick Recall” on Ctrl+Shift+V.";
      core.handle('get_desktop_session', commandRoute(offered));
      core.handle('add_desktop_shortcuts', () => sentence);
      open();
      await screen.findAllByRole('button', { name: /^Copy the command/ });
      expect(screen.queryAllByRole('button', { name: "Add to your desktop's shortcuts" })).toHaveLength(buttons);
      if (!offered) return;
      fireEvent.click(screen.getByRole('button', { name: "Add to your desktop's shortcuts" }));
      // Nothing is added before the user agrees; Cancel leaves it so.
      expect(screen.getByText(/Shortcuts you already have stay as they are\.$/)).toBeTruthy();
      fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
      expect(core.callsOf('add_desktop_shortcuts')).toEqual([]);
      fireEvent.click(screen.getByRole('button', { name: "Add to your desktop's shortcuts" }));
      fireEvent.click(screen.getByRole('button', { name: 'Add' }));
      expect(await screen.findByText(sentence)).toBeTruthy();
      expect(core.callsOf('add_desktop_shortcuts')).toHaveLength(1);
    },
  );

  it("shows why the desktop's shortcuts could not be changed, and lets the user try again", async () => {
    core.handle('get_desktop_session', commandRoute(true));
    core.handle('add_desktop_shortcuts', () =>
      Promise.reject("Your desktop's keyboard settings could not be changed."),
    );
    open();
    fireEvent.click(await screen.findByRole('button', { name: "Add to your desktop's shortcuts" }));
    fireEvent.click(screen.getByRole('button', { name: 'Add' }));
    expect(await screen.findByText("Your desktop's keyboard settings could not be changed.")).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Add' })).toBeTruthy();
  });

  it('captures a shortcut, registers it in the core and stores it; a bare key is refused and capture stays', async () => {
    core.handle('change_global_shortcut', () => null);
    const onCapturing = open();
    await settle();
    fireEvent.click(screen.getByText('Change'));
    const field = screen.getByRole('textbox', { name: 'Shortcut' });
    await waitFor(() => expect(onCapturing).toHaveBeenLastCalledWith(true));

    fireEvent.keyDown(field, { key: 'a', code: 'KeyA' });
    expect(screen.getByText('At least one modifier key is required (Ctrl, Shift, Alt, Super)')).toBeTruthy();
    expect(core.callsOf('change_global_shortcut')).toEqual([]);

    fireEvent.keyDown(field, { key: 'K', code: 'KeyK', ctrlKey: true, altKey: true });
    await waitFor(() => expect(appStore.getState().settings.hotkey).toBe('Control+Alt+K'));
    expect(core.callsOf('change_global_shortcut')).toEqual([{ shortcutStr: 'Control+Alt+K' }]);
    await waitFor(() => expect(onCapturing).toHaveBeenLastCalledWith(false));

    // Back to the default through the same command.
    fireEvent.click(screen.getByText('Reset to Default'));
    await waitFor(() => expect(appStore.getState().settings.hotkey).toBe(DEFAULT_SETTINGS.hotkey));
  });

  it("shows the core's refusal and keeps listening", async () => {
    core.handle('change_global_shortcut', () => Promise.reject('That shortcut could not be registered.'));
    open();
    fireEvent.click(screen.getByText('Change'));
    fireEvent.keyDown(screen.getByRole('textbox', { name: 'Shortcut' }), { key: 'j', code: 'KeyJ', ctrlKey: true });
    await waitFor(() => expect(screen.getByText('That shortcut could not be registered.')).toBeTruthy());
    expect(screen.getByRole('textbox', { name: 'Shortcut' })).toBeTruthy();
    expect(appStore.getState().settings.hotkey).toBe(DEFAULT_SETTINGS.hotkey);
  });

  it('keeps the previous microphone when the core refuses one, and says in a sentence what to do', async () => {
    core.handle('set_audio_device', () =>
      Promise.reject('Could not open that microphone: Stream error: No such device'),
    );
    appStore.getState().updateSettings({ audioDevice: 'Ghost' });
    open();
    await waitFor(() => expect(screen.getByText('Ghost (not connected)')).toBeTruthy());
    fireEvent.change(screen.getByRole('combobox', { name: 'Microphone' }), { target: { value: 'USB Mic' } });
    await waitFor(() => expect(screen.getByText(MICROPHONE_NOT_OPENED)).toBeTruthy());
    expect(appStore.getState().settings.audioDevice).toBe('Ghost');
  });

  it('switches a vocabulary set at once and lists its terms', async () => {
    core.handle('set_vocab_set_active', () => null);
    open();
    await waitFor(() => expect(screen.getByText('12 terms')).toBeTruthy());
    fireEvent.click(screen.getByRole('switch', { name: 'Use Smith v. Jones' }));
    expect(screen.getByRole('switch', { name: 'Use Smith v. Jones' }).getAttribute('aria-checked')).toBe('true');
    expect(core.callsOf('set_vocab_set_active')).toEqual([{ name: 'Smith v. Jones', active: true }]);
  });
});

describe('Settings, Transcription and Per-App', () => {
  it('turns speaker labels on after preparing them, and off again with a failure message', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    core.handle('get_speaker_label_status', () => 'ready' as const);
    core.handle('prepare_diarization_engine', () => null);
    open('transcription');
    fireEvent.click(screen.getByRole('switch', { name: 'Speaker labels' }));
    expect(screen.getByText('Preparing speaker labels...')).toBeTruthy();
    await vi.advanceTimersByTimeAsync(1000);
    await waitFor(() => expect(appStore.getState().settings.speakerDiarization).toBe(true));
    vi.useRealTimers();

    fireEvent.click(screen.getByRole('switch', { name: 'Speaker labels' }));
    expect(appStore.getState().settings.speakerDiarization).toBe(false);
    core.handle('prepare_diarization_engine', () => Promise.reject('download failed'));
    fireEvent.click(screen.getByRole('switch', { name: 'Speaker labels' }));
    await waitFor(() => expect(screen.getByText(/Speaker labels could not be set up/)).toBeTruthy());
    expect(appStore.getState().settings.speakerDiarization).toBe(false);

    // A build without the package says so instead of blaming the connection.
    core.handle('prepare_diarization_engine', () => Promise.reject('Speaker labels are not available in this build.'));
    fireEvent.click(screen.getByRole('switch', { name: 'Speaker labels' }));
    await waitFor(() => expect(screen.getByText('Speaker labels are not available in this build.')).toBeTruthy());
    expect(appStore.getState().settings.speakerDiarization).toBe(false);
    expect(screen.getByRole('switch', { name: 'Speaker labels' }).getAttribute('aria-checked')).toBe('false');
  });

  it("turns global text expansion back off with the core's sentence when the expander cannot start", async () => {
    const refusal =
      'Global text expansion could not start. It needs an X11 session that lets programs watch the keyboard.';
    appStore.setState({ settings: { ...DEFAULT_SETTINGS, globalExpansion: false }, expanderFailure: null });
    core.handle('toggle_global_expander', ({ enabled }) => (enabled ? Promise.reject(refusal) : null));
    open('transcription');
    const expansion = () => screen.getByRole('switch', { name: 'Global text expansion' });
    expect(
      screen.getByText(
        'Expand shortcuts when typing in any app. Needs an X11 session that lets programs watch the keyboard.',
      ),
    ).toBeTruthy();
    fireEvent.click(expansion());
    await screen.findByText(refusal);
    expect(appStore.getState().settings.globalExpansion).toBe(false);
    expect(expansion().getAttribute('aria-checked')).toBe('false');

    core.handle('toggle_global_expander', () => null);
    fireEvent.click(expansion());
    await waitFor(() => expect(screen.queryByText(refusal)).toBeNull());
    expect(appStore.getState().settings.globalExpansion).toBe(true);
    expect(core.callsOf('toggle_global_expander')).toEqual([{ enabled: true }, { enabled: true }]);
  });

  it('keeps an override equal to the default until it is reset', async () => {
    appStore
      .getState()
      .setAppModes([{ appName: 'Slack', label: 'Chat', overrides: { autoPunctuate: DEFAULT_SETTINGS.autoPunctuate } }]);
    open('app-modes');
    expect(screen.getByText('1 override')).toBeTruthy();
    fireEvent.click(screen.getByText('Chat'));
    expect(screen.getByText(/Overrides your default/)).toBeTruthy();
    fireEvent.click(screen.getByText('Reset'));
    expect(appStore.getState().appModes[0].overrides).toEqual({});
    // Pressing a switch stores the opposite of what is in effect.
    fireEvent.click(screen.getByRole('switch', { name: 'Remove fillers in Chat' }));
    expect(appStore.getState().appModes[0].overrides).toEqual({ removeFillers: !DEFAULT_SETTINGS.removeFillers });
  });
});

describe('Settings, Voice Commands', () => {
  const saved: VoiceCommand = {
    id: 'v1',
    phrase: 'sign off',
    steps: [
      { type: 'text', text: 'Best regards,' },
      { type: 'key', key: 'return', times: 2 },
    ],
    enabled: true,
    created_at: '2026-01-01T00:00:00+00:00',
    updated_at: '2026-01-01T00:00:00+00:00',
  };

  it('lists commands with key labels and saves an edited one with empty times', async () => {
    core.handle('list_voice_commands', () => [saved]);
    core.handle('voice_command_keys', () => [
      { id: 'return', label: 'Return' },
      { id: 'tab', label: 'Tab' },
    ]);
    core.handle('save_voice_command', ({ command }) => command);
    open('voice-commands');
    await waitFor(() => expect(screen.getByText('Insert "Best regards,", then press Return 2 times')).toBeTruthy());
    fireEvent.click(screen.getByText('Edit'));
    fireEvent.click(screen.getByText('Add step'));
    fireEvent.change(screen.getByRole('combobox', { name: 'Step 3 type' }), { target: { value: 'wait' } });
    fireEvent.click(screen.getAllByRole('button', { name: 'Move up' })[2]);
    fireEvent.click(screen.getByText('Save'));
    await waitFor(() => expect(core.callsOf('save_voice_command')).toHaveLength(1));
    expect(core.callsOf('save_voice_command')[0].command).toEqual({
      ...saved,
      steps: [saved.steps[0], { type: 'wait', ms: 500 }, saved.steps[1]],
      created_at: '',
      updated_at: '',
    });
    // The text shortcut step needs a shortcut to choose.
    fireEvent.click(screen.getByText('New Command'));
    const option = [...screen.getByRole('combobox', { name: 'Step 1 type' }).querySelectorAll('option')].find(
      (item) => item.value === 'shortcut',
    )!;
    expect(option.disabled).toBe(true);
  });

  // At the foot of a long tab, what an import or export came to is told beside its buttons, where
  // the eye is, not at the top of the pane out of sight.
  it('tells an export and a failed export beside the Import and Export buttons', async () => {
    core.handle('list_voice_commands', () => [saved]);
    core.handle('voice_command_keys', () => [{ id: 'return', label: 'Return' }]);
    core.handle('plugin:path|download_dir', () => '/home/me/Downloads');
    core.handle('plugin:dialog|save', () => '/home/me/Downloads/commands.json');
    core.handle('write_export_file', () => null);
    open('voice-commands');
    await waitFor(() => expect(screen.getByText('Insert "Best regards,", then press Return 2 times')).toBeTruthy());
    const besideButtons = () => screen.getByText('Import').closest('.settings-row')?.nextElementSibling ?? null;
    fireEvent.click(screen.getByText('Export'));
    await waitFor(() => expect(besideButtons()?.textContent).toBe('Exported 1 voice command.'));
    expect(besideButtons()?.classList.contains('done')).toBe(true);

    core.handle('write_export_file', () =>
      Promise.reject('Save the export in your Downloads, Desktop or Documents folder.'),
    );
    fireEvent.click(screen.getByText('Export'));
    await waitFor(() =>
      expect(besideButtons()?.textContent).toBe('Save the export in your Downloads, Desktop or Documents folder.'),
    );
    expect(besideButtons()?.getAttribute('role')).toBe('alert');
  });
});
