import { fireEvent, render, screen, waitFor } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { appStore } from '../../kit/app_store';
import type { CallName, SyncStatus } from '../../kit/commands';
import { installFakeBridge, type FakeBridge } from '../../testing/fake_bridge';
import { BackupTab } from './BackupTab';

const NEEDED = 'This backup is protected by a backup password. Enter the password to restore it.';
const WRONG = 'That backup password is not correct for this file.';

const status = (changes: Partial<SyncStatus> = {}): SyncStatus => ({
  is_available: true,
  last_backup: null,
  backup_count: 0,
  last_error: null,
  last_error_at: null,
  password_protected: false,
  password_error: null,
  backup_path: '/home/me/Ferrowhistle',
  folder_custom: false,
  ...changes,
});

const restored = {
  transcriptions: 2,
  dictionary: 1,
  shortcuts: 0,
  learned_corrections: 0,
  voice_commands: 0,
  settings: { settings: { theme: 'light', hotkey: 'Ctrl+Alt+K', audioDevice: 'Their Mic' }, appModes: [] },
  kept_local: 0,
  skipped: [] as string[],
};

const preview = {
  created_at: '2025-03-01T09:15:27+00:00',
  transcriptions: 2,
  transcriptions_replaced: 1,
  dictionary: 1,
  shortcuts: 0,
  learned_corrections: 0,
  voice_commands: 0,
  settings: true,
};
const CONFIRM = `Restore the backup from ${new Date(preview.created_at).toLocaleString()}?`;

let core: FakeBridge;
const initial = appStore.getState();
beforeEach(() => {
  appStore.setState({
    ...initial,
    settings: { ...initial.settings, audioDevice: 'My Mic', theme: 'dark' },
    restartAfterRestore: false,
  });
  core = installFakeBridge({
    get_sync_status: () => status(),
    get_backup_activity: () => '|',
    set_backup_settings: () => null,
    change_global_shortcut: () => null,
    refresh_recognition_context: () => '',
  });
});
afterEach(() => {
  core.restore();
  vi.restoreAllMocks();
});

const press = (name: string) => fireEvent.click(screen.getByRole('button', { name }));
const type = (label: string, value: string) => fireEvent.input(screen.getByLabelText(label), { target: { value } });

