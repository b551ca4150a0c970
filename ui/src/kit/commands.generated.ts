// Generated from the core's command and event declarations by scripts/generate_commands.mjs; do not edit.
// The build writes it again from the C++ declarations before it checks the pages.

export type None = Record<string, never>;
export interface Command<Args, Result> {
  args: Args;
  result: Result;
}

export interface ShortcutCommands {
  toggle_recording: string;
  quick_recall: string;
}

export interface AssignedShortcuts {
  toggle_recording: string;
  quick_recall: string;
}

export interface DesktopSession {
  session: 'wayland' | 'x11' | 'none';
  shortcut_route: 'chord' | 'desktop_portal' | 'desktop_settings' | 'command';
  commands: ShortcutCommands | null;
  assigned: AssignedShortcuts | null;
  keys_reach_every_app: boolean;
  can_add_shortcuts: boolean;
}

export interface WindowsEngineStatus {
  supported: boolean;
  ready: boolean;
  uses_gpu: boolean;
  gpu_name: string | null;
  model: string;
  force_cpu: boolean;
  turbo_eligible: boolean;
  upgrade_target: string;
  upgrade_state: string;
  upgrade_progress: number;
  upgrade_downloaded_bytes: number;
  upgrade_total_bytes: number | null;
  upgrade_error: string | null;
  reason: string;
  gpu_too_slow: boolean;
  engine_line: string;
}

export interface ScratchOutcome {
  removed: boolean;
  message: string;
}

export interface AudioDevice {
  name: string;
  is_default: boolean;
}

export interface AudioInputStatus {
  active_device: string | null;
  missing_device: string | null;
}

export interface PageEnd {
  created_at: string;
  id: string;
}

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

export interface PageSoFar {
  records: TranscriptionRecord[];
  complete: boolean;
}

export interface LibraryCount {
  count: number;
  exact: boolean;
}

export interface DashboardStats {
  total_words: number;
  total_duration_ms: number;
  total_recording_secs: number;
  average_wpm: number;
  time_saved_minutes: number;
  active_days_streak: number;
  best_streak: number;
  active_days: number;
  total_sessions: number;
  undated_sessions: number;
}

export interface TodayStats {
  words: number;
  sessions: number;
  time_saved_minutes: number;
}

export interface DailyActivity {
  date: string;
  word_count: number;
  session_count: number;
  recording_secs: number;
}

export interface WeeklyActivity {
  week_start: string;
  word_count: number;
  session_count: number;
  recording_secs: number;
}

export interface HourlyActivity {
  date: string;
  hour: number;
  word_count: number;
  session_count: number;
  recording_secs: number;
}

export interface AppUsage {
  app_name: string;
  word_count: number;
  session_count: number;
}

export interface HistoryStats {
  total_count: number;
  total_words: number;
  total_duration_ms: number;
  favorites_count: number;
}

export interface ExportOutcome {
  written: number;
  cancelled: boolean;
}

export interface AuditEntry {
  id: string;
  event_type: string;
  engine: string;
  edition: string;
  audio_source: string;
  audio_duration_secs: number | null;
  word_count: number | null;
  model_path: string;
  network_status: string;
  app_version: string;
  os_version: string;
  checksum: string;
  created_at: string;
}

export interface AuditStats {
  total_events: number;
  total_transcriptions: number;
  total_audio_seconds: number;
  total_words: number;
  first_event: string | null;
  last_event: string | null;
  chain_valid: boolean;
}

export interface SpeechModelStatus {
  file_name: string;
  size_bytes: number;
  download_url: string | null;
  sha256: string | null;
  folder: string;
  found: boolean;
  problem: string | null;
}

