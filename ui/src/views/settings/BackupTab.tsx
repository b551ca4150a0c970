// Settings, Backup: automatic encrypted backups, the backup password, and a manual export and
// import of a backup file with the restored settings applied on this computer.
import { ShieldCheck } from 'lucide-preact';
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';

import { appStore } from '../../kit/app_store';
import { runBackupCommand } from '../../kit/backup_queue';
import type { BackupPreview, SyncStatus } from '../../kit/commands';
import { Switch } from '../../kit/components';
import { edition } from '../../kit/edition';
import { useAction, useCommand, useCoreEffect, useEvent, useStoreValue, warnFailure, type Call } from '../../kit/hooks';
import { grouped } from '../../kit/format';
import { NoteLine, useNote, type NoteKind } from '../../kit/note';
import { PLATFORM_WORDS } from '../../kit/platform_words';
import { errorText } from '../../kit/shell';
import { applySpecialty } from '../../kit/specialties';
import type { AppStore } from '../../kit/store';
import { Row, Section } from './rows';
import { backupContents, backupReplaces, restoreSummary, restoredChoices } from './restored_settings';

const ACTIVITY_POLL_MS = 30_000;
const BACKUP_FILTER = [{ name: 'Backup Files', extensions: ['qzb'] }];
const PASSWORD_NEEDED = 'This backup is protected by a backup password. Enter the password to restore it.';
const PASSWORD_WRONG = 'That backup password is not correct for this file.';
const { thisComputer, homeFolder, fileManager } = PLATFORM_WORDS;
// The core's sentence when the backup folder cannot be made.
export const NO_BACKUP_FOLDER = `The backup folder could not be made in ${homeFolder}.`;
const MACHINE_KEY_ONLY =
  "This backup was not made with this computer's backup key, so Ferrowhistle cannot tell who made it. Restore it only if you made it yourself.";

// Applies the backed-up settings and modes; true when settings were applied. A shortcut that
// cannot be registered here leaves the current one.
async function applyRestoredSettings(call: Call, restored: unknown): Promise<boolean> {
  const store = appStore.getState();
  const choices = restoredChoices(restored, store.settings);
  if (!choices) return false;
  const changes = { ...choices.settings };
  if (choices.hotkey !== null) {
    try {
      await call('change_global_shortcut', { shortcutStr: choices.hotkey });
      changes.hotkey = choices.hotkey;
    } catch (error) {
      console.warn('Restored shortcut not registered, keeping the current one:', error);
    }
  }
  const specialtyBefore = store.settings.healthcareSpecialty;
  store.updateSettings(changes);
  if (choices.appModes !== null) store.setAppModes(choices.appModes);
  const specialty = appStore.getState().settings.healthcareSpecialty;
  if (edition.id === 'healthcare' && specialty !== specialtyBefore) await applySpecialty(specialty);
  return true;
}

// The banner that asks for a restart after restored settings were applied. It lives only in this
// run's memory, so the restart clears it; Later clears it without one.
export function RestartBanner({ store = appStore }: { store?: AppStore }) {
  const owed = useStoreValue(store, (state) => state.restartAfterRestore);
  const restart = useAction((call) => call('plugin:process|restart'), { onError: warnFailure('Restart failed:') });
  if (!owed) return null;
  return (
    <div class="banner" role="status">
      <span>Restart Ferrowhistle to finish applying your restored settings.</span>
      <button class="button primary" onClick={() => void restart.run()}>
        Restart now
      </button>
      <button class="button" onClick={() => store.getState().patch({ restartAfterRestore: false })}>
        Later
      </button>
    </div>
  );
}

