// A microphone that speaks: the user's own sound card gets a capture device that plays words
// spoken by espeak-ng, over and over, for as long as the test runs.
import { execFileSync, spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';

// Runs in its own process: copies the speech into the pipe at the pace of a real microphone
// (16 kHz mono, 16-bit), from the start again each time the device opens it. The null device
// underneath keeps no time, so without the pace a take of one second would hold a minute of
// sound.
const speakerProgram = `
const fs = require('node:fs');
const [raw, pipe] = process.argv.slice(1);
const speech = fs.readFileSync(raw);
const bytesPerSecond = 32000;
const piece = 640;
const pause = (ms) => Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
for (;;) {
  const fd = fs.openSync(pipe, 'w');
  const start = Date.now();
  let sent = 0;
  try {
    for (;;) {
      const at = sent % speech.length;
      fs.writeSync(fd, speech, at, Math.min(piece, speech.length - at));
      sent += Math.min(piece, speech.length - at);
      const ahead = (sent * 1000) / bytesPerSecond - (Date.now() - start);
      if (ahead > 0) pause(ahead);
    }
  } catch {
    // The device closed the pipe.
  }
  fs.closeSync(fd);
}
`;

// Writes ~/.asoundrc in `home`: the null device underneath and the file plugin filling the capture
// buffer from a pipe that the speaker fills as raw 16 kHz mono samples. Returns what stops the
// speaker. With `silent`, the speaker starts only at speak(): until then the sound system, which
// opens the pipe as it comes up, waits for it, as one whose server never answers.
export function speakingMicrophone(home, words, { silent = false } = {}) {
  const wav = path.join(home, 'speech.wav');
  const raw = path.join(home, 'speech.raw');
  const pipe = path.join(home, 'speech.pipe');
  execFileSync('espeak-ng', ['-w', wav, words]);
  execFileSync('sox', [wav, '-r', '16000', '-c', '1', '-b', '16', '-e', 'signed-integer', '-t', 'raw', raw]);
  execFileSync('mkfifo', [pipe]);
  let speaker;
  const speak = () => {
    speaker ??= spawn(process.execPath, ['-e', speakerProgram, raw, pipe], { stdio: 'ignore' });
  };
  if (!silent) speak();
  writeFileSync(
    path.join(home, '.asoundrc'),
    `pcm.speech { type file slave { pcm "null" } file "/dev/null" infile "${pipe}" format "raw" }
pcm.!default { type plug slave { pcm "speech" format S16_LE rate 16000 channels 1 } }
`,
  );
  return {
    speak,
    stop() {
      if (speaker && speaker.exitCode === null) speaker.kill('SIGTERM');
    },
  };
}
