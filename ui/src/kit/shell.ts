// The one bridge of this page. It is also published as window.__FERROWHISTLE__ so that plain
// scripts (and the end-to-end tests) reach the core the same way the page's modules do.
import { createBridge, connectToShell, type Bridge } from './bridge';

declare global {
  interface Window {
    __FERROWHISTLE__: Bridge;
  }
}

export const bridge: Bridge = createBridge(() => connectToShell());
window.__FERROWHISTLE__ = bridge;

export const invoke = bridge.invoke;
export const listen = bridge.listen;
