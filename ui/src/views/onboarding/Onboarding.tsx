// Until onboarding is complete the window shows this and nothing else of the main page runs: five
// steps (four on Windows), then the choices are stored and the start-up sequence runs.
import { Check, Mic } from 'lucide-preact';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

import { appStore } from '../../kit/app_store';
import type { Platform } from '../../kit/commands';
import { ErrorText, KeyCaps } from '../../kit/components';
import { preloadedTermCount } from '../../kit/edition';
import { SessionCommands, sessionLine, useDesktopSessionAnswer } from '../../kit/desktop_session';
import { dictationShortcut } from '../../kit/dictation_shortcut';
import { titleLines, type EditionProfile } from '../../kit/editions';
import { useAction, useCoreEffect, usePlatform, useStoreValue } from '../../kit/hooks';
import { COMMON_LANGUAGES, OTHER_LANGUAGES } from '../../kit/languages';
import { PLATFORM_WORDS } from '../../kit/platform_words';
import { SPECIALTIES, applySpecialty } from '../../kit/specialties';
import { startEngineDuringWelcome } from '../shell/startup';
import { checkMicrophone, type MicCheck } from './mic_check';
import './onboarding.css';

export type StepKey = 'welcome' | 'mic' | 'optional-permissions' | 'quick-setup' | 'hotkey';

export const STEP_TEXT: Record<StepKey, [string, string]> = {
  welcome: [
    'Welcome to Ferrowhistle',
    '100% private speech to text, all processing on your device. No audio or text ever leaves your computer.',
  ],
  mic: [
    'Microphone access',
    'Ferrowhistle needs your microphone to hear you. Audio is processed on this device and never stored.',
  ],
  // X11 asks for no permissions: the step says what the two features need of the display instead.
  'optional-permissions': [
    'Other apps',
    'Two features make Ferrowhistle work everywhere you type. X11 asks no permission for them.',
  ],
  'quick-setup': ['Quick setup', 'Pick your language and microphone. You can change these later in Settings.'],
  hotkey: ['Your global hotkey', 'This works in every app, even when the Ferrowhistle window is hidden.'],
};

// Where the desktop passes no hotkey to Ferrowhistle, the hotkey step cannot promise every app.
export const UNBOUND_HOTKEY_TEXT = 'On this desktop the hotkey works in every app only once it is set up.';

// The "Other apps" step on a Wayland session, where the desktop, not Ferrowhistle, decides what
// typing and shortcuts reach: its words name no X11 facility.
export const WAYLAND_OTHER_APPS_TEXT =
  'Two features make Ferrowhistle work everywhere you type. On this Wayland session your desktop decides what they reach.';
export const WAYLAND_TYPING_TEXT =
  'Pasting into other apps and "scratch that" type the text through your desktop\'s keyboard.';
export const WAYLAND_NO_TYPING_TEXT =
  'Your desktop lets no program type into other apps, so a dictation waits on the clipboard for you to paste with Ctrl+V.';
export const WAYLAND_TEXT_SHORTCUTS_TEXT =
  'System-wide text shortcuts (e.g. /sig to signature) stay off: this Wayland session does not let programs watch typing in other apps.';

export function stepsFor(platform: Platform): StepKey[] {
  const all: StepKey[] = ['welcome', 'mic', 'optional-permissions', 'quick-setup', 'hotkey'];
  return platform === 'windows' ? all.filter((step) => step !== 'optional-permissions') : all;
}

// The language the steps begin with.
const WELCOME_LANGUAGE = 'en';

// "Most common" in the order people pick them; every other language once, sorted by name.
const MOST_COMMON = ['en', 'es', 'fr', 'de', 'zh', 'ja', 'pt', 'it', 'ar', 'hi'];
const ALL_LANGUAGES = [...COMMON_LANGUAGES, ...OTHER_LANGUAGES];
const mostCommon = MOST_COMMON.map((code) => ALL_LANGUAGES.find(([key]) => key === code)).filter(Boolean) as [
  string,
  string,
][];
const alphabetical = ALL_LANGUAGES.filter(([code]) => !MOST_COMMON.includes(code)).sort((a, b) =>
  a[1].localeCompare(b[1]),
);

type Devices = { name: string; is_default: boolean }[];

// Files can be transcribed without a microphone, so the step never holds the user back.
export const WITHOUT_MIC =
  'You can go on without a microphone: audio files can still be transcribed, and dictation works once one is connected.';

