// Runs pressed programs as a desktop's shortcut runner does: one process, started before the
// presses, that spawns each program and reports its moments, so that no figure counts this
// benchmark's own wait for a processor.
import { spawn } from 'node:child_process';

// The shortcut runner `launcher` (fw_press_launcher) with the session's environment `env`. Each
// press resolves with the pressed program's wall and processor milliseconds and what it said, and
// the moment it was started on the monotonic clock (`monotonic`, the clock of the program's log stamps) and the real
// one (`realtime`, the test microphone's); it fails with what the program said on a non-zero status.
export function shortcutRunner(launcher, env) {
  const child = spawn(launcher, [], { env, stdio: ['pipe', 'pipe', 'inherit'] });
  const waiting = [];
  let pending = '';
  child.stdout.on('data', (data) => {
    pending += data;
    for (let end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
      const line = pending.slice(0, end);
      pending = pending.slice(end + 1);
      waiting.shift()?.resolve(JSON.parse(line));
    }
  });
  child.once('exit', () => waiting.splice(0).forEach(({ reject }) => reject(new Error('the shortcut runner ended'))));
  const run = (command, argument) =>
    new Promise((resolve, reject) => {
      waiting.push({ resolve, reject });
      child.stdin.write(`${command}\t${argument}\n`);
    });
  return {
    async press(command, argument) {
      const ran = await run(command, argument);
      if (ran.status !== 0) throw new Error(`${command} ${argument}: status ${ran.status}: ${ran.err}`);
      return { ...ran, told: ran.out.trim() || '(nothing)' };
    },
    // The same, whatever its status: what it said on either stream as `told`.
    async attempt(command, argument) {
      const ran = await run(command, argument);
      return { ...ran, told: (ran.out + ran.err).trim() || '(nothing)' };
    },
    stop() {
      child.stdin.end();
    },
  };
}
