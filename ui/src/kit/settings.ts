// The user's settings as the store keeps them, their defaults, and the per-application modes.
import type { EditionProfile } from './editions';

export type Theme = 'dark' | 'light' | 'system';

export interface Settings {
  language: string;
  autoSave: boolean;
  showTimestamps: boolean;
  autoCopy: boolean;
  theme: Theme;
  hotkey: string;
  silenceDetection: boolean;
  automaticBackup: boolean;
  removeFillers: boolean;
  audioDevice: string;
  autoStart: boolean;
  notifications: boolean;
  autoPunctuate: boolean;
  snippetExpansion: boolean;
  globalExpansion: boolean;
  unloadModelWhenIdle: boolean;
  speakerDiarization: boolean;
  speakerCount: number;
  healthcareSpecialty: string;
  spellAddToDictionary: boolean;
  formatLegalCitations: boolean;
}

export const DEFAULT_HOTKEY = 'CommandOrControl+Shift+Space';

export const DEFAULT_SETTINGS: Settings = {
  language: 'en',
  autoSave: true,
  showTimestamps: false,
  autoCopy: false,
  theme: 'dark',
  hotkey: DEFAULT_HOTKEY,
  silenceDetection: true,
  automaticBackup: false,
  removeFillers: false,
  audioDevice: '',
  autoStart: false,
  notifications: true,
  autoPunctuate: true,
  snippetExpansion: true,
  globalExpansion: true,
  unloadModelWhenIdle: false,
  speakerDiarization: false,
  speakerCount: 2,
  healthcareSpecialty: 'general',
  spellAddToDictionary: false,
  formatLegalCitations: true,
};

// The defaults with the edition's own overrides on top.
export function defaultSettings(profile: EditionProfile): Settings {
  return { ...DEFAULT_SETTINGS, ...profile.settingOverrides };
}

// A per-application mode: settings that apply to takes aimed at one application.
export interface AppMode {
  appName: string;
  label?: string;
  overrides: Partial<Settings>;
}

// Names an application goes by elsewhere, keyed by the normalised name of the mode.
const APP_ALIASES: Record<string, string[]> = {
  visualstudiocode: ['code'],
  microsoftword: ['winword', 'word'],
  microsoftoutlook: ['outlook', 'olk'],
  microsoftteams: ['teams', 'msteams', 'ms-teams'],
  terminal: ['windowsterminal', 'wt'],
  messages: ['imessage'],
};

// Lower case, without a trailing ".exe", keeping only a–z and 0–9.
export function normalizeAppName(name: string): string {
  return name
    .toLowerCase()
    .replace(/\.exe$/, '')
    .replace(/[^a-z0-9]/g, '');
}

export function appModeMatches(modeName: string, appName: string): boolean {
  const mode = normalizeAppName(modeName);
  const app = normalizeAppName(appName);
  if (mode === app) return true;
  return (APP_ALIASES[mode] ?? []).some((alias) => normalizeAppName(alias) === app);
}

export function findAppMode(modes: AppMode[], appName: string | null | undefined): AppMode | undefined {
  if (!appName) return undefined;
  return modes.find((mode) => appModeMatches(mode.appName, appName));
}

// The settings of a take aimed at appName: the global ones with the matching mode laid over them;
// the recognition language always stays the global one.
export function settingsForApp(settings: Settings, modes: AppMode[], appName: string | null | undefined): Settings {
  const mode = findAppMode(modes, appName);
  if (!mode) return settings;
  const { language: _ignored, ...overrides } = mode.overrides;
  return { ...settings, ...overrides };
}

// The speakerCount argument of a take: a whole number from 2 to 6, otherwise automatic (null).
export function speakerCountArgument(value: unknown): number | null {
  return typeof value === 'number' && Number.isInteger(value) && value >= 2 && value <= 6 ? value : null;
}

// A take's switches as the core's take commands read them.
export function takeOptions(settings: Settings) {
  return {
    removeFillers: settings.removeFillers === true,
    autoPunctuate: settings.autoPunctuate !== false,
    snippetExpansion: settings.snippetExpansion !== false,
    speakerDiarization: settings.speakerDiarization === true,
    autoSave: settings.autoSave !== false,
    speakerCount: speakerCountArgument(settings.speakerCount),
  };
}
