// Settings, Voice Commands: the list with its switches, the step editor, import and export, how
// they work, and spelling.
import { ArrowDown, ArrowUp, Trash2 } from 'lucide-preact';
import { useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';

import { appStore } from '../../kit/app_store';
import type { ExpanderSnippet, VoiceCommand, VoiceCommandStep } from '../../kit/commands';
import { ErrorText, Switch } from '../../kit/components';
import { pickTextFile, saveJsonExport } from '../../kit/files';
import { counted, grouped } from '../../kit/format';
import { useAction, useCommand } from '../../kit/hooks';
import { NoteLine, useNote } from '../../kit/note';
import { stepSummary } from '../../kit/step_summary';
import { Row, Section, SettingSwitch } from './rows';
import { MAX_STEPS, exportVoiceCommands, phraseShown, readVoiceCommandFile, voiceImportMessage } from './voice_files';

const WAITS_MS = [250, 500, 1000, 1500, 2000, 3000];
const TIMES = Array.from({ length: 10 }, (_, index) => index + 1);
const STEP_TYPES: { type: VoiceCommandStep['type']; label: string }[] = [
  { type: 'text', label: 'Insert text' },
  { type: 'key', label: 'Press key' },
  { type: 'wait', label: 'Wait' },
  { type: 'shortcut', label: 'Text shortcut' },
];

function newStep(type: VoiceCommandStep['type'], snippets: ExpanderSnippet[]): VoiceCommandStep {
  switch (type) {
    case 'text':
      return { type, text: '' };
    case 'key':
      return { type, key: 'return', times: 1 };
    case 'wait':
      return { type, ms: 500 };
    case 'shortcut':
      return { type, trigger: [...snippets].sort((a, b) => (a.trigger < b.trigger ? -1 : 1))[0]?.trigger ?? '' };
  }
}

const blankCommand = (): VoiceCommand => ({
  id: '',
  phrase: '',
  steps: [{ type: 'text', text: '' }],
  enabled: true,
  created_at: '',
  updated_at: '',
});

// 1 to 4 rows: as many as the text's lines take, wrapped ones included, and the hint's while it is
// empty, so that neither is cut off in the narrow step column.
function StepText({ text, onChange }: { text: string; onChange(text: string): void }) {
  const field = useRef<HTMLTextAreaElement>(null);
  const lines = Math.min(4, Math.max(1, text.split('\n').length));
  useLayoutEffect(() => {
    const element = field.current;
    if (!element) return;
    const style = getComputedStyle(element);
    const lineHeight = parseFloat(style.lineHeight);
    element.rows = 1;
    const textHeight = element.scrollHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom);
    const wrapped = lineHeight > 0 ? Math.ceil(textHeight / lineHeight - 0.05) : 0;
    element.rows = Math.min(4, Math.max(lines, wrapped || 0));
  }, [text, lines]);
  return (
    <textarea
      ref={field}
      class="input settings-voice-step-text"
      aria-label="Text to insert"
      rows={lines}
      placeholder="Text to insert. {name} becomes a ___ blank; %date% works."
      value={text}
      onInput={(event) => onChange(event.currentTarget.value)}
    />
  );
}

function StepValue({
  step,
  keys,
  snippets,
  onChange,
}: {
  step: VoiceCommandStep;
  keys: { id: string; label: string }[];
  snippets: ExpanderSnippet[];
  onChange(step: VoiceCommandStep): void;
}) {
  switch (step.type) {
    case 'text':
      return <StepText text={step.text} onChange={(text) => onChange({ ...step, text })} />;
    case 'key':
      return (
        <div class="settings-voice-step-pair">
          <select
            class="input"
            aria-label="Key"
            value={step.key}
            onChange={(event) => onChange({ ...step, key: event.currentTarget.value })}
          >
            {keys.map((key) => (
              <option key={key.id} value={key.id}>
                {key.label}
              </option>
            ))}
          </select>
          <select
            class="input"
            aria-label="Times"
            value={String(step.times)}
            onChange={(event) => onChange({ ...step, times: Number(event.currentTarget.value) })}
          >
            {TIMES.map((times) => (
              <option key={times} value={String(times)}>
                {times === 1 ? 'once' : `${grouped(times)} times`}
              </option>
            ))}
          </select>
        </div>
      );
    case 'wait':
      return (
        <select
          class="input"
          aria-label="Wait"
          value={String(step.ms)}
          onChange={(event) => onChange({ ...step, ms: Number(event.currentTarget.value) })}
        >
          {WAITS_MS.map((ms) => (
            <option key={ms} value={String(ms)}>
              {ms / 1000} s
            </option>
          ))}
        </select>
      );
    case 'shortcut':
      return (
        <select
          class="input"
          aria-label="Shortcut"
          value={step.trigger}
          onChange={(event) => onChange({ ...step, trigger: event.currentTarget.value })}
        >
          {step.trigger === '' && <option value="">Choose a shortcut</option>}
          {snippets.map((snippet) => (
            <option key={snippet.id} value={snippet.trigger}>
              {snippet.trigger}
              {snippet.spoken_name ? ` (${snippet.spoken_name})` : ''}
            </option>
          ))}
        </select>
      );
  }
}

