// The processor time and wake-ups of a program and every process it started (the web engine's),
// thread by thread, from /proc.
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';

const TICKS = 100;

export const read = (file) => {
  try {
    return readFileSync(file, 'utf8');
  } catch {
    return null; // ended meanwhile
  }
};
const statFields = (file) => read(file)?.split(') ')[1]?.split(' ') ?? null;

// The program and every process below it.
function processTree(programPid) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const fields = statFields(`/proc/${entry}/stat`);
    if (fields) parents.set(Number(entry), Number(fields[1]));
  }
  const tree = [programPid];
  for (let index = 0; index < tree.length; index += 1) {
    for (const [pid, parent] of parents) if (parent === tree[index]) tree.push(pid);
  }
  return tree;
}

function processLabel(pid, programPid) {
  if (pid === programPid) return 'program';
  const type = /--type=([a-z-]+)/.exec((read(`/proc/${pid}/cmdline`) ?? '').replaceAll('\0', ' '));
  return type ? type[1] : path.basename((read(`/proc/${pid}/cmdline`) ?? '?').split('\0')[0]);
}

// Per thread: the processor seconds and the context switches so far.
export function snapshot(programPid) {
  const threads = new Map();
  for (const pid of processTree(programPid)) {
    const label = processLabel(pid, programPid);
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const tid of tasks) {
      const fields = statFields(`/proc/${pid}/task/${tid}/stat`);
      const status = read(`/proc/${pid}/task/${tid}/status`);
      if (!fields || !status) continue;
      const switches = [...status.matchAll(/^(?:non)?voluntary_ctxt_switches:\s+(\d+)/gm)].reduce(
        (sum, m) => sum + Number(m[1]),
        0,
      );
      const name = (read(`/proc/${pid}/task/${tid}/comm`) ?? '?').trim();
      threads.set(`${pid}/${tid}`, {
        pid,
        label,
        name,
        cpu: (Number(fields[11]) + Number(fields[12])) / TICKS,
        switches,
      });
    }
  }
  return threads;
}

// Each thread's processor seconds and switches between two snapshots; a thread born meanwhile
// counts from nothing, one that ended meanwhile is lost with what it used.
export function threadsBetween(before, after) {
  return [...after].map(([key, now]) => {
    const then = before.get(key) ?? { cpu: 0, switches: 0 };
    return {
      ...now,
      cpu: now.cpu - then.cpu,
      switches: now.switches - then.switches,
    };
  });
}

export const sumOf = (threads, field) => threads.reduce((total, thread) => total + thread[field], 0);
