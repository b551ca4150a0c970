import { readFileSync } from 'node:fs';

import { fireEvent, screen } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { appStore } from '../../kit/app_store';
import { ASSIGNED_LINE, REGISTERED_LINE } from '../../kit/desktop_session';
import { BIND_ADVICE } from '../../kit/dictation_shortcut';
import { edition } from '../../kit/edition';
import { editionProfile } from '../../kit/editions';
import { forgetPlatform } from '../../kit/platform';
import { DEFAULT_SETTINGS } from '../../kit/settings';
import { invoke } from '../../kit/shell';
import { installFakeBridge, type FakeBridge } from '../../testing/fake_bridge';
import { renderInShell } from '../../testing/view_shell';
import { NO_MIC, checkMicrophone } from './mic_check';
import {
  Onboarding,
  STEP_TEXT,
  UNBOUND_HOTKEY_TEXT,
  WAYLAND_NO_TYPING_TEXT,
  WAYLAND_OTHER_APPS_TEXT,
  WAYLAND_TEXT_SHORTCUTS_TEXT,
  WAYLAND_TYPING_TEXT,
  WITHOUT_MIC,
  stepsFor,
} from './Onboarding';

let core: FakeBridge | undefined;
const linuxCommands = {
  toggle_recording: '/usr/bin/ferrowhistle --toggle-recording',
  quick_recall: '/usr/bin/ferrowhistle --quick-recall',
};
beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  forgetPlatform();
  appStore.setState({ settings: { ...DEFAULT_SETTINGS } });
});
afterEach(() => {
  core?.restore();
  vi.restoreAllMocks();
});

describe('stepsFor', () => {
  it('skips the optional permissions on Windows only', () => {
    expect(stepsFor('macos')).toHaveLength(5);
    expect(stepsFor('windows')).not.toContain('optional-permissions');
  });
});

describe('checkMicrophone', () => {
  it.each([
    [
      'a failing device list',
      () => Promise.reject('no audio'),
      /^The microphones could not be listed\. Check the microphone in your desktop's sound settings, then choose Check Again\.$/,
    ],
    [
      'a sound system that does not answer',
      () =>
        Promise.reject(
          'Failed to list devices: Failed to get device config: The sound system did not answer within 10 s.',
        ),
      /^The sound system is not answering\. Check the microphone in your desktop's sound settings, then choose Check Again\.$/,
    ],
    ['no devices', () => [], /^No microphone was found\./],
  ])('%s', async (_name, list, expected) => {
    core = installFakeBridge({ list_audio_devices: list as never });
    const result = await checkMicrophone(invoke);
    expect(result.kind === 'problem' && result.message).toMatch(expected);
  });

  it("takes the core's list over a webview that sees no device of its own", async () => {
    core = installFakeBridge({ list_audio_devices: () => [{ name: 'USB', is_default: true }] });
    const missing = () => Promise.reject(new DOMException('Requested device not found', 'NotFoundError'));
    Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: { getUserMedia: missing } });
    expect((await checkMicrophone(invoke)).kind).toBe('confirmed');
    Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: undefined });
  });

  it('waits at most the given time for the webview', async () => {
    core = installFakeBridge({ list_audio_devices: () => [{ name: 'USB', is_default: true }] });
    Object.defineProperty(navigator, 'mediaDevices', {
      configurable: true,
      value: { getUserMedia: () => new Promise(() => {}) },
    });
    const result = await checkMicrophone(invoke, 10);
    expect(result.kind === 'problem' && result.message).toMatch(/^Microphone access is not confirmed yet\./);
    Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: undefined });
  });
});