function Editor({
  initial,
  keys,
  snippets,
  onDone,
}: {
  initial: VoiceCommand;
  keys: { id: string; label: string }[];
  snippets: ExpanderSnippet[];
  onDone(changed: boolean): void;
}) {
  const [command, setCommand] = useState(initial);
  const [error, setError] = useState<string | null>(null);
  const steps = command.steps;
  const setSteps = (next: VoiceCommandStep[]) => setCommand({ ...command, steps: next });
  const move = (index: number, by: number) => {
    const next = [...steps];
    [next[index], next[index + by]] = [next[index + by], next[index]];
    setSteps(next);
  };

  const saving = useAction(
    async (call) => {
      await call('save_voice_command', { command: { ...command, created_at: '', updated_at: '' } });
      onDone(true);
    },
    { onError: setError },
  );
  const removing = useAction(
    async (call) => {
      await call('delete_voice_command', { id: command.id });
      onDone(true);
    },
    { onError: setError },
  );
  const busy = saving.busy;
  const save = saving.run;
  const remove = removing.run;

  return (
    <div class="settings-card settings-voice-editor">
      <h3 class="settings-section-title">{initial.id ? 'Edit voice command' : 'New voice command'}</h3>
      <label class="field">
        <span class="field-label">Say</span>
        <input
          class="input"
          placeholder="e.g., sign off"
          value={command.phrase}
          onInput={(event) => setCommand({ ...command, phrase: event.currentTarget.value })}
        />
        <span class="field-hint">
          Runs when a whole dictation is "{phraseShown(command.phrase)}" and nothing else, like "scratch that". A phrase
          has up to 6 words.
        </span>
      </label>
      <div class="field-label">Steps, in order</div>
      <ol class="settings-voice-steps">
        {steps.map((step, index) => (
          <li key={index} class="settings-voice-step">
            <span class="settings-voice-step-number">{index + 1}</span>
            <select
              class="input settings-voice-step-type"
              aria-label={`Step ${index + 1} type`}
              value={step.type}
              onChange={(event) => {
                const next = [...steps];
                next[index] = newStep(event.currentTarget.value as VoiceCommandStep['type'], snippets);
                setSteps(next);
              }}
            >
              {STEP_TYPES.map((item) => (
                <option key={item.type} value={item.type} disabled={item.type === 'shortcut' && snippets.length === 0}>
                  {item.label}
                </option>
              ))}
            </select>
            <div class="settings-voice-step-value">
              <StepValue
                step={step}
                keys={keys}
                snippets={snippets}
                onChange={(changed) => setSteps(steps.map((item, at) => (at === index ? changed : item)))}
              />
            </div>
            <button class="icon-button" aria-label="Move up" disabled={index === 0} onClick={() => move(index, -1)}>
              <ArrowUp size={13} />
            </button>
            <button
              class="icon-button"
              aria-label="Move down"
              disabled={index === steps.length - 1}
              onClick={() => move(index, 1)}
            >
              <ArrowDown size={13} />
            </button>
            <button
              class="icon-button"
              aria-label="Remove step"
              disabled={steps.length === 1}
              onClick={() => setSteps(steps.filter((_, at) => at !== index))}
            >
              <Trash2 size={13} />
            </button>
          </li>
        ))}
      </ol>
      <button
        class="button"
        disabled={steps.length >= MAX_STEPS}
        onClick={() => setSteps([...steps, newStep('text', snippets)])}
      >
        Add step
      </button>
      <ErrorText error={error} />
      <div class="settings-voice-editor-foot">
        {initial.id && (
          <button class="button danger" onClick={() => void remove()}>
            Delete
          </button>
        )}
        <span class="grow" />
        <button class="button" onClick={() => onDone(false)}>
          Cancel
        </button>
        <button class="button primary" disabled={busy} onClick={() => void save()}>
          Save
        </button>
      </div>
    </div>
  );
}

