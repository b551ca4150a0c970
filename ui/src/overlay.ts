// Entry of overlay.html: installs the pill's global functions for the core to call.
import { invoke, listen } from './kit/shell';
import { installOverlay, type OverlayFunctions } from './views/overlay/overlay';

declare global {
  // Only an interface merges into the global Window.
  // eslint-disable-next-line @typescript-eslint/no-empty-object-type
  interface Window extends OverlayFunctions {}
}

Object.assign(
  window,
  installOverlay(document, {
    listen: (event, handler) => listen(event, handler),
    startDragging: () => invoke('plugin:window|start_dragging'),
    storage: () => {
      try {
        return localStorage;
      } catch {
        return undefined;
      }
    },
  }),
);
