// What the Personal Dictionary learns from edits: each corrected word, how it was heard, how far
// it is from joining the dictionary, and Forget.
import { useState } from 'preact/hooks';

import type { LearningTarget } from '../../kit/commands';
import { counted, grouped } from '../../kit/format';
import { useAction, useCommand, type Call } from '../../kit/hooks';
import { EmptyState, ListPane, ListRow, SheetFoot } from '../../kit/list_sheet';
import { errorText } from '../../kit/shell';
import { SearchTools, type FilterProps } from './FilterSelect';
import {
  heardFormStatus,
  learningExplanation,
  learningHeader,
  learningLine,
  learningMatches,
  learningPill,
} from './terms';

export interface LearningProps extends FilterProps {
  loadTerms(call: Call): Promise<unknown>;
  setError(text: string | null): void;
  onClose(): void;
}

function LearningDetail({ chosen, onForget }: { chosen: LearningTarget; onForget(): void }) {
  return (
    <>
      <div class="dictionary-learning-head">
        <h3 class="detail-title">{learningHeader(chosen)}</h3>
        <span class={`pill${chosen.state === 'learned' ? '' : ' muted'}`}>{learningPill(chosen)}</span>
      </div>
      <div class="field">
        <span class="field-label">It writes</span>
        <span class="dictionary-learning-target">{chosen.target}</span>
      </div>
      <div class="field">
        <span class="field-label">When the app hears</span>
        {chosen.originals.map((original) => (
          <div key={original.id} class="dictionary-learning-form">
            <span>{original.original}</span>
            <span class="field-hint">{original.count === 1 ? 'once' : `${grouped(original.count)} times`}</span>
            <span class="grow" />
            <span class="field-hint">{heardFormStatus(chosen, original)}</span>
          </div>
        ))}
      </div>
      {learningExplanation(chosen).map((line) => (
        <p key={line} class="field-hint">
          {line}
        </p>
      ))}
      <button class="button" onClick={onForget}>
        Forget
      </button>
    </>
  );
}

export function LearningView(props: LearningProps) {
  const { loadTerms, setError, onClose } = props;
  const [search, setSearch] = useState('');
  const [selected, setSelected] = useState<string | null>(null);
  const [forgotten, setForgotten] = useState<string[]>([]);
  const progress = useCommand((call) =>
    call('get_learning_progress').then(
      (list) => (Array.isArray(list) ? list : []),
      (failure: unknown): LearningTarget[] => {
        setError(errorText(failure));
        return [];
      },
    ),
  );
  const forgetting = useAction(
    async (call, target: string) => {
      await call('forget_learning_target', { target });
      setForgotten((list) => [...list, target]);
      setSelected(null);
      await loadTerms(call);
    },
    { onError: setError },
  );

  const targets = progress.data?.filter((target) => !forgotten.includes(target.target)) ?? null;
  const rows = (targets ?? []).filter((target) => learningMatches(target, search));
  const chosen = (targets ?? []).find((target) => target.target === selected) ?? null;
  const learned = (targets ?? []).filter((target) => target.state === 'learned').length;

  return (
    <>
      <ListPane
        tools={<SearchTools {...props} placeholder="Search corrections..." search={search} onSearch={setSearch} />}
        loading={targets === null}
        empty={
          rows.length > 0
            ? null
            : search.trim()
              ? { title: 'No matching corrections', line: 'Try a different search.' }
              : {
                  title: 'Nothing to learn yet',
                  line: 'Edit a transcript and choose Apply & Learn to teach the app your fixes.',
                }
        }
        count={`${counted((targets ?? []).length, 'word')}, ${learned} learned`}
        detail={
          chosen ? (
            <LearningDetail chosen={chosen} onForget={() => void forgetting.run(chosen.target)} />
          ) : (
            <EmptyState
              title="Select a word"
              line="When you correct a name 3 times with Apply & Learn, however it was misheard, it joins your dictionary."
            />
          )
        }
      >
        {rows.map((target) => (
          <ListRow
            key={target.target}
            selected={selected === target.target}
            onClick={() => setSelected(target.target)}
            top={
              <>
                {target.target}
                <span class={`pill${target.state === 'learned' ? '' : ' muted'} master-row-tag`}>
                  {learningPill(target)}
                </span>
              </>
            }
            line={learningLine(target)}
          />
        ))}
      </ListPane>
      <SheetFoot onDone={onClose}>
        <span class="grow">Words you corrected with Apply &amp; Learn.</span>
      </SheetFoot>
    </>
  );
}