export function VoiceCommandsTab() {
  const [error, setError] = useState<string | null>(null);
  // What an import or export came to, beside its buttons at the foot of the list.
  const { note, say, clear } = useNote();
  const fileFailed = (text: string) => say(text, 'failed', 'files');
  const [editing, setEditing] = useState<VoiceCommand | null>(null);
  const stored = useCommand((call) => call('list_voice_commands'), [], { onError: setError });
  const keyList = useCommand((call) => call('voice_command_keys'), [], { onError: setError });
  const snippetList = useCommand((call) => call('get_expander_snippets'), [], { onError: setError });
  const commands = stored.data ?? [];
  const keys = useMemo(() => keyList.data ?? [], [keyList.data]);
  const snippets = snippetList.data ?? [];
  const labels = useMemo(() => new Map(keys.map((key) => [key.id, key.label])), [keys]);

  const toggling = useAction(
    async (call, command: VoiceCommand, enabled: boolean) => {
      await call('save_voice_command', { command: { ...command, enabled } });
      await stored.reload();
    },
    { onError: setError },
  );

  const exporting = useAction(
    async () => {
      const path = await saveJsonExport(
        'Export Voice Commands',
        `ferrowhistle_voice_commands_${new Date().toISOString().slice(0, 10)}.json`,
        exportVoiceCommands(commands),
      );
      if (path) say(`Exported ${counted(commands.length, 'voice command')}.`, 'done', 'files');
    },
    { onError: fileFailed },
  );

  const importing = useAction(
    async (call) => {
      const text = await pickTextFile('.json,application/json');
      if (text === null) return;
      const answer = await call('import_voice_commands', { commands: readVoiceCommandFile(text) });
      await stored.reload();
      say(voiceImportMessage(answer), 'done', 'files');
    },
    { onError: fileFailed },
  );

  return (
    <>
      <ErrorText error={error} />
      {editing ? (
        <Editor
          initial={editing}
          keys={keys}
          snippets={snippets}
          onDone={(changed) => {
            setEditing(null);
            if (changed) void stored.reload();
          }}
        />
      ) : (
        <>
          <Section title="Your voice commands">
            {commands.length === 0 ? (
              <Row
                label="No voice commands yet"
                line='Try a phrase such as "sign off" that inserts a closing, presses Return twice and adds your name.'
              />
            ) : (
              commands.map((command) => (
                <Row key={command.id} label={`"${command.phrase}"`} line={stepSummary(command.steps, labels)}>
                  <button class="button" onClick={() => setEditing(command)}>
                    Edit
                  </button>
                  <Switch
                    checked={command.enabled}
                    label={`Voice command ${command.phrase}`}
                    onChange={(on) => void toggling.run(command, on)}
                  />
                </Row>
              ))
            )}
          </Section>
          <div class="settings-card settings-section">
            <Row
              label="Add a command"
              line="Steps can insert text or a text shortcut, press Return, Tab, an arrow or a formatting key, and wait a moment."
            >
              <button class="button primary" onClick={() => setEditing(blankCommand())}>
                New Command
              </button>
            </Row>
            <Row
              label="Import or export"
              line="A .json file, to share commands with a colleague or move them to another computer. Backups include them too."
            >
              <button class="button" onClick={() => void importing.run()}>
                Import
              </button>
              <button class="button" disabled={commands.length === 0} onClick={() => void exporting.run()}>
                Export
              </button>
            </Row>
            <NoteLine note={note} at="files" onDismiss={clear} class="settings-voice-note" />
          </div>
        </>
      )}
      <Section title="How they work">
        <Row
          label="Say the phrase on its own"
          line="The steps run in the app you are typing in instead of the words being pasted. Inside a longer dictation the phrase is just text."
        />
        <Row
          label="Safe by design"
          line="Commands only insert text and press the listed keys. They never open apps, websites or files. Auto-paste must be on."
        />
        <Row label="Text shortcuts">
          <button class="button" onClick={() => appStore.getState().patch({ snippetsOpen: true })}>
            Manage Shortcuts
          </button>
        </Row>
      </Section>
      <Section title="Spelling">
        <Row
          label="Spell a word"
          line='Say "spell" and then the letters, or the NATO alphabet (alpha, bravo, charlie). Say "cap" before a letter for a capital.'
        />
        <SettingSwitch
          setting="spellAddToDictionary"
          label="Add spelled words to the Personal Dictionary"
          line="So the word is recognized next time. A note confirms each word added."
        />
      </Section>
    </>
  );
}
