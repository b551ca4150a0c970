// A private headless sway for a page suite: its own folder, no X11, no input devices. sway refuses
// to run as root, so a suite run as root starts it as an unprivileged user in a folder its own.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, chownSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';

const UNPRIVILEGED = 65534;

export const swayInstalled = () => {
  try {
    execFileSync('sh', ['-c', 'command -v sway'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
};

// Starts the compositor in `folder`; resolves with the child, its Wayland socket's full path and its
// IPC socket.
export async function startSway(folder) {
  const own = path.join(folder, 'compositor');
  mkdirSync(own, { mode: 0o700 });
  chmodSync(folder, 0o711);
  const root = process.getuid() === 0;
  if (root) chownSync(own, UNPRIVILEGED, UNPRIVILEGED);
  const config = path.join(folder, 'sway.config');
  writeFileSync(config, 'xwayland disable\noutput HEADLESS-1 resolution 1280x800\n', { mode: 0o644 });
  const command = root
    ? ['setpriv', [`--reuid=${UNPRIVILEGED}`, `--regid=${UNPRIVILEGED}`, '--clear-groups', 'sway', '-c', config]]
    : ['sway', ['-c', config]];
  const env = { ...process.env, XDG_RUNTIME_DIR: own, HOME: own, WLR_BACKENDS: 'headless', WLR_LIBINPUT_NO_DEVICES: '1', WLR_RENDERER: 'pixman' };
  delete env.WAYLAND_DISPLAY;
  delete env.DISPLAY;
  const child = spawn(command[0], command[1], { env, stdio: 'ignore' });
  const socket = (prefix) => readdirSync(own).find((name) => name.startsWith(prefix) && !name.endsWith('.lock'));
  const deadline = Date.now() + 20_000;
  // sway makes its IPC socket once it takes clients.
  while (!socket('sway-ipc.')) {
    assert.ok(child.exitCode === null, 'sway ended before it was ready');
    assert.ok(Date.now() < deadline, 'sway did not start');
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return { child, wayland: path.join(own, socket('wayland-')), ipc: path.join(own, socket('sway-ipc.')) };
}

// The window the compositor gives the keyboard focus to: its process id and name.
export function focusedWindow(sway) {
  const tree = JSON.parse(execFileSync('swaymsg', ['-r', '-s', sway.ipc, '-t', 'get_tree'], { timeout: 10_000 }).toString());
  const visit = (node) => (node.focused ? node : [...(node.nodes ?? []), ...(node.floating_nodes ?? [])].map(visit).find(Boolean));
  const node = visit(tree);
  return { pid: node?.pid, name: node?.name };
}

// Whether the process `pid` has a floating window (a window the compositor does not tile, such as
// the program's pill) on the screen.
export function programHasFloatingWindow(sway, pid) {
  const tree = JSON.parse(execFileSync('swaymsg', ['-r', '-s', sway.ipc, '-t', 'get_tree'], { timeout: 10_000 }).toString());
  const walk = (node) => [node, ...[...(node.nodes ?? []), ...(node.floating_nodes ?? [])].flatMap(walk)];
  return walk(tree).some((node) => node.type === 'floating_con' && node.pid === pid);
}
