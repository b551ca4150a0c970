// Every page command of the core's command table with its arguments and result, every event the
// core sends with its payload, and the shell's own calls. Arguments are camelCase, results
// snake_case, exactly as the core reads and writes them. commands.test.ts holds this file to the
// C++ command table and to the argument keys the command bodies read: a command or an argument
// spelt differently here fails the tests, and one spelt differently in a page fails the build.

// ---- Records the core answers with ----

export interface TranscriptionRecord {
  id: string;
  text: string;
  source: string;
  duration_ms: number;
  audio_length_secs: number;
  created_at: string;
  updated_at: string;
  is_favorite: boolean;
  tags: string[];
  target_app: string;
}

export interface TranscriptionResult {
  id: string;
  text: string;
  streamed_text?: string | null;
  speaker_segments?: { speaker: string; text: string }[] | null;
  speaker_label_warning?: string | null;
  scratch_command?: boolean | null;
  voice_command?: string | null;
  spelled_words?: string[] | null;
}

// The model file the engine needs, where it goes, and whether one it can start with is there.
export interface SpeechModelStatus {
  file_name: string;
  size_bytes: number;
  folder: string;
  found: boolean;
}

export interface DictionaryTerm {
  id: string;
  term: string;
  alternatives: string[];
  category: string;
  use_in_prompt: boolean;
  specialty: string;
  created_at: string;
  user_modified: boolean;
  vocab_set: string;
}

export interface BatchTermInput {
  term: string;
  alternatives: string[];
  category: string;
  use_in_prompt: boolean;
  specialty?: string;
}

export interface ImportTermInput {
  term: string;
  alternatives?: string[];
  category?: string;
  use_in_prompt?: boolean;
  vocab_set?: string;
}

export interface VocabSet {
  name: string;
  active: boolean;
  term_count: number;
}

export interface ExpanderSnippet {
  id: string;
  trigger: string;
  expansion: string;
  category: string;
  case_sensitive: boolean;
  enabled: boolean;
  created_at: string;
  spoken_name: string;
}

export interface SnippetInput {
  trigger: string;
  expansion: string;
  category: string;
  case_sensitive: boolean;
  enabled?: boolean;
  spoken_name?: string;
}

export type VoiceCommandStep =
  | { type: 'text'; text: string }
  | { type: 'key'; key: string; times: number }
  | { type: 'wait'; ms: number }
  | { type: 'shortcut'; trigger: string };

export interface VoiceCommand {
  id: string;
  phrase: string;
  steps: VoiceCommandStep[];
  enabled: boolean;
  created_at: string;
  updated_at: string;
}

export interface TermMergeCounts {
  added: number;
  merged: number;
  unchanged: number;
  invalid: number;
}

export interface LearnedOriginal {
  id: number;
  original: string;
  count: number;
  safe_alone: boolean;
  applies: boolean;
}

export interface LearningTarget {
  target: string;
  count: number;
  threshold: number;
  state: 'learned' | 'pending' | 'removed';
  by_total: boolean;
  originals: LearnedOriginal[];
  updated_at: string;
}

export interface TodayStats {
  words: number;
  sessions: number;
  time_saved_minutes: number;
}

export interface DashboardStats {
  total_words: number;
  total_sessions: number;
  time_saved_minutes: number;
  average_wpm: number;
  active_days: number;
  active_days_streak: number;
  best_streak: number;
}

export interface AudioInputStatus {
  active_device: string | null;
  missing_device: string | null;
}

export interface AuditEntry {
  id: number;
  created_at: string;
  event_type: string;
  edition: string;
  audio_source: string;
  audio_duration_secs: number;
  word_count: number;
  network_status: string;
  app_version: string;
  os_version: string;
  checksum: string;
  engine: string;
  model_path: string;
}

export interface SyncStatus {
  is_available: boolean;
  last_backup: string | null;
  backup_count: number;
  last_error: string | null;
  last_error_at: string | null;
  password_protected: boolean;
  password_error: string | null;
  backup_path: string | null;
  folder_custom: boolean;
}

// ---- Commands ----

// The clean-up choices every take and file transcription sends.
export interface HelpVideo {
  id: string;
  title: string;
  duration: number;
  editions: string[];
  platforms: string[];
  poster: string | null;
  updated: string | null;
}

