// The record open in the form of a list-and-detail sheet: opened to add or edit, changed field by
// field, checked, then saved or deleted through the view's own steps. Either closes the form when
// it succeeds; a refusal, or the core's sentence for a failure, goes to the sheet's line as it is.
import { useState } from 'preact/hooks';

import { useAction, type Call } from './hooks';

export interface ListDraftSteps<D> {
  // The sentence that refuses the draft as it stands, or null.
  check(draft: D): string | null;
  save(call: Call, draft: D): Promise<unknown>;
  remove(call: Call, id: string): Promise<unknown>;
  setError(text: string | null): void;
}

export function useListDraft<D extends { id: string | null }>(steps: ListDraftSteps<D>) {
  const [draft, setDraft] = useState<D | null>(null);
  const saving = useAction(
    async (call, open: D) => {
      await steps.save(call, open);
      setDraft(null);
    },
    { onError: (text) => steps.setError(text) },
  );
  const removing = useAction(
    async (call, id: string) => {
      await steps.remove(call, id);
      setDraft(null);
    },
    { onError: (text) => steps.setError(text) },
  );

  return {
    draft,
    saving: saving.busy,
    open(next: D) {
      steps.setError(null);
      setDraft(next);
    },
    change(changes: Partial<D>) {
      setDraft((current) => (current ? { ...current, ...changes } : current));
    },
    close() {
      setDraft(null);
    },
    save() {
      if (!draft) return;
      const refused = steps.check(draft);
      if (refused) return steps.setError(refused);
      steps.setError(null);
      void saving.run(draft);
    },
    // Present while a stored record is open.
    remove: draft?.id ? () => void removing.run(draft.id as string) : undefined,
  };
}

export type ListDraft<D extends { id: string | null }> = ReturnType<typeof useListDraft<D>>;
