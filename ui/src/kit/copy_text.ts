// A Copy button's action: the text goes to the clipboard through the core, privately (kept out of
// clipboard managers' history), and the button says "Copied" for as long as it shows that text.
import { useState } from 'preact/hooks';

import { useAction } from './hooks';

export function useCopyText(text: string) {
  const [copiedText, setCopiedText] = useState<string | null>(null);
  const action = useAction(async (call) => {
    await call('copy_text_private', { text });
    setCopiedText(text);
  });
  return { copied: copiedText === text, copy: () => void action.run(), error: action.error };
}