export interface HelpManifestReply {
  manifest: { version: number; updated: string | null; videos: HelpVideo[] };
  offline: boolean;
  fetchedAt: string | null;
}

export interface HelpVideoUrl {
  url: string;
  posterUrl: string | null;
  expiresAt: number;
}

export interface TakeOptions {
  removeFillers: boolean;
  autoPunctuate: boolean;
  snippetExpansion: boolean;
  speakerDiarization: boolean;
  autoSave: boolean;
  speakerCount: number | null;
}

type None = Record<string, never>;
interface Command<Args, Result> {
  args: Args;
  result: Result;
}

export interface Commands {
  // Application core and start-up
  change_global_shortcut: Command<{ shortcutStr: string }, null>;
  check_startup_accessibility: Command<{ onboardingComplete: boolean | null }, boolean>;
  restart_after_update: Command<None, null>;
  set_auto_paste_enabled: Command<{ enabled: boolean }, null>;
  set_idle_unload_enabled: Command<{ enabled: boolean }, null>;
  set_legal_citations_enabled: Command<{ enabled: boolean }, null>;
  get_hotkey_conflicts: Command<None, string[]>;

  // Database, history and audit log
  delete_multiple_transcriptions: Command<{ ids: string[] }, number>;
  delete_transcription: Command<{ id: string }, boolean>;
  get_daily_activity: Command<
    { days?: number | null },
    { date: string; word_count: number; session_count: number; recording_secs: number }[]
  >;
  get_dashboard_stats: Command<{ days: number | null }, DashboardStats>;
  get_history_stats: Command<None, unknown>;
  get_hourly_activity: Command<
    { days?: number | null },
    { date: string; hour: number; word_count: number; session_count: number; recording_secs: number }[]
  >;
  get_previous_period_stats: Command<
    { days: number },
    { total_words: number; total_sessions: number; average_wpm: number; time_saved_minutes: number }
  >;
  get_today_stats: Command<None, TodayStats>;
  get_top_apps: Command<
    { days?: number | null; limit?: number },
    { app_name: string; word_count: number; session_count: number }[]
  >;
  get_transcription_history: Command<{ limit?: number }, TranscriptionRecord[]>;
  save_transcription: Command<{ record: TranscriptionRecord }, null>;
  search_transcriptions: Command<{ query: string; limit?: number }, TranscriptionRecord[]>;
  toggle_favorite: Command<{ id: string }, boolean>;
  write_export_file: Command<{ path: string; content: string }, null>;
  export_audit_log: Command<None, AuditEntry[]>;
  get_audit_log: Command<{ limit?: number }, AuditEntry[]>;
  get_audit_stats: Command<
    None,
    {
      total_events: number;
      total_transcriptions: number;
      total_audio_seconds: number;
      total_words: number;
      chain_valid: boolean;
    }
  >;
  verify_audit_chain: Command<None, unknown>;

  // Audio capture
  check_audio_available: Command<None, boolean>;
  get_audio_input_status: Command<None, AudioInputStatus>;
  get_default_audio_device: Command<None, string | null>;
  list_audio_devices: Command<None, { name: string; is_default: boolean }[]>;
  reveal_untranscribed_takes: Command<None, null>;
  set_audio_device: Command<{ deviceName: string }, null>;
  set_whisper_language: Command<{ language: string }, null>;

  // Speech engine
  initialize_engine: Command<{ edition?: string; language?: string; deviceName?: string }, null>;
  reload_engine_hotwords: Command<None, null>;
  retry_windows_engine_download: Command<None, null>;
  set_windows_engine_force_cpu: Command<{ forceCpu: boolean }, null>;
  get_windows_engine_status: Command<None, Record<string, unknown>>;
  get_speech_model_status: Command<None, SpeechModelStatus>;
  reveal_models_folder: Command<None, null>;

  // Dictation and file transcription
  cancel_transcription: Command<None, null>;
  start_recording: Command<{ systemRecording?: boolean | null; autoPunctuate: boolean }, null>;
  stop_recording_and_transcribe: Command<TakeOptions, TranscriptionResult>;
  transcribe_file: Command<{ filePath: string } & TakeOptions, TranscriptionResult>;
  cancel_file_import: Command<None, boolean>;

