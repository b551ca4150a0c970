// The Documents tab: pick files or a folder, scan them on this device, tick the terms to keep.
import { useMemo, useState } from 'preact/hooks';

import type { VocabSet } from '../../kit/commands';
import { counted, grouped } from '../../kit/format';
import { useAction, useCommand, useEvent } from '../../kit/hooks';
import { PLATFORM_WORDS } from '../../kit/platform_words';
import type { DocCandidate, DocScan } from './types';

const KINDS: { key: 'all' | DocCandidate['kind']; label: string; one: string }[] = [
  { key: 'all', label: 'All kinds', one: '' },
  { key: 'name', label: 'Names', one: 'Name' },
  { key: 'case', label: 'Case names', one: 'Case name' },
  { key: 'acronym', label: 'Acronyms', one: 'Acronym' },
  { key: 'word', label: 'Uncommon words', one: 'Uncommon word' },
];
const NEW_SET = '\u0000new';

type Progress = { done: number; total: number; file: string; page: number; pages: number; ocr: boolean } | null;

// Candidates always on, or already in the chosen set, are not offered again.
export function offered(candidates: DocCandidate[], set: string): { shown: DocCandidate[]; known: number } {
  const key = set.toLowerCase();
  const shown = candidates.filter(
    (item) => !item.always_on && !(key && item.in_sets.some((name) => name.toLowerCase() === key)),
  );
  return { shown, known: candidates.length - shown.length };
}

