import { act, fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { useState } from 'preact/hooks';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { installFakeBridge, settle, type FakeBridge } from '../testing/fake_bridge';
import { ErrorText } from './components';
import { useAction, useChoiceFollowing, useCommand, useCoreEffect, useEvent } from './hooks';

let core: FakeBridge;
beforeEach(() => {
  core = installFakeBridge({ get_today_stats: () => ({ words: 7, sessions: 1, time_saved_minutes: 0 }) });
});
afterEach(() => core.restore());

let todayRenders = 0;
function Today() {
  const today = useCommand((call) => call('get_today_stats'));
  todayRenders += 1;
  if (today.loading) return <p>loading</p>;
  return (
    <>
      <p>{today.data ? `${today.data.words} words` : 'none'}</p>
      <ErrorText error={today.error} />
      <button onClick={today.reload}>again</button>
      <button onClick={today.refresh}>check</button>
    </>
  );
}

function Top({ days }: { days: number }) {
  const top = useCommand((call) => call('get_top_apps', { days, limit: 5 }), [days]);
  return <p>{top.data ? top.data.map((row) => row.app_name).join() : 'none'}</p>;
}

function Levels() {
  const seen: number[] = [];
  useEvent('audio-level', (level) => seen.push(level));
  return <p>listening</p>;
}

function Copy() {
  const copy = useAction((call, text: string) => call('copy_text_private', { text }));
  return (
    <>
      <button disabled={copy.busy} onClick={() => void copy.run('hello')}>
        copy
      </button>
      <ErrorText error={copy.error} />
    </>
  );
}

// Two commands in a row, the way a form saves a term and then refreshes what depends on it.
function SaveTerm({ onError }: { onError?(text: string): void }) {
  const [saved, setSaved] = useState(false);
  const save = useAction(
    async (call, term: string) => {
      await call('add_dictionary_term', {
        term,
        alternatives: [],
        category: 'general',
        useInPrompt: true,
        vocabSet: null,
      });
      await call('refresh_recognition_context');
      setSaved(true);
    },
    { onError },
  );
  return (
    <>
      <button disabled={save.busy} onClick={() => void save.run('Okonkwo')}>
        save
      </button>
      {saved && <p>saved</p>}
      <ErrorText error={save.error} />
    </>
  );
}

function Mirror({ on }: { on: boolean }) {
  useCoreEffect(
    (call, listen) => {
      void call('set_auto_paste_enabled', { enabled: on });
      const stop = listen('system-wake', () => void call('set_auto_paste_enabled', { enabled: on }));
      return () => {
        stop();
        void call('update_tray_dashboard', { autoPasteOn: !on });
      };
    },
    [on],
  );
  return <p>mirroring</p>;
}

describe('shared hooks', () => {
  it("load with a loading state and show the core's sentence unchanged on failure", async () => {
    render(<Today />);
    expect(screen.getByText('loading')).toBeTruthy();
    expect(await screen.findByText('7 words')).toBeTruthy();
    const busy = 'Another program is using your Ferrowhistle library. Try again in a moment.';
    core.handle('get_today_stats', () => Promise.reject(busy));
    fireEvent.click(screen.getByText('again'));
    expect((await screen.findByRole('alert')).textContent).toBe(busy);
    // The last good answer stays.
    expect(screen.getByText('7 words')).toBeTruthy();
  });

  it('check again quietly: no loading state, the same answer renders nothing, a new one shows', async () => {
    render(<Today />);
    expect(await screen.findByText('7 words')).toBeTruthy();
    const renders = todayRenders;
    fireEvent.click(screen.getByText('check'));
    await settle();
    expect(core.callsOf('get_today_stats')).toHaveLength(2);
    expect(todayRenders).toBe(renders);
    core.handle('get_today_stats', () => ({ words: 9, sessions: 2, time_saved_minutes: 0 }));
    fireEvent.click(screen.getByText('check'));
    expect(screen.queryByText('loading')).toBeNull();
    expect(await screen.findByText('9 words')).toBeTruthy();
  });

  it('load again when a value it depends on changes, and let the newer answer win', async () => {
    let answerSlow: (rows: { app_name: string; word_count: number; session_count: number }[]) => void = () => {};
    core.handle('get_top_apps', ({ days }) =>
      days === 7
        ? new Promise((resolve) => (answerSlow = resolve))
        : [{ app_name: 'Mail', word_count: 3, session_count: 1 }],
    );
    const view = render(<Top days={7} />);
    view.rerender(<Top days={30} />);
    expect(await screen.findByText('Mail')).toBeTruthy();
    answerSlow([{ app_name: 'Editor', word_count: 9, session_count: 2 }]);
    await settle();
    expect(screen.getByText('Mail')).toBeTruthy();
    expect(core.callsOf('get_top_apps')).toEqual([
      { days: 7, limit: 5 },
      { days: 30, limit: 5 },
    ]);
  });

  it('listen while mounted and stop listening on unmount', () => {
    const view = render(<Levels />);
    expect(core.listenerCount('audio-level')).toBe(1);
    view.unmount();
    expect(core.listenerCount('audio-level')).toBe(0);
  });

  it('run a command on demand and show an unknown command the way the shell answers it', async () => {
    render(<Copy />);
    fireEvent.click(screen.getByText('copy'));
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe('command copy_text_private not found'));
    expect(core.callsOf('copy_text_private')).toEqual([{ text: 'hello' }]);
    expect((screen.getByText('copy') as HTMLButtonElement).disabled).toBe(false);
  });

  it('run steps in a row as one action: busy until the last, and the first failure ends it', async () => {
    let finishAdd: () => void = () => {};
    core.handle('add_dictionary_term', () => new Promise((resolve) => (finishAdd = () => resolve(null as never))));
    render(<SaveTerm />);
    fireEvent.click(screen.getByText('save'));
    expect((screen.getByText('save') as HTMLButtonElement).disabled).toBe(true);
    await act(async () => finishAdd());
    await waitFor(() =>
      expect(screen.getByRole('alert').textContent).toBe('command refresh_recognition_context not found'),
    );
    expect(screen.queryByText('saved')).toBeNull();
    expect((screen.getByText('save') as HTMLButtonElement).disabled).toBe(false);

    core.handle('refresh_recognition_context', () => '');
    fireEvent.click(screen.getByText('save'));
    await act(async () => finishAdd());
    expect(await screen.findByText('saved')).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it("hand a failure to the view's own line instead of keeping it", async () => {
    const onError = vi.fn();
    core.handle('add_dictionary_term', () => Promise.reject('UNIQUE constraint failed'));
    render(<SaveTerm onError={onError} />);
    fireEvent.click(screen.getByText('save'));
    await waitFor(() => expect(onError).toHaveBeenCalledWith('UNIQUE constraint failed'));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it("give an effect the core's calls and events while mounted, run it again on a change and stop it", () => {
    core.handle('set_auto_paste_enabled', () => null);
    core.handle('update_tray_dashboard', () => null);
    const view = render(<Mirror on={true} />);
    view.rerender(<Mirror on={false} />);
    core.emit('system-wake', null);
    expect(core.listenerCount('system-wake')).toBe(1);
    view.unmount();
    expect(core.listenerCount('system-wake')).toBe(0);
    expect(core.calls.map((call) => [call.command, call.args])).toEqual([
      ['set_auto_paste_enabled', { enabled: true }],
      ['update_tray_dashboard', { autoPasteOn: false }],
      ['set_auto_paste_enabled', { enabled: false }],
      ['set_auto_paste_enabled', { enabled: false }],
      ['update_tray_dashboard', { autoPasteOn: true }],
    ]);
  });
});

// A sheet opened on one tab and clicked to another before its effects ran stays on the clicked one;
// asked for another tab later, it follows.
describe('useChoiceFollowing', () => {
  let choose: (value: string) => void = () => {};
  function Tabs({ asked }: { asked: string }) {
    const [tab, setTab] = useChoiceFollowing(asked);
    choose = setTab;
    return <p>{tab}</p>;
  }

  it('keeps a choice made before the first effects and follows a new ask', () => {
    let view!: ReturnType<typeof render>;
    act(() => {
      view = render(<Tabs asked="general" />);
      choose('backup');
    });
    expect(screen.getByText('backup')).toBeTruthy();
    view.rerender(<Tabs asked="general" />);
    expect(screen.getByText('backup')).toBeTruthy();
    view.rerender(<Tabs asked="about" />);
    expect(screen.getByText('about')).toBeTruthy();
  });
});

// Never run: the page build's type check holds the hooks' calls to the types generated from the
// core's command declarations, so each marked line must stay an error.
export function useCallsTypedByTheDeclarations() {
  // @ts-expect-error a key the command does not declare
  useCommand((call) => call('get_top_apps', { dayz: 7 }));
  // @ts-expect-error a value of the wrong type
  useAction((call) => call('copy_text_private', { text: 7 }));
  useCommand(async (call) => {
    const today = await call('get_today_stats');
    // @ts-expect-error a field the answer does not have
    return today.word_count;
  });
}