  // Paste and desktop integration
  check_accessibility_permission: Command<None, boolean>;
  clipboard_snapshot_restore: Command<None, boolean>;
  clipboard_snapshot_save: Command<None, boolean>;
  copy_text_private: Command<{ text: string }, null>;
  get_last_paste_app: Command<None, string | null>;
  get_previous_app: Command<None, string | null>;
  open_accessibility_settings: Command<None, null>;
  open_input_monitoring_settings: Command<None, null>;
  open_mic_settings: Command<None, null>;
  paste_text_to_app: Command<{ text: string }, null>;
  paste_to_previous_app: Command<{ text: string }, null>;
  scratch_last_dictation: Command<None, unknown>;
  store_previous_app: Command<None, null>;
  system_paste_transcription: Command<
    { text: string; alreadyInApp: string | null; autoPaste: boolean; autoCopy: boolean },
    boolean
  >;

  // Windows, overlay, menu bar and help
  ensure_backend_ready: Command<None, null>;
  get_app_icon: Command<{ appName: string }, string | null>;
  help_manifest: Command<None, HelpManifestReply>;
  help_video_url: Command<{ id: string; edition: string }, HelpVideoUrl>;
  hide_overlay: Command<None, null>;
  hide_window: Command<None, null>;
  overlay_processing: Command<None, null>;
  overlay_result: Command<
    {
      success: boolean;
      words: number;
      targetApp: string | null;
      reason: string | null;
      copied?: boolean;
      note?: string | null;
    },
    null
  >;
  set_update_available: Command<{ version: string | null }, null>;
  show_overlay: Command<None, null>;
  toggle_window: Command<None, null>;
  update_tray_dashboard: Command<{ autoPasteOn?: boolean }, null>;
  update_tray_status: Command<{ recording: boolean }, null>;

  // Personal dictionary and learning
  add_dictionary_term: Command<
    { term: string; alternatives: string[]; category: string; useInPrompt: boolean; vocabSet?: string | null },
    DictionaryTerm
  >;
  add_spelled_words_to_dictionary: Command<{ words: string[] }, DictionaryTerm[]>;
  batch_add_dictionary_terms: Command<{ terms: BatchTermInput[] }, number>;
  boost_specialty_terms: Command<{ specialty: string }, unknown>;
  create_vocab_set: Command<{ name: string }, string>;
  delete_dictionary_by_category: Command<{ category: string }, number>;
  delete_dictionary_term: Command<{ id: string }, boolean>;
  delete_learned_correction: Command<{ id: number }, boolean>;
  delete_vocab_set: Command<{ name: string }, number>;
  ensure_preloaded_dictionary: Command<{ category: string }, unknown>;
  forget_learning_target: Command<{ target: string }, unknown>;
  get_dictionary: Command<None, DictionaryTerm[]>;
  get_dictionary_corrections: Command<None, unknown[]>;
  get_learned_corrections: Command<None, unknown[]>;
  get_learning_progress: Command<None, LearningTarget[]>;
  import_dictionary_terms: Command<{ terms: ImportTermInput[] }, TermMergeCounts>;
  learn_from_edit: Command<{ original: string; edited: string }, { targets?: LearningTarget[] } & Record<string, unknown>>;
  list_vocab_sets: Command<None, VocabSet[]>;
  record_correction: Command<{ original: string; corrected: string }, null>;
  refresh_recognition_context: Command<None, null>;
  set_vocab_set_active: Command<{ name: string; active: boolean }, unknown>;
  update_dictionary_term: Command<
    {
      id: string;
      term: string;
      alternatives: string[];
      category: string;
      useInPrompt: boolean;
      vocabSet?: string | null;
    },
    unknown
  >;