describe('Onboarding', () => {
  it('walks the five steps and stores the choices when finished', async () => {
    core = installFakeBridge({
      'plugin:os|platform': () => 'macos',
      list_audio_devices: () => [{ name: 'USB Mic', is_default: true }],
      check_accessibility_permission: () => true,
    });
    const onDone = vi.fn();
    renderInShell(<Onboarding profile={edition} onDone={onDone} />);
    expect(screen.getByText('Welcome to Ferrowhistle')).toBeTruthy();
    fireEvent.click(screen.getByText('Get Started'));
    await screen.findByText('Microphone access');
    await screen.findByText(/could not be confirmed here/);
    fireEvent.click(screen.getByText('Next'));
    await screen.findByText('Available');
    fireEvent.click(screen.getByText('Next'));
    // Each language once: the common ones under their heading, the others after them by name.
    const codes = [...screen.getByLabelText('Language').querySelectorAll('option')].map((option) => option.value);
    expect(new Set(codes).size).toBe(codes.length);
    const groups = [...screen.getByLabelText('Language').querySelectorAll('optgroup')];
    expect(groups.map((group) => group.label)).toEqual(['Most common', 'Other languages, A to Z']);
    const others = [...groups[1].querySelectorAll('option')].map((option) => option.textContent ?? '');
    expect(others).toEqual([...others].sort((a, b) => a.localeCompare(b)));
    expect(others).toContain('Korean');
    fireEvent.change(screen.getByLabelText('Language'), { target: { value: 'de' } });
    fireEvent.change(screen.getByLabelText('Microphone'), { target: { value: 'USB Mic' } });
    expect(screen.getByText('USB Mic (Default)')).toBeTruthy();
    fireEvent.click(screen.getByText('Next'));
    expect(screen.getByText('Step 5 of 5')).toBeTruthy();
    fireEvent.click(screen.getByText('Finish Setup'));
    expect(onDone).toHaveBeenCalledOnce();
    expect(appStore.getState().settings).toMatchObject({ language: 'de', audioDevice: 'USB Mic' });
  });

  // A take pressed during the steps is recognised as soon as the engine is up; a download waits for
  // their end. The start at the end skips an engine in the same language: the microphone chosen in
  // the steps is opened then.
  it.each([
    ['a model on disk, the language kept', true, 'en', ['USB Mic']],
    ['a model on disk, another language', true, 'de', []],
    ['no model on disk', false, 'en', []],
  ])('starts the engine during the steps with %s', async (_name, found, language, opened) => {
    core = installFakeBridge({
      'plugin:os|platform': () => 'linux',
      list_audio_devices: () => [{ name: 'USB Mic', is_default: false }],
      check_accessibility_permission: () => true,
      get_speech_model_status: () => ({
        file_name: 'ggml-large-v3-turbo.bin',
        size_bytes: 1,
        download_url: null,
        sha256: null,
        folder: '/models',
        found,
        problem: null,
      }),
      ensure_backend_ready: () => null,
      initialize_engine: () => null,
      set_audio_device: () => null,
    });
    renderInShell(<Onboarding profile={edition} onDone={vi.fn()} />);
    await vi.waitFor(() => expect(core?.callsOf('get_speech_model_status')).toHaveLength(1));
    if (found) {
      await vi.waitFor(() =>
        expect(core?.callsOf('initialize_engine')).toEqual([{ edition: edition.id, language: 'en' }]),
      );
    }
    fireEvent.click(screen.getByText('Get Started'));
    await screen.findByText(/could not be confirmed here/);
    fireEvent.click(screen.getByText('Next'));
    await screen.findByText('Available');
    fireEvent.click(screen.getByText('Next'));
    fireEvent.change(screen.getByLabelText('Language'), { target: { value: language } });
    fireEvent.change(screen.getByLabelText('Microphone'), { target: { value: 'USB Mic' } });
    fireEvent.click(screen.getByText('Next'));
    fireEvent.click(screen.getByText('Finish Setup'));
    await vi.waitFor(() => expect(core?.callsOf('set_audio_device').map((args) => args.deviceName)).toEqual(opened));
    expect(core!.callsOf('initialize_engine')).toHaveLength(found ? 1 : 0);
  });

  it('goes on without a microphone, and Check Again sees one connected meanwhile', async () => {
    let devices: { name: string; is_default: boolean }[] = [];
    core = installFakeBridge({
      'plugin:os|platform': () => 'linux',
      list_audio_devices: () => devices,
      check_accessibility_permission: () => true,
    });
    renderInShell(<Onboarding profile={edition} onDone={vi.fn()} />);
    fireEvent.click(screen.getByText('Get Started'));
    await screen.findByText(NO_MIC);
    expect(screen.getByText(WITHOUT_MIC)).toBeTruthy();
    expect((screen.getByText('Next') as HTMLButtonElement).disabled).toBe(false);

    devices = [{ name: 'USB Mic', is_default: true }];
    fireEvent.click(screen.getByText('Check Again'));
    await screen.findByText(/could not be confirmed here/);
    expect(screen.queryByText(WITHOUT_MIC)).toBeNull();
    expect(core.callsOf('list_audio_devices')).toHaveLength(2);

    devices = [];
    fireEvent.click(screen.getByText('Check Again'));
    await screen.findByText(NO_MIC);
    fireEvent.click(screen.getByText('Next'));
    await screen.findByText('Available');
  });

  it('offers the medical specialty in the healthcare edition, stores it and applies it as Settings does', async () => {
    core = installFakeBridge({
      'plugin:os|platform': () => 'linux',
      get_desktop_session: () => ({
        session: 'x11',
        shortcut_route: 'chord',
        commands: { toggle_recording: 'ferrowhistle --toggle-recording', quick_recall: 'ferrowhistle --quick-recall' },
        assigned: null,
        keys_reach_every_app: true,
        can_add_shortcuts: false,
      }),
      list_audio_devices: () => [{ name: 'USB Mic', is_default: true }],
      check_accessibility_permission: () => true,
      boost_specialty_terms: () => 0,
      refresh_recognition_context: () => '',
      reload_engine_hotwords: () => null,
    });
    renderInShell(<Onboarding profile={editionProfile('healthcare')} onDone={vi.fn()} />);
    fireEvent.click(screen.getByText('Get Started'));
    await screen.findByText(/could not be confirmed here/);
    fireEvent.click(screen.getByText('Next'));
    await screen.findByText('Available');
    fireEvent.click(screen.getByText('Next'));
    expect(screen.getByText('Medical specialty (optional)')).toBeTruthy();
    // The count is the shipped dictionary's, never one written into the page.
    const shipped: unknown[] = JSON.parse(
      readFileSync(`${process.cwd()}/../data/dictionaries/healthcare.json`, 'utf8'),
    );
    expect(
      screen.getByText(
        `Boosts terminology for your specialty. All ${shipped.length.toLocaleString('en-US')} medical terms remain available regardless.`,
      ),
    ).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Medical specialty'), { target: { value: 'cardiology' } });
    fireEvent.click(screen.getByText('Next'));
    fireEvent.click(screen.getByText('Finish Setup'));
    expect(appStore.getState().settings.healthcareSpecialty).toBe('cardiology');
    // The boost, then what recognition is told, in that order.
    await vi.waitFor(() => expect(core?.callsOf('reload_engine_hotwords')).toHaveLength(1));
    const applying = ['boost_specialty_terms', 'refresh_recognition_context', 'reload_engine_hotwords'];
    expect(core!.calls.filter((call) => applying.includes(call.command))).toEqual([
      { command: 'boost_specialty_terms', args: { specialty: 'cardiology' } },
      { command: 'refresh_recognition_context', args: {} },
      { command: 'reload_engine_hotwords', args: {} },
    ]);
  });

  it('says on Linux what typing into other apps needs, and shows why the sound settings did not open', async () => {
    core = installFakeBridge({
      'plugin:os|platform': () => 'linux',
      list_audio_devices: () => [{ name: 'USB Mic', is_default: true }],
      check_accessibility_permission: () => false,
      get_desktop_session: () => ({
        session: 'wayland',
        shortcut_route: 'command',
        commands: linuxCommands,
        assigned: null,
        keys_reach_every_app: false,
        can_add_shortcuts: false,
      }),
      copy_text_private: () => null,
      open_mic_settings: () =>
        Promise.reject(
          "Ferrowhistle does not know where this desktop keeps that setting. Please open your desktop's settings yourself.",
        ),
    });
    renderInShell(<Onboarding profile={edition} onDone={vi.fn()} />);
    fireEvent.click(screen.getByText('Get Started'));
    await screen.findByText(/could not be confirmed here/);
    fireEvent.click(screen.getByText('Open Sound Settings'));
    await screen.findByText(/does not know where this desktop keeps that setting/);
    fireEvent.click(screen.getByText('Next'));
    await screen.findByText('Not available in this session');
    // The desktop keeps shortcuts to itself: the exact commands to bind, each with its Copy button.
    expect([...document.querySelectorAll('.session-command-line')].map((code) => code.textContent)).toContain(
      '/usr/bin/ferrowhistle --toggle-recording',
    );
    fireEvent.click(screen.getByLabelText('Copy the command: Quick Recall'));
    await vi.waitFor(() =>
      expect(core?.callsOf('copy_text_private')).toEqual([{ text: '/usr/bin/ferrowhistle --quick-recall' }]),
    );
    expect(screen.queryByText(/System Settings|Accessibility|Input Monitoring/)).toBeNull();
    // Nothing passes the hotkey on: the last step promises no key, it says how to get one.
    fireEvent.click(screen.getByText('Next'));
    fireEvent.click(screen.getByText('Next'));
    expect(screen.getByText(UNBOUND_HOTKEY_TEXT)).toBeTruthy();
    expect(screen.getByText(BIND_ADVICE)).toBeTruthy();
    expect(screen.queryByText(/from any app$/)).toBeNull();
  });

  // The "Other apps" step follows the session: on X11 what the display must offer and the
  // accessibility check; on Wayland what the desktop allows, in its words, and no X11 word at all.
  it.each([
    [
      'an X11 session',
      'x11',
      'chord',
      false,
      STEP_TEXT['optional-permissions'][1],
      'Pasting into other apps and "scratch that" need an X11 session that lets programs press keys.',
      'Available',
      0,
    ],
    [
      'Wayland without typing or shortcuts',
      'wayland',
      'command',
      false,
      WAYLAND_OTHER_APPS_TEXT,
      WAYLAND_NO_TYPING_TEXT,
      'Not available in this session',
      2,
    ],
    [
      "Wayland with the desktop's keyboard and its shortcut portal",
      'wayland',
      'desktop_portal',
      true,
      WAYLAND_OTHER_APPS_TEXT,
      WAYLAND_TYPING_TEXT,
      'Available',
      0,
    ],
    [
      "Wayland with the desktop's keyboard and its shortcut settings",
      'wayland',
      'desktop_settings',
      true,
      WAYLAND_OTHER_APPS_TEXT,
      WAYLAND_TYPING_TEXT,
      'Available',
      0,
    ],
  ] as const)('the Other apps step on %s', async (_, session, route, keys, intro, paste, status, copies) => {
    const assigned =
      route === 'desktop_portal' || route === 'desktop_settings'
        ? { toggle_recording: 'Ctrl+Shift+Space', quick_recall: 'Ctrl+Shift+V' }
        : null;
    core = installFakeBridge({
      'plugin:os|platform': () => 'linux',
      list_audio_devices: () => [{ name: 'USB Mic', is_default: true }],
      check_accessibility_permission: () => session === 'x11',
      get_desktop_session: () => ({
        session,
        shortcut_route: route,
        commands: linuxCommands,
        assigned,
        keys_reach_every_app: keys,
        can_add_shortcuts: false,
      }),
    });
    renderInShell(<Onboarding profile={edition} onDone={vi.fn()} />);
    fireEvent.click(screen.getByText('Get Started'));
    await screen.findByText(/could not be confirmed here/);
    fireEvent.click(screen.getByText('Next'));
    await screen.findByText(status);
    expect(screen.getByText(intro)).toBeTruthy();
    expect(screen.getByText(paste)).toBeTruthy();
    expect(screen.queryAllByRole('button', { name: /^Copy the command/ })).toHaveLength(copies);
    if (session === 'wayland') {
      expect(document.body.textContent).not.toMatch(/X11|XTEST|Xwayland|RECORD/);
      expect(screen.getByText(WAYLAND_TEXT_SHORTCUTS_TEXT)).toBeTruthy();
      // Re-check asks the core about the session again, not about an X11 display.
      const asked = core.callsOf('get_desktop_session').length;
      fireEvent.click(screen.getByText('Re-check'));
      await vi.waitFor(() => expect(core?.callsOf('get_desktop_session').length).toBeGreaterThan(asked));
    }
    if (route === 'desktop_settings') expect(screen.getByText(REGISTERED_LINE)).toBeTruthy();
    if (route === 'desktop_portal') expect(screen.getByText(ASSIGNED_LINE)).toBeTruthy();
  });

  it('has no specialty field outside the healthcare edition', async () => {
    core = installFakeBridge({
      'plugin:os|platform': () => 'macos',
      list_audio_devices: () => [{ name: 'USB Mic', is_default: true }],
      check_accessibility_permission: () => true,
    });
    renderInShell(<Onboarding profile={editionProfile('insurance')} onDone={vi.fn()} />);
    fireEvent.click(screen.getByText('Get Started'));
    await screen.findByText(/could not be confirmed here/);
    fireEvent.click(screen.getByText('Next'));
    await screen.findByText('Available');
    fireEvent.click(screen.getByText('Next'));
    expect(screen.getByText('Quick setup')).toBeTruthy();
    expect(screen.queryByText('Medical specialty (optional)')).toBeNull();
  });
});
