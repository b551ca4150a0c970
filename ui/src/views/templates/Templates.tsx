// Templates: pick a structured document, dictate it one section at a time, and assemble the
// sections into one text to edit, copy or paste.
import { ArrowLeft, Check, CircleHelp, Mic, Plus, Square, Trash2, X } from 'lucide-preact';
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';

import { appStore } from '../../kit/app_store';
import { ErrorText } from '../../kit/components';
import { edition } from '../../kit/edition';
import { counted, wordCount } from '../../kit/format';
import { useAction, useEvent } from '../../kit/hooks';
import { errorText } from '../../kit/shell';
import { useShell } from '../../kit/shell_context';
import { takeRoute } from '../../kit/take_route';
import {
  EDIT_DISCARDED,
  SCRATCH_IN_SECTION,
  VOICE_COMMAND_IN_SECTION,
  assembleDocument,
  buildCustomTemplate,
  builtInTemplates,
  canSaveTemplate,
  deleteCustomTemplate,
  readCustomTemplates,
  saveCustomTemplate,
  sectionFailure,
  type DictationTemplate,
  type TemplateForm,
} from './templates';
import './templates.css';
import { examples } from '../../kit/edition_examples';

interface SectionTake {
  text: string;
  recording: boolean;
  processing: boolean;
  error: string | null;
  keptRecording: boolean;
}

const idleTake: SectionTake = { text: '', recording: false, processing: false, error: null, keptRecording: false };

export function Templates() {
  const [custom, setCustom] = useState(readCustomTemplates);
  const [open, setOpen] = useState<DictationTemplate | null>(null);
  const [creating, setCreating] = useState(false);
  const templates = useMemo(() => [...custom, ...builtInTemplates(edition.id)], [custom]);

  if (creating) {
    return (
      <NewTemplate
        onCancel={() => setCreating(false)}
        onSaved={(list) => {
          setCustom(list);
          setCreating(false);
        }}
      />
    );
  }
  if (open) return <TemplateSession template={open} onLeave={() => setOpen(null)} />;

  return (
    <section class="templates">
      <header class="templates-header">
        <div class="templates-title">
          <h2>Dictation Templates</h2>
          <HelpLink />
        </div>
        <button class="button" onClick={() => setCreating(true)}>
          <Plus size={14} /> New template
        </button>
      </header>
      <p class="muted">Structured prompts that walk you through a document section by section. Tap one to start.</p>
      {templates.length === 0 ? (
        <div class="templates-empty">
          <p class="templates-empty-title">No templates for this edition</p>
          <p>Check back after an update, or keep using free-form recording.</p>
        </div>
      ) : (
        <div class="templates-grid">
          {templates.map((item) => (
            <div key={item.id} class="templates-card" data-id={item.id}>
              <button class="templates-open" onClick={() => setOpen(item)}>
                <span class="templates-name">
                  {item.name}
                  {item.custom && <span class="templates-badge">Custom</span>}
                </span>
                <span class="templates-description">{item.description}</span>
                <span class="templates-marks">
                  {item.sections.map((section) => (
                    <span key={section.id} class={`mark${section.required ? ' templates-required' : ''}`} />
                  ))}
                  <span class="muted">{counted(item.sections.length, 'section')}</span>
                </span>
              </button>
              {item.custom && (
                <button
                  class="icon-button templates-delete"
                  title="Delete custom template"
                  aria-label="Delete custom template"
                  onClick={() => setCustom(deleteCustomTemplate(item.id))}
                >
                  <Trash2 size={13} />
                </button>
              )}
            </div>
          ))}
        </div>
      )}
    </section>
  );
}

function HelpLink() {
  const shell = useShell();
  return (
    <button
      class="icon-button"
      aria-label="Templates help"
      title="Help"
      onClick={() => shell.openHelp({ topic: 'templates' })}
    >
      <CircleHelp size={14} />
    </button>
  );
}

