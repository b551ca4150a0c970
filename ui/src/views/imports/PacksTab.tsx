// The Packs tab: imported team packs, the preview before an import, removal and making a pack.
import { useEffect, useState } from 'preact/hooks';

import type { ExpanderSnippet, VocabSet } from '../../kit/commands';
import { counted, grouped, nounFor } from '../../kit/format';
import { askSavePath } from '../../kit/files';
import { useAction, useCommand, useEvent, type Call } from '../../kit/hooks';
import { PLATFORM_WORDS } from '../../kit/platform_words';
import { importMessage, previousNotice, sampleLine } from './pack_text';
import { packFileName } from './pack_files';
import type { PackPreview } from './types';
import { examples } from '../../kit/edition_examples';

type Pack = Awaited<ReturnType<typeof listPacks>>[number];
const listPacks = (call: Call) => call('list_packs');

type Pane =
  | { kind: 'none' }
  | { kind: 'pack'; id: string }
  | { kind: 'preview'; path: string; preview: PackPreview }
  | { kind: 'make' };

const dateOf = (time: string) => (time ? new Date(time).toLocaleDateString() : '');
const editionLabel = (edition: string | null | undefined) =>
  edition ? `${edition.charAt(0).toUpperCase()}${edition.slice(1)} edition` : 'Any edition';

