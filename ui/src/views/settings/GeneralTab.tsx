// Settings, General: microphone, the dictation shortcut, output, system and vocabulary.
import { useEffect, useRef, useState } from 'preact/hooks';

import { appStore } from '../../kit/app_store';
import type { DesktopSession, VocabSet } from '../../kit/commands';
import { KeyCaps, Switch } from '../../kit/components';
import { CommandLine, useDesktopSession } from '../../kit/desktop_session';
import { useDictationShortcut } from '../../kit/dictation_shortcut';
import { edition } from '../../kit/edition';
import { counted, shortcutKeys } from '../../kit/format';
import { useAction, useCommand, useEvent, usePlatform, useStoreValue, warnFailure } from '../../kit/hooks';
import { PLATFORM_WORDS } from '../../kit/platform_words';
import { DEFAULT_HOTKEY, type Theme } from '../../kit/settings';
import { microphoneSentence } from '../../kit/microphone_messages';
import { useShell } from '../../kit/shell_context';
import { Row, Section, SettingSwitch } from './rows';
import { SessionRow } from './SessionRow';
import { captureShortcut } from './shortcut_capture';

const PERMISSION_WAIT_MS = 10_000;

function Microphone() {
  const stored = useStoreValue(appStore, (state) => state.settings.audioDevice);
  const [error, setError] = useState<string | null>(null);
  const [listError, setListError] = useState<string | null>(null);
  const listed = useCommand(
    async (call) => {
      const devices = await call('list_audio_devices');
      setListError(null);
      return devices;
    },
    [],
    { onError: (text) => setListError(microphoneSentence('list', text)) },
  );
  const input = useCommand((call) => call('get_audio_input_status'), [], {
    onError: warnFailure('Failed to read the input status:'),
  });
  const devices = listed.data ?? [];
  const status = input.data ?? null;
  const load = () => {
    void listed.reload();
    void input.reload();
  };
  const choosing = useAction(
    async (call, name: string) => {
      await call('set_audio_device', { deviceName: name });
      appStore.getState().updateSettings({ audioDevice: name });
      setError(null);
    },
    {
      onError: (text) => {
        setError(microphoneSentence('open', text));
        load();
      },
    },
  );
  const missing = stored !== '' && !devices.some((device) => device.name === stored);
  const failure = error ?? listError;
  const line =
    failure ??
    (status?.missing_device
      ? `"${status.missing_device}" is not connected, so the system default microphone is in use.`
      : 'Input device for dictation');
  return (
    <Row label="Microphone" line={<span class={failure ? 'settings-error' : ''}>{line}</span>}>
      <select
        class="input settings-select"
        aria-label="Microphone"
        value={stored}
        onFocus={load}
        onChange={(event) => void choosing.run(event.currentTarget.value)}
      >
        <option value="">System Default</option>
        {devices.map((device) => (
          <option key={device.name} value={device.name}>
            {device.name}
            {device.is_default ? ' (Default)' : ''}
          </option>
        ))}
        {missing && <option value={stored}>{stored} (not connected)</option>}
      </select>
    </Row>
  );
}