export interface EngineSpeed {
  backend: string | null;
  take_ms: number | null;
  measured_takes: number;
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

export interface TermMergeCounts {
  added: number;
  merged: number;
  unchanged: number;
  invalid: number;
}

export interface VocabSet {
  name: string;
  active: boolean;
  term_count: number;
}

export interface TouchedTarget {
  target: string;
  state: 'learned' | 'pending' | 'removed';
  count: number;
  threshold: number;
}

export interface EditLearning {
  recorded: number;
  active: number;
  targets: TouchedTarget[];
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

export interface CorrectionCandidate {
  id: number;
  original: string;
  corrected: string;
  occurrence_count: number;
  auto_added: boolean;
  created_at: string;
  updated_at: string;
}

export interface TakeOverrides {
  removeFillers?: boolean;
  autoPunctuate?: boolean;
  snippetExpansion?: boolean;
  speakerDiarization?: boolean;
  autoSave?: boolean;
  autoCopy?: boolean;
  speakerCount?: number | null;
}

export interface TakeAppMode {
  appName: string;
  label?: string;
  overrides: TakeOverrides;
}

export interface TakeSettings {
  removeFillers: boolean;
  autoPunctuate: boolean;
  snippetExpansion: boolean;
  speakerDiarization: boolean;
  autoSave: boolean;
  autoCopy: boolean;
  speakerCount: number | null;
  spellAddToDictionary: boolean;
  notifications: boolean;
  appModes: TakeAppMode[];
}

export interface SpeakerSegment {
  speaker: number;
  text: string;
}

export interface TranscriptionResult {
  id: string;
  text: string;
  duration_ms: number;
  audio_length_secs: number;
  created_at: string;
  source: string;
  speaker_segments?: SpeakerSegment[] | null;
  speaker_label_warning?: string | null;
  scratch_command?: boolean | null;
  voice_command?: string | null;
  spelled_words?: string[] | null;
}

export interface AudioImportOptions {
  extensions: string[];
  folder: string;
}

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

export interface PackSummary {
  id: string;
  name: string;
  edition: string;
  sets: string[];
  created_at: string;
  imported_at: string;
  term_count: number;
  shortcut_count: number;
}

export interface PackClash {
  kind: 'term' | 'shortcut';
  item: string;
  reason: string;
}

export interface PackPreview {
  hash: string;
  id: string;
  name: string;
  edition: string;
  created_at: string;
  previous: PackSummary | null;
  sets: { pack_name: string; local_name: string; term_count: number; sample: string[] }[];
  terms_added: number;
  shortcuts: { trigger: string; spoken_name: string; expansion_start: string }[];
  clashes: PackClash[];
  clash_total: number;
  invalid: number;
  commands_skipped: number;
}

export interface PackImport {
  pack_id: string;
  sets: string[];
  terms_added: number;
  shortcuts_added: number;
  replaced: boolean;
  clashes: PackClash[];
  clash_total: number;
  invalid: number;
  commands_skipped: number;
}

export interface WordListPreview {
  token: string;
  file_name: string;
  format: 'ferrowhistle' | 'word_list' | 'dragon_list' | 'dragon_xml' | 'csv' | 'tab_text' | 'excel';
  format_label: string;
  encoding: string;
  rows: number;
  skipped: { line: number; text: string; reason: string }[];
  skipped_total: number;
  alternatives_capped: number;
  notes: string[];
  keeps_file_settings: boolean;
  own_categories: number;
  own_sets: number;
  prompt_terms_now: number;
  context_limit: number;
  alternatives_limit: number;
}

export interface WordListRow {
  id: number;
  line: number;
  term: string;
  alternatives: string[];
  category: string | null;
  set: string | null;
  status: 'new' | 'existing' | 'duplicate' | 'deleted';
}

export interface WordListPage {
  counts: { new: number; existing: number; duplicate: number; deleted: number };
  matching: number;
  rows: WordListRow[];
}

export interface ImportChoice {
  token: string;
  category: string;
  set?: string | null;
  use_in_prompt: boolean;
  restore_deleted?: boolean;
  excluded?: number[] | null;
  only?: number[] | null;
}

export interface WordListApplied {
  added: number;
  merged: number;
  already: number;
  duplicates: number;
  deleted_skipped: number;
  restored: number;
  unticked: number;
  invalid: number;
  sets_created: string[];
  prompt_terms: number;
}

export interface DocCandidate {
  term: string;
  kind: 'name' | 'case' | 'acronym' | 'word';
  count: number;
  files: number;
  snippets: string[];
  always_on: boolean;
  in_sets: string[];
  ocr: boolean;
}

export interface DocScan {
  candidates: DocCandidate[];
  files_read: number;
  skipped: { file: string; reason: string }[];
  words: number;
  capped: string | null;
  cancelled: boolean;
  ocr_pages: number;
}

export interface PickedTerm {
  term: string;
  kind: string;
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

export interface VoiceCommandInput {
  phrase: string;
  steps: VoiceCommandStep[];
  enabled: boolean;
}

export interface VoiceCommandKey {
  id: string;
  label: string;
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

export interface BackupPreview {
  created_at: string;
  transcriptions: number;
  transcriptions_replaced: number;
  dictionary: number;
  shortcuts: number;
  learned_corrections: number;
  voice_commands: number;
  settings: boolean;
}

export interface RestoreSummary {
  transcriptions: number;
  dictionary: number;
  shortcuts: number;
  learned_corrections: number;
  voice_commands: number;
  settings: unknown | null;
  kept_local: number;
  skipped: string[];
}

export interface ModelDownloadProgress {
  progress: number;
  downloaded_bytes: number;
  total_bytes: number | null;
  status: string;
  step_current?: number;
  step_total?: number;
  kind?: string;
  label?: string;
  background: boolean;
  eta_secs?: number;
  state?: 'downloading' | 'verifying' | 'done' | 'failed';
  error?: string;
}

export interface ShortcutTakeOutcome {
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

export type UpdaterDownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export interface Commands {
  set_idle_unload_enabled: Command<{ enabled: boolean }, null>;
  set_legal_citations_enabled: Command<{ enabled: boolean }, null>;
  set_auto_paste_enabled: Command<{ enabled: boolean }, null>;
  get_auto_paste_enabled: Command<None, boolean | null>;
  get_legal_citations_enabled: Command<None, boolean | null>;
  get_hotkey_conflicts: Command<None, string[]>;
  check_startup_accessibility: Command<{ onboardingComplete: boolean }, boolean>;
  restart_after_update: Command<None, null>;
  take_start_notices: Command<None, string[]>;
  change_global_shortcut: Command<{ shortcutStr: string }, null>;
  get_recording_shortcut: Command<None, string | null>;
  get_desktop_session: Command<None, DesktopSession>;
  add_desktop_shortcuts: Command<None, string>;
  get_windows_engine_status: Command<None, WindowsEngineStatus>;
  set_windows_engine_force_cpu: Command<{ forceCpu: boolean }, null>;
  retry_windows_engine_download: Command<None, null>;
  reload_engine_hotwords: Command<None, null>;
  store_previous_app: Command<None, null>;
  get_previous_app: Command<None, string | null>;
  get_last_paste_app: Command<None, string | null>;
  system_paste_transcription: Command<{ text: string; autoPaste: boolean; autoCopy: boolean }, boolean>;
  copy_text_private: Command<{ text: string }, null>;
  clipboard_snapshot_save: Command<None, boolean>;
  clipboard_snapshot_restore: Command<None, boolean>;
  paste_to_previous_app: Command<{ text?: string | null }, null>;
  paste_text_to_app: Command<{ text: string }, null>;
  scratch_last_dictation: Command<None, ScratchOutcome>;
  check_accessibility_permission: Command<None, boolean>;
  open_accessibility_settings: Command<None, null>;
  open_mic_settings: Command<None, null>;
  open_input_monitoring_settings: Command<None, null>;
  check_audio_available: Command<None, boolean>;
  get_default_audio_device: Command<None, string | null>;
  list_audio_devices: Command<None, AudioDevice[]>;
  get_audio_input_status: Command<None, AudioInputStatus>;
  set_audio_device: Command<{ deviceName: string }, null>;
  set_whisper_language: Command<{ language: string }, null>;
  reveal_untranscribed_takes: Command<None, null>;
  get_transcription_history: Command<{ limit?: number | null; starred?: boolean | null; before?: PageEnd | null }, TranscriptionRecord[]>;
  save_transcription: Command<{ record: TranscriptionRecord }, null>;
  search_transcriptions: Command<{ query: string; limit?: number | null }, TranscriptionRecord[]>;
  search_library_page: Command<{ query: string; limit?: number | null; within_ms?: number | null; starred?: boolean | null; before?: PageEnd | null }, PageSoFar>;
  count_library: Command<{ query?: string | null; starred?: boolean | null }, LibraryCount>;
  toggle_favorite: Command<{ id: string }, boolean>;
  delete_transcription: Command<{ id: string }, boolean>;
  delete_multiple_transcriptions: Command<{ ids: string[] }, number>;
  get_dashboard_stats: Command<{ days?: number | null }, DashboardStats>;
  get_today_stats: Command<None, TodayStats>;
  get_previous_period_stats: Command<{ days: number }, { total_words: number; total_sessions: number; total_recording_secs: number; average_wpm: number; time_saved_minutes: number }>;
  get_daily_activity: Command<{ days?: number | null }, DailyActivity[]>;
  get_weekly_activity: Command<{ days?: number | null }, WeeklyActivity[]>;
  get_hourly_activity: Command<{ days?: number | null }, HourlyActivity[]>;
  get_top_apps: Command<{ days?: number | null; limit?: number | null }, AppUsage[]>;
  get_history_stats: Command<None, HistoryStats>;
  count_unreadable_transcriptions: Command<None, number>;
  write_export_file: Command<{ path: string; content: string }, null>;
  export_library: Command<{ path: string; format: 'txt' | 'md' | 'json' | 'srt' | 'vtt'; search?: string | null; starred?: boolean | null; dates: unknown; exportedAt: string }, ExportOutcome>;
  cancel_export: Command<None, null>;
  record_correction: Command<{ original: string; corrected: string }, null>;
  get_audit_log: Command<{ limit?: number | null }, AuditEntry[]>;
  get_audit_stats: Command<None, AuditStats>;
  export_audit_log: Command<None, AuditEntry[]>;
  verify_audit_chain: Command<None, boolean>;
  export_audit_file: Command<{ path: string; format: 'csv' | 'json' }, ExportOutcome>;
  initialize_engine: Command<{ edition?: string | null; language?: string | null; deviceName?: string | null }, null>;
  get_speech_model_status: Command<None, SpeechModelStatus>;
  get_engine_speed: Command<None, EngineSpeed>;
  reveal_models_folder: Command<None, null>;
  get_dictionary: Command<None, DictionaryTerm[]>;
  add_dictionary_term: Command<{ term: string; alternatives: string[]; category: string; useInPrompt: boolean; vocabSet?: string | null }, DictionaryTerm>;
  update_dictionary_term: Command<{ id: string; term: string; alternatives: string[]; category: string; useInPrompt: boolean; vocabSet?: string | null }, null>;
  delete_dictionary_term: Command<{ id: string }, boolean>;
  delete_dictionary_by_category: Command<{ category: string }, number>;
  batch_add_dictionary_terms: Command<{ terms: BatchTermInput[] }, number>;
  import_dictionary_terms: Command<{ terms: ImportTermInput[] }, TermMergeCounts>;
  add_spelled_words_to_dictionary: Command<{ words: string[] }, DictionaryTerm[]>;
  boost_specialty_terms: Command<{ specialty: string }, number>;
  list_vocab_sets: Command<None, VocabSet[]>;
  create_vocab_set: Command<{ name: string }, string>;
  set_vocab_set_active: Command<{ name: string; active: boolean }, null>;
  delete_vocab_set: Command<{ name: string }, number>;
  refresh_recognition_context: Command<None, string>;
  ensure_preloaded_dictionary: Command<{ category: string }, number>;
  get_dictionary_corrections: Command<None, [string, string][]>;
  learn_from_edit: Command<{ original: string; edited: string }, EditLearning>;
  get_learning_progress: Command<None, LearningTarget[]>;
  get_learned_corrections: Command<None, CorrectionCandidate[]>;
  delete_learned_correction: Command<{ id: number }, boolean>;
  forget_learning_target: Command<{ target: string }, number>;
  get_take_settings: Command<None, TakeSettings | null>;
  set_take_settings: Command<{ settings: TakeSettings }, null>;
  start_recording: Command<{ systemRecording?: boolean | null }, null>;
  stop_recording_and_transcribe: Command<{ removeFillers?: boolean | null; autoPunctuate?: boolean | null; snippetExpansion?: boolean | null; speakerDiarization?: boolean | null; autoSave?: boolean | null; speakerCount?: number | null }, TranscriptionResult>;
  cancel_transcription: Command<None, null>;
  transcribe_file: Command<{ filePath: string; speakerDiarization?: boolean | null; autoSave?: boolean | null; speakerCount?: number | null; removeFillers?: boolean | null; autoPunctuate?: boolean | null; snippetExpansion?: boolean | null }, TranscriptionResult>;
  cancel_file_import: Command<None, boolean>;
  audio_import_options: Command<None, AudioImportOptions>;
  remember_import_folder: Command<{ path: string }, null>;
  toggle_window: Command<None, null>;
  hide_window: Command<None, null>;
  ensure_backend_ready: Command<None, null>;
  show_overlay: Command<None, null>;
  overlay_processing: Command<None, null>;
  overlay_result: Command<{ success: boolean; words: number; targetApp?: string | null; reason?: string | null; copied?: boolean | null; note?: string | null }, null>;
  hide_overlay: Command<None, null>;
  get_app_icon: Command<{ appName: string }, string | null>;
  update_tray_status: Command<{ recording: boolean }, null>;
  update_tray_dashboard: Command<{ autoPasteOn?: boolean | null }, null>;
  set_update_available: Command<{ version?: string | null }, null>;
  help_manifest: Command<None, HelpManifestReply>;
  help_video_url: Command<{ id: string; edition: string }, HelpVideoUrl>;
  get_speaker_label_status: Command<None, 'ready' | 'downloading' | 'not_ready'>;
  prepare_diarization_engine: Command<None, null>;
  get_expander_snippets: Command<None, ExpanderSnippet[]>;
  add_expander_snippet: Command<{ trigger: string; expansion: string; category: string; caseSensitive: boolean; spokenName?: string | null }, ExpanderSnippet>;
  update_expander_snippet: Command<{ id: string; trigger: string; expansion: string; category: string; caseSensitive: boolean; enabled: boolean; spokenName?: string | null }, null>;
  delete_expander_snippet: Command<{ id: string }, boolean>;
  batch_add_expander_snippets: Command<{ snippets: SnippetInput[] }, number>;
  seed_preloaded_snippets: Command<{ setName: string; snippets: SnippetInput[] }, number>;
  import_expander_snippets: Command<{ snippets: SnippetInput[] }, { added: number; duplicates: number; invalid: number; spoken_names_dropped: number }>;
  toggle_global_expander: Command<{ enabled: boolean }, null>;
  is_global_expander_running: Command<None, boolean>;
  refresh_global_expander: Command<None, null>;
  list_packs: Command<None, PackSummary[]>;
  remove_pack: Command<{ id: string }, { terms: number; shortcuts: number; sets: number }>;
  preview_pack: Command<{ path: string }, PackPreview>;
  import_pack: Command<{ path: string; hash: string; switchOn: boolean }, PackImport>;
  export_pack: Command<{ path: string; name: string; sets: string[]; includeUnsorted: boolean; shortcutIds: string[] }, { sets: number; terms: number; shortcuts: number }>;
  vocab_import_preview: Command<{ path: string; categories: string[] }, WordListPreview>;
  vocab_import_view: Command<{ token: string; set?: string | null; status?: string | null; search?: string | null; offset: number; limit: number }, WordListPage>;
  vocab_import_cancel: Command<None, null>;
  vocab_import_apply: Command<{ choice: ImportChoice }, WordListApplied>;
  document_scan_types: Command<None, string[]>;
  cancel_document_scan: Command<None, null>;
  scan_documents: Command<{ paths: string[] }, DocScan>;
  add_document_terms: Command<{ set: string; terms: PickedTerm[] }, TermMergeCounts>;
  list_voice_commands: Command<None, VoiceCommand[]>;
  save_voice_command: Command<{ command: VoiceCommand }, VoiceCommand>;
  delete_voice_command: Command<{ id: string }, boolean>;
  import_voice_commands: Command<{ commands: VoiceCommandInput[] }, { added: number; skipped: number }>;
  voice_command_keys: Command<None, VoiceCommandKey[]>;
  run_voice_command: Command<{ id: string; autoPaste: boolean }, { ran: boolean; message: string }>;
  create_backup: Command<None, string>;
  set_backup_password: Command<{ password: string }, null>;
  remove_backup_password: Command<None, null>;
  get_sync_status: Command<None, SyncStatus>;
  get_backup_activity: Command<None, string>;
  set_automatic_backup_enabled: Command<{ enabled: boolean }, null>;
  reveal_backup_folder: Command<None, null>;
  set_backup_folder: Command<None, null>;
  set_backup_settings: Command<{ settings?: unknown | null }, null>;
  default_export_path: Command<None, string>;
  export_transcriptions: Command<{ exportPath?: string | null }, string>;
  preview_backup: Command<{ backupPath: string; password?: string | null; confirmMachineKey?: boolean | null }, BackupPreview>;
  discard_backup_preview: Command<None, null>;
  restore_backup: Command<{ backupPath: string; password?: string | null; confirmMachineKey?: boolean | null }, RestoreSummary>;
}

export interface Events {
  'audio-level': number;
  'auto-paste-changed': boolean;
  'desktop-shortcuts-changed': null;
  'doc-terms-progress': { done: number; total: number; file: string; page: number; pages: number; ocr: boolean };
  'export-progress': { done: number; total: number | null };
  'global-recording-error': string;
  'global-recording-started': null;
  'global-toggle-recording': null;
  'legal-citations-changed': boolean;
  'library-unavailable': string | null;
  'microphone-stopped': null;
  'model-download-progress': ModelDownloadProgress;
  'packs-changed': null;
  'recall-shown': null;
  'recording-force-stopped': string;
  'restore-progress': { done: number; total: number };
  'shortcut-take-finished': ShortcutTakeOutcome;
  'system-wake': null;
  'transcription-chunk': { index: number; count: number; done_units: number; current_units: number; total_units: number; floor: number; ceil: number };
  'transcription-progress': { progress: number; partial_text: string | null };
  'tray-open-update': null;
  'updater-download': UpdaterDownloadEvent;
  'vocab-sets-changed': null;
}
