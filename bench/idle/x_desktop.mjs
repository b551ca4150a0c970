// What the rest benchmarks ask of a bare X display as a desktop would give it: a tray, the main
// window found and closed with its close button (x_desktop_stand_in.py does the X side).
import { execFileSync, spawn } from 'node:child_process';
import path from 'node:path';

const standIn = path.join(path.dirname(new URL(import.meta.url).pathname), 'x_desktop_stand_in.py');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A tray on `display` (such as ':5') until the process it resolves with is killed.
export function startTray(display) {
  const tray = spawn('python3', [standIn, 'tray', display], { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    tray.stdout.once('data', () => resolve(tray));
    tray.once('exit', () => reject(new Error('the stand-in tray ended')));
  });
}

// The main window (the program's only 800×600 one) while it is on the screen, else null.
export function shownMainWindow(display) {
  const xwininfo = (...args) => execFileSync('xwininfo', [...args, '-display', display], { encoding: 'utf8' });
  return (
    xwininfo('-root', '-tree')
      .split('\n')
      .filter((line) => line.includes('"Ferrowhistle') && line.includes(' 800x600+'))
      .map((line) => line.trim().split(' ')[0])
      .find((id) => /Map State: IsViewable/.test(xwininfo('-id', id))) ?? null
  );
}

export async function untilMainWindow(display, shown) {
  const deadline = Date.now() + 30_000;
  while ((shownMainWindow(display) !== null) !== shown) {
    if (Date.now() > deadline) throw new Error(`the main window was not ${shown ? 'shown' : 'closed'} within 30 s`);
    await sleep(50);
  }
}

// Closes the main window as its title bar's close button does; resolves once it is off the screen.
export async function closeMainWindow(display) {
  const id = shownMainWindow(display);
  if (id !== null) execFileSync('python3', [standIn, 'close', display, id]);
  await untilMainWindow(display, false);
}