  // Text shortcuts, global expander and voice commands
  add_expander_snippet: Command<
    { trigger: string; expansion: string; category: string; caseSensitive: boolean; spokenName?: string | null },
    ExpanderSnippet
  >;
  batch_add_expander_snippets: Command<{ snippets: SnippetInput[] }, number>;
  delete_expander_snippet: Command<{ id: string }, null>;
  delete_voice_command: Command<{ id: string }, null>;
  get_expander_snippets: Command<None, ExpanderSnippet[]>;
  import_expander_snippets: Command<
    { snippets: SnippetInput[] },
    { added: number; duplicates: number; invalid: number; spoken_names_dropped: number }
  >;
  import_voice_commands: Command<
    { commands: { phrase: string; steps: VoiceCommandStep[]; enabled: boolean }[] },
    { added: number; skipped: number }
  >;
  is_global_expander_running: Command<None, boolean>;
  list_voice_commands: Command<None, VoiceCommand[]>;
  refresh_global_expander: Command<None, null>;
  run_voice_command: Command<{ id: string; autoPaste: boolean }, { ran: boolean; message: string }>;
  save_voice_command: Command<{ command: VoiceCommand }, VoiceCommand>;
  seed_preloaded_snippets: Command<{ setName: string; snippets: SnippetInput[] }, number>;
  toggle_global_expander: Command<{ enabled: boolean }, null>;
  update_expander_snippet: Command<
    {
      id: string;
      trigger: string;
      expansion: string;
      category: string;
      caseSensitive: boolean;
      enabled: boolean;
      spokenName?: string | null;
    },
    null
  >;
  voice_command_keys: Command<None, { id: string; label: string }[]>;

  // Vocabulary packs
  export_pack: Command<
    { path: string; name: string; sets: string[]; includeUnsorted: boolean; shortcutIds: string[] },
    { sets: number; terms: number; shortcuts: number }
  >;
  import_pack: Command<{ path: string; hash: string; switchOn: boolean }, unknown>;
  list_packs: Command<
    None,
    {
      id: string;
      name: string;
      edition: string;
      sets: string[];
      created_at: string;
      imported_at: string;
      term_count: number;
      shortcut_count: number;
    }[]
  >;
  preview_pack: Command<{ path: string }, unknown>;
  remove_pack: Command<{ id: string }, { terms: number; shortcuts: number; sets: number }>;

  // Word-list import and document terms
  add_document_terms: Command<{ set: string; terms: { term: string; kind: string }[] }, TermMergeCounts>;
  scan_documents: Command<{ paths: string[] }, unknown>;
  vocab_import_apply: Command<{ choice: Record<string, unknown> }, unknown>;
  vocab_import_preview: Command<{ path: string; categories: string[] }, unknown>;
  cancel_document_scan: Command<None, null>;
  document_scan_types: Command<None, string[]>;
  vocab_import_cancel: Command<None, null>;
  vocab_import_view: Command<
    { token: string; set?: string | null; status?: string | null; search?: string | null; offset: number; limit: number },
    unknown
  >;

  // Speaker labels
  get_speaker_label_status: Command<None, 'ready' | 'downloading' | 'not_ready'>;
  prepare_diarization_engine: Command<None, null>;

  // Backup and sync
  create_backup: Command<None, string>;
  export_transcriptions: Command<{ exportPath: string }, string>;
  get_backup_activity: Command<None, string>;
  get_sync_status: Command<None, SyncStatus>;
  remove_backup_password: Command<None, null>;
  restore_backup: Command<{ backupPath: string; password: string | null; confirmMachineKey?: boolean }, unknown>;
  reveal_backup_folder: Command<None, null>;
  set_backup_folder: Command<{ folder: string }, null>;
  set_backup_password: Command<{ password: string }, null>;
  set_backup_settings: Command<{ settings: unknown }, null>;
  set_icloud_backup_enabled: Command<{ enabled: boolean }, null>;
  default_export_path: Command<None, string>;
}

// The shell's own calls, answered by the shell rather than the command table.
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
    { title?: string; filters?: { name: string; extensions: string[] }[]; multiple?: boolean; directory?: boolean },
    string | string[] | null
  >;
  'plugin:path|download_dir': Command<None, string>;
  'plugin:autostart|enable': Command<None, null>;
  'plugin:autostart|disable': Command<None, null>;
  'plugin:autostart|is_enabled': Command<None, boolean>;
  'plugin:process|exit': Command<{ code?: number }, null>;
  'plugin:process|restart': Command<None, null>;
}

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

export interface Events {
  'audio-level': number;
  'recall-shown': null;
  'system-wake': null;
  'global-toggle-recording': null;
  'global-recording-started': null;
  'global-recording-error': string;
  'recording-force-stopped': string;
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
  'doc-terms-progress': { done: number; total: number; file: string; page: number; pages: number; ocr: boolean };
  'tray-toggle-auto-paste': null;
  'tray-open-update': null;
  // Why the library cannot be opened, or null once it is open.
  'library-unavailable': string | null;
}

export type EventName = keyof Events;
