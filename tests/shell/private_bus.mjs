// A session bus of a suite's own that starts on demand only the services the suite names, never
// those installed on the machine: a desktop's portal or notification service must not answer in a
// stand-in's place.
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';

// The desktop's accessibility bus, started on demand as a desktop session starts it. Its settings
// (accessibility turned on) live in its memory, not in the user's desktop settings.
const launcher = process.env.FERROWHISTLE_ATSPI_BUS_LAUNCHER;
export const ACCESSIBILITY_BUS = { name: 'org.a11y.Bus', command: launcher && `/usr/bin/env GSETTINGS_BACKEND=memory ${launcher}` };

const escaped = (text) => text.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;');

// The arguments that start dbus-daemon on such a bus, its socket and configuration in `folder`
// (made here); its first line is the bus's address. `services`: { name, command } each, the command
// line the bus runs for the name.
export function privateBusArguments(folder, services = []) {
  const serviceFolder = path.join(folder, 'services');
  mkdirSync(serviceFolder, { recursive: true, mode: 0o700 });
  // The services' runtime folder is the bus's own: without one, the accessibility bus of every
  // suite running at once takes the same socket in the home folder, and programs of one suite find
  // another suite's bus.
  const runtime = path.join(folder, 'runtime');
  mkdirSync(runtime, { recursive: true, mode: 0o700 });
  for (const { name, command } of services) {
    if (!command) throw new Error(`no command for the bus service ${name}`);
    writeFileSync(path.join(serviceFolder, `${name}.service`), `[D-BUS Service]\nName=${name}\nExec=/usr/bin/env XDG_RUNTIME_DIR=${runtime} ${command}\n`);
  }
  // The standard session configuration without the machine's service folders.
  const config = path.join(folder, 'session.conf');
  writeFileSync(
    config,
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=${escaped(folder)}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>${escaped(serviceFolder)}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
  );
  return [`--config-file=${config}`, '--nofork', '--print-address=1'];
}

// The process ids of the programs whose window the accessibility bus marks active, found the way
// the program finds the one in front before a take: a freshly started program is named there only
// once it has joined the bus and taken the focus in its own eyes, a moment after the compositor
// gave it.
export function activeAccessiblePrograms(env) {
  const call = (where, ...args) =>
    execFileSync('gdbus', ['call', ...where, ...args], { env, timeout: 10_000 }).toString();
  const [, address] = /'([^']+)'/.exec(
    call(['--session'], '--dest', 'org.a11y.Bus', '--object-path', '/org/a11y/bus', '--method', 'org.a11y.Bus.GetAddress'),
  );
  const bus = ['--address', address];
  const children = (name, object) =>
    [...call(bus, '--dest', name, '--object-path', object, '--method', 'org.a11y.atspi.Accessible.GetChildren')
      .matchAll(/\('([^']+)', (?:objectpath )?'([^']+)'\)/g)].map(([, child, childPath]) => ({ name: child, path: childPath }));
  const ACTIVE = 1;
  const pids = [];
  for (const program of children('org.a11y.atspi.Registry', '/org/a11y/atspi/accessible/root')) {
    try {
      const active = children(program.name, program.path).some(({ name, path: windowPath }) => {
        const [, first] = /\[(?:uint32 )?(\d+)/.exec(call(bus, '--dest', name, '--object-path', windowPath, '--method', 'org.a11y.atspi.Accessible.GetState'));
        return (Number(first) & (1 << ACTIVE)) !== 0;
      });
      if (!active) continue;
      const owner = call(bus, '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.GetConnectionUnixProcessID', `'${program.name}'`);
      pids.push(Number(/(\d+),?\)\s*$/.exec(owner)[1]));
    } catch {
      // A program that leaves or does not answer is not in front.
    }
  }
  return pids;
}
