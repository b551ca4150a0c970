// The vocabulary sets of the Personal Dictionary: create one, switch it on and off, and delete it
// with its terms on a second press.
import { useEffect, useState } from 'preact/hooks';

import type { VocabSet } from '../../kit/commands';
import { Switch } from '../../kit/components';
import { counted, grouped } from '../../kit/format';
import { useAction, type Call } from '../../kit/hooks';
import { EmptyState, ListPane, ListRow, SheetFoot } from '../../kit/list_sheet';
import { FilterSelect, type FilterProps } from './FilterSelect';
import { deletedSetMessage } from './terms';
import { examples } from '../../kit/edition_examples';

const SET_NAME_MAX = 60;

export interface SetsProps extends FilterProps {
  reloadSets(): Promise<unknown>;
  loadTerms(call: Call): Promise<unknown>;
  setError(text: string | null): void;
  setMessage(text: string | null): void;
  onClose(): void;
}

export function SetsView(props: SetsProps) {
  const { sets, reloadSets, loadTerms, setError, setMessage, onClose } = props;
  const [selected, setSelected] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [name, setName] = useState('');
  const [confirming, setConfirming] = useState(false);
  const chosen = sets.find((set) => set.name === selected) ?? null;
  useEffect(() => setConfirming(false), [selected]);

  const creation = useAction(
    async (call, wanted: string) => {
      const created = await call('create_vocab_set', { name: wanted });
      await reloadSets();
      setSelected(created);
      setCreating(false);
      setName('');
      setError(null);
    },
    { onError: setError },
  );
  const create = () => (name.trim() === '' ? setError('Give the set a name.') : void creation.run(name.trim()));

  const switching = useAction(
    async (call, set: VocabSet, active: boolean) => {
      try {
        await call('set_vocab_set_active', { name: set.name, active });
      } finally {
        await reloadSets();
      }
    },
    { onError: setError },
  );

  const removal = useAction(
    async (call, set: VocabSet) => {
      const deleted = await call('delete_vocab_set', { name: set.name });
      setMessage(deletedSetMessage(set.name, deleted));
      setSelected(null);
      await reloadSets();
      await loadTerms(call);
    },
    { onError: setError },
  );
  const remove = (set: VocabSet) => (confirming ? void removal.run(set) : setConfirming(true));

  const activeCount = sets.filter((set) => set.active).length;
  return (
    <>
      <ListPane
        tools={<FilterSelect {...props} />}
        empty={sets.length === 0 ? { title: 'No vocabulary sets yet', line: examples.setLine } : null}
        count={`${counted(sets.length, 'set')}, ${grouped(activeCount)} on`}
        detail={
          creating ? (
            <form
              onSubmit={(event) => {
                event.preventDefault();
                create();
              }}
            >
              <h3 class="detail-title">New Set</h3>
              <label class="field">
                <span class="field-label">Name</span>
                <input
                  class="input"
                  maxLength={SET_NAME_MAX}
                  placeholder={`e.g., ${examples.setName}`}
                  value={name}
                  onInput={(event) => setName(event.currentTarget.value)}
                />
                <span class="field-hint">A matter, a client or a clinic. Switch the set on while you work on it.</span>
              </label>
            </form>
          ) : chosen ? (
            <>
              <h3 class="detail-title">{chosen.name}</h3>
              <div class="field-row">
                <div>
                  <div class="field-label">Use this set</div>
                  <div class="field-hint">
                    When off, its {counted(chosen.term_count, 'term')} are not used for recognition or corrections.
                  </div>
                </div>
                <Switch
                  checked={chosen.active}
                  label="Use this set"
                  onChange={(on) => void switching.run(chosen, on)}
                />
              </div>
              <p class="field-hint">
                Add terms to the set from the term list, or switch whole sets on and off in Settings.
              </p>
            </>
          ) : (
            <EmptyState title="Select a set" line="or click New Set to create one" />
          )
        }
      >
        {sets.map((set) => (
          <ListRow
            key={set.name}
            selected={selected === set.name && !creating}
            onClick={() => {
              setCreating(false);
              setSelected(set.name);
            }}
            top={
              <>
                {set.name}
                <span class="master-row-tag">{set.active ? 'On' : 'Off'}</span>
              </>
            }
            line={counted(set.term_count, 'term')}
          />
        ))}
      </ListPane>
      {creating ? (
        <SheetFoot>
          <span class="grow">Word lists per matter or client.</span>
          <button class="button" onClick={() => setCreating(false)}>
            Cancel
          </button>
          <button class="button primary" onClick={create}>
            Create Set
          </button>
        </SheetFoot>
      ) : (
        <SheetFoot onDone={onClose}>
          {chosen && (
            <button class="button danger" onClick={() => remove(chosen)}>
              {confirming ? `Delete the set and its ${counted(chosen.term_count, 'term')}` : 'Delete Set'}
            </button>
          )}
          <span class="grow" />
          <button
            class="button"
            onClick={() => {
              setError(null);
              setCreating(true);
            }}
          >
            New Set
          </button>
        </SheetFoot>
      )}
    </>
  );
}
