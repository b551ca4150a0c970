// The main page's start-up after onboarding: the engine first, then what needs it.
import { GENERAL_SNIPPETS, editionSnippets } from '../../kit/builtin_snippets';
import type { AudioInputStatus, SnippetInput, TodayStats, TranscriptionRecord } from '../../kit/commands';
import type { EditionProfile } from '../../kit/editions';
import { switchGlobalExpander } from '../../kit/global_expander';
import type { Call } from '../../kit/hooks';
import type { Settings } from '../../kit/settings';
import { soundSystemIsSilent } from '../../kit/microphone_messages';
import { errorText } from '../../kit/shell';
import type { EngineState, Toast } from '../../kit/shell_context';

export const ENGINE_FAILED = 'Local speech engine could not be loaded. Check your connection and try again.';
// The core's answer while another program holds the library; it opens the library by itself and
// then says so with a 'library-unavailable' event whose payload is null.
export const LIBRARY_IN_USE =
  'Another program is using your Ferrowhistle library, perhaps a backup tool or a second copy of Ferrowhistle. Ferrowhistle opens it by itself as soon as it is free.';
// How the core's answer begins when the engine loaded but no microphone could be opened.
export const AUDIO_FAILED = 'Failed to initialize audio:';
// How the core's sentence begins for a model file on disk that is damaged: it names the file and
// what to do, and the connection is not to blame, so it is shown as it is.
export const MODEL_DAMAGED = 'The speech model file is damaged';

export function engineArguments(profile: EditionProfile, settings: Settings) {
  return {
    edition: profile.id,
    language: settings.language,
    ...(settings.audioDevice ? { deviceName: settings.audioDevice } : {}),
  };
}

// Opens the database and starts the engine; resolves with the engine's state. An engine that
// loaded while no microphone could be opened is ready for files: a computer without a microphone
// still transcribes them. A library that cannot be opened is shown with the core's sentence, which
// says why (held by another program, damaged, not writable, a full disk) and what to do.
export async function startEngine(call: Call, profile: EditionProfile, settings: Settings): Promise<EngineState> {
  try {
    await call('ensure_backend_ready');
  } catch (error) {
    console.warn('The library could not be opened:', error);
    return { kind: 'failed', error: errorText(error) };
  }
  try {
    await call('initialize_engine', engineArguments(profile, settings));
    return { kind: 'ready', microphone: true };
  } catch (error) {
    console.warn('Engine start failed:', error);
    const text = errorText(error);
    if (text.startsWith(AUDIO_FAILED)) {
      return { kind: 'ready', microphone: false, soundSystemSilent: await soundSystemIsSilent(call, text) };
    }
    if (text === LIBRARY_IN_USE || text.startsWith(MODEL_DAMAGED)) return { kind: 'failed', error: text };
    return { kind: 'failed', error: ENGINE_FAILED };
  }
}

// During the welcome steps, the engine whose model is on disk already (loaded at launch) is put in
// place at once, in the language the steps begin with, so that a take pressed meanwhile is
// recognised without waiting for them; a download waits for their end, where it is shown. Answers
// whether it started.
export async function startEngineDuringWelcome(
  call: Call,
  profile: EditionProfile,
  language: string,
): Promise<boolean> {
  try {
    const model = await call('get_speech_model_status');
    if (!model.found) return false;
    await call('ensure_backend_ready');
    await call('initialize_engine', { edition: profile.id, language });
    return true;
  } catch (error) {
    console.warn('The speech engine did not start during the welcome steps:', error);
    return false;
  }
}

export function missingDeviceToast(name: string): string {
  return `"${name}" is not connected, so the system default microphone is in use. You can choose another in Settings.`;
}

export interface AfterEngine {
  history(records: TranscriptionRecord[]): void;
  today(stats: TodayStats): void;
  toast(message: Toast): void;
}

// Seeds the built-in shortcut sets (the core adds only what a set has not added before) and
// reloads the expander when anything was added. A failed set counts as nothing added.
export async function seedBuiltInSnippets(call: Call, profile: EditionProfile): Promise<number> {
  const sets: [string, SnippetInput[]][] = [['general', GENERAL_SNIPPETS]];
  if (profile.id !== 'general') sets.push([profile.id, editionSnippets(profile.id)]);
  let added = 0;
  for (const [setName, snippets] of sets) {
    if (snippets.length === 0) continue;
    added += await call('seed_preloaded_snippets', { setName, snippets }).then(
      (count) => (typeof count === 'number' ? count : 0),
      (error: unknown) => {
        console.warn(`Failed to seed the ${setName} shortcuts:`, error);
        return 0;
      },
    );
  }
  if (added > 0) {
    await call('refresh_global_expander').catch((error: unknown) =>
      console.warn('Failed to refresh the text expander:', error),
    );
  }
  return added;
}

// What runs once the engine is ready. Failures are logged only.
export async function afterEngineReady(call: Call, profile: EditionProfile, settings: Settings, report: AfterEngine) {
  const jobs: Promise<unknown>[] = [
    call('get_transcription_history', { limit: 50 }).then(report.history, (error: unknown) =>
      console.warn('Failed to load history:', error),
    ),
    call('get_today_stats').then(report.today, (error: unknown) => console.warn('Failed to load today:', error)),
    call('get_audio_input_status').then(
      (status: AudioInputStatus) => {
        if (status?.missing_device)
          report.toast({ kind: 'told', text: missingDeviceToast(status.missing_device), ms: 10_000 });
      },
      (error: unknown) => console.warn('Failed to read the audio input status:', error),
    ),
  ];
  jobs.push(seedBuiltInSnippets(call, profile));
  if (settings.globalExpansion) jobs.push(switchGlobalExpander(call, true));
  if (profile.preloaded) {
    jobs.push(
      call('ensure_preloaded_dictionary', { category: profile.preloaded }).catch((error: unknown) =>
        console.warn('Failed to load the edition dictionary:', error),
      ),
    );
  }
  await Promise.all(jobs);
}