function NewTemplate({ onCancel, onSaved }: { onCancel(): void; onSaved(list: DictationTemplate[]): void }) {
  const [form, setForm] = useState<TemplateForm>({ name: '', description: '', sections: [{ label: '', prompt: '' }] });
  const setSection = (index: number, changes: Partial<TemplateForm['sections'][number]>) =>
    setForm((current) => ({
      ...current,
      sections: current.sections.map((section, at) => (at === index ? { ...section, ...changes } : section)),
    }));
  return (
    <section class="templates">
      <header class="templates-header">
        <h2>New template</h2>
        <button class="icon-button" aria-label="Cancel" onClick={onCancel}>
          <X size={16} />
        </button>
      </header>
      <div class="templates-form">
        <input
          aria-label="Template name"
          placeholder={`Template name (e.g. ${examples.templateName})`}
          value={form.name}
          onInput={(event) => setForm({ ...form, name: (event.target as HTMLInputElement).value })}
        />
        <input
          aria-label="Description"
          placeholder="Short description (optional)"
          value={form.description}
          onInput={(event) => setForm({ ...form, description: (event.target as HTMLInputElement).value })}
        />
        {form.sections.map((section, index) => (
          <div key={index} class="templates-form-section">
            <input
              aria-label={`Section ${index + 1} label`}
              placeholder={`Section ${index + 1} label`}
              value={section.label}
              onInput={(event) => setSection(index, { label: (event.target as HTMLInputElement).value })}
            />
            <input
              aria-label={`Section ${index + 1} prompt`}
              placeholder="Prompt (optional)"
              value={section.prompt}
              onInput={(event) => setSection(index, { prompt: (event.target as HTMLInputElement).value })}
            />
            {form.sections.length > 1 && (
              <button
                class="icon-button"
                aria-label={`Remove section ${index + 1}`}
                onClick={() => setForm({ ...form, sections: form.sections.filter((_, at) => at !== index) })}
              >
                <X size={14} />
              </button>
            )}
          </div>
        ))}
        <button
          class="button"
          onClick={() => setForm({ ...form, sections: [...form.sections, { label: '', prompt: '' }] })}
        >
          + Add section
        </button>
        <div class="templates-form-actions">
          <button class="button" onClick={onCancel}>
            Cancel
          </button>
          <button
            class="button primary"
            disabled={!canSaveTemplate(form)}
            onClick={() => onSaved(saveCustomTemplate(buildCustomTemplate(form, edition.id, Date.now())))}
          >
            Save template
          </button>
        </div>
      </div>
    </section>
  );
}

