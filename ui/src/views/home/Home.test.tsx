import { act, fireEvent, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { transcriptionResult } from '../../testing/answers';
import { installFakeBridge, type FakeBridge, type Handlers } from '../../testing/fake_bridge';
import { shortcutTake } from '../../kit/shortcut_take';
import { mainTake } from '../../kit/take_route';
import { fakeShell, renderInShell } from '../../testing/view_shell';
import { Home } from './Home';

// The renders of Home's top, to tell a render of the whole of Home from one of the orb alone.
const headerRenders = vi.hoisted(() => ({ count: 0 }));
vi.mock('./HomeHeader', async (original) => {
  const { HomeHeader } = await original<typeof import('./HomeHeader')>();
  return {
    HomeHeader: (props: Parameters<typeof HomeHeader>[0]) => {
      headerRenders.count += 1;
      return HomeHeader(props);
    },
  };
});

let core: FakeBridge;
const KEPT = 'Transcription failed. Your recording was kept as take-2026.wav in the takes folder.';

function install(extra: Handlers = {}) {
  core = installFakeBridge({
    'plugin:os|platform': () => 'linux',
    store_previous_app: () => null,
    start_recording: () => null,
    stop_recording_and_transcribe: () => transcriptionResult({ text: 'Claim approved.' }),
    update_tray_dashboard: () => null,
    clipboard_snapshot_save: () => true,
    clipboard_snapshot_restore: () => true,
    paste_to_previous_app: () => null,
    ...extra,
  });
}

async function take() {
  fireEvent.click(screen.getByTitle('Tap to record'));
  await screen.findByTitle('Recording, tap to stop');
  fireEvent.click(screen.getByTitle('Recording, tap to stop'));
}

beforeEach(() => vi.spyOn(console, 'warn').mockImplementation(() => {}));
afterEach(() => {
  core.restore();
  vi.restoreAllMocks();
});

describe('a main-window take', () => {
  it('records, transcribes, shows the result and pastes around a saved clipboard', async () => {
    install();
    const { shell } = renderInShell(<Home />);
    await take();
    expect(await screen.findByText('Claim approved.')).toBeTruthy();
    await waitFor(() => expect(core.callsOf('clipboard_snapshot_restore')).toHaveLength(1));
    expect(core.callsOf('paste_to_previous_app')).toEqual([{ text: 'Claim approved.' }]);
    expect(shell.reloadRecent).toHaveBeenCalled();
  });

  it('records while the engine still loads, says so, and shows the text the core gives once it is ready', async () => {
    install();
    renderInShell(<Home />, fakeShell({ engine: { kind: 'loading' } }));
    fireEvent.click(screen.getByTitle('Tap to record'));
    await screen.findByTitle('Recording, tap to stop');
    expect(document.querySelector('.home-status')!.textContent).toContain('Loading local speech engine...');
    fireEvent.click(screen.getByTitle('Recording, tap to stop'));
    expect(await screen.findByText('Claim approved.')).toBeTruthy();
    expect(core.callsOf('start_recording')).toHaveLength(1);
  });

  it('starts no take once the engine failed to start', async () => {
    install();
    renderInShell(
      <Home />,
      fakeShell({ engine: { kind: 'failed', error: 'Local speech engine could not be loaded.' } }),
    );
    const orb = screen.getByTitle('Dictation is off until the speech engine starts') as HTMLButtonElement;
    expect(orb.disabled).toBe(true);
    fireEvent.click(orb);
    expect(core.callsOf('start_recording')).toHaveLength(0);
  });

  it('names the orb for what it does with no microphone: dictation is off', async () => {
    install();
    renderInShell(<Home />, fakeShell({ engine: { kind: 'ready', microphone: false } }));
    const orb = screen.getByRole('button', { name: 'Dictation is off: no microphone is connected' });
    expect((orb as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByTitle('Tap to record')).toBeNull();
  });

  // The face says what a press would do: "SPEAK" only where a press records.
  it.each([
    ['a ready engine and a microphone', { kind: 'ready', microphone: true } as const, 'SPEAK'],
    ['an engine still loading (a take records meanwhile)', { kind: 'loading' } as const, 'SPEAK'],
    ['no microphone', { kind: 'ready', microphone: false } as const, 'OFF'],
    [
      'an engine that did not start',
      { kind: 'failed', error: 'Local speech engine could not be loaded.' } as const,
      'OFF',
    ],
  ])("the orb's face with %s reads %s", (_, engine, face) => {
    install();
    renderInShell(<Home />, fakeShell({ engine }));
    expect(document.querySelector('.home-orb')!.textContent).toBe(face);
  });

  it('heads each block with its speaker, as the saved text does', async () => {
    const segments = [
      { speaker: 1, text: 'Where was the car parked?' },
      { speaker: 2, text: 'In the driveway.' },
      { speaker: 1, text: 'And the hail started when?' },
    ];
    install({
      stop_recording_and_transcribe: () => transcriptionResult({ text: 'joined', speaker_segments: segments }),
    });
    renderInShell(<Home />);
    await take();
    await screen.findByText('In the driveway.');
    expect(screen.getAllByRole('heading', { level: 4 }).map((heading) => heading.textContent)).toEqual([
      'Speaker 1',
      'Speaker 2',
      'Speaker 1',
    ]);
  });

  it('does not paste when the clipboard can be neither saved nor read back', async () => {
    install({ clipboard_snapshot_save: () => false });
    Object.defineProperty(navigator, 'clipboard', {
      configurable: true,
      value: { readText: () => Promise.reject(new Error('denied')), writeText: () => Promise.resolve() },
    });
    renderInShell(<Home />);
    await take();
    expect(await screen.findByText(/cannot put back, so the text was not pasted/)).toBeTruthy();
    expect(screen.getByText('Claim approved.')).toBeTruthy();
    expect(screen.getByText('Paste to App')).toBeTruthy();
    expect(core.callsOf('paste_to_previous_app')).toHaveLength(0);
  });

  it('shows a kept-recording failure unchanged, with Show recording', async () => {
    install({ stop_recording_and_transcribe: () => Promise.reject(KEPT), reveal_untranscribed_takes: () => null });
    renderInShell(<Home />);
    await take();
    expect(await screen.findByText(KEPT)).toBeTruthy();
    fireEvent.click(screen.getByText('Show recording'));
    expect(core.callsOf('reveal_untranscribed_takes')).toHaveLength(1);
  });

  it('with no application to paste into shows the text and no failure', async () => {
    install({
      paste_to_previous_app: () =>
        Promise.reject(
          'No app to paste into. The text is on your clipboard: click where you want it and press Ctrl+V.',
        ),
    });
    renderInShell(<Home />);
    await take();
    expect(await screen.findByText('Claim approved.')).toBeTruthy();
    await waitFor(() => expect(core.callsOf('clipboard_snapshot_restore')).toHaveLength(1));
    expect(screen.queryByText(/No app to paste into/)).toBeNull();
    expect(document.querySelector('.home-failure')).toBeNull();
  });

  it("a later take puts away an earlier one's failure, a shortcut take's too", async () => {
    const quiet = 'Audio too quiet. Check your microphone and try again.';
    let answer: NonNullable<Handlers['stop_recording_and_transcribe']> = () => Promise.reject(quiet);
    install({ stop_recording_and_transcribe: (args) => answer(args) });
    renderInShell(<Home />);
    await take();
    expect(await screen.findByText(quiet)).toBeTruthy();
    answer = () => transcriptionResult({ id: 'r2', text: 'Claim approved.' });
    await take();
    expect(await screen.findByText('Claim approved.')).toBeTruthy();
    expect(screen.queryByText(quiet)).toBeNull();

    // A shortcut take failed meanwhile; the next take from the window leaves only its own outcome.
    act(() => shortcutTake.setState({ error: quiet }));
    expect(screen.getByText(quiet)).toBeTruthy();
    act(() => mainTake.getState().toggle?.());
    await screen.findByTitle('Recording, tap to stop');
    expect(screen.queryByText(quiet)).toBeNull();
    fireEvent.click(screen.getByTitle('Recording, tap to stop'));
    await screen.findByText('Claim approved.');
  });

  it('masks a technical failure', async () => {
    install({ stop_recording_and_transcribe: () => Promise.reject('whisper model file missing') });
    renderInShell(<Home />);
    await take();
    expect(await screen.findByText('Transcription failed. Please try again.')).toBeTruthy();
  });
});

describe('Edit & teach', () => {
  it('an unchanged edit learns and saves nothing and says Saved', async () => {
    install({ learn_from_edit: () => ({ recorded: 0, active: 0, targets: [] }) });
    const { shell } = renderInShell(<Home />);
    await take();
    fireEvent.click(await screen.findByText('Edit & teach'));
    fireEvent.click(screen.getByText('Apply & Learn'));
    await waitFor(() => expect(shell.toast).toHaveBeenCalledWith({ kind: 'told', text: 'Saved', ms: 3500 }));
    expect(core.callsOf('learn_from_edit')).toHaveLength(0);
  });

  it('an edit the Library did not take is a failure, told without a timer', async () => {
    install({
      learn_from_edit: () => ({ recorded: 0, active: 0, targets: [] }),
      get_transcription_history: () => [
        {
          ...transcriptionResult({ id: 'r9', text: 'Claim approved.' }),
          updated_at: '2026-12-14T09:00:00+00:00',
          is_favorite: false,
          tags: [],
          target_app: '',
        },
      ],
      save_transcription: () => Promise.reject('Query error: disk I/O error'),
      stop_recording_and_transcribe: () => transcriptionResult({ id: 'r9', text: 'Claim approved.' }),
    });
    const { shell } = renderInShell(<Home />);
    await take();
    fireEvent.click(await screen.findByText('Edit & teach'));
    fireEvent.input(screen.getByLabelText('Edit transcript'), { target: { value: 'Claim denied.' } });
    fireEvent.click(screen.getByText('Apply & Learn'));
    await waitFor(() =>
      expect(shell.toast).toHaveBeenCalledWith({ kind: 'failed', text: 'Could not save the edit to the Library' }),
    );
  });
});

describe('returning Home', () => {
  it('renders the orb again with each level while it records, not the rest of Home', async () => {
    install();
    renderInShell(<Home />);
    fireEvent.click(screen.getByTitle('Tap to record'));
    await screen.findByTitle('Recording, tap to stop');
    const before = headerRenders.count;
    for (const level of [0.02, 0.05, 0.01, 0.04]) act(() => core.emit('audio-level', level));
    expect(headerRenders.count).toBe(before);
  });

  it('puts the result away and shows the recent list and the import again', async () => {
    install();
    renderInShell(<Home />);
    await take();
    expect(await screen.findByText('Claim approved.')).toBeTruthy();
    act(() => mainTake.setState((state) => ({ homeReturns: state.homeReturns + 1 })));
    await waitFor(() => expect(screen.queryByText('Claim approved.')).toBeNull());
    expect(screen.getByText('Import audio file')).toBeTruthy();
  });
});

describe("the status line's shortcut", () => {
  const commands = {
    toggle_recording: '/usr/bin/ferrowhistle --toggle-recording',
    quick_recall: '/usr/bin/ferrowhistle --quick-recall',
  };
  afterEach(() => shortcutTake.setState({ recording: false }));
  it.each([
    [
      'an X11 session',
      'x11',
      null,
      'Press to record here, or use CtrlShiftSpace from any app',
      'Recording from any app, press CtrlShiftSpace to stop',
    ],
    [
      'a Wayland session whose desktop runs it',
      'wayland',
      { toggle_recording: 'Ctrl+Alt+D', quick_recall: '' },
      'Press to record here, or use Ctrl+Alt+D from any app',
      'Recording from any app, press Ctrl+Alt+D to stop',
    ],
    [
      'a Wayland session with nothing registered',
      'wayland',
      null,
      'Press to record here. To dictate from any app, bind the command in Settings → General.',
      'Recording from any app, press your shortcut again to stop',
    ],
  ] as const)('on %s names only what works there', async (_name, session, assigned, idle, recording) => {
    install({
      get_desktop_session: () => ({
        session,
        shortcut_route: assigned ? 'desktop_portal' : session === 'wayland' ? 'command' : 'chord',
        commands: session === 'wayland' ? commands : null,
        assigned,
        keys_reach_every_app: false,
        can_add_shortcuts: false,
      }),
    });
    renderInShell(<Home />);
    const status = () => screen.getByRole('status').textContent;
    await waitFor(() => expect(status()).toBe(idle));
    act(() => shortcutTake.setState({ recording: true }));
    expect(status()).toBe(recording);
  });

  it("names the desktop's trigger once a portal that started late runs the shortcut", async () => {
    let assigned: { toggle_recording: string; quick_recall: string } | null = null;
    install({
      get_desktop_session: () => ({
        session: 'wayland',
        shortcut_route: assigned ? 'desktop_portal' : 'command',
        commands,
        assigned,
        keys_reach_every_app: false,
        can_add_shortcuts: false,
      }),
    });
    renderInShell(<Home />);
    const status = () => screen.getByRole('status').textContent;
    await waitFor(() => expect(status()).toContain('bind the command in Settings'));
    assigned = { toggle_recording: 'Ctrl+Alt+D', quick_recall: '' };
    act(() => core.emit('desktop-shortcuts-changed', null));
    await waitFor(() => expect(status()).toBe('Press to record here, or use Ctrl+Alt+D from any app'));
  });
});
