// The form of one text shortcut: trigger, category, spoken name, expansion with macro chips and a
// preview, and its switches.
import { SelectField, Switch } from '../../kit/components';
import { MACROS, previewExpansion } from './snippet_files';
import { categoryLabel } from './snippet_categories';
import { spokenNameHint } from './spoken_name';
import { examples } from '../../kit/edition_examples';

export interface SnippetDraft {
  id: string | null;
  trigger: string;
  expansion: string;
  category: string;
  spokenName: string;
  caseSensitive: boolean;
  enabled: boolean;
}

export const newSnippetDraft = (): SnippetDraft => ({
  id: null,
  trigger: '',
  expansion: '',
  category: 'general',
  spokenName: '',
  caseSensitive: true,
  enabled: true,
});

export function SnippetForm({
  draft,
  categories,
  expansionOn,
  onChange,
  onSubmit,
}: {
  draft: SnippetDraft;
  categories: string[];
  expansionOn: boolean;
  onChange(changes: Partial<SnippetDraft>): void;
  onSubmit(): void;
}) {
  return (
    <form
      class="snippet-form"
      onSubmit={(event) => {
        event.preventDefault();
        onSubmit();
      }}
    >
      <h3 class="detail-title">{draft.id ? 'Edit Shortcut' : 'Add New Shortcut'}</h3>
      <div class="snippets-form-pair">
        <label class="field">
          <span class="field-label">Trigger *</span>
          <input
            class="input snippets-mono"
            placeholder={`e.g., ${examples.triggers}`}
            value={draft.trigger}
            onInput={(event) => onChange({ trigger: event.currentTarget.value })}
          />
          <span class="field-hint">The abbreviation that triggers expansion</span>
        </label>
        <SelectField label="Category" value={draft.category} onChange={(category) => onChange({ category })}>
          {categories.map((category) => (
            <option key={category} value={category}>
              {categoryLabel(category)}
            </option>
          ))}
        </SelectField>
      </div>
      <label class="field">
        <span class="field-label">Spoken name</span>
        <input
          class="input"
          placeholder={`e.g., ${examples.spokenName}`}
          value={draft.spokenName}
          onInput={(event) => onChange({ spokenName: event.currentTarget.value })}
        />
        <span class="field-hint">{spokenNameHint(draft.spokenName, expansionOn)}</span>
      </label>
      <label class="field">
        <span class="field-label">Expansion *</span>
        <textarea
          class="input"
          rows={5}
          placeholder="The full text to expand to..."
          value={draft.expansion}
          onInput={(event) => onChange({ expansion: event.currentTarget.value })}
        />
      </label>
      <div class="snippets-chips">
        {MACROS.map((item) => (
          <button
            type="button"
            key={item.macro}
            class="chip"
            title={item.label}
            onClick={() => onChange({ expansion: draft.expansion + item.macro })}
          >
            {item.macro}
          </button>
        ))}
      </div>
      {draft.expansion.includes('%') && (
        <div class="field">
          <span class="field-label">Preview</span>
          <pre class="snippets-preview">{previewExpansion(draft.expansion, new Date())}</pre>
        </div>
      )}
      <div class="field-row">
        <div>
          <div class="field-label">Case sensitive</div>
          <div class="field-hint">Match trigger exactly as typed</div>
        </div>
        <Switch
          checked={draft.caseSensitive}
          label="Case sensitive"
          onChange={(on) => onChange({ caseSensitive: on })}
        />
      </div>
      {draft.id && (
        <div class="field-row">
          <div>
            <div class="field-label">Enabled</div>
            <div class="field-hint">Turn off to keep it but skip it during expansion</div>
          </div>
          <Switch checked={draft.enabled} label="Enabled" onChange={(on) => onChange({ enabled: on })} />
        </div>
      )}
    </form>
  );
}
