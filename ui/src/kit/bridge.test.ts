import { describe, expect, it, vi } from 'vitest';

import { MAX_ARGUMENT_CHARS, connectToShell, createBridge, type BridgeObject } from './bridge';

// A stand-in for the shell's channel object: records calls and lets the test answer them.
function fakeShell() {
  const calls: { callId: number; command: string; args: unknown }[] = [];
  let answered: (callId: number, ok: boolean, body: string) => void = () => {};
  let event: (name: string, payload: string) => void = () => {};
  const object: BridgeObject = {
    invoke: (callId, command, argsJson) => calls.push({ callId, command, args: JSON.parse(argsJson) }),
    answered: { connect: (handler) => (answered = handler) },
    emitted: { connect: (handler) => (event = handler) },
  };
  return {
    object,
    calls,
    answer: (callId: number, ok: boolean, body: string) => answered(callId, ok, body),
    emit: (name: string, payload: string) => event(name, payload),
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('bridge', () => {
  it('routes answers to their calls in any order, parsing success and passing error text unchanged', async () => {
    const shell = fakeShell();
    const bridge = createBridge(async () => shell.object);

    const first = bridge.invoke('get_windows_engine_status');
    const second = bridge.invoke('set_auto_paste_enabled', { enabled: true });
    const third = bridge.invoke('retry_windows_engine_download');
    await settle();

    expect(shell.calls).toEqual([
      { callId: 1, command: 'get_windows_engine_status', args: {} },
      { callId: 2, command: 'set_auto_paste_enabled', args: { enabled: true } },
      { callId: 3, command: 'retry_windows_engine_download', args: {} },
    ]);
    shell.answer(3, true, 'null');
    shell.answer(2, false, 'command set_auto_paste_enabled missing required key enabled');
    shell.answer(1, true, '{"supported":false,"model":""}');
    shell.answer(1, true, '"a second answer to the same call is ignored"');

    await expect(first).resolves.toEqual({ supported: false, model: '' });
    await expect(second).rejects.toBe('command set_auto_paste_enabled missing required key enabled');
    await expect(third).resolves.toBeNull();
  });

  it('rejects an answer that is not JSON instead of hanging', async () => {
    const shell = fakeShell();
    const bridge = createBridge(async () => shell.object);
    const call = bridge.invoke('get_windows_engine_status');
    await settle();
    shell.answer(1, true, 'not json');
    await expect(call).rejects.toMatch(/invalid answer/);
  });

  it('refuses arguments past the core bound with the core sentence, without sending them', async () => {
    const shell = fakeShell();
    const bridge = createBridge(async () => shell.object);
    const text = 'x'.repeat(MAX_ARGUMENT_CHARS);
    const chars = JSON.stringify({ text }).length;
    await expect(bridge.invoke('save_transcription', { text })).rejects.toBe(
      `The arguments of command save_transcription are too long (${chars} characters; at most ${MAX_ARGUMENT_CHARS}).`,
    );
    expect(shell.calls).toEqual([]);
    // An export may be larger; the channel still carries it.
    void bridge.invoke('write_export_file', { text });
    await settle();
    expect(shell.calls.map((call) => call.command)).toEqual(['write_export_file']);
  });

  it('delivers events by name to every listener until it stops listening', async () => {
    const shell = fakeShell();
    const bridge = createBridge(async () => shell.object);
    const wake = vi.fn();
    const level = vi.fn();
    const stopWake = bridge.listen('system-wake', wake);
    bridge.listen('audio-level', level);
    await settle();

    shell.emit('system-wake', 'null');
    shell.emit('audio-level', '0.25');
    stopWake();
    shell.emit('system-wake', 'null');

    expect(wake).toHaveBeenCalledTimes(1);
    expect(wake).toHaveBeenCalledWith(null);
    expect(level).toHaveBeenCalledWith(0.25);
  });

  it('keeps delivering to other listeners when one throws', async () => {
    const shell = fakeShell();
    const bridge = createBridge(async () => shell.object);
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const after = vi.fn();
    bridge.listen('packs-changed', () => {
      throw new Error('broken view');
    });
    bridge.listen('packs-changed', after);
    await settle();

    shell.emit('packs-changed', '{}');

    expect(after).toHaveBeenCalledWith({});
    expect(error).toHaveBeenCalled();
    error.mockRestore();
  });

  it('connects to the shell once however many calls and listeners there are', async () => {
    const shell = fakeShell();
    const connect = vi.fn(async () => shell.object);
    const bridge = createBridge(connect);
    bridge.listen('system-wake', () => {});
    void bridge.invoke('get_windows_engine_status');
    void bridge.invoke('get_windows_engine_status');
    await settle();
    expect(connect).toHaveBeenCalledTimes(1);
  });

  it('rejects calls when the page runs outside the desktop shell', async () => {
    const bridge = createBridge(() => connectToShell({}));
    await expect(bridge.invoke('get_windows_engine_status')).rejects.toBe('the desktop shell is not available');
  });

  it('takes the bridge object from the shell channel', async () => {
    const shell = fakeShell();
    class QWebChannel {
      constructor(transport: unknown, ready: (channel: { objects: { bridge?: BridgeObject } }) => void) {
        expect(transport).toBe('transport');
        ready({ objects: { bridge: shell.object } });
      }
    }
    await expect(connectToShell({ QWebChannel, qt: { webChannelTransport: 'transport' } })).resolves.toBe(shell.object);
  });
});
