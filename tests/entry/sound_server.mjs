// A PipeWire sound server of a test's own, as a desktop runs one: the server (with real-time
// priority where the system grants it), its session manager that links a recording stream to the
// default microphone, and one microphone, a steady tone. No device of the machine and nothing of
// its configuration: the server reads only the file given here, and the session manager is on a
// session bus of its own. The home's ~/.asoundrc sends the default device to it.
//
// The tone comes through a pipe that sox keeps full, on the server's own clock, as a real
// microphone's sound does: a cycle late on a busy machine is a cycle late, after which the sound
// goes on. (PipeWire's own test tone, made the graph's clock, stops for good after one late cycle:
// it gives back no buffer and never arms its timer again, which no real microphone does.)
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as later } from 'node:timers/promises';

import { privateBusArguments } from '../shell/private_bus.mjs';

function installedProgram(name) {
  return ['/usr/bin', '/usr/local/bin'].map((folder) => path.join(folder, name)).find((file) => existsSync(file));
}
const [pipewire, pipewireDump, wireplumber, busDaemon, sox] = [
  'pipewire',
  'pw-dump',
  'wireplumber',
  'dbus-daemon',
  'sox',
].map(installedProgram);
// Why a sound server cannot be run here; false when it can.
export const soundServerMissing =
  !(pipewire && pipewireDump && wireplumber && busDaemon && sox) &&
  'PipeWire, its session manager, D-Bus or sox is not installed';

const PIPEWIRE_CONFIG = `
context.properties = { core.daemon = true core.name = pipewire-0 }
context.spa-libs = {
  audio.convert.* = audioconvert/libspa-audioconvert
  audiotestsrc = audiotestsrc/libspa-audiotestsrc
  support.* = support/libspa-support
}
context.modules = [
  { name = libpipewire-module-rt args = { nice.level = -11 } flags = [ ifexists nofail ] }
  { name = libpipewire-module-protocol-native }
  { name = libpipewire-module-metadata }
  { name = libpipewire-module-spa-node-factory }
  { name = libpipewire-module-client-node }
  { name = libpipewire-module-access }
  { name = libpipewire-module-adapter }
  { name = libpipewire-module-link-factory }
  { name = libpipewire-module-pipe-tunnel
    args = { tunnel.mode = source pipe.filename = "@TONE@" audio.format = F32LE audio.rate = 48000 audio.channels = 1
             stream.props = { node.name = test-tone media.class = Audio/Source priority.session = 100000 } } }
]
context.objects = [
  { factory = metadata args = { metadata.name = default } }
  { factory = spa-node-factory
    args = { factory.name = support.node.driver node.name = test-clock priority.driver = 20000 } }
]
`;

// Every object the server of `env` has, as pw-dump lists them. Objects that change while it dumps
// are listed again in a list of their own after the first (a gone one with no info): the last word
// on each counts.
export function soundServerObjects(env) {
  const dump = execFileSync(pipewireDump, [], { env, encoding: 'utf8', timeout: 20_000 });
  const objects = new Map();
  for (const list of dump.split(/^(?=\[\s*$)/m).filter((text) => text.trim())) {
    for (const object of JSON.parse(list)) {
      if (object.info === null) objects.delete(object.id);
      else objects.set(object.id, object);
    }
  }
  return [...objects.values()];
}

function started(program, args, env) {
  const child = spawn(program, args, { env, stdio: ['ignore', 'pipe', 'ignore'] });
  child.out = '';
  child.stdout.on('data', (data) => (child.out += data));
  child.ended = new Promise((resolve) => child.once('close', resolve));
  return child;
}

async function until(what, check, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await later(20);
  }
}

// Starts the server of `home` (its runtime folder is env.XDG_RUNTIME_DIR) and waits until its
// session manager has chosen the microphone. Returns the environment that reaches it, and what
// stops it.
export async function soundServer(home, env) {
  const config = path.join(home, 'pipewire.conf');
  const tone = path.join(home, 'microphone-tone');
  execFileSync('mkfifo', [tone]);
  writeFileSync(config, PIPEWIRE_CONFIG.replace('@TONE@', tone));
  writeFileSync(path.join(home, '.asoundrc'), 'pcm.!default { type pipewire }\n');
  const processes = [started(busDaemon, privateBusArguments(path.join(home, 'bus')), env)];
  const stop = async () => {
    for (const one of processes.reverse()) {
      one.kill('SIGKILL');
      await one.ended;
    }
  };
  try {
    const [bus] = processes;
    const address = await until('the session bus', () => bus.out.includes('\n') && bus.out.split('\n')[0], 60_000);
    const reached = { ...env, DBUS_SESSION_BUS_ADDRESS: address };
    processes.push(started(pipewire, ['-c', config], reached));
    // An hour of the tone at the server's format, written as fast as the server reads it.
    const toneArguments = ['-q', '-n', '-r', '48000', '-c', '1', '-e', 'floating-point', '-b', '32', '-t', 'raw'];
    processes.push(
      started(
        'sh',
        ['-c', `exec "$0" "$@" > "$TONE"`, sox, ...toneArguments, '-', 'synth', '3600', 'sine', '440', 'vol', '0.5'],
        { ...reached, TONE: tone },
      ),
    );
    await until('the sound server', () => existsSync(path.join(env.XDG_RUNTIME_DIR, 'pipewire-0')), 60_000);
    processes.push(started(wireplumber, [], reached));
    await until(
      'the session manager to choose the microphone',
      () =>
        soundServerObjects(reached).some((object) =>
          (object.metadata ?? []).some((entry) => entry.key === 'default.audio.source'),
        ),
      60_000,
    );
    return { env: reached, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}