// A form that opens below the rows: it comes into view, holds its lines and fields, and ends in
// its answer and Cancel; `primary` is the one it leans to. With a label it is a question that must
// be answered before anything happens.
function BackupForm({
  label,
  answer,
  onAnswer,
  answerDisabled = false,
  primary = 'answer',
  onCancel,
  children,
}: {
  label?: string;
  answer: string;
  onAnswer(): void;
  answerDisabled?: boolean;
  primary?: 'answer' | 'cancel';
  onCancel(): void;
  children: ComponentChildren;
}) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => ref.current?.scrollIntoView?.({ block: 'nearest' }), []);
  return (
    <div class="settings-backup-form" ref={ref} role={label ? 'alertdialog' : undefined} aria-label={label}>
      {children}
      <div class="settings-backup-buttons">
        <button class={primary === 'answer' ? 'button primary' : 'button'} disabled={answerDisabled} onClick={onAnswer}>
          {answer}
        </button>
        <button class={primary === 'cancel' ? 'button primary' : 'button'} onClick={onCancel}>
          Cancel
        </button>
      </div>
    </div>
  );
}

function PasswordField({
  label,
  placeholder = label,
  value,
  onChange,
  onEnter,
}: {
  label: string;
  placeholder?: string;
  value: string;
  onChange(value: string): void;
  onEnter?(): void;
}) {
  return (
    <input
      class="input"
      type="password"
      aria-label={label}
      placeholder={placeholder}
      value={value}
      onInput={(event) => onChange(event.currentTarget.value)}
      onKeyDown={(event) => event.key === 'Enter' && onEnter?.()}
    />
  );
}

function PasswordForm({ onSaved, onCancel }: { onSaved(): void; onCancel(): void }) {
  const [first, setFirst] = useState('');
  const [second, setSecond] = useState('');
  const [error, setError] = useState<string | null>(null);
  const saving = useAction(
    async (call) => {
      await call('set_backup_password', { password: first });
      onSaved();
    },
    { onError: setError },
  );
  const save = () => {
    if (first.length < 8) return setError('Use a backup password of at least 8 characters.');
    if (first !== second) return setError('The two passwords do not match.');
    void saving.run();
  };
  return (
    <BackupForm
      answer="Save Password"
      answerDisabled={!first || !second || saving.busy}
      onAnswer={save}
      onCancel={onCancel}
    >
      <PasswordField
        label="New backup password"
        placeholder="New backup password (at least 8 characters)"
        value={first}
        onChange={setFirst}
      />
      <PasswordField
        label="Type it again"
        value={second}
        onChange={setSecond}
        onEnter={() => first && second && save()}
      />
      <p class="settings-row-line">
        Keep this password somewhere safe. Ferrowhistle cannot recover it, and a backup protected by it cannot be opened
        on another computer without it.
      </p>
      {error && <p class="settings-backup-error">{error}</p>}
    </BackupForm>
  );
}

// The password a protected backup asks for; error is the core's answer to the last try, if any.
function RestorePasswordForm({
  error,
  onRestore,
  onCancel,
}: {
  error: string | null;
  onRestore(password: string): void;
  onCancel(): void;
}) {
  const [password, setPassword] = useState('');
  return (
    <BackupForm answer="Continue" answerDisabled={!password} onAnswer={() => onRestore(password)} onCancel={onCancel}>
      <p class={error ? 'settings-backup-error' : 'settings-row-line'}>{error ?? PASSWORD_NEEDED}</p>
      <PasswordField
        label="Backup password"
        value={password}
        onChange={setPassword}
        onEnter={() => password && onRestore(password)}
      />
    </BackupForm>
  );
}

// A backup that only the computed machine key opens is restored only when the user says so here.
function MachineKeyConfirmation({ onRestore, onCancel }: { onRestore(): void; onCancel(): void }) {
  return (
    <BackupForm
      label="Restore this backup?"
      answer="Restore Anyway"
      onAnswer={onRestore}
      primary="cancel"
      onCancel={onCancel}
    >
      <p class="settings-backup-error">{MACHINE_KEY_ONLY}</p>
      <p class="settings-row-line">Nothing has been restored yet.</p>
    </BackupForm>
  );
}

function backupDate(createdAt: string): string {
  const date = new Date(createdAt);
  return Number.isNaN(date.getTime()) ? createdAt : date.toLocaleString();
}