export function Onboarding({ profile, onDone }: { profile: EditionProfile; onDone(): void }) {
  const platform = usePlatform();
  const steps = stepsFor(platform);
  const [index, setIndex] = useState(0);
  const [direction, setDirection] = useState<'forward' | 'back'>('forward');
  const [mic, setMic] = useState<MicCheck>({ kind: 'checking', devices: [] });
  const [accessibility, setAccessibility] = useState<boolean | null>(null);
  const hotkey = useStoreValue(appStore, (state) => state.settings.hotkey);
  const sessionAnswer = useDesktopSessionAnswer();
  const session = sessionAnswer.data ?? null;
  const wayland = session?.session === 'wayland';
  const [language, setLanguage] = useState(WELCOME_LANGUAGE);
  const [device, setDevice] = useState('');
  // The engine starts now where its model is on disk: a take pressed during the steps is recognised
  // as soon as it is up, not after them.
  const startedEarly = useRef(false);
  useCoreEffect((call) => {
    void startEngineDuringWelcome(call, profile, WELCOME_LANGUAGE).then((started) => {
      startedEarly.current = started;
    });
  });
  // The start at the end skips an engine already started in the same language, microphone and all.
  const { run: openChosenMicrophone } = useAction(
    (call, name: string) => call('set_audio_device', { deviceName: name }),
    {
      onError: (text) => console.warn('The microphone chosen in the welcome steps did not open:', text),
    },
  );
  const [specialty, setSpecialty] = useState('general');
  const healthcare = profile.id === 'healthcare';
  const step = steps[Math.min(index, steps.length - 1)];
  const { subtitle } = titleLines(profile);

  const { run: checkMic } = useAction((call) => checkMicrophone(call).then(setMic));
  const runMicCheck = useCallback(() => {
    setMic({ kind: 'checking', devices: [] });
    void checkMic();
  }, [checkMic]);
  const { run: askAccessibility } = useAction((call) => call('check_accessibility_permission').then(setAccessibility), {
    onError: (text) => {
      console.warn('The check for typing into other apps failed:', text);
      setAccessibility(false);
    },
  });
  const checkAccessibility = useCallback(() => void askAccessibility(), [askAccessibility]);
  // The desktop's sound settings, where it has some; the core says so when it has none.
  const openingSound = useAction((call) => call('open_mic_settings'));

  useEffect(() => {
    if (step === 'mic') runMicCheck();
    if (step === 'optional-permissions') checkAccessibility();
  }, [step, runMicCheck, checkAccessibility]);

  const go = (delta: number) => {
    setDirection(delta > 0 ? 'forward' : 'back');
    setIndex((current) => Math.max(0, Math.min(steps.length - 1, current + delta)));
  };
  const finish = () => {
    appStore
      .getState()
      .updateSettings(
        healthcare
          ? { language, audioDevice: device, healthcareSpecialty: specialty }
          : { language, audioDevice: device },
      );
    if (healthcare) void applySpecialty(specialty);
    if (startedEarly.current && device !== '' && language === WELCOME_LANGUAGE) void openChosenMicrophone(device);
    onDone();
  };
  const last = index === steps.length - 1;
  const shortcut = dictationShortcut(session, hotkey, platform);
  const devices: Devices = mic.devices;

  return (
    <section class="onboarding">
      <header class="onboarding-brand">
        <span class="logo-strong">{profile.logo[0]}</span>
        <span class="logo-light">{profile.logo[1]}</span>
        <span class="onboarding-subtitle">{subtitle}</span>
      </header>
      <div class={`onboarding-step onboarding-slide-${direction}`} key={step}>
        <p class="onboarding-count">
          Step {index + 1} of {steps.length}
        </p>
        <h1 class="onboarding-title">{STEP_TEXT[step][0]}</h1>
        <p class="onboarding-text">
          {step === 'hotkey' && !shortcut.keys
            ? UNBOUND_HOTKEY_TEXT
            : step === 'optional-permissions' && wayland
              ? WAYLAND_OTHER_APPS_TEXT
              : STEP_TEXT[step][1]}
        </p>

        {step === 'welcome' && (
          // A picture, not a control: no label to press, nothing of Home's record button.
          <div class="onboarding-picture" aria-hidden="true">
            <Mic size={40} strokeWidth={1.5} />
          </div>
        )}

        {step === 'mic' && (
          <div class="onboarding-card">
            {mic.kind === 'checking' && <p>Checking your microphone...</p>}
            {mic.kind === 'confirmed' && (
              <p class="onboarding-ok">
                <Check size={14} /> Microphone access confirmed
              </p>
            )}
            {mic.kind === 'problem' && <p class="alert">{mic.message}</p>}
            {mic.kind === 'problem' && mic.devices.length === 0 && <p class="onboarding-note">{WITHOUT_MIC}</p>}
            {mic.kind !== 'confirmed' && mic.devices.length > 0 && (
              <ol class="onboarding-list">
                <li>Check that the microphone is connected and not muted</li>
                <li>Open {PLATFORM_WORDS.soundSettings}</li>
                <li>Choose the microphone as the input and raise its level</li>
                <li>Come back here and choose Check Again</li>
              </ol>
            )}
            <ErrorText error={openingSound.error} />
            <div class="onboarding-actions">
              <button class="button" onClick={() => void openingSound.run()}>
                Open Sound Settings
              </button>
              <button class="button" onClick={runMicCheck}>
                Check Again
              </button>
            </div>
          </div>
        )}

        {step === 'optional-permissions' && (
          <>
            {session && (
              <div class="onboarding-card">
                <strong>Desktop session</strong>
                <p>{sessionLine(session)}</p>
                <SessionCommands session={session} />
              </div>
            )}
            <div class="onboarding-card">
              <strong>Auto-paste</strong>
              {wayland && session ? (
                <>
                  <p>{session.keys_reach_every_app ? WAYLAND_TYPING_TEXT : WAYLAND_NO_TYPING_TEXT}</p>
                  <div class="onboarding-actions">
                    {session.keys_reach_every_app ? (
                      <span class="onboarding-ok">
                        <Check size={14} /> Available
                      </span>
                    ) : (
                      <span class="alert">Not available in this session</span>
                    )}
                    <button class="button" onClick={() => void sessionAnswer.reload()}>
                      Re-check
                    </button>
                  </div>
                </>
              ) : (
                <>
                  <p>Pasting into other apps and "scratch that" need {PLATFORM_WORDS.typingNeeds}.</p>
                  <div class="onboarding-actions">
                    {accessibility ? (
                      <span class="onboarding-ok">
                        <Check size={14} /> Available
                      </span>
                    ) : (
                      accessibility === false && <span class="alert">Not available in this session</span>
                    )}
                    <button class="button" onClick={checkAccessibility}>
                      Re-check
                    </button>
                  </div>
                </>
              )}
            </div>
            <div class="onboarding-card">
              <strong>Text shortcuts in any app</strong>
              <p>
                {wayland
                  ? WAYLAND_TEXT_SHORTCUTS_TEXT
                  : `Enables system-wide text shortcuts (e.g. /sig to signature) in any app. They need ${PLATFORM_WORDS.keyWatchNeeds}.`}
              </p>
            </div>
            <p class="onboarding-note">The app still works without them.</p>
          </>
        )}

        {step === 'quick-setup' && (
          <div class="onboarding-card onboarding-form">
            <label class="field">
              <span class="field-label">Language</span>
              <select
                class="input"
                aria-label="Language"
                value={language}
                onChange={(event) => setLanguage(event.currentTarget.value)}
              >
                <optgroup label="Most common">
                  <option value="auto">Auto Detect</option>
                  {mostCommon.map(([code, name]) => (
                    <option key={code} value={code}>
                      {name}
                    </option>
                  ))}
                </optgroup>
                <optgroup label="Other languages, A to Z">
                  {alphabetical.map(([code, name]) => (
                    <option key={code} value={code}>
                      {name}
                    </option>
                  ))}
                </optgroup>
              </select>
            </label>
            <label class="field">
              <span class="field-label">Microphone</span>
              <select
                class="input"
                aria-label="Microphone"
                value={device}
                onChange={(event) => setDevice(event.currentTarget.value)}
              >
                <option value="">System Default</option>
                {devices.map((item) => (
                  <option key={item.name} value={item.name}>
                    {item.name}
                    {item.is_default ? ' (Default)' : ''}
                  </option>
                ))}
              </select>
            </label>
            {healthcare && (
              <label class="field">
                <span class="field-label">Medical specialty (optional)</span>
                <select
                  class="input"
                  aria-label="Medical specialty"
                  value={specialty}
                  onChange={(event) => setSpecialty(event.currentTarget.value)}
                >
                  {SPECIALTIES.map(([value, name]) => (
                    <option key={value} value={value}>
                      {name}
                    </option>
                  ))}
                </select>
                <span class="field-hint">
                  Boosts terminology for your specialty. All {preloadedTermCount('healthcare').toLocaleString('en-US')}{' '}
                  medical terms remain available regardless.
                </span>
              </label>
            )}
          </div>
        )}

        {step === 'hotkey' && (
          <div class="onboarding-card onboarding-hotkey">
            {shortcut.keys ? (
              <>
                <div class="onboarding-keys">
                  <KeyCaps keys={shortcut.keys} />
                </div>
                <ul class="onboarding-list">
                  <li>Press once to start recording from any app</li>
                  <li>Press again to stop, text is transcribed on this device</li>
                  <li>The result is pasted where you were typing</li>
                </ul>
              </>
            ) : (
              <p>{shortcut.advice}</p>
            )}
          </div>
        )}
      </div>

      <footer class="onboarding-foot">
        {index > 0 ? (
          <button class="button" onClick={() => go(-1)}>
            Back
          </button>
        ) : (
          <span />
        )}
        <span class="onboarding-dots">
          {steps.map((item, at) => (
            <span key={item} class={`onboarding-dot${at === index ? ' on' : ''}`} />
          ))}
        </span>
        <button class="button primary" onClick={() => (last ? finish() : go(1))}>
          {index === 0 ? 'Get Started' : last ? 'Finish Setup' : 'Next'}
        </button>
      </footer>
    </section>
  );
}