export function DocumentsTab({
  scanning,
  setScanning,
  onError,
  onMessage,
  onChanged,
}: {
  scanning: boolean;
  setScanning(on: boolean): void;
  onError(text: string | null): void;
  onMessage(text: string): void;
  onChanged(): void;
}) {
  const types = useCommand((call) => call('document_scan_types'));
  const sets = useCommand((call) => call('list_vocab_sets'));
  useEvent('vocab-sets-changed', () => void sets.reload());
  const [paths, setPaths] = useState<string[]>([]);
  const [progress, setProgress] = useState<Progress>(null);
  const [scan, setScan] = useState<DocScan | null>(null);
  const [kind, setKind] = useState<(typeof KINDS)[number]['key']>('all');
  const [ticked, setTicked] = useState<string[]>([]);
  const [set, setSet] = useState('');
  const [newSet, setNewSet] = useState('');
  useEvent('doc-terms-progress', (payload) => setProgress(payload));

  const extensions = types.data ?? ['txt', 'md', 'docx'];
  const setName = set === NEW_SET ? newSet.trim() : set;
  const { shown, known } = useMemo(() => offered(scan?.candidates ?? [], setName), [scan, setName]);
  const visible = kind === 'all' ? shown : shown.filter((item) => item.kind === kind);

  const picking = useAction(
    async (call, directory: boolean) => {
      onError(null);
      const chosen = await call(
        'plugin:dialog|open',
        directory
          ? { title: 'Choose a folder', directory: true }
          : { title: 'Choose files', multiple: true, filters: [{ name: 'Documents', extensions }] },
      );
      const list = chosen === null ? [] : Array.isArray(chosen) ? chosen : [chosen];
      setPaths((old) => [...old, ...list.filter((path) => path && !old.includes(path))]);
    },
    { onError },
  );
  const pick = picking.run;

  const finding = useAction(
    async (call) => {
      onError(null);
      setScanning(true);
      setProgress(null);
      try {
        setScan(await call('scan_documents', { paths }));
        setTicked([]);
      } finally {
        setScanning(false);
      }
    },
    { onError },
  );
  const find = finding.run;
  const cancelling = useAction((call) => call('cancel_document_scan'), { onError: () => {} });

  const adding = useAction(
    async (call, name: string) => {
      onError(null);
      const terms = shown
        .filter((item) => ticked.includes(item.term))
        .map(({ term, kind: itemKind }) => ({ term, kind: itemKind }));
      const counts = await call('add_document_terms', { set: name, terms });
      const added = counts.added;
      const already = counts.merged + counts.unchanged;
      onMessage(
        `Added ${counted(added, 'term')} to ${name}.${already > 0 ? ` ${counted(already, 'term')} were already in it.` : ''}`,
      );
      setScan(
        (old) =>
          old && {
            ...old,
            candidates: old.candidates.map((item) =>
              ticked.includes(item.term) ? { ...item, in_sets: [...item.in_sets, name] } : item,
            ),
          },
      );
      setTicked([]);
      void sets.reload();
      onChanged();
    },
    { onError },
  );
  const add = () => (setName ? void adding.run(setName) : onError('Choose a vocabulary set or name a new one.'));

  if (scanning) {
    const share =
      progress && progress.total > 0
        ? (progress.done + (progress.pages > 0 ? progress.page / progress.pages : 0)) / progress.total
        : 0;
    return (
      <div class="imports-detail">
        <h3>Reading on this device</h3>
        <p>
          {progress && progress.total > 0
            ? `${grouped(progress.done + 1)} of ${grouped(progress.total)}`
            : 'Finding files'}
        </p>
        <div class="imports-bar">
          <span style={{ width: `${Math.round(share * 100)}%` }} />
        </div>
        {progress && (
          <p class="field-hint">
            {progress.file} {progress.pages > 0 ? `Page ${progress.page + 1} of ${progress.pages}` : 'Picture'}
            {progress.ocr && ', reading the scan'}
          </p>
        )}
        <div class="imports-foot">
          <span class="grow field-hint">Reading your files on this device.</span>
          <button class="button" onClick={() => void cancelling.run()}>
            Cancel
          </button>
        </div>
      </div>
    );
  }

  if (!scan) {
    return (
      <div class="imports-detail">
        <p class="notice">
          Documents are read on {PLATFORM_WORDS.thisComputer} and never leave it. Nothing is kept but the terms you
          tick. Scans are read by the built-in text recognition.
        </p>
        <h3>Choose your own writing</h3>
        <p class="field-hint">
          {extensions.join(', ')}. Up to 500 files, 25 MB each.
          {!extensions.includes('pdf') && ' PDF files cannot be read on this computer.'}
        </p>
        <div class="field-row">
          <button class="button" onClick={() => void pick(false)}>
            Choose files
          </button>
          <button class="button" onClick={() => void pick(true)}>
            Choose a folder
          </button>
          <button class="button" disabled={paths.length === 0} onClick={() => setPaths([])}>
            Clear
          </button>
        </div>
        <ul class="imports-paths">
          {paths.slice(0, 6).map((path) => (
            <li key={path}>{path}</li>
          ))}
          {paths.length > 6 && <li>and {paths.length - 6} more</li>}
        </ul>
        <div class="imports-foot">
          <span class="grow" />
          <button class="button primary" disabled={paths.length === 0} onClick={() => void find()}>
            Find terms
          </button>
        </div>
      </div>
    );
  }

  const skipped = scan.skipped.slice(0, 5).map((item) => `${item.file} (${item.reason.toLowerCase()})`);
  return (
    <div class="imports-detail">
      <p>
        Read {counted(scan.files_read, 'file')} ({counted(scan.words, 'word')}
        {scan.ocr_pages > 0 && `, ${counted(scan.ocr_pages, 'scanned page')}`}). {counted(shown.length, 'candidate')},{' '}
        {known} already in your dictionary{setName ? ` or in ${setName}` : ''}.{scan.cancelled && ' Stopped early.'}{' '}
        {scan.capped ?? ''}
      </p>
      {skipped.length > 0 && (
        <p class="field-hint">
          Skipped: {skipped.join(', ')}
          {scan.skipped.length > 5 && `, and ${scan.skipped.length - 5} more`}
        </p>
      )}
      <select class="input" value={kind} onChange={(event) => setKind(event.currentTarget.value as typeof kind)}>
        {KINDS.map((item) => (
          <option key={item.key} value={item.key}>
            {item.label}
          </option>
        ))}
      </select>
      {visible.length === 0 ? (
        <div class="empty-state">
          <p class="empty-state-title">No new terms found</p>
          <p>Try other files, or a folder with more of your writing.</p>
        </div>
      ) : (
        <ul class="imports-candidates">
          {visible.map((item) => (
            <li key={item.term}>
              <label class="field-row">
                <input
                  type="checkbox"
                  checked={ticked.includes(item.term)}
                  onChange={() =>
                    setTicked((old) =>
                      old.includes(item.term) ? old.filter((x) => x !== item.term) : [...old, item.term],
                    )
                  }
                />
                <strong>{item.term}</strong>
                {item.ocr && <span class="field-hint">from a scanned page</span>}
                <span class="grow" />
                <span class="field-hint">
                  {KINDS.find((entry) => entry.key === item.kind)?.one}, {counted(item.count, 'time')}
                  {item.files > 1 && ` in ${grouped(item.files)} files`}
                </span>
              </label>
              {item.snippets.map((snippet, index) => (
                <p key={index} class="field-hint">
                  {snippet}
                </p>
              ))}
            </li>
          ))}
        </ul>
      )}
      <div class="imports-foot">
        <select class="input" value={set} onChange={(event) => setSet(event.currentTarget.value)}>
          <option value="">Choose a set</option>
          {(sets.data ?? []).map((item: VocabSet) => (
            <option key={item.name} value={item.name}>
              {item.name}
              {item.active ? '' : ' (off)'}
            </option>
          ))}
          <option value={NEW_SET}>New set...</option>
        </select>
        {set === NEW_SET && (
          <input
            class="input"
            maxLength={60}
            placeholder="New set name"
            value={newSet}
            onInput={(event) => setNewSet(event.currentTarget.value)}
          />
        )}
        <span class="grow" />
        <button
          class="button"
          onClick={() => {
            setScan(null);
            setPaths([]);
          }}
        >
          Start over
        </button>
        <button class="button primary" disabled={ticked.length === 0} onClick={() => void add()}>
          Add {counted(ticked.length, 'term')}
        </button>
      </div>
    </div>
  );
}
