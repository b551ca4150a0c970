// The update state the main page shares: what the last check found and how it went. The About tab
// shows the check status; the banner shows a known update.
import { createStore } from 'zustand/vanilla';

import type { CheckStatus, FoundUpdate } from './update_check';

export interface UpdateState {
  update: FoundUpdate | null;
  status: CheckStatus | null;
  dismissedVersion: string | null;
}

export const updateState = createStore<UpdateState>(() => ({ update: null, status: null, dismissedVersion: null }));
