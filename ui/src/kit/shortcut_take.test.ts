import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeBridge } from '../testing/fake_bridge';
import { appStore } from './app_store';
import type { ShortcutTakeOutcome } from './commands';
import { TYPING_UNAVAILABLE } from './dictation_messages';
import {
  onForceStopped,
  onGlobalError,
  onGlobalErrorBeforeHome,
  onGlobalStarted,
  onGlobalToggle,
  onShortcutTakeFinished,
  resetShortcutTake,
  shortcutTake,
} from './shortcut_take';
import { takeRoute } from './take_route';

const finished = (changes: Partial<ShortcutTakeOutcome>): ShortcutTakeOutcome => ({
  id: 'take-1',
  text: 'Roof claim approved.',
  words: 3,
  targetApp: 'Editor',
  pasted: true,
  copied: false,
  note: null,
  error: null,
  addedTerms: [],
  ...changes,
});

// The core finishes the shortcut take; the page only follows its events, calling nothing.
describe('the shortcut take as the page follows it', () => {
  let fake: ReturnType<typeof installFakeBridge>;
  beforeEach(() => {
    resetShortcutTake();
    fake = installFakeBridge();
  });
  afterEach(() => fake.restore());

  it('shows the take as processing from the second press until its outcome, without a call', () => {
    onGlobalStarted();
    expect(shortcutTake.getState()).toMatchObject({ recording: true, error: null });
    onGlobalToggle();
    expect(shortcutTake.getState()).toMatchObject({ recording: false, processing: true });
    onShortcutTakeFinished(finished({}));
    expect(shortcutTake.getState()).toMatchObject({
      processing: false,
      lastText: 'Roof claim approved.',
      lastId: 'take-1',
      sequence: 1,
    });
    expect(fake.calls).toEqual([]);
  });

  // The core hides the pill and sets the tray back itself: the page may be closed.
  it.each([
    ['stopped by the watchdog', [onGlobalStarted, onGlobalToggle, onForceStopped], null],
    ['whose start failed', [() => onGlobalError('Microphone busy')], 'Microphone busy'],
  ])('follows a take %s without a call', (_name, events, error) => {
    for (const event of events) event();
    expect(shortcutTake.getState()).toMatchObject({ recording: false, processing: false, error });
    expect(fake.calls).toEqual([]);
  });

  it.each([
    ['a dictation', finished({}), { sequence: 1, error: null }],
    ['"scratch that"', finished({ id: null, text: '', words: 0, note: 'Removed.' }), { sequence: 0, error: null }],
    ['a failed paste', finished({ error: TYPING_UNAVAILABLE }), { sequence: 0, error: TYPING_UNAVAILABLE }],
    ['a take too quiet', finished({ id: null, error: 'Audio too quiet.' }), { sequence: 0, error: 'Audio too quiet.' }],
  ])('after %s, Home shows what became of the take', (_name, outcome, shown) => {
    shortcutTake.setState({ processing: true });
    onShortcutTakeFinished(outcome);
    expect(shortcutTake.getState()).toMatchObject({ processing: false, ...shown });
  });

  it('adds the spelled words the core stored to the dictionary the page shows', () => {
    appStore.getState().setDictionaryTerms([]);
    const term = {
      id: 't7',
      term: 'Kowalczyk',
      alternatives: [],
      category: 'general',
      use_in_prompt: true,
      specialty: 'general',
      created_at: '2026-12-14T10:00:00Z',
      user_modified: false,
      vocab_set: 'My Terms',
    };
    onShortcutTakeFinished(finished({ addedTerms: [term] }));
    expect(appStore.getState().dictionaryTerms.map((item) => item.term)).toEqual(['Kowalczyk']);
  });

  it('leaves a take the window started to the window', () => {
    let stopped = 0;
    takeRoute.setState({ toggleRoute: () => (stopped += 1) });
    onGlobalToggle();
    expect(stopped).toBe(1);
    expect(shortcutTake.getState().processing).toBe(false);
    takeRoute.setState({ toggleRoute: null });
  });
});

// The core announces a finished shortcut take on the desktop; the page adding its own would show
// every take twice.
describe('notifications after a shortcut take', () => {
  let fake: ReturnType<typeof installFakeBridge>;
  let shown: { title: string; body: string }[];
  beforeEach(() => {
    resetShortcutTake();
    fake = installFakeBridge();
    shown = [];
    class RecordedNotification {
      static permission = 'granted';
      static requestPermission = () => Promise.resolve('granted');
      constructor(title: string, options: { body: string }) {
        shown.push({ title, body: options.body });
      }
    }
    vi.stubGlobal('Notification', RecordedNotification);
    vi.spyOn(document, 'hasFocus').mockReturnValue(false);
    appStore.getState().updateSettings({ notifications: true });
  });
  afterEach(() => {
    fake.restore();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it.each([
    ['a dictation', finished({})],
    ['a failed paste', finished({ error: TYPING_UNAVAILABLE })],
    ['a take too quiet', finished({ id: null, error: 'Audio too quiet.' })],
  ])('the page shows none after %s', (_name, outcome) => {
    onShortcutTakeFinished(outcome);
    expect(shown).toEqual([]);
  });

  it('the page still says when the shortcut could not start a take, which the core does not announce', () => {
    onGlobalError('Microphone busy');
    expect(shown).toHaveLength(1);
    expect(shown[0].body).toBe('Microphone busy');
  });

  it('during the welcome steps a start that failed is told even with the window in front', () => {
    vi.spyOn(document, 'hasFocus').mockReturnValue(true);
    onGlobalError('Microphone busy');
    expect(shown).toEqual([]);
    onGlobalErrorBeforeHome('Microphone busy');
    expect(shown.map((notice) => notice.body)).toEqual(['Microphone busy']);
    expect(shortcutTake.getState().error).toBe('Microphone busy');
  });
});