export function PacksTab({
  onError,
  onMessage,
  onChanged,
}: {
  onError(text: string | null): void;
  onMessage(text: string): void;
  onChanged(): void;
}) {
  const packs = useCommand(listPacks);
  const [pane, setPane] = useState<Pane>({ kind: 'none' });
  useEvent('packs-changed', () => void packs.reload());
  useEffect(() => {
    if (packs.error) onError(packs.error);
    // Each failure is told once, not again for a new onError.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [packs.error]);

  const choosing = useAction(
    async (call) => {
      onError(null);
      const path = await call('plugin:dialog|open', {
        title: 'Choose a Ferrowhistle pack',
        filters: [{ name: 'Ferrowhistle pack', extensions: ['fwpack'] }],
      });
      if (typeof path !== 'string' || path === '') return;
      const preview = await call('preview_pack', { path });
      setPane({ kind: 'preview', path, preview });
    },
    { onError },
  );
  // An import that added anything opens its pack.
  const imported = useAction(async (call, text: string, addedAnything: boolean, name: string) => {
    onMessage(text);
    onChanged();
    const fresh = await listPacks(call).catch(() => [] as Pack[]);
    void packs.reload();
    const found = fresh.find((pack) => pack.name === name);
    setPane(addedAnything && found ? { kind: 'pack', id: found.id } : { kind: 'none' });
  });

  const list = packs.data ?? [];
  return (
    <>
      <div class="master">
        <div class="master-tools imports-tools">
          <button class="button primary" onClick={() => void choosing.run()}>
            Import pack
          </button>
          <button class="button" onClick={() => setPane({ kind: 'make' })}>
            Make a pack
          </button>
        </div>
        <div class="master-list">
          {list.length === 0 ? (
            <div class="empty-state">
              <p class="empty-state-title">No packs imported</p>
              <p>A pack is a .fwpack file from {examples.packSource}.</p>
            </div>
          ) : (
            list.map((pack) => (
              <button
                key={pack.id}
                class={`master-row${pane.kind === 'pack' && pane.id === pack.id ? ' selected' : ''}`}
                onClick={() => setPane({ kind: 'pack', id: pack.id })}
              >
                <span class="master-row-top">{pack.name}</span>
                <span class="master-row-line">
                  {counted(pack.term_count, 'term')}, {counted(pack.shortcut_count, 'shortcut')}
                </span>
                <span class="master-row-line">{dateOf(pack.imported_at)}</span>
              </button>
            ))
          )}
        </div>
        <div class="master-foot">{counted(list.length, 'pack')}</div>
      </div>
      <div class="detail imports-pane">
        {pane.kind === 'none' && (
          <div class="empty-state">
            <p class="empty-state-title">Share one standard with your team</p>
            <p>
              Packs are made from your vocabulary sets and text shortcuts, shared as files, and never sent over the
              internet.
            </p>
            <p class="field-hint">Files only. No account, no upload.</p>
          </div>
        )}
        {pane.kind === 'pack' && (
          <PackDetail
            pack={list.find((pack) => pack.id === pane.id)}
            onRemoved={(text) => {
              onMessage(text);
              setPane({ kind: 'none' });
              void packs.reload();
              onChanged();
            }}
            onError={onError}
          />
        )}
        {pane.kind === 'preview' && (
          <PackPreviewPane
            path={pane.path}
            preview={pane.preview}
            onCancel={() => setPane({ kind: 'none' })}
            onImported={(text, addedAnything) => void imported.run(text, addedAnything, pane.preview.name)}
            onError={onError}
          />
        )}
        {pane.kind === 'make' && (
          <MakePack
            onCancel={() => setPane({ kind: 'none' })}
            onSaved={(text) => {
              onMessage(text);
              setPane({ kind: 'none' });
            }}
            onError={onError}
          />
        )}
      </div>
    </>
  );
}

function PackDetail({
  pack,
  onRemoved,
  onError,
}: {
  pack: Pack | undefined;
  onRemoved(text: string): void;
  onError(text: string | null): void;
}) {
  const [asking, setAsking] = useState(false);
  const removing = useAction(
    async (call, { id, name }: Pack) => {
      const removed = await call('remove_pack', { id });
      onRemoved(
        `Removed ${name}: ${counted(removed.terms, 'term')}, ${counted(removed.shortcuts, 'shortcut')} and ${counted(removed.sets, 'set')}.`,
      );
    },
    {
      onError: (text) => {
        onError(text);
        setAsking(false);
      },
    },
  );
  if (!pack) return null;
  // Removing asks once more.
  const remove = () => (asking ? void removing.run(pack) : setAsking(true));
  return (
    <div class="imports-detail">
      <h3>{pack.name}</h3>
      <p class="field-hint">
        {editionLabel(pack.edition)}, imported {dateOf(pack.imported_at)}
      </p>
      <p>
        {counted(pack.term_count, 'term')}, {counted(pack.shortcut_count, 'shortcut')},{' '}
        {counted(pack.sets.length, 'set')}
      </p>
      {pack.sets.length > 0 && (
        <p>
          Sets: {pack.sets.join(', ')}. Switch them on and off in the Personal Dictionary, in Settings or in{' '}
          {PLATFORM_WORDS.tray}.
        </p>
      )}
      <p class="field-hint">Removing the pack takes out every term, shortcut and set it added, and nothing else.</p>
      <button class={`button${asking ? ' danger' : ''}`} onClick={() => void remove()}>
        {asking
          ? `Remove ${counted(pack.term_count, 'term')} and ${counted(pack.shortcut_count, 'shortcut')}`
          : 'Remove this pack'}
      </button>
    </div>
  );
}

function PackPreviewPane({
  path,
  preview,
  onCancel,
  onImported,
  onError,
}: {
  path: string;
  preview: PackPreview;
  onCancel(): void;
  onImported(text: string, addedAnything: boolean): void;
  onError(text: string | null): void;
}) {
  const [switchOn, setSwitchOn] = useState(true);
  const nothing = preview.terms_added === 0 && preview.shortcuts.length === 0;
  const more = preview.clash_total - preview.clashes.length;

  const importing = useAction(
    async (call) => {
      onError(null);
      const result = await call('import_pack', { path, hash: preview.hash, switchOn });
      onImported(
        importMessage(preview.name, result, switchOn, preview.previous?.name),
        result.terms_added + result.shortcuts_added > 0,
      );
    },
    { onError },
  );
  const busy = importing.busy;
  const importIt = importing.run;

  return (
    <div class="imports-detail">
      <h3>{preview.name}</h3>
      <p class="field-hint">
        {editionLabel(preview.edition)}, made {dateOf(preview.created_at)}
      </p>
      {preview.previous && (
        <p class="notice">{previousNotice(preview.name, preview.previous, dateOf(preview.previous.imported_at))}</p>
      )}
      <div class="imports-figures">
        <div>
          <strong>{grouped(preview.terms_added)}</strong>
          <span>
            {nounFor(preview.terms_added, 'term')} to add in {counted(preview.sets.length, 'set')}
          </span>
        </div>
        <div>
          <strong>{grouped(preview.shortcuts.length)}</strong>
          <span>{nounFor(preview.shortcuts.length, 'shortcut')} to add</span>
        </div>
        <div>
          <strong>{grouped(preview.clash_total + preview.invalid)}</strong>
          <span>skipped</span>
        </div>
      </div>
      {preview.sets.map((set) => (
        <div key={set.local_name} class="imports-item">
          <strong>{set.local_name}</strong> {counted(set.term_count, 'term')}
          {set.local_name !== set.pack_name && (
            <p class="field-hint">Named {set.pack_name} in the pack; you already have a set with that name.</p>
          )}
          <p class="field-hint">{sampleLine(set.sample, set.term_count)}</p>
        </div>
      ))}
      {preview.shortcuts.map((shortcut) => (
        <div key={shortcut.trigger} class="imports-item">
          <strong>{shortcut.trigger}</strong>
          {shortcut.spoken_name && `, say "insert ${shortcut.spoken_name}"`}{' '}
          <span class="field-hint">{shortcut.expansion_start}</span>
        </div>
      ))}
      {(preview.clash_total > 0 || preview.invalid > 0 || preview.commands_skipped > 0) && (
        <div class="imports-skipped">
          <strong>Skipped</strong>
          {preview.clashes.map((clash, index) => (
            <p key={index}>
              {clash.item}: {clash.reason}
            </p>
          ))}
          {more > 0 && <p>and {more} more</p>}
          {preview.invalid > 0 && <p>{preview.invalid} entries empty, too long or not valid</p>}
          {preview.commands_skipped > 0 && (
            <p>{counted(preview.commands_skipped, 'voice command')} this version cannot import</p>
          )}
        </div>
      )}
      <label class="field-row">
        <input type="checkbox" checked={switchOn} onChange={(event) => setSwitchOn(event.currentTarget.checked)} />
        Switch the sets on now
      </label>
      <p class="field-hint">Sets that are off keep their terms out of recognition until you switch them on.</p>
      <p class="field-hint">
        Nothing you already have is changed. Remove this pack later to take out everything it added.
      </p>
      <div class="imports-foot">
        <span class="grow field-hint">Clashes are skipped, never overwritten.</span>
        <button class="button" onClick={onCancel}>
          Cancel
        </button>
        <button class="button primary" disabled={nothing || busy} onClick={() => void importIt()}>
          {nothing ? 'Nothing to import' : 'Import'}
        </button>
      </div>
    </div>
  );
}

function MakePack({
  onCancel,
  onSaved,
  onError,
}: {
  onCancel(): void;
  onSaved(text: string): void;
  onError(text: string | null): void;
}) {
  const sets = useCommand((call) => call('list_vocab_sets'));
  const snippets = useCommand((call) => call('get_expander_snippets'));
  const [name, setName] = useState('');
  const [chosenSets, setChosenSets] = useState<string[]>([]);
  const [unsorted, setUnsorted] = useState(false);
  const [chosenShortcuts, setChosenShortcuts] = useState<string[]>([]);
  const [problem, setProblem] = useState<string | null>(null);
  const toggle = (list: string[], item: string) =>
    list.includes(item) ? list.filter((x) => x !== item) : [...list, item];

  const saving = useAction(
    async (call, trimmed: string) => {
      const path = await askSavePath('Save pack', packFileName(trimmed), {
        name: 'Ferrowhistle pack',
        extensions: ['fwpack'],
      });
      if (path === null) return;
      const counts = await call('export_pack', {
        path,
        name: trimmed,
        sets: chosenSets,
        includeUnsorted: unsorted,
        shortcutIds: chosenShortcuts,
      });
      onSaved(
        `Saved ${trimmed}: ${counted(counts.terms, 'term')} in ${counted(counts.sets, 'set')} and ${counted(counts.shortcuts, 'shortcut')}. Share the file with your team; they open it with Import pack.`,
      );
    },
    { onError },
  );
  const save = () => {
    setProblem(null);
    onError(null);
    const trimmed = name.trim();
    if (!trimmed) return setProblem('Give the pack a name.');
    if (chosenSets.length === 0 && !unsorted && chosenShortcuts.length === 0)
      return setProblem('Choose at least one set or shortcut.');
    void saving.run(trimmed);
  };

  const shortcutList: ExpanderSnippet[] = snippets.data ?? [];
  const setList: VocabSet[] = sets.data ?? [];
  return (
    <div class="imports-detail imports-make-pack">
      <h3>Make a pack</h3>
      <label class="field">
        <span class="field-label">Pack name</span>
        <input
          class="input"
          maxLength={60}
          placeholder={`e.g., ${examples.packName}`}
          value={name}
          onInput={(event) => setName(event.currentTarget.value)}
        />
      </label>
      <span class="field-label">Vocabulary sets</span>
      {setList.map((set) => (
        <label key={set.name} class="field-row">
          <input
            type="checkbox"
            checked={chosenSets.includes(set.name)}
            onChange={() => setChosenSets(toggle(chosenSets, set.name))}
          />
          {set.name} <span class="field-hint">{counted(set.term_count, 'term')}</span>
        </label>
      ))}
      <label class="field-row">
        <input type="checkbox" checked={unsorted} onChange={(event) => setUnsorted(event.currentTarget.checked)} />
        Your terms that are in no set <span class="field-hint">They go into a set named after the pack.</span>
      </label>
      <div class="field-row">
        <span class="field-label grow">Text shortcuts</span>
        <button class="button small" onClick={() => setChosenShortcuts(shortcutList.map((item) => item.id))}>
          Select all
        </button>
        <button class="button small" onClick={() => setChosenShortcuts([])}>
          Select none
        </button>
      </div>
      {shortcutList.map((item) => (
        <label key={item.id} class="field-row">
          <input
            type="checkbox"
            checked={chosenShortcuts.includes(item.id)}
            onChange={() => setChosenShortcuts(toggle(chosenShortcuts, item.id))}
          />
          <strong>{item.trigger}</strong>
          {item.spoken_name && <span class="field-hint">{item.spoken_name}</span>}
          <span class="field-hint">{item.expansion.slice(0, 80)}</span>
        </label>
      ))}
      <p class="field-hint">
        The pack is a file you share yourself, for example by email or a shared drive. Shortcuts that insert the
        clipboard are not imported by others.
      </p>
      {problem && <p class="alert">{problem}</p>}
      <div class="imports-foot">
        <span class="grow field-hint">Saved as a .fwpack file.</span>
        <button class="button" onClick={onCancel}>
          Cancel
        </button>
        <button class="button primary" disabled={name.trim() === ''} onClick={() => void save()}>
          Save Pack
        </button>
      </div>
    </div>
  );
}
