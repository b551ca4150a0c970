// A microphone that speaks: the user's own sound card gets a capture device that plays words
// spoken by espeak-ng, over and over, for as long as the test runs.
import { execFileSync, spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';

// Writes ~/.asoundrc in `home`: the null device keeps time and the file plugin fills the capture
// buffer from a pipe that plays the speech as raw 16 kHz mono samples, again each time the
// device opens and for as long as it reads. The device reads faster than real time and keeps
// reading between takes, so a file would soon be used up. Returns what stops the speaker.
export function speakingMicrophone(home, words) {
  const wav = path.join(home, 'speech.wav');
  const raw = path.join(home, 'speech.raw');
  const pipe = path.join(home, 'speech.pipe');
  execFileSync('espeak-ng', ['-w', wav, words]);
  execFileSync('sox', [wav, '-r', '16000', '-c', '1', '-b', '16', '-e', 'signed-integer', '-t', 'raw', raw]);
  execFileSync('mkfifo', [pipe]);
  // Its own process group, so that stopping it ends the copy that waits for a reader too.
  const speaker = spawn('sh', ['-c', 'while :; do while cat "$0"; do :; done > "$1"; done', raw, pipe], {
    stdio: 'ignore',
    detached: true,
  });
  writeFileSync(
    path.join(home, '.asoundrc'),
    `pcm.speech { type file slave { pcm "null" } file "/dev/null" infile "${pipe}" format "raw" }
pcm.!default { type plug slave { pcm "speech" format S16_LE rate 16000 channels 1 } }
`,
  );
  return {
    stop() {
      if (speaker.exitCode === null) process.kill(-speaker.pid, 'SIGTERM');
    },
  };
}
