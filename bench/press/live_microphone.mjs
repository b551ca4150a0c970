// A microphone that speaks: the words come at the pace of speech and what is said while nobody
// records is gone, not kept for later. The device under it keeps no time of its own (the tests'
// speaking microphone does), so a take's length read through it is not the program's. It also notes when a recording begins to read it: the first
// recorded sample of each take, to within a few milliseconds, on the clock of this machine
// (performance.timeOrigin + performance.now() in milliseconds); and which of the pauses it saw were
// its own: kept from running on a busy machine, it writes what it owes at once on waking, which
// can fill the pipe however well the reader keeps up.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

// The pipe is kept at its smallest (one page: 128 ms of sound); a piece of 20 ms is written only
// while there is room, else dropped. A read after a pause (or the first read of all) is noted as the
// start of a take: seen as the pipe holding less than it held.
const speakerProgram = String.raw`
import fcntl, os, sys, termios, time, struct
raw, pipe, starts, ready, own = sys.argv[1:6]
speech = open(raw, 'rb').read()
piece = 640  # 20 ms of 16 kHz 16-bit mono
def queued(fd):
    return struct.unpack('i', fcntl.ioctl(fd, termios.FIONREAD, b'\0\0\0\0'))[0]
def now_ms():
    return time.clock_gettime(time.CLOCK_REALTIME) * 1000.0
# Held open at both ends for the whole run: a device that opens and closes the pipe (the sound
# library looks at every device when it starts) neither waits for this process to open it again
# nor leaves it writing to nobody.
fd = os.open(pipe, os.O_RDWR | os.O_NONBLOCK)
cap = fcntl.fcntl(fd, 1031, 4096)  # F_SETPIPE_SZ: the size it got
open(ready, 'w').close()
# Nobody has read yet: the first read is a start whenever it comes.
at, nxt, reading, idle_since = 0, time.monotonic(), False, float('-inf')
polled = time.monotonic()
left = 0  # what the pipe held when last looked at
while True:
    # Polled every 2 ms between pieces: a read after a pause is seen at once.
    while time.monotonic() < nxt:
        polled = time.monotonic()
        q = queued(fd)
        if q < left and not reading and time.monotonic() - idle_since > 0.3:
            reading = True
            with open(starts, 'a') as out:
                out.write('%.1f\n' % now_ms())
        left = q
        time.sleep(0.002)
    nxt += 0.02
    chunk = speech[at:at + piece]
    at = (at + piece) % (len(speech) - len(speech) % piece)
    try:
        if queued(fd) + piece > cap:
            raise BlockingIOError
        os.write(fd, chunk)
        left = queued(fd)
    except BlockingIOError:
        # Full (a pipe of one page takes no piece once its reader took part of it): nobody reads.
        if reading:
            if time.monotonic() - polled > 0.1:
                with open(own, 'a') as out:
                    out.write('%.1f\n' % now_ms())
            reading, idle_since = False, time.monotonic()
`;

// Writes ~/.asoundrc in `home` so that the default capture device reads the speech of `words`.
// Returns the takes' first-sample times so far, and what stops the speaker.
export function liveMicrophone(home, words) {
  const wav = path.join(home, 'speech.wav');
  const raw = path.join(home, 'speech.raw');
  const pipe = path.join(home, 'speech.pipe');
  const starts = path.join(home, 'speech.starts');
  const own = path.join(home, 'speech.own-pauses');
  execFileSync('espeak-ng', ['-w', wav, words]);
  execFileSync('sox', [wav, '-r', '16000', '-c', '1', '-b', '16', '-e', 'signed-integer', '-t', 'raw', raw]);
  execFileSync('mkfifo', [pipe]);
  const ready = path.join(home, 'speech.ready');
  writeFileSync(starts, '');
  writeFileSync(own, '');
  const speaker = spawn('python3', ['-c', speakerProgram, raw, pipe, starts, ready, own], { stdio: 'ignore' });
  // Speaking before anything opens the device: under load the interpreter takes seconds to start,
  // and a program opening the device meanwhile would wait for it.
  const pause = new Int32Array(new SharedArrayBuffer(4));
  const until = Date.now() + 60_000;
  while (!existsSync(ready)) {
    if (Date.now() > until || speaker.exitCode !== null) throw new Error('the test microphone did not start');
    Atomics.wait(pause, 0, 0, 20);
  }
  writeFileSync(
    path.join(home, '.asoundrc'),
    `pcm.speech { type file slave { pcm "null" } file "/dev/null" infile "${pipe}" format "raw" }
pcm.!default { type plug slave { pcm "speech" format S16_LE rate 16000 channels 1 } }
`,
  );
  return {
    firstSamples: () => readFileSync(starts, 'utf8').split('\n').filter(Boolean).map(Number),
    // When the pauses this microphone caused itself began (the pipe found full as it caught up).
    ownPauses: () => readFileSync(own, 'utf8').split('\n').filter(Boolean).map(Number),
    stop() {
      if (speaker.exitCode === null) speaker.kill('SIGTERM');
    },
  };
}