export function ShortcutRow({ onCapturing }: { onCapturing(on: boolean): void }) {
  const shell = useShell();
  const platform = usePlatform();
  const hotkey = useStoreValue(appStore, (state) => state.settings.hotkey);
  // On Wayland the program grabs no keys: the row names the desktop's trigger, which is changed in
  // the desktop's settings, or gives the command to bind there; nothing to capture or change here.
  const shortcut = useDictationShortcut();
  const session = useDesktopSession();
  const wayland = session?.session === 'wayland';
  const desktopTrigger = wayland ? shortcut.keys : null;
  const [capturing, setCapturing] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const field = useRef<HTMLDivElement>(null);
  useEffect(() => onCapturing(capturing), [onCapturing, capturing]);
  useEffect(() => {
    if (capturing) field.current?.focus();
  }, [capturing]);

  const applying = useAction(
    async (call, shortcut: string) => {
      await call('change_global_shortcut', { shortcutStr: shortcut });
      appStore.getState().updateSettings({ hotkey: shortcut });
      setCapturing(false);
      setError(null);
    },
    { onError: setError },
  );
  const apply = (shortcut: string) => void applying.run(shortcut);
  const stop = () => {
    setCapturing(false);
    setError(null);
  };
  const onKeyDown = (event: KeyboardEvent) => {
    event.preventDefault();
    event.stopPropagation();
    const result = captureShortcut(event, platform);
    if (result.kind === 'cancel') stop();
    else if (result.kind === 'refused') setError(result.message);
    else if (result.kind === 'shortcut') apply(result.shortcut);
  };

  return (
    <Row
      label={
        <>
          Keyboard shortcut{' '}
          <button
            class="settings-help"
            aria-label="Help on the shortcut"
            onClick={() => shell.openHelp({ topic: 'dictation-shortcut' })}
          >
            ?
          </button>
        </>
      }
      line={
        error ? (
          <span class="settings-error">{error}</span>
        ) : wayland && session ? (
          <WaylandShortcutLine session={session} advice={shortcut.keys ? null : shortcut.advice} />
        ) : (
          'Start and stop dictation from any app'
        )
      }
    >
      {wayland ? (
        desktopTrigger && (
          <div class="settings-shortcut-capture">
            <KeyCaps keys={desktopTrigger} />
          </div>
        )
      ) : capturing ? (
        <div class="settings-shortcut-capture">
          <div
            ref={field}
            class="settings-shortcut-field capturing"
            tabIndex={0}
            role="textbox"
            aria-label="Shortcut"
            onKeyDown={onKeyDown}
            onBlur={stop}
          >
            Press your desired shortcut...
          </div>
          <button class="button" onMouseDown={(event) => event.preventDefault()} onClick={stop}>
            Cancel
          </button>
        </div>
      ) : (
        <div class="settings-shortcut-capture">
          <KeyCaps keys={shortcutKeys(hotkey, platform)} />
          <button class="button" onClick={() => setCapturing(true)}>
            Change
          </button>
          {hotkey !== DEFAULT_HOTKEY && (
            <button class="button" onClick={() => apply(DEFAULT_HOTKEY)}>
              Reset to Default
            </button>
          )}
        </div>
      )}
    </Row>
  );
}

// The shortcut row's sentence on Wayland: where the shortcut is kept and changed, or the command to
// bind (with a Copy button) where the desktop passes the program no shortcut.
export const ROW_PORTAL_LINE = "Your desktop runs this shortcut. To change it, use your desktop's keyboard settings.";
export const ROW_REGISTERED_LINE = "Registered in your desktop's shortcut settings, where you can change it.";
export const ROW_COMMAND_LINE =
  "To dictate from any app, add this command as a custom shortcut in your desktop's keyboard settings:";
// Where the program cannot tell its own path.
export const ROW_UNKNOWN_COMMAND_LINE =
  "To dictate from any app, add Ferrowhistle's start and stop command as a custom shortcut in your desktop's keyboard settings.";

function WaylandShortcutLine({ session, advice }: { session: DesktopSession; advice: string | null }) {
  if (session.shortcut_route === 'desktop_portal') return <>{advice ?? ROW_PORTAL_LINE}</>;
  if (session.shortcut_route === 'desktop_settings') return <>{advice ?? ROW_REGISTERED_LINE}</>;
  if (!session.commands) return <>{ROW_UNKNOWN_COMMAND_LINE}</>;
  return (
    <>
      {ROW_COMMAND_LINE}
      <CommandLine label="Start and stop dictation" line={session.commands.toggle_recording} />
    </>
  );
}

function askNotificationPermission(): Promise<boolean> {
  if (typeof Notification === 'undefined') return Promise.resolve(true);
  if (Notification.permission === 'granted') return Promise.resolve(true);
  // A webview that never answers counts as a refusal.
  const timeout = new Promise<boolean>((resolve) => setTimeout(() => resolve(false), PERMISSION_WAIT_MS));
  return Promise.race([Notification.requestPermission().then((answer) => answer === 'granted'), timeout]);
}

function LaunchAtLogin() {
  const on = useStoreValue(appStore, (state) => state.settings.autoStart);
  const [error, setError] = useState<string | null>(null);
  useCommand(
    (call) =>
      call('plugin:autostart|is_enabled').then((enabled) =>
        appStore.getState().updateSettings({ autoStart: enabled === true }),
      ),
    [],
    { onError: warnFailure('Failed to read launch at login:') },
  );
  const changing = useAction(
    async (call, next: boolean) => {
      await call(next ? 'plugin:autostart|enable' : 'plugin:autostart|disable');
      appStore.getState().updateSettings({ autoStart: next });
      setError(null);
    },
    { onError: setError },
  );
  return (
    <Row
      label="Launch at login"
      line={
        error ? (
          <span class="settings-error">{error}</span>
        ) : (
          `Start ${edition.productName} quietly in ${PLATFORM_WORDS.tray}`
        )
      }
    >
      <Switch checked={on} label="Launch at login" onChange={(next) => void changing.run(next)} />
    </Row>
  );
}

