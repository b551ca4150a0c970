// Settings, Transcription (language, specialty, output, speaker labels, shortcuts) and the Text
// Shortcuts tab, which shares the expansion switches.
import { useEffect, useRef, useState } from 'preact/hooks';

import { appStore } from '../../kit/app_store';
import type { ModelDownloadProgress } from '../../kit/commands';
import { Switch } from '../../kit/components';
import { edition, preloadedTermCount } from '../../kit/edition';
import { byteSize, counted, grouped } from '../../kit/format';
import { switchGlobalExpander } from '../../kit/global_expander';
import { useAction, useCommand, useEvent, useStoreValue, warnFailure } from '../../kit/hooks';
import { PLATFORM_WORDS } from '../../kit/platform_words';
import { errorText } from '../../kit/shell';
import { applySpecialty } from '../../kit/specialties';
import { COMMON_LANGUAGES, OTHER_LANGUAGES, SPECIALTIES } from './choices';
import { engineSpeedLine } from './engine_speed';
import { Row, Section, SettingSwitch } from './rows';
import { examples } from '../../kit/edition_examples';

const PROGRESS_MIN_MS = 900;
export const SPEAKER_LABELS_FAILED = 'Speaker labels could not be set up. Check your connection and try again.';
// The core's answer when this build has no package source: trying again cannot help.
export const SPEAKER_LABELS_NOT_IN_BUILD = 'Speaker labels are not available in this build.';

function ShortcutCount() {
  const stored = useCommand((call) => call('get_expander_snippets'), [], {
    onError: warnFailure('Failed to load shortcuts:'),
  });
  const list = stored.data;
  if (!list) return 'Triggers, spoken names and expansions';
  const spoken = list.filter((snippet) => snippet.spoken_name !== '').length;
  return `${counted(list.length, 'shortcut')}, ${spoken} with a spoken name`;
}

export function ManageShortcutsRow({ label }: { label: string }) {
  return (
    <Row label={label} line={<ShortcutCount />}>
      <button class="button" onClick={() => appStore.getState().patch({ snippetsOpen: true })}>
        Manage Shortcuts
      </button>
    </Row>
  );
}

export function ExpansionSwitches() {
  const switching = useAction((call, enabled: boolean) => switchGlobalExpander(call, enabled));
  const failure = useStoreValue(appStore, (state) => state.expanderFailure);
  return (
    <>
      <SettingSwitch
        setting="snippetExpansion"
        label="Text shortcut expansion"
        line={`Triggers such as /sig expand in dictation, and so do spoken shortcuts such as "insert ${examples.spokenName}".`}
      />
      <SettingSwitch
        setting="globalExpansion"
        label="Global text expansion"
        line={
          failure ? (
            <span class="settings-error">{failure}</span>
          ) : (
            `Expand shortcuts when typing in any app. Needs ${PLATFORM_WORDS.keyWatchNeeds}.`
          )
        }
        onChange={(enabled) => void switching.run(enabled)}
      />
    </>
  );
}

function SpeakerLabels() {
  const on = useStoreValue(appStore, (state) => state.settings.speakerDiarization);
  const count = useStoreValue(appStore, (state) => state.settings.speakerCount);
  const [preparing, setPreparing] = useState(false);
  const [progress, setProgress] = useState<ModelDownloadProgress | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [notReady, setNotReady] = useState(false);
  const live = useRef(true);
  useEffect(() => () => void (live.current = false), []);
  useCommand(
    async (call) => {
      if (!on) return setNotReady(false);
      const status = await call('get_speaker_label_status');
      if (live.current) setNotReady(status === 'not_ready');
    },
    [on],
    { onError: warnFailure('Failed to read the speaker label status:') },
  );
  useEvent('model-download-progress', (event) => {
    if (event.kind === 'speaker-labels') setProgress(event);
  });

  const changing = useAction(async (call, next: boolean) => {
    setError(null);
    if (!next) return appStore.getState().updateSettings({ speakerDiarization: false });
    setPreparing(true);
    setProgress(null);
    const started = Date.now();
    try {
      await call('prepare_diarization_engine');
      await new Promise((resolve) => setTimeout(resolve, Math.max(0, PROGRESS_MIN_MS - (Date.now() - started))));
      appStore.getState().updateSettings({ speakerDiarization: true });
    } catch (failure) {
      console.warn('Speaker labels failed to prepare:', failure);
      appStore.getState().updateSettings({ speakerDiarization: false });
      const unavailable = errorText(failure) === SPEAKER_LABELS_NOT_IN_BUILD;
      if (live.current) setError(unavailable ? SPEAKER_LABELS_NOT_IN_BUILD : SPEAKER_LABELS_FAILED);
    } finally {
      if (live.current) setPreparing(false);
    }
  });

  const steps =
    progress?.step_total && progress.step_total > 1
      ? `Step ${progress.step_current ?? 1} of ${progress.step_total}`
      : null;
  return (
    <Section
      title="Speaker labels"
      line="Use only for recordings with multiple real speakers. Keep off for single-speaker dictation to avoid confusing labels."
    >
      <Row
        label="Speaker labels"
        line={
          error ? (
            <span class="settings-error">{error}</span>
          ) : notReady ? (
            'Not set up on this computer, so recordings come without labels. Turn this off and on again to set it up.'
          ) : undefined
        }
      >
        <Switch
          checked={on || preparing}
          disabled={preparing}
          label="Speaker labels"
          onChange={(next) => void changing.run(next)}
        />
      </Row>
      {preparing && (
        <div class="settings-progress" role="status">
          <div>Preparing speaker labels...</div>
          {progress && (
            <>
              <div class="settings-row-line">{progress.status}</div>
              <div class="settings-bar">
                <span style={{ width: `${Math.round(progress.progress)}%` }} />
              </div>
              <div class="settings-row-line">
                {Math.round(progress.progress)}%{steps ? ` · ${steps}` : ''}
                {progress.total_bytes
                  ? ` · ${byteSize(progress.downloaded_bytes)} of ${byteSize(progress.total_bytes)}`
                  : ''}
              </div>
            </>
          )}
        </div>
      )}
      {on && (
        <Row label="Number of speakers" line="Auto works it out from the recording. Pick a number when you know it.">
          <select
            class="input settings-select"
            aria-label="Number of speakers"
            value={String(count)}
            onChange={(event) =>
              appStore.getState().updateSettings({ speakerCount: Number(event.currentTarget.value) })
            }
          >
            <option value="0">Auto</option>
            {[2, 3, 4, 5, 6].map((value) => (
              <option key={value} value={String(value)}>
                {value}
              </option>
            ))}
          </select>
        </Row>
      )}
    </Section>
  );
}

