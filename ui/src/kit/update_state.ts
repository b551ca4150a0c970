// The update state the main page shares: what the last check found and how it went, the install's
// progress, and the prompt. The About tab shows the check status; the banner and the prompt show a
// known update.
import { createStore } from 'zustand/vanilla';

import type { CheckStatus, FoundUpdate } from './update_check';

export type InstallState =
  | { phase: 'idle' }
  | { phase: 'downloading'; downloaded: number; total: number | null }
  | { phase: 'ready' }
  | { phase: 'error'; error: string };

export interface UpdateState {
  update: FoundUpdate | null;
  status: CheckStatus | null;
  dismissedVersion: string | null;
  install: InstallState;
  promptOpen: boolean;
  // When the prompt became owed (found while the window was not in front), or null.
  promptOwedAt: number | null;
}

export const updateState = createStore<UpdateState>(() => ({
  update: null,
  status: null,
  dismissedVersion: null,
  install: { phase: 'idle' },
  promptOpen: false,
  promptOwedAt: null,
}));
