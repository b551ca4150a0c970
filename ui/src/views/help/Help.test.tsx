import { fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import type { HelpManifestReply, HelpVideo } from '../../kit/commands';
import { forgetPlatform } from '../../kit/platform';
import { installFakeBridge, settle, type FakeBridge } from '../../testing/fake_bridge';
import { updateState } from '../../kit/update_state';
import { GUIDE_EDITIONS, guideForBuild, guideShown, parseGuide, type BuildFeatures } from './guides';
import { Help } from './Help';
import { allGuides } from './help_guides';
import { invoke } from '../../kit/shell';
import { findVideo, forgetVideoList, loadVideoList, videoLength } from './manifest';

const video = (id: string, extra: Partial<HelpVideo> = {}): HelpVideo => ({
  id,
  title: 'Your first dictation',
  duration: 95.4,
  editions: ['all'],
  platforms: ['all'],
  poster: null,
  updated: null,
  ...extra,
});

const reply = (videos: HelpVideo[], offline = false): HelpManifestReply => ({
  manifest: { version: 1, updated: null, videos },
  offline,
  fetchedAt: offline ? null : '2026-01-01T00:00:00+00:00',
});

const GUIDE_EDITIONS_SHOWN = GUIDE_EDITIONS.slice(1);

let core: FakeBridge;

beforeEach(() => {
  forgetPlatform();
  forgetVideoList();
  core = installFakeBridge({
    'plugin:os|platform': () => 'linux',
    help_manifest: () => reply([video('first-dictation')]),
    list_voice_commands: () => [
      {
        id: 'v1',
        phrase: 'sign off',
        steps: [
          { type: 'text', text: 'Kind regards,\nSam' },
          { type: 'key', key: 'Return', times: 2 },
        ],
        enabled: false,
        created_at: '',
        updated_at: '',
      },
    ],
  });
});
afterEach(() => {
  core.restore();
  updateState.setState({ status: null });
});

const cardTitles = () => [...document.querySelectorAll('.help-card-title')].map((node) => node.firstChild?.textContent);

describe('the video list', () => {
  it('keeps an online list five minutes, asks again for an offline one, and shares a pending call', async () => {
    let now = 0;
    await Promise.all([loadVideoList(invoke, () => now), loadVideoList(invoke, () => now)]);
    expect(core.callsOf('help_manifest')).toHaveLength(1);
    now = 299_999;
    await loadVideoList(invoke, () => now);
    expect(core.callsOf('help_manifest')).toHaveLength(1);
    now = 300_000;
    core.handle('help_manifest', () => reply([], true));
    expect((await loadVideoList(invoke, () => now)).offline).toBe(true);
    await loadVideoList(invoke, () => now);
    expect(core.callsOf('help_manifest')).toHaveLength(3);
  });

  it('prefers the edition cut and honours editions and platforms', () => {
    const list = {
      videos: new Map([
        ['intro', video('intro')],
        ['intro-insurance', video('intro-insurance', { platforms: ['windows'] })],
        ['legal-only', video('legal-only', { editions: ['legal'] })],
      ]),
      offline: false,
      loaded: true,
    };
    expect(findVideo(list, 'intro', 'insurance', 'windows')?.id).toBe('intro-insurance');
    expect(findVideo(list, 'intro', 'insurance', 'mac')?.id).toBe('intro');
    expect(findVideo(list, 'legal-only', 'enterprise', 'mac')).toBeNull();
    expect(findVideo(list, 'legal-only', 'legal', 'mac')?.id).toBe('legal-only');
  });

  it.each([
    [95.4, '1:35'],
    [59.6, '1:00'],
    [0.9, ''],
    [-3, ''],
    [Number.NaN, ''],
  ])('shows %s seconds as "%s"', (duration, text) => {
    expect(videoLength(duration)).toBe(text);
  });
});

describe('the Help view', () => {
  it('lists the first section with its count and a video tag', async () => {
    render(<Help onClose={() => {}} />);
    await settle();
    expect(screen.getByRole('heading', { level: 1, name: 'Getting started' })).toBeTruthy();
    expect(cardTitles()).toContain('Your first dictation');
    // Guides for other editions and for Windows stay out.
    expect(cardTitles()).not.toContain('Getting started in healthcare');
    await waitFor(() => expect(document.querySelector('.help-tag.video')).toBeTruthy());
  });

  it('opens a topic, then shows the body, the video card and the neighbours', async () => {
    render(<Help request={{ topic: 'auto-paste', counter: 1 }} onClose={() => {}} />);
    await settle();
    expect(screen.getByRole('heading', { level: 1, name: 'Auto-paste or copy' })).toBeTruthy();
    fireEvent.click(screen.getByText('Previous'));
    expect(screen.getByRole('heading', { level: 1, name: 'Choose a microphone' })).toBeTruthy();
  });

  it('searches, clears with Escape in the field, and offers every platform when nothing matches', async () => {
    const onClose = vi.fn();
    render(<Help onClose={onClose} />);
    const field = screen.getByLabelText('Search help');
    fireEvent.input(field, { target: { value: 'auto-paste' } });
    expect(screen.getByText(/guides? for "auto-paste"/)).toBeTruthy();
    expect(document.querySelector('.help-card-title mark')?.textContent?.toLowerCase()).toBe('auto-paste');
    // A hit in part of a word leaves the title in one piece beside its tags, not "backup s".
    fireEvent.input(field, { target: { value: 'backup' } });
    expect(cardTitles()).toContain('Automatic backups');
    expect(cardTitles().every((title) => title !== 'Automatic ' && title?.trim() !== 'Backup')).toBe(true);
    fireEvent.input(field, { target: { value: 'zzzqqq' } });
    expect(screen.getByText('No guides match. Try fewer or different words.')).toBeTruthy();
    fireEvent.click(screen.getByText('Search the guides of all platforms'));
    expect(screen.queryByText('Search the guides of all platforms')).toBeNull();
    fireEvent.keyDown(field, { key: 'Escape' });
    expect((field as HTMLInputElement).value).toBe('');
    expect(onClose).not.toHaveBeenCalled();
  });

  it('opens the first result with Enter', () => {
    render(<Help onClose={() => {}} />);
    const field = screen.getByLabelText('Search help');
    fireEvent.input(field, { target: { value: 'quick recall' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(screen.getByRole('heading', { level: 1, name: 'Quick Recall' })).toBeTruthy();
  });

  it('shows the spoken commands and the user’s own with their steps', async () => {
    render(<Help request={{ guide: 'voice-commands/command-list', counter: 1 }} onClose={() => {}} />);
    await waitFor(() => expect(screen.getByText('"sign off" (off)')).toBeTruthy());
    expect(screen.getByText('Insert "Kind regards, / Sam", then press Return 2 times')).toBeTruthy();
    expect(screen.getByText('"new line" or "next line"')).toBeTruthy();
  });

  it.each([
    [
      'an X11 session',
      'x11',
      null,
      ['Ctrl', 'Shift', 'Space'],
      ['Ctrl', 'Shift', 'V'],
      'Change the dictation shortcut in Settings, General.',
    ],
    [
      'a Wayland session whose desktop runs the shortcut',
      'wayland',
      { toggle_recording: 'Super+D', quick_recall: '' },
      ['Super+D'],
      [],
      "Change the dictation shortcut in your desktop's keyboard settings.",
    ],
    [
      'a Wayland session with nothing registered',
      'wayland',
      null,
      [],
      [],
      "Change the dictation shortcut in your desktop's keyboard settings.",
    ],
    [
      'a Wayland session whose desktop runs both',
      'wayland',
      { toggle_recording: 'Super+D', quick_recall: 'Super+R' },
      ['Super+D'],
      ['Super+R'],
      "Change the dictation shortcut in your desktop's keyboard settings.",
    ],
  ] as const)(
    'the keyboard shortcuts table on %s names the shortcuts the session really has',
    async (_, session, assigned, caps, recallCaps, note) => {
      core.handle('get_desktop_session', () => ({
        session,
        shortcut_route: assigned ? 'desktop_portal' : session === 'wayland' ? 'command' : 'chord',
        commands: null,
        assigned,
        keys_reach_every_app: false,
        can_add_shortcuts: false,
      }));
      render(<Help request={{ guide: 'getting-started/keyboard-shortcuts', counter: 1 }} onClose={() => {}} />);
      await waitFor(() => expect(screen.getByText(note)).toBeTruthy());
      const row = screen.getByText('Start or stop dictation, then paste where you were typing').closest('tr')!;
      await waitFor(() => expect([...row.querySelectorAll('kbd')].map((key) => key.textContent)).toEqual(caps));
      if (caps.length === 0)
        expect(row.textContent).toContain('To dictate from any app, bind the command in Settings → General.');
      const recall = screen.getByText('Open Quick Recall to paste a recent dictation').closest('tr')!;
      expect([...recall.querySelectorAll('kbd')].map((key) => key.textContent)).toEqual(recallCaps);
      if (recallCaps.length === 0) {
        expect(recall.textContent).toContain(
          assigned
            ? "give the shortcut a key in your desktop's keyboard settings"
            : 'bind the command in Settings → General',
        );
      }
    },
  );

  it('shows the model download address and digest with a Copy button each, and says when one is not configured', async () => {
    const url = 'https://hub.example/owner/whisper.cpp/resolve/0123/ggml-large-v3-turbo.bin';
    const status = {
      file_name: 'ggml-large-v3-turbo.bin',
      size_bytes: 1,
      download_url: url,
      sha256: 'ab'.repeat(32),
      folder: '/m',
      found: false,
      problem: null,
    };
    core.handle('get_speech_model_status', () => status);
    core.handle('copy_text_private', () => null);
    const { unmount } = render(
      <Help request={{ guide: 'troubleshooting/setting-up-without-internet', counter: 1 }} onClose={() => {}} />,
    );
    await waitFor(() => expect(screen.getByText(url)).toBeTruthy());
    expect(screen.getByText('ab'.repeat(32))).toBeTruthy();
    expect(screen.queryByText(/README/)).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Copy the sha-256 digest' }));
    fireEvent.click(screen.getByRole('button', { name: 'Copy the address' }));
    await waitFor(() => expect(core.callsOf('copy_text_private')).toEqual([{ text: 'ab'.repeat(32) }, { text: url }]));
    await waitFor(() => expect(screen.getAllByText('Copied')).toHaveLength(2));
    unmount();

    core.handle('get_speech_model_status', () => ({ ...status, download_url: null, sha256: null }));
    render(<Help request={{ guide: 'troubleshooting/setting-up-without-internet', counter: 2 }} onClose={() => {}} />);
    await waitFor(() =>
      expect(screen.getByText('This copy of the app has no download address configured.')).toBeTruthy(),
    );
    expect(screen.getByText('This copy of the app has no digest configured for the file.')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /^Copy/ })).toBeNull();
  });
});

describe('the video card', () => {
  const open = async () => {
    render(<Help request={{ guide: 'getting-started/first-dictation', counter: 1 }} onClose={() => {}} />);
    return waitFor(() => screen.getByLabelText('Watch the video: Your first dictation'));
  };

  it('plays the address it gets and renews it after errors, at most three times in a row', async () => {
    core.handle('help_video_url', () => ({ url: 'https://x/help/stream/a', posterUrl: null, expiresAt: 1 }));
    fireEvent.click(await open());
    await settle();
    expect(core.callsOf('help_video_url')).toEqual([{ id: 'first-dictation', edition: 'insurance' }]);
    for (let round = 1; round <= 3; round += 1) {
      fireEvent.error(document.querySelector('video')!);
      await settle();
      expect(core.callsOf('help_video_url')).toHaveLength(1 + round);
    }
    fireEvent.error(document.querySelector('video')!);
    await settle();
    expect(screen.getByText('The video could not be loaded right now. Try again in a moment.')).toBeTruthy();
    expect(screen.getByText('Try again')).toBeTruthy();
  });

  it.each([
    ['rate_limited', 'Too many video requests in a short time. Try again in a minute.', true],
    ['not_found', 'This video is not available yet. The guide below covers the same steps.', false],
    ['request failed: offline', 'Connect to the internet to watch this video. The guide below works offline.', true],
    ['something else', 'The video could not be loaded right now. Try again in a moment.', true],
  ])('shows %s as its message', async (failure, message, retry) => {
    core.handle('help_video_url', () => Promise.reject(failure));
    fireEvent.click(await open());
    await waitFor(() => expect(screen.getByText(message)).toBeTruthy());
    expect(Boolean(screen.queryByText('Try again'))).toBe(retry);
  });

  it('says the video needs the internet when the list is offline', async () => {
    core.handle('help_manifest', () => reply([video('first-dictation')], true));
    await open();
    expect(screen.getByText('1:35 · needs the internet')).toBeTruthy();
    expect(screen.getByText('Offline: every guide works, videos need the internet.')).toBeTruthy();
  });

  it('says only what the build offers when it has no videos', async () => {
    core.handle('help_manifest', () => reply([], true));
    render(<Help request={{ guide: 'getting-started/first-dictation', counter: 1 }} onClose={() => {}} />);
    await settle();
    expect(screen.getByText('Every guide is part of the app and works without the internet.')).toBeTruthy();
    expect(document.querySelector('.help-footer')?.textContent).not.toMatch(/video/i);
  });
});

describe('the guides as this build reads them', () => {
  // What a guide may not say when the build lacks the feature ("never checks for updates" is allowed).
  const SPEAKS_OF_VIDEOS = /\bvideos?\b|press watch/;
  const SPEAKS_OF_UPDATES = /update feed|(?<!never )checks? for updates|press install|try install/;
  const EVERY_GUIDE = GUIDE_EDITIONS_SHOWN.flatMap((edition) =>
    (['linux', 'mac', 'windows'] as const).flatMap((platform) =>
      allGuides().filter((guide) => guideShown(guide, edition, platform)),
    ),
  );

  it.each([
    [
      'no videos and no update source',
      { videos: false, updateSource: false },
      [SPEAKS_OF_VIDEOS, SPEAKS_OF_UPDATES],
      [],
    ],
    ['neither known yet', { videos: null, updateSource: null }, [SPEAKS_OF_VIDEOS, SPEAKS_OF_UPDATES], []],
    ['videos and an update source', { videos: true, updateSource: true }, [], [SPEAKS_OF_VIDEOS, SPEAKS_OF_UPDATES]],
    ['videos only', { videos: true, updateSource: false }, [SPEAKS_OF_UPDATES], [SPEAKS_OF_VIDEOS]],
  ] as [string, BuildFeatures, RegExp[], RegExp[]][])(
    'with %s, no guide speaks of what the build lacks',
    (_, features, absent, present) => {
      const texts = EVERY_GUIDE.map((guide) => {
        const read = guideForBuild(guide, features);
        return { id: read.id, text: `${read.title} ${read.summary} ${read.text}`.toLowerCase() };
      });
      for (const { id, text } of texts) for (const pattern of absent) expect(text, id).not.toMatch(pattern);
      for (const pattern of present) expect(texts.some(({ text }) => pattern.test(text))).toBe(true);
    },
  );

  it('refuses a guide whose passage names a condition the build does not know', () => {
    const source = (condition: string) =>
      `---\ntitle: "T"\nsummary: "S"\nsection: Getting started\neditions: [all]\nplatforms: [all]\norder: 1\n---\n::: if ${condition}\nText.\n:::\n`;
    expect(parseGuide('help/getting-started/t.md', source('update source'))).not.toBeNull();
    expect(parseGuide('help/getting-started/t.md', source('dark mode'))).toBeNull();
  });

  it.each([
    ['getting-started/privacy-on-device', 'This build has no update source, so it never checks for updates.'],
    ['getting-started/updates-and-whats-new', /^This build has no update source, so it never checks for updates/],
    ['troubleshooting/update-problems', /^This build has no update source, so it never checks for or installs/],
  ])('%s says in a sentence that this build has no update source, and nothing of videos', async (guide, sentence) => {
    core.handle('help_manifest', () => reply([]));
    updateState.setState({ status: 'unconfigured' });
    render(<Help request={{ guide, counter: 1 }} onClose={() => {}} />);
    await waitFor(() => expect(screen.getByText(sentence)).toBeTruthy());
    const body = document.querySelector('.help-guide')!.textContent!;
    expect(body).not.toMatch(/video|watch|update feed/i);
    // The Install button belongs to an update source.
    expect(body).not.toMatch(/\bInstall\b/);
  });

  it('finds nothing of videos or an update feed in a search of a build without them', async () => {
    core.handle('help_manifest', () => reply([]));
    updateState.setState({ status: 'unconfigured' });
    render(<Help onClose={() => {}} />);
    await settle();
    const field = screen.getByLabelText('Search help');
    for (const words of ['video', 'update feed', 'press install']) {
      fireEvent.input(field, { target: { value: words } });
      expect(screen.getByText('No guides match. Try fewer or different words.'), words).toBeTruthy();
    }
  });
});