function VocabularySets() {
  const [sets, setSets] = useState<VocabSet[]>([]);
  const [error, setError] = useState<string | null>(null);
  const stored = useCommand((call) => call('list_vocab_sets'), [], { onError: setError });
  useEffect(() => {
    if (stored.data) setSets(stored.data);
  }, [stored.data]);
  useEvent('vocab-sets-changed', () => void stored.reload());
  // The switch moves at once; a refusal puts the stored sets back.
  const switching = useAction(
    async (call, name: string, active: boolean) => {
      setSets((list) => list.map((set) => (set.name === name ? { ...set, active } : set)));
      await call('set_vocab_set_active', { name, active });
      setError(null);
    },
    {
      onError: (text) => {
        setError(text);
        void stored.reload();
      },
    },
  );
  const openSets = () => appStore.getState().patch({ dictionaryOpen: true, dictionaryView: 'sets' });
  return (
    <div class="settings-sets">
      <div class="settings-row-label">Vocabulary sets</div>
      {sets.length === 0 ? (
        <>
          <div class="settings-row-line">
            Group names and terms per matter or client, then switch them on and off. Create a set in the Personal
            Dictionary.
          </div>
          <button class="button" onClick={openSets}>
            Create a Set
          </button>
        </>
      ) : (
        <>
          <div class="settings-row-line">Word lists per matter or client. Only sets that are on are used.</div>
          {sets.map((set) => (
            <div key={set.name} class="settings-set">
              <span>{set.name}</span>
              <span class="settings-row-line">{counted(set.term_count, 'term')}</span>
              <span class="grow" />
              <Switch
                checked={set.active}
                label={`Use ${set.name}`}
                onChange={(on) => void switching.run(set.name, on)}
              />
            </div>
          ))}
        </>
      )}
      {error && <div class="settings-error">{error}</div>}
    </div>
  );
}

export function GeneralTab({ onCapturing }: { onCapturing(on: boolean): void }) {
  const theme = useStoreValue(appStore, (state) => state.settings.theme);
  return (
    <>
      <Section title="Input">
        <Microphone />
        <ShortcutRow onCapturing={onCapturing} />
        <SessionRow />
      </Section>
      <Section title="Output">
        <SettingSwitch setting="autoCopy" label="Auto-copy to clipboard" line="Every take is ready to paste" />
        <SettingSwitch
          setting="autoSave"
          label="Auto-save transcriptions"
          line="Keep every dictation in the library. When off, dictations are not kept and are not counted in Stats."
        />
        <SettingSwitch
          setting="notifications"
          label="Notifications"
          line="Confirm when a take is delivered"
          onChange={(on) => {
            if (!on) return;
            void askNotificationPermission().then((granted) => {
              if (!granted) appStore.getState().updateSettings({ notifications: false });
            });
          }}
        />
      </Section>
      <Section title="System">
        <Row label="Appearance">
          <div class="segmented">
            {(['system', 'light', 'dark'] as Theme[]).map((value) => (
              <button
                key={value}
                class={theme === value ? 'on' : ''}
                onClick={() => appStore.getState().updateSettings({ theme: value })}
              >
                {value.charAt(0).toUpperCase() + value.slice(1)}
              </button>
            ))}
          </div>
        </Row>
        <LaunchAtLogin />
        <SettingSwitch
          setting="unloadModelWhenIdle"
          label="Memory saver"
          line={
            <>
              Free memory after 5 idle minutes <span class="pill muted">Adds ~2s after idle</span>
            </>
          }
        />
      </Section>
      <Section title="Vocabulary">
        <Row label="Personal Dictionary" line="Names and terms the app should spell your way">
          <button
            class="button"
            onClick={() => appStore.getState().patch({ dictionaryOpen: true, dictionaryView: 'terms' })}
          >
            Manage Dictionary
          </button>
        </Row>
        <VocabularySets />
        <Row
          label="Text Shortcuts"
          line="Type a trigger or say insert and a name to add full text, with date and time macros"
        >
          <button class="button" onClick={() => appStore.getState().patch({ snippetsOpen: true })}>
            Manage Shortcuts
          </button>
        </Row>
      </Section>
    </>
  );
}
