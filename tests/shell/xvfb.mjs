// A private virtual X display for the tests that need a real one.
import { spawn } from 'node:child_process';

// Starts Xvfb on a free display; resolves with the process and the display's number.
export function startDisplay(xvfbPath) {
  const xvfb = spawn(xvfbPath, ['-displayfd', '3', '-screen', '0', '1280x800x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  return new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (data) => {
      text += data;
      if (text.includes('\n')) resolve({ xvfb, display: text.trim() });
    });
    xvfb.once('exit', () => reject(new Error('Xvfb ended before it named its display')));
  });
}
