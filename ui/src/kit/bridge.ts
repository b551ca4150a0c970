// The page side of the desktop shell's bridge: commands to the core and events from it.
// The shell exposes one object per page over its web channel; calls carry a number so that
// answers, which may arrive in any order, find their promise.

interface Signal<Args extends unknown[]> {
  connect(handler: (...args: Args) => void): void;
}

// The object the shell publishes on the channel under the name "bridge".
export interface BridgeObject {
  invoke(callId: number, command: string, argsJson: string): void;
  answered: Signal<[callId: number, ok: boolean, body: string]>;
  emitted: Signal<[name: string, payloadJson: string]>;
}

export type EventHandler = (payload: unknown) => void;

export interface Bridge {
  // Resolves with the command's JSON answer; rejects with the core's error text, unchanged.
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  // Calls handler with each payload of the named event until the returned function is called.
  listen(event: string, handler: EventHandler): () => void;
}

interface PendingCall {
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

// The core's bounds on a call's arguments, in UTF-16 units of their JSON text. A larger call is
// refused here, before the channel copies and decodes it; the core checks the same bounds.
export const MAX_ARGUMENT_CHARS = 8 * 1024 * 1024;
export const MAX_EXPORT_ARGUMENT_CHARS = 64 * 1024 * 1024;

export function oversizedArguments(command: string, argumentChars: number): string | null {
  const limit = command === 'write_export_file' ? MAX_EXPORT_ARGUMENT_CHARS : MAX_ARGUMENT_CHARS;
  if (argumentChars <= limit) return null;
  return `The arguments of command ${command} are too long (${argumentChars} characters; at most ${limit}).`;
}

export function createBridge(connect: () => Promise<BridgeObject>): Bridge {
  const pending = new Map<number, PendingCall>();
  const listeners = new Map<string, Set<EventHandler>>();
  let nextCallId = 1;
  let connection: Promise<BridgeObject> | undefined;

  function answer(callId: number, ok: boolean, body: string) {
    const call = pending.get(callId);
    if (!call) return;
    pending.delete(callId);
    if (!ok) {
      call.reject(body);
      return;
    }
    try {
      call.resolve(JSON.parse(body));
    } catch (error) {
      call.reject(`invalid answer from the core: ${String(error)}`);
    }
  }

  function deliver(name: string, payloadJson: string) {
    const handlers = listeners.get(name);
    if (!handlers || handlers.size === 0) return;
    let payload: unknown;
    try {
      payload = JSON.parse(payloadJson);
    } catch (error) {
      console.error(`event ${name}: invalid payload`, error);
      return;
    }
    // A copy, so a handler may stop listening while the event is delivered.
    for (const handler of [...handlers]) {
      try {
        handler(payload);
      } catch (error) {
        console.error(`event ${name}: handler failed`, error);
      }
    }
  }

  function connected(): Promise<BridgeObject> {
    connection ??= connect().then((object) => {
      object.answered.connect(answer);
      object.emitted.connect(deliver);
      return object;
    });
    return connection;
  }

  return {
    async invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
      const argsJson = JSON.stringify(args);
      const refusal = oversizedArguments(command, argsJson.length);
      if (refusal !== null) throw refusal;
      const object = await connected();
      const callId = nextCallId++;
      return new Promise<T>((resolve, reject) => {
        pending.set(callId, { resolve: resolve as (value: unknown) => void, reject });
        object.invoke(callId, command, argsJson);
      });
    },
    listen(event: string, handler: EventHandler): () => void {
      let handlers = listeners.get(event);
      if (!handlers) {
        handlers = new Set();
        listeners.set(event, handlers);
      }
      handlers.add(handler);
      // Connect now: events are only delivered to a page that has joined the channel.
      connected().catch(() => {});
      return () => {
        handlers.delete(handler);
      };
    },
  };
}

// What the shell puts into every page before its scripts run (Qt's web channel client).
interface ShellGlobals {
  QWebChannel?: new (transport: unknown, ready: (channel: { objects: { bridge?: BridgeObject } }) => void) => unknown;
  qt?: { webChannelTransport?: unknown };
}

export function connectToShell(globals: ShellGlobals = globalThis as ShellGlobals): Promise<BridgeObject> {
  return new Promise((resolve, reject) => {
    const { QWebChannel, qt } = globals;
    if (!QWebChannel || !qt?.webChannelTransport) {
      reject('the desktop shell is not available');
      return;
    }
    new QWebChannel(qt.webChannelTransport, (channel) => {
      const object = channel.objects.bridge;
      if (object) resolve(object);
      else reject('the desktop shell published no bridge');
    });
  });
}
