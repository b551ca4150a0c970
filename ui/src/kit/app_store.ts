// The store of this page, under this edition's key in the page's local storage.
import { edition } from './edition';
import { createAppStore, guardedStorage } from './store';

export const pageStorage = guardedStorage(() => (typeof localStorage === 'undefined' ? undefined : localStorage));
export const appStore = createAppStore(edition, pageStorage);