function TemplateSession({ template, onLeave }: { template: DictationTemplate; onLeave(): void }) {
  const shell = useShell();
  const [takes, setTakes] = useState<Record<string, SectionTake>>({});
  const [startError, setStartError] = useState<string | null>(null);
  const [assembled, setAssembled] = useState(false);
  const [edit, setEdit] = useState<{ text: string; base: string } | null>(null);
  const [savedEdit, setSavedEdit] = useState<{ text: string; base: string } | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const [pasteError, setPasteError] = useState<string | null>(null);
  const active = useRef<string | null>(null);

  const take = (id: string) => takes[id] ?? idleTake;
  const update = (id: string, changes: Partial<SectionTake>) =>
    setTakes((current) => ({ ...current, [id]: { ...(current[id] ?? idleTake), ...changes } }));
  const busyId =
    template.sections.find((section) => take(section.id).recording || take(section.id).processing)?.id ?? null;
  const recordingId = template.sections.find((section) => take(section.id).recording)?.id ?? null;
  const texts = Object.fromEntries(template.sections.map((section) => [section.id, take(section.id).text]));
  const built = assembleDocument(template, texts);
  const done = template.sections.filter((section) => take(section.id).text.trim() !== '').length;
  const shownDocument = savedEdit && savedEdit.base === built ? savedEdit.text : built;

  const fail = (id: string, error: string) => {
    const { message, keptRecording } = sectionFailure(error);
    update(id, { recording: false, processing: false, error: message, keptRecording });
  };

  const { run: stopTake } = useAction(async (call, id: string) => {
    update(id, { recording: false, processing: true, error: null });
    const settings = appStore.getState().settings;
    try {
      const result = await call('stop_recording_and_transcribe', {
        removeFillers: settings.removeFillers,
        autoPunctuate: settings.autoPunctuate,
        snippetExpansion: settings.snippetExpansion,
        speakerDiarization: false,
        autoSave: settings.autoSave,
        speakerCount: null,
      });
      if (result.scratch_command) update(id, { processing: false, error: SCRATCH_IN_SECTION });
      else if (result.voice_command) update(id, { processing: false, error: VOICE_COMMAND_IN_SECTION });
      else update(id, { processing: false, text: result.text, error: null, keptRecording: false });
    } catch (error) {
      fail(id, errorText(error));
    } finally {
      active.current = null;
    }
  });
  const stop = useCallback((id: string) => void stopTake(id), [stopTake]);

  const starting = useAction(
    async (call, id: string) => {
      setStartError(null);
      update(id, { error: null, keptRecording: false });
      await call('start_recording', {});
      active.current = id;
      update(id, { recording: true });
    },
    { onError: setStartError },
  );
  const start = (id: string) => void starting.run(id);
  const reveal = useAction((call, id: string) =>
    call('reveal_untranscribed_takes').catch((error: unknown) => fail(id, errorText(error))),
  );

  const press = (id: string) => {
    const state = take(id);
    if (state.recording) stop(id);
    else if (!busyId) start(id);
  };

  // While a section records it receives the recording shortcut, and the title bar keeps Templates.
  useEffect(() => {
    takeRoute.setState({
      templateRecording: recordingId !== null,
      toggleRoute: recordingId !== null ? () => stop(recordingId) : null,
    });
  }, [recordingId, stop]);
  useEffect(() => () => takeRoute.setState({ templateRecording: false, toggleRoute: null }), []);

  useEvent('recording-force-stopped', (message) => {
    const id = active.current;
    if (id && take(id).recording) {
      active.current = null;
      fail(id, typeof message === 'string' ? message : '');
    }
  });

  const leave = () => {
    if (recordingId) shell.toast({ kind: 'told', text: 'Stop the section recording first' });
    else if (busyId) shell.toast({ kind: 'told', text: 'Wait for the section to finish processing' });
    else onLeave();
  };

  const saveEdit = () => {
    if (!edit) return;
    if (edit.base !== built) {
      setSavedEdit(null);
      setNotice(EDIT_DISCARDED);
    } else {
      setSavedEdit(edit);
      setNotice(null);
    }
    setEdit(null);
  };

  const copy = useAction(
    async (call) => {
      await call('copy_text_private', { text: shownDocument });
      setCopied(true);
      setTimeout(() => setCopied(false), 2000);
    },
    { onError: setPasteError },
  );
  const paste = useAction(
    (call) => {
      setPasteError(null);
      return call('paste_to_previous_app', { text: shownDocument });
    },
    { onError: setPasteError },
  );

  return (
    <section class="templates session" data-template={template.id}>
      <header class="templates-header">
        <div class="templates-title">
          <button class="icon-button" aria-label="Back to templates" onClick={leave}>
            <ArrowLeft size={16} />
          </button>
          <h2>{template.name}</h2>
        </div>
        <span class="muted">
          {done}/{template.sections.length} sections completed
        </span>
      </header>
      <ErrorText error={startError} />
      <ol class="templates-sections">
        {template.sections.map((section, index) => {
          const state = take(section.id);
          const otherBusy = busyId !== null && busyId !== section.id;
          return (
            <li
              key={section.id}
              class={`templates-section${state.recording ? ' recording' : ''}`}
              data-section={section.id}
            >
              <span class={`templates-section-number${state.text ? ' done' : ''}`}>
                {state.text ? <Check size={12} /> : index + 1}
              </span>
              <div class="templates-section-body">
                <p class="templates-section-label">
                  {section.label}
                  {section.required && <span class="templates-required">*</span>}
                </p>
                <p class="templates-section-prompt">
                  {state.recording ? 'Recording, tap to stop' : state.processing ? 'Transcribing...' : section.prompt}
                </p>
                {state.text && <p class="templates-section-text">{state.text}</p>}
                {state.error && (
                  <div class="templates-section-error">
                    <ErrorText error={state.error} />
                    {state.keptRecording && (
                      <button class="button" onClick={() => void reveal.run(section.id)}>
                        Show recording
                      </button>
                    )}
                    {state.error !== SCRATCH_IN_SECTION && state.error !== VOICE_COMMAND_IN_SECTION && (
                      <button class="button" disabled={busyId !== null} onClick={() => start(section.id)}>
                        Retry
                      </button>
                    )}
                  </div>
                )}
              </div>
              <button
                class={`templates-record-button${state.recording ? ' recording' : ''}`}
                disabled={otherBusy || state.processing}
                aria-label={state.recording ? 'Stop recording' : state.text ? 'Re-record' : 'Record'}
                title={state.recording ? 'Stop recording' : state.text ? 'Re-record' : 'Record'}
                onClick={() => press(section.id)}
              >
                {state.recording ? <Square size={14} /> : <Mic size={15} />}
              </button>
            </li>
          );
        })}
      </ol>
      <footer class="templates-session-footer">
        <span class="templates-pips">
          {template.sections.map((section) => (
            <span key={section.id} class={`templates-pip${take(section.id).text ? ' lit' : ''}`} />
          ))}
        </span>
        <span class="muted">Sections never use speaker labels</span>
        <button class="button primary" disabled={done === 0 || busyId !== null} onClick={() => setAssembled(true)}>
          Assemble Document
        </button>
      </footer>
      {notice && <p class="notice">{notice}</p>}
      {assembled && done > 0 && (
        <section class="templates-assembled">
          <header>
            <span class="muted">
              {counted(wordCount(shownDocument), 'word')}
              {copied ? ' · Copied' : ''}
            </span>
          </header>
          {edit ? (
            <>
              <textarea
                aria-label="Edit assembled document"
                value={edit.text}
                onInput={(event) => setEdit({ ...edit, text: (event.target as HTMLTextAreaElement).value })}
              />
              <div class="templates-form-actions">
                <button class="button" onClick={() => setEdit(null)}>
                  Cancel
                </button>
                <button class="button primary" onClick={saveEdit}>
                  Save edits
                </button>
              </div>
            </>
          ) : (
            <>
              <pre class="templates-assembled-text">{shownDocument}</pre>
              <ErrorText error={pasteError} />
              <div class="templates-form-actions">
                <button
                  class="button"
                  onClick={() => {
                    setNotice(null);
                    setEdit({ text: shownDocument, base: built });
                  }}
                >
                  Edit
                </button>
                {savedEdit && savedEdit.base === built && (
                  <button class="button" onClick={() => setSavedEdit(null)}>
                    Revert to sections
                  </button>
                )}
                <button class="button" onClick={() => void copy.run()}>
                  {copied ? 'Copied' : 'Copy'}
                </button>
                <button class="button primary" onClick={() => void paste.run()}>
                  Paste to App
                </button>
              </div>
            </>
          )}
        </section>
      )}
    </section>
  );
}