// Shown only where recognition runs on the processor: how long a take waits here, as measured.
function EngineSpeedSection() {
  const speed = useCommand((call) => call('get_engine_speed'), [], {
    onError: warnFailure('Failed to read the engine speed:'),
  });
  const line = engineSpeedLine(speed.data);
  if (!line) return null;
  return (
    <Section title="Speed">
      <Row label="Speech engine" line={line} />
    </Section>
  );
}

export function TranscriptionTab() {
  const language = useStoreValue(appStore, (state) => state.settings.language);
  const specialty = useStoreValue(appStore, (state) => state.settings.healthcareSpecialty);
  return (
    <>
      <Section title="Language">
        <Row label="Language" line="Use Auto-detect for mixed-language audio">
          <select
            class="input settings-select"
            aria-label="Language"
            value={language}
            onChange={(event) => appStore.getState().updateSettings({ language: event.currentTarget.value })}
          >
            <option value="auto">Auto-detect</option>
            <optgroup label="Common">
              {COMMON_LANGUAGES.map(([code, name]) => (
                <option key={code} value={code}>
                  {name}
                </option>
              ))}
            </optgroup>
            <optgroup label="All Languages">
              {OTHER_LANGUAGES.map(([code, name]) => (
                <option key={code} value={code}>
                  {name}
                </option>
              ))}
            </optgroup>
          </select>
        </Row>
        {edition.id === 'healthcare' && (
          <Row
            label="Medical specialty"
            line={`Prioritizes its terminology. All ${grouped(preloadedTermCount('healthcare'))} medical terms remain available for corrections either way.`}
          >
            <select
              class="input settings-select"
              aria-label="Medical specialty"
              value={specialty}
              onChange={(event) => {
                const value = event.currentTarget.value;
                appStore.getState().updateSettings({ healthcareSpecialty: value });
                void applySpecialty(value);
              }}
            >
              {SPECIALTIES.map(([value, name]) => (
                <option key={value} value={value}>
                  {name}
                </option>
              ))}
            </select>
          </Row>
        )}
      </Section>
      <Section title="Output">
        <SettingSwitch
          setting="removeFillers"
          label="Remove filler words"
          line="Auto-remove um, uh, like, you know, etc."
        />
        <SettingSwitch
          setting="autoPunctuate"
          label="Auto-punctuate and capitalize"
          line="Fix spacing, capitalization, and add punctuation"
        />
        {edition.id === 'legal' && (
          <SettingSwitch
            setting="formatLegalCitations"
            label="Format legal citations"
            line="Write cases, statutes and rules in standard form, such as 509 U.S. 579 (1993), 42 U.S.C. § 1983 and Rule 12(b)(6)"
          />
        )}
      </Section>
      <EngineSpeedSection />
      <SpeakerLabels />
      <Section title="Shortcuts">
        <ExpansionSwitches />
        <ManageShortcutsRow label="Text Shortcuts" />
      </Section>
    </>
  );
}

export function ShortcutsTab() {
  return (
    <>
      <Section title="Your shortcuts">
        <ManageShortcutsRow label="Text Shortcuts" />
      </Section>
      <Section title="Two ways to use them">
        <Row
          label="Type a trigger"
          line="Type an abbreviation such as /sig and it becomes the full text. Works in dictation, and in any app with Global text expansion on."
        />
        <Row
          label="Say a spoken name"
          line={`While dictating, say "insert" and the shortcut's spoken name, for example "insert ${examples.spokenName}". Say "period" after it to end the sentence.`}
        />
      </Section>
      <Section title="Expansion">
        <ExpansionSwitches />
      </Section>
    </>
  );
}
