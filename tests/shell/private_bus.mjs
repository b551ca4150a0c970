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
