// The program started as the user starts it: no DevTools port, nothing attached.
import { spawn } from 'node:child_process';

// Resolves once the program's output has the line `ready` (such as the engine's or the window's
// mark); `env` adds to the home's environment. The result has the process, its environment and
// output, and `exit`, as the tests' harness gives them, so that stopApp ends it too.
export async function startAlone(home, env, program, ready) {
  // Loaded here: the harness wants the program named, which the benchmark does after its imports.
  const { homeEnvironment } = await import('../../tests/shell/app_harness.mjs');
  const app = { output: '', env: { ...homeEnvironment(home), ...env } };
  app.child = spawn(program, [], { env: app.env, stdio: ['ignore', 'pipe', 'pipe'] });
  app.exit = new Promise((resolve) => app.child.once('exit', (code, signal) => resolve({ code, signal })));
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no "${ready}" within two minutes:\n${app.output}`)), 120_000);
    const take = (data) => {
      app.output += data;
      if (!app.output.includes(ready)) return;
      clearTimeout(timer);
      resolve();
    };
    app.child.stdout.on('data', take);
    app.child.stderr.on('data', take);
    app.exit.then(() => {
      clearTimeout(timer);
      reject(new Error(`the program ended:\n${app.output}`));
    });
  });
  return app;
}