// The last question before anything is written: what the backup holds and what it replaces here.
function RestoreConfirmation({
  preview,
  onRestore,
  onCancel,
}: {
  preview: BackupPreview;
  onRestore(): void;
  onCancel(): void;
}) {
  return (
    <BackupForm label="Restore this backup?" answer="Restore" onAnswer={onRestore} onCancel={onCancel}>
      <p class="settings-row-line">
        <strong>Restore the backup from {backupDate(preview.created_at)}?</strong>
      </p>
      <p class="settings-row-line">{[backupContents(preview), ...backupReplaces(preview)].join(' ')}</p>
    </BackupForm>
  );
}

// The rows a note of this tab stands beside.
type Place = 'automatic' | 'last-backup' | 'password' | 'export' | 'import';

// How the file is opened: the typed password, and whether the user agreed to a machine-key file.
type Opening = { path: string; password: string | null; confirmMachineKey: boolean };
type RestoreQuestion =
  | { path: string; ask: 'password'; error: string | null }
  | { path: string; ask: 'machine-key' }
  | { ask: 'confirm'; opening: Opening; preview: BackupPreview };

export function BackupTab() {
  const [status, setStatus] = useState<SyncStatus | null>(null);
  const { note, say, clear } = useNote();
  const [passwordForm, setPasswordForm] = useState(false);
  const [restoring, setRestoring] = useState<RestoreQuestion | null>(null);
  const [busy, setBusy] = useState(false);
  const [progress, setProgress] = useState<{ done: number; total: number } | null>(null);
  useEvent('restore-progress', (payload) => setProgress(payload.done < payload.total ? payload : null));
  const automaticBackup = useStoreValue(appStore, (state) => state.settings.automaticBackup);

  const stored = useCommand((call) => call('get_sync_status'), [], {
    onError: warnFailure('Failed to read the backup status:'),
  });
  useEffect(() => {
    if (stored.data) setStatus(stored.data);
  }, [stored.data]);
  const readStatus = () => void stored.reload();

  // The status again whenever the core says a backup ran.
  useCoreEffect((call) => {
    let previous: string | null = null;
    const poll = () =>
      call('get_backup_activity').then((activity) => {
        if (previous !== null && activity !== previous) readStatus();
        previous = activity;
      }, warnFailure('Failed to read the backup activity:'));
    void poll();
    const interval = window.setInterval(() => void poll(), ACTIVITY_POLL_MS);
    return () => window.clearInterval(interval);
  }, []);

  // Each note goes beside the row whose control was pressed, and stays until the user moves on.
  const show = (at: Place, text: string, kind: NoteKind) => say(text, kind, at);

  // A backup now when automatic backups are switched on; off needs no command.
  const switching = useAction(async (call, on: boolean) => {
    if (!on) {
      appStore.getState().updateSettings({ automaticBackup: false });
    } else {
      try {
        const current = await call('get_sync_status');
        if (!current.is_available) {
          show('automatic', NO_BACKUP_FOLDER, 'failed');
        } else {
          await runBackupCommand(appStore, () => call('create_backup'));
          appStore.getState().updateSettings({ automaticBackup: true });
          show('automatic', `Backup saved in ${current.backup_path ?? `a folder in ${homeFolder}`}.`, 'done');
        }
      } catch (failure) {
        show('automatic', errorText(failure), 'failed');
      }
    }
    readStatus();
  });

  const passwordOff = useAction(async (call) => {
    try {
      await call('remove_backup_password');
      show('password', `Backup password turned off. New backups open only on ${thisComputer}.`, 'done');
    } catch (failure) {
      show('password', errorText(failure), 'failed');
    }
    readStatus();
  });

  const exporting = useAction(async (call) => {
    try {
      const defaultPath = await call('default_export_path').catch(() => undefined);
      const chosen = await call('plugin:dialog|save', { title: 'Export Data', defaultPath, filters: BACKUP_FILTER });
      if (typeof chosen !== 'string' || chosen === '') return;
      const exportPath = chosen.toLowerCase().endsWith('.qzb') ? chosen : `${chosen}.qzb`;
      setBusy(true);
      const written = await runBackupCommand(appStore, () => call('export_transcriptions', { exportPath }));
      show('export', `Exported to ${written}`, 'done');
    } catch (failure) {
      show('export', errorText(failure), 'failed');
    } finally {
      setBusy(false);
    }
  });

  // An answer that asks the user something before the file can be opened; false for any other.
  const askFirst = (path: string, password: string | null, text: string) => {
    if (text === PASSWORD_NEEDED || text === PASSWORD_WRONG) {
      setRestoring({ path, ask: 'password', error: password === null ? null : text });
    } else if (text === MACHINE_KEY_ONLY) {
      setRestoring({ path, ask: 'machine-key' });
    } else {
      return false;
    }
    return true;
  };

  // The file is opened and summed up first; nothing is written until the user confirms. A
  // protected backup asks for its password and is tried again with it; a backup that only the
  // machine key opens asks whether to open it at all.
  const previewing = useAction(async (call, opening: Opening) => {
    setBusy(true);
    try {
      const { path, password, confirmMachineKey } = opening;
      const preview = await call('preview_backup', { backupPath: path, password, confirmMachineKey });
      setRestoring({ ask: 'confirm', opening, preview });
    } catch (failure) {
      const text = errorText(failure);
      if (!askFirst(opening.path, opening.password, text)) {
        setRestoring(null);
        show('import', text, 'failed');
      }
    } finally {
      setBusy(false);
    }
  });
  const open = (path: string, password: string | null, confirmMachineKey = false) =>
    previewing.run({ path, password, confirmMachineKey });

  const restoration = useAction(async (call, { path, password, confirmMachineKey }: Opening) => {
    setBusy(true);
    setRestoring(null);
    try {
      const result = await call('restore_backup', { backupPath: path, password, confirmMachineKey });
      const applied = await applyRestoredSettings(call, result.settings);
      if (result.dictionary > 0)
        await call('refresh_recognition_context').catch(warnFailure('Failed to refresh the recognition context:'));
      if (result.shortcuts > 0)
        await call('refresh_global_expander').catch(warnFailure('Failed to refresh the expander:'));
      // The restore happened: what it left out is said in the same note, which is not an error.
      show('import', restoreSummary(result, applied), 'done');
      if (applied) appStore.getState().patch({ restartAfterRestore: true });
    } catch (failure) {
      const text = errorText(failure);
      if (!askFirst(path, password, text)) show('import', text, 'failed');
    } finally {
      setBusy(false);
      setProgress(null);
      readStatus();
    }
  });

  // Declined: the core drops the backup it opened for the question at once rather than when it expires.
  const declining = useAction(
    async (call) => {
      setRestoring(null);
      await call('discard_backup_preview');
    },
    { onError: warnFailure('Failed to drop the opened backup:') },
  );

  const importing = useAction(async (call) => {
    const chosen = await call('plugin:dialog|open', { title: 'Select Backup File', filters: BACKUP_FILTER }).catch(
      (failure: unknown) => {
        show('import', errorText(failure), 'failed');
        return null;
      },
    );
    const path = Array.isArray(chosen) ? chosen[0] : chosen;
    if (typeof path === 'string' && path !== '') await open(path, null);
  });

  const revealing = useAction((call) => call('reveal_backup_folder'), {
    onError: (text) => show('last-backup', text, 'failed'),
  });

  const hasBackup = (status?.backup_count ?? 0) > 0 || Boolean(status?.last_backup);
  const backupPlace = status?.backup_path ?? `a folder in ${homeFolder}`;
  const protectedBackups = status?.password_protected === true;
  const passwordTitle = status?.password_error
    ? 'Backups are paused'
    : protectedBackups
      ? 'Backup password is on'
      : 'Backup password is off';
  const passwordLine = status?.password_error
    ? `${status.password_error} Backups and exports are paused until then.`
    : protectedBackups
      ? 'New backups and exports open on any computer with this password.'
      : 'Set one to restore your backups on a new or replacement computer.';

  return (
    <div class="settings-backup-tab">
      <RestartBanner />
      <div class="settings-backup-banner">
        <ShieldCheck size={16} />
        <span>
          <strong>Privacy-first backup.</strong> Backups are encrypted on {thisComputer} before they are saved in a
          folder of yours, stay private wherever you copy them, and without a backup password open only on{' '}
          {thisComputer}.
        </span>
      </div>
      {busy && progress && (
        <p class="settings-backup-message" role="status">
          Restoring dictations: {grouped(progress.done)} of {grouped(progress.total)}
        </p>
      )}
      <Section title="Automatic backup">
        <Row
          label="Enable automatic backup"
          line={`Encrypted backup to a folder in ${homeFolder} on ${thisComputer}. Backs up about once an hour when your transcriptions change and keeps the last 10.`}
        >
          <Switch checked={automaticBackup} label="Enable automatic backup" onChange={(on) => void switching.run(on)} />
        </Row>
        <NoteLine note={note} at="automatic" onDismiss={clear} class="settings-backup-note" />
        {(automaticBackup || hasBackup) && status && (
          <Row
            label="Last backup"
            line={
              status.last_backup
                ? `${new Date(status.last_backup).toLocaleString()}, ${status.backup_count} kept. Saved in ${backupPlace}.`
                : `No backup yet. Backups are saved in ${backupPlace}.`
            }
          >
            <button class="button" onClick={() => void revealing.run()}>
              Show in {fileManager}
            </button>
          </Row>
        )}
        <NoteLine note={note} at="last-backup" onDismiss={clear} class="settings-backup-note" />
        {automaticBackup && status?.last_error && (
          <p class="settings-backup-error settings-backup-inset">
            Last automatic backup failed
            {status.last_error_at ? ` (${new Date(status.last_error_at).toLocaleString()})` : ''}: {status.last_error}
          </p>
        )}
      </Section>
      <Section title="Backup password">
        <Row label={passwordTitle} line={passwordLine}>
          {!passwordForm && (
            <div class="settings-backup-buttons">
              <button class="button" onClick={() => setPasswordForm(true)}>
                {protectedBackups ? 'Change' : 'Set Password'}
              </button>
              {protectedBackups && (
                <button class="button" onClick={() => void passwordOff.run()}>
                  Turn Off
                </button>
              )}
            </div>
          )}
        </Row>
        <NoteLine note={note} at="password" onDismiss={clear} class="settings-backup-note" />
        {passwordForm && (
          <PasswordForm
            onSaved={() => {
              setPasswordForm(false);
              show('password', 'Backup password saved. New backups and exports use it.', 'done');
              readStatus();
            }}
            onCancel={() => setPasswordForm(false)}
          />
        )}
      </Section>
      <Section title="Export and import">
        <Row label="Export data" line="Save a backup of your transcriptions, dictionary, shortcuts and settings">
          <button class="button" disabled={busy} onClick={() => void exporting.run()}>
            Export
          </button>
        </Row>
        <NoteLine note={note} at="export" onDismiss={clear} class="settings-backup-note" />
        <Row
          label="Import backup"
          line="Adds and updates items from a .qzb backup. It does not delete anything you created after that backup was made."
        >
          <button class="button" disabled={busy} onClick={() => void importing.run()}>
            Import
          </button>
        </Row>
        <NoteLine note={note} at="import" onDismiss={clear} class="settings-backup-note" />
        {restoring?.ask === 'password' && (
          <RestorePasswordForm
            error={restoring.error}
            onRestore={(password) => void open(restoring.path, password)}
            onCancel={() => setRestoring(null)}
          />
        )}
        {restoring?.ask === 'machine-key' && (
          <MachineKeyConfirmation
            onRestore={() => void open(restoring.path, null, true)}
            onCancel={() => setRestoring(null)}
          />
        )}
        {restoring?.ask === 'confirm' && (
          <RestoreConfirmation
            preview={restoring.preview}
            onRestore={() => void restoration.run(restoring.opening)}
            onCancel={() => void declining.run()}
          />
        )}
      </Section>
      <p class="settings-note">
        Backups include your transcriptions, settings, your own dictionary terms and changes, text shortcuts and learned
        corrections. Custom templates are not included yet.
      </p>
    </div>
  );
}