describe('Backup tab', () => {
  it('exports through the settings queue and adds the extension', async () => {
    core.handle('default_export_path', () => '/home/me/Downloads/backup.qzb');
    core.handle('plugin:dialog|save', () => '/home/me/saved');
    core.handle('export_transcriptions', (args) => args.exportPath ?? '');
    render(<BackupTab />);
    press('Export');
    await screen.findByText('Exported to /home/me/saved.qzb');
    expect(core.callsOf('plugin:dialog|save')[0]).toMatchObject({
      title: 'Export Data',
      defaultPath: '/home/me/Downloads/backup.qzb',
    });
    const order = core.calls
      .map((call) => call.command)
      .filter((name) => name === 'set_backup_settings' || name === 'export_transcriptions');
    expect(order).toEqual(['set_backup_settings', 'export_transcriptions']);
  });

  it('asks for the password of a protected backup, shows a wrong one, asks before restoring, then applies the settings', async () => {
    core.handle('plugin:dialog|open', () => '/home/me/old.qzb');
    core.handle('preview_backup', ({ password }) => {
      if (password === null) throw NEEDED;
      if (password !== 'correct horse') throw WRONG;
      return preview;
    });
    core.handle('restore_backup', () => restored);
    render(<BackupTab />);
    press('Import');
    await screen.findByText(NEEDED);
    expect(screen.queryByText(WRONG)).toBeNull();
    type('Backup password', 'guess guess');
    press('Continue');
    await screen.findByText(WRONG);
    type('Backup password', 'correct horse');
    fireEvent.keyDown(screen.getByLabelText('Backup password'), { key: 'Enter' });
    await screen.findByText(CONFIRM);
    const question = screen.getByRole('alertdialog', { name: 'Restore this backup?' }).textContent;
    expect(question).toContain('It holds 2 dictations, 1 dictionary term and your settings.');
    expect(question).toContain("1 of these dictations is also here and will be replaced by the backup's copy.");
    expect(question).toContain("Your settings will be replaced by the backup's");
    expect(core.callsOf('restore_backup')).toEqual([]);
    press('Restore');
    await screen.findByText('Restored 2 transcriptions, 1 dictionary change and your settings');
    expect(core.callsOf('preview_backup').map((args) => args.password)).toEqual([null, 'guess guess', 'correct horse']);
    expect(core.callsOf('restore_backup').map((args) => args.password)).toEqual(['correct horse']);
    expect(core.callsOf('change_global_shortcut')).toEqual([{ shortcutStr: 'Ctrl+Alt+K' }]);
    expect(core.callsOf('refresh_recognition_context')).toHaveLength(1);
    const { settings, restartAfterRestore } = appStore.getState();
    expect(settings).toMatchObject({ theme: 'light', hotkey: 'Ctrl+Alt+K', audioDevice: 'My Mic' });
    expect(restartAfterRestore).toBe(true);
    expect(screen.getByText('Restart Ferrowhistle to finish applying your restored settings.')).toBeTruthy();
    expect(screen.queryByLabelText('Backup password')).toBeNull();
    expect(screen.queryByText(CONFIRM)).toBeNull();

    // Declining the restart clears the banner.
    press('Later');
    expect(appStore.getState().restartAfterRestore).toBe(false);
    expect(screen.queryByText('Restart Ferrowhistle to finish applying your restored settings.')).toBeNull();
  });

  it('restores nothing when the confirmation is cancelled', async () => {
    core.handle('plugin:dialog|open', () => '/home/me/old.qzb');
    core.handle('preview_backup', () => ({
      ...preview,
      transcriptions_replaced: 0,
      settings: false,
      dictionary: 0,
      shortcuts: 3,
    }));
    core.handle('discard_backup_preview', () => null);
    render(<BackupTab />);
    press('Import');
    await screen.findByText(CONFIRM);
    const question = screen.getByRole('alertdialog', { name: 'Restore this backup?' }).textContent;
    expect(question).toContain('It holds 2 dictations and 3 text shortcuts.');
    expect(question).not.toContain('of these transcriptions');
    expect(question).not.toContain('Your settings');
    press('Cancel');
    expect(screen.queryByText(CONFIRM)).toBeNull();
    // The core drops the file it opened for the question.
    await waitFor(() => expect(core.callsOf('discard_backup_preview')).toHaveLength(1));
    expect(core.callsOf('restore_backup')).toEqual([]);
    expect(appStore.getState().restartAfterRestore).toBe(false);
  });

  it('keeps the current shortcut when the restored one cannot be registered', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const before = appStore.getState().settings.hotkey;
    core.handle('plugin:dialog|open', () => '/home/me/old.qzb');
    core.handle('preview_backup', () => preview);
    core.handle('restore_backup', () => restored);
    core.handle('change_global_shortcut', () => {
      throw 'Shortcut already in use';
    });
    render(<BackupTab />);
    press('Import');
    await screen.findByText(CONFIRM);
    press('Restore');
    await screen.findByText(/Restored 2 transcriptions/);
    expect(appStore.getState().settings).toMatchObject({ hotkey: before, theme: 'light' });
  });

  it('restores a backup that only the machine key opens only after a separate confirmation', async () => {
    const asked =
      "This backup was not made with this computer's backup key, so Ferrowhistle cannot tell who made it. Restore it only if you made it yourself.";
    core.handle('plugin:dialog|open', () => '/home/me/found.qzb');
    core.handle('preview_backup', ({ confirmMachineKey }) => {
      if (!confirmMachineKey) throw asked;
      return preview;
    });
    core.handle('restore_backup', () => restored);
    render(<BackupTab />);
    press('Import');
    await screen.findByText(asked);
    expect(screen.getByText('Nothing has been restored yet.')).toBeTruthy();
    expect(core.callsOf('change_global_shortcut')).toEqual([]);
    press('Cancel');
    expect(screen.queryByText(asked)).toBeNull();
    expect(core.callsOf('preview_backup')).toHaveLength(1);

    press('Import');
    await screen.findByText(asked);
    press('Restore Anyway');
    await screen.findByText(CONFIRM);
    press('Restore');
    await screen.findByText('Restored 2 transcriptions, 1 dictionary change and your settings');
    expect(core.callsOf('preview_backup').map((args) => args.confirmMachineKey)).toEqual([false, false, true]);
    expect(core.callsOf('restore_backup').map((args) => args.confirmMachineKey)).toEqual([true]);
    expect(screen.queryByText(asked)).toBeNull();
  });

  // The message is the core's one sentence as it came, with no words of the page around it, told
  // as a failure right below the row of the control pressed.
  it.each<[string, CallName, string, () => HTMLElement]>([
    [
      'a file that is no backup',
      'preview_backup',
      'This file is not a Ferrowhistle backup; choose a .qzb file made by Export data or by automatic backup.',
      () => screen.getByRole('button', { name: 'Import' }),
    ],
    [
      'an export into a folder that cannot be written',
      'export_transcriptions',
      'Ferrowhistle is not allowed to save in that folder; choose another one in Downloads, Desktop or Documents.',
      () => screen.getByRole('button', { name: 'Export' }),
    ],
    [
      'a backup the secret store keeps from',
      'create_backup',
      'The saved backup password could not be read. Unlock the secret store and try again.',
      () => screen.getByRole('switch', { name: 'Enable automatic backup' }),
    ],
    [
      'a backup folder no file manager shows',
      'reveal_backup_folder',
      'The file manager could not be started; open /home/me/Ferrowhistle yourself.',
      () => screen.getByRole('button', { name: 'Show in the file manager' }),
    ],
    [
      'a password the secret store does not keep',
      'remove_backup_password',
      'The backup password could not be saved in the secret store; unlock it, then try again.',
      () => screen.getByRole('button', { name: 'Turn Off' }),
    ],
  ])(
    'says in one sentence beside the control pressed what went wrong with %s',
    async (_what, command, sentence, control) => {
      core.handle('get_sync_status', () =>
        status({ last_backup: '2026-03-01T09:30:00Z', backup_count: 1, password_protected: true }),
      );
      core.handle('default_export_path', () => '/home/me/Downloads/backup.qzb');
      core.handle('plugin:dialog|save', () => '/home/me/Downloads/locked/saved.qzb');
      core.handle('plugin:dialog|open', () => '/home/me/old.qzb');
      core.handle(command, () => Promise.reject(sentence));
      render(<BackupTab />);
      await screen.findByText('Backup password is on');
      fireEvent.click(control());
      await waitFor(() => expect(document.querySelector('.note-line')?.textContent).toBe(sentence));
      const note = document.querySelector('.note-line')!;
      expect(note.classList.contains('failed')).toBe(true);
      expect(note.getAttribute('role')).toBe('alert');
      expect(note.previousElementSibling?.contains(control())).toBe(true);
      expect(document.querySelectorAll('.note-line')).toHaveLength(1);
      expect(screen.queryByLabelText('Backup password')).toBeNull();
    },
  );

  it.each([
    ['short', 'short', 'Use a backup password of at least 8 characters.'],
    ['long enough', 'different text', 'The two passwords do not match.'],
  ])('refuses a password that is %s or does not match', async (first, second, text) => {
    render(<BackupTab />);
    press('Set Password');
    type('New backup password', first === 'short' ? 'short' : 'long enough');
    type('Type it again', second);
    press('Save Password');
    await screen.findByText(text);
    expect(core.callsOf('set_backup_password')).toEqual([]);
  });

  it('saves a backup password and reads the status again', async () => {
    core.handle('set_backup_password', () => {
      core.handle('get_sync_status', () => status({ password_protected: true }));
      return null;
    });
    render(<BackupTab />);
    press('Set Password');
    type('New backup password', 'long enough');
    type('Type it again', 'long enough');
    press('Save Password');
    await screen.findByText('Backup password saved. New backups and exports use it.');
    await screen.findByText('Backup password is on');
    expect(screen.getByRole('button', { name: 'Turn Off' })).toBeTruthy();
  });

  it('shows a paused backup password and its reason', async () => {
    core.handle('get_sync_status', () =>
      status({ password_protected: true, password_error: 'Enter the backup password again.' }),
    );
    render(<BackupTab />);
    await screen.findByText('Backups are paused');
    expect(
      screen.getByText('Enter the backup password again. Backups and exports are paused until then.'),
    ).toBeTruthy();
  });

  it('backs up into the local folder and names it, never a cloud drive', async () => {
    let made = false;
    core.handle('get_sync_status', () => status(made ? { last_backup: '2026-03-01T09:30:00Z', backup_count: 1 } : {}));
    core.handle('create_backup', () => {
      made = true;
      return '/home/me/Ferrowhistle/backup.qzb';
    });
    core.handle('reveal_backup_folder', () => null);
    render(<BackupTab />);
    fireEvent.click(screen.getByRole('switch', { name: 'Enable automatic backup' }));
    await screen.findByText('Backup saved in /home/me/Ferrowhistle.');
    await screen.findByText(/, 1 kept\. Saved in \/home\/me\/Ferrowhistle\.$/);
    expect(appStore.getState().settings.automaticBackup).toBe(true);
    press('Show in the file manager');
    await waitFor(() => expect(core.callsOf('reveal_backup_folder')).toHaveLength(1));
    expect(document.body.textContent).not.toMatch(/iCloud|cloud storage|cloud drive|Finder|\bMac\b/i);
  });

  it('leaves automatic backup off when the backup folder cannot be made', async () => {
    core.handle('get_sync_status', () => status({ is_available: false, backup_path: null }));
    render(<BackupTab />);
    fireEvent.click(screen.getByRole('switch', { name: 'Enable automatic backup' }));
    await screen.findByText('The backup folder could not be made in your home folder.');
    expect(core.callsOf('create_backup')).toEqual([]);
    expect(appStore.getState().settings.automaticBackup).toBe(false);
  });

  it('reads the status again when the backup activity changes', async () => {
    vi.useFakeTimers();
    try {
      let activity = 'a|';
      core.handle('get_backup_activity', () => activity);
      render(<BackupTab />);
      await vi.advanceTimersByTimeAsync(0);
      const reads = core.callsOf('get_sync_status').length;
      await vi.advanceTimersByTimeAsync(30_000);
      expect(core.callsOf('get_sync_status')).toHaveLength(reads);
      activity = 'b|';
      await vi.advanceTimersByTimeAsync(30_000);
      expect(core.callsOf('get_sync_status')).toHaveLength(reads + 1);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('Backup tab messages and the keyboard after a file dialog', () => {
  // The file dialog is a window of its own: while it is open the page has no focused control.
  const dialogAnswering = (path: string | null) => () => {
    (document.activeElement as HTMLElement | null)?.blur();
    return path;
  };
  const pressWithKeyboard = (name: string) => {
    const button = screen.getByRole('button', { name });
    button.focus();
    fireEvent.click(button);
    return button;
  };
  const note = () => document.querySelector('.note-line');
  const FAILED =
    'This file is not a Ferrowhistle backup; choose a .qzb file made by Export data or by automatic backup.';

  it('keeps a failing restore beside Import until the user moves on, with the focus back on Import', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      core.handle('plugin:dialog|open', dialogAnswering('/home/me/notes.txt'));
      core.handle('preview_backup', () => Promise.reject(FAILED));
      render(<BackupTab />);
      const importButton = pressWithKeyboard('Import');
      await waitFor(() => expect(note()?.textContent).toBe(FAILED));
      await waitFor(() => expect(document.activeElement).toBe(importButton));
      expect(note()!.previousElementSibling?.contains(importButton)).toBe(true);
      // No clock takes it away: a minute later it is still there.
      await vi.advanceTimersByTimeAsync(60_000);
      expect(note()?.textContent).toBe(FAILED);
      // Pressing another control is moving on.
      press('Set Password');
      await waitFor(() => expect(note()).toBeNull());
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ['Import', 'plugin:dialog|open'],
    ['Export', 'plugin:dialog|save'],
  ] as const)('gives the focus back to %s when its dialog is cancelled, and says nothing', async (name, dialog) => {
    core.handle('default_export_path', () => '/home/me/Downloads/backup.qzb');
    core.handle(dialog, dialogAnswering(null));
    render(<BackupTab />);
    const button = pressWithKeyboard(name);
    await waitFor(() => expect(core.callsOf(dialog)).toHaveLength(1));
    await waitFor(() => expect(document.activeElement).toBe(button));
    expect(note()).toBeNull();
  });

  it('tells a restore that left something out as a success, and a later failure takes its place', async () => {
    const skipped = 'One voice command was left out: its phrase is already used.';
    core.handle('plugin:dialog|open', dialogAnswering('/home/me/old.qzb'));
    core.handle('preview_backup', () => preview);
    core.handle('restore_backup', () => ({ ...restored, settings: null, skipped: [skipped] }));
    render(<BackupTab />);
    pressWithKeyboard('Import');
    press((await screen.findByRole('button', { name: 'Restore' })).textContent!);
    await waitFor(() =>
      expect(note()?.textContent).toBe(`Restored 2 transcriptions and 1 dictionary change. ${skipped}`),
    );
    expect(note()!.classList.contains('done')).toBe(true);
    expect(note()!.getAttribute('role')).toBe('status');

    core.handle('preview_backup', () => Promise.reject(FAILED));
    pressWithKeyboard('Import');
    await waitFor(() => expect(note()?.textContent).toBe(FAILED));
    expect(document.querySelectorAll('.note-line')).toHaveLength(1);
    expect(note()!.classList.contains('failed')).toBe(true);
  });
});
