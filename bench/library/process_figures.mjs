// The figures of the program's processes and of its pages' processes, from /proc, for the
// benchmarks that drive the real program.
import { readFileSync, readdirSync } from 'node:fs';

const TICKS = 100;
export function statOf(pid) {
  try {
    const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
    return { cpu: (Number(fields[11]) + Number(fields[12])) / TICKS, ppid: Number(fields[1]) };
  } catch {
    return null;
  }
}
export function memoryOf(pid, key) {
  try {
    const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((text) => text.startsWith(`${key}:`));
    return line ? Number(line.split(/\s+/)[1]) * 1024 : 0;
  } catch {
    return 0;
  }
}
const commandOf = (pid) => readFileSync(`/proc/${pid}/cmdline`, 'utf8');
// The web engine's renderers started by the program (the pages' processes). Without the sandbox a
// renderer forked by the zygote keeps the zygote's command line: a zygote's child is one too.
export function renderers(programPid) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const command = commandOf(entry);
      const forked = command.includes('--type=zygote') && commandOf(statOf(Number(entry))?.ppid ?? 1).includes('--type=zygote');
      if (!command.includes('--type=renderer') && !forked) continue;
      let pid = Number(entry);
      for (let depth = 0; depth < 4 && pid > 1; depth += 1) {
        pid = statOf(pid)?.ppid ?? 1;
        if (pid === programPid) {
          found.push(Number(entry));
          break;
        }
      }
    } catch {
      // a process that ended meanwhile
    }
  }
  return found;
}
export const cpuOf = (pids) => pids.reduce((sum, pid) => sum + (statOf(pid)?.cpu ?? 0), 0);
export const rssOf = (pids) => pids.reduce((sum, pid) => sum + memoryOf(pid, 'VmRSS'), 0);

// Waits until the program has used no processor for half a second (within a minute).
export async function settled(app) {
  const deadline = Date.now() + 60_000;
  let last = cpuOf([app.child.pid]);
  while (Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 500));
    const now = cpuOf([app.child.pid]);
    if (now - last < 0.02) return;
    last = now;
  }
}

