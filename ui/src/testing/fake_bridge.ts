// A stand-in for the core that the page modules reach through kit/shell: tests answer commands
// with handlers, see every call, and send events.
import type { Bridge } from '../kit/bridge';
import type { ArgsOf, CallName, EventName, Events, ResultOf } from '../kit/commands';
import { installBridge } from '../kit/shell';

export type Handler<K extends CallName> = (args: ArgsOf<K>) => ResultOf<K> | Promise<ResultOf<K>>;
export type Handlers = { [K in CallName]?: Handler<K> };

export interface FakeBridge {
  calls: { command: string; args: Record<string, unknown> }[];
  callsOf<K extends CallName>(command: K): ArgsOf<K>[];
  handle<K extends CallName>(command: K, handler: Handler<K>): void;
  emit<E extends EventName>(event: E, payload: Events[E]): void;
  listenerCount(event: EventName): number;
  restore(): void;
}

// Installs the fake as the page's bridge until restore(). A command without a handler fails the
// way the shell answers a name it does not know.
export function installFakeBridge(handlers: Handlers = {}): FakeBridge {
  const table: Record<string, (args: never) => unknown> = { ...handlers } as never;
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const calls: FakeBridge['calls'] = [];
  const bridge: Bridge = {
    invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
      calls.push({ command, args });
      const handler = table[command];
      if (!handler) return Promise.reject(`command ${command} not found`);
      try {
        return Promise.resolve(handler(args as never) as T);
      } catch (error) {
        return Promise.reject(error);
      }
    },
    listen(event, handler) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(handler);
      return () => set.delete(handler);
    },
  };
  const previous = installBridge(bridge);
  return {
    calls,
    callsOf: <K extends CallName>(command: K) =>
      calls.filter((call) => call.command === command).map((call) => call.args as ArgsOf<K>),
    handle: (command, handler) => {
      table[command] = handler as never;
    },
    emit: (event, payload) => {
      for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    restore: () => {
      installBridge(previous);
    },
  };
}

// Lets pending promises and effects run.
export const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
