// The page commands with their arguments and results, every event the core sends with its
// payload, and the shell's own calls. Arguments are camelCase, results snake_case, exactly as the
// core reads and writes them. The commands and the records they use are generated from the core's
// C++ declarations (commands.generated.ts), so a key or type the core does not declare fails the
// page build; commands.test.ts holds the events and the shell's calls to the C++ sources.
import type { Command, Commands, DictionaryTerm, None } from './commands.generated';

export * from './commands.generated';

// The shell's own calls, answered by the shell rather than the core's commands.
export interface ShellCalls {
  'plugin:os|platform': Command<None, Platform>;
  'plugin:window|hide': Command<None, null>;
  'plugin:window|minimize': Command<None, null>;
  'plugin:window|start_dragging': Command<None, null>;
  'plugin:shell|open': Command<{ path: string }, null>;
  // The chosen path, or null when the user cancelled.
  'plugin:dialog|save': Command<
    { title?: string; defaultPath?: string; filters?: { name: string; extensions: string[] }[] },
    string | null
  >;
  // The chosen path (paths with multiple), or null when the user cancelled.
  'plugin:dialog|open': Command<
    { title?: string; defaultPath?: string; filters?: { name: string; extensions: string[] }[]; multiple?: boolean; directory?: boolean },
    string | string[] | null
  >;
  'plugin:path|download_dir': Command<None, string>;
  'plugin:autostart|enable': Command<None, null>;
  'plugin:autostart|disable': Command<None, null>;
  'plugin:autostart|is_enabled': Command<None, boolean>;
  'plugin:process|exit': Command<{ code?: number }, null>;
  'plugin:process|restart': Command<None, null>;
  'plugin:updater|check': Command<None, UpdaterCheck>;
  // Installs the version the last check found; null once it is in place.
  'plugin:updater|download_and_install': Command<{ version: string }, null>;
}

export type UpdaterDownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

// What the program's updater found: nothing to ask when the build names no update source.
export type UpdaterCheck =
  | { configured: false }
  | { configured: true; update: { version: string; date: string; body: string } | null };

export type Platform = 'macos' | 'windows' | 'linux';

export type Calls = Commands & ShellCalls;
export type CallName = keyof Calls;
export type ArgsOf<K extends CallName> = Calls[K]['args'];
export type ResultOf<K extends CallName> = Calls[K]['result'];

// ---- Events ----

// The engine's loading of a model from disk comes as a payload without kind, label, state or total.
export interface ModelDownloadProgress {
  kind: string;
  background: boolean;
  state: 'downloading' | 'verifying' | 'done' | 'failed' | 'cancelled';
  progress: number;
  downloaded_bytes: number;
  total_bytes: number;
  eta_secs: number | null;
  label: string;
  status: string;
  error: string | null;
  step_current: number | null;
  step_total: number | null;
}

// What became of a take started with the recording shortcut, which the core finishes by itself.
export interface ShortcutTakeOutcome {
  // The saved take; null for "scratch that" and voice commands.
  id: string | null;
  text: string;
  words: number;
  targetApp: string | null;
  pasted: boolean;
  copied: boolean;
  note: string | null;
  error: string | null;
  addedTerms: DictionaryTerm[];
}

export interface Events {
  'audio-level': number;
  'recall-shown': null;
  'system-wake': null;
  'global-toggle-recording': null;
  'global-recording-started': null;
  'global-recording-error': string;
  'recording-force-stopped': string;
  'shortcut-take-finished': ShortcutTakeOutcome;
  'transcription-progress': { progress: number; partial_text: string };
  'transcription-chunk': {
    index: number;
    count: number;
    done_units: number;
    current_units: number;
    total_units: number;
  };
  'model-download-progress': ModelDownloadProgress;
  'vocab-sets-changed': null;
  'packs-changed': null;
  'restore-progress': { done: number; total: number };
  'doc-terms-progress': { done: number; total: number; file: string; page: number; pages: number; ocr: boolean };
  'tray-toggle-auto-paste': null;
  'tray-open-update': null;
  // The updater's progress while it downloads and installs an update.
  'updater-download': UpdaterDownloadEvent;
  // Why the library cannot be opened, or null once it is open.
  'library-unavailable': string | null;
}

export type EventName = keyof Events;
