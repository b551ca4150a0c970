// The Settings sheet: the side list of tabs and one pane. It opens on the tab asked for.
import { CircleHelp, X } from 'lucide-preact';

import { KeyCaps } from '../../kit/components';
import { useChoiceFollowing, useStoreValue } from '../../kit/hooks';
import { SheetFoot } from '../../kit/list_sheet';
import { PLATFORM_WORDS } from '../../kit/platform_words';
import { useShell, type SettingsTab } from '../../kit/shell_context';
import { NO_UPDATE_SOURCE } from '../../kit/update_check';
import { updateState } from '../../kit/update_state';
import { AboutTab, type UpdateState } from './AboutTab';
import { AppModesTab } from './AppModesTab';
import { AuditTab } from './AuditTab';
import { BackupTab } from './BackupTab';
import { GeneralTab } from './GeneralTab';
import { ShortcutsTab, TranscriptionTab } from './TranscriptionTab';
import { VoiceCommandsTab } from './VoiceCommandsTab';
import './settings.css';

export const SETTINGS_TABS: { key: SettingsTab; label: string; topic: string | null }[] = [
  { key: 'general', label: 'General', topic: 'auto-paste' },
  { key: 'transcription', label: 'Transcription', topic: 'language' },
  { key: 'shortcuts', label: 'Text Shortcuts', topic: 'text-shortcuts' },
  { key: 'voice-commands', label: 'Voice Commands', topic: 'custom-commands' },
  { key: 'app-modes', label: 'Per-App', topic: 'app-modes' },
  { key: 'sync', label: 'Backup', topic: 'backup' },
  { key: 'audit', label: 'Audit Log', topic: 'audit' },
  { key: 'about', label: 'About', topic: null },
];

export interface SettingsSheetProps {
  tab: SettingsTab;
  onClose(): void;
  // The shell keeps Escape from closing the sheet while the shortcut field listens.
  onCapturing(on: boolean): void;
}

export function SettingsSheet({ tab: asked, onClose, onCapturing }: SettingsSheetProps) {
  const shell = useShell();
  const [tab, setTab] = useChoiceFollowing(asked);
  const update = useStoreValue(updateState, (state) => state);
  const aboutUpdate: UpdateState =
    update.update !== null
      ? { kind: 'available', version: update.update.version }
      : update.status === 'checking'
        ? { kind: 'checking' }
        : update.status === 'ok'
          ? { kind: 'current' }
          : update.status === NO_UPDATE_SOURCE
            ? { kind: 'unconfigured' }
            : { kind: 'unavailable' };
  const current = SETTINGS_TABS.find((item) => item.key === tab) ?? SETTINGS_TABS[0];

  const pane = () => {
    switch (current.key) {
      case 'general':
        return <GeneralTab onCapturing={onCapturing} />;
      case 'transcription':
        return <TranscriptionTab />;
      case 'shortcuts':
        return <ShortcutsTab />;
      case 'voice-commands':
        return <VoiceCommandsTab />;
      case 'app-modes':
        return <AppModesTab />;
      case 'about':
        return <AboutTab update={aboutUpdate} onAuditLog={() => setTab('audit')} />;
      case 'audit':
        return <AuditTab />;
      case 'sync':
        return <BackupTab />;
    }
  };

  return (
    <div class="panel-sheet settings-sheet">
      <header class="panel-sheet-head">
        <h2 class="panel-sheet-title grow">
          Settings <span class="settings-dot">·</span> {current.label}
        </h2>
        {current.topic && (
          <button
            class="icon-button"
            aria-label={`Help on ${current.label}`}
            onClick={() => shell.openHelp({ topic: current.topic ?? undefined })}
          >
            <CircleHelp size={16} />
          </button>
        )}
        <button class="icon-button" aria-label="Close" onClick={onClose}>
          <X size={16} />
        </button>
      </header>
      <div class="panel-sheet-body">
        <nav class="settings-tabs">
          {SETTINGS_TABS.map((item) => (
            <button
              key={item.key}
              class={`settings-tab${item.key === current.key ? ' on' : ''}`}
              data-label={item.label}
              onClick={() => setTab(item.key)}
            >
              {item.label}
            </button>
          ))}
          <span class="grow" />
          <p class="settings-local">Everything stays on {PLATFORM_WORDS.thisComputer}</p>
        </nav>
        <div class="settings-pane" key={current.key}>
          {pane()}
        </div>
      </div>
      <SheetFoot onDone={onClose}>
        <KeyCaps keys={['esc']} /> to close
        <span class="grow" />
      </SheetFoot>
    </div>
  );
}
