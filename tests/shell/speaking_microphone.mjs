// A microphone that speaks: the user's own sound card gets a capture device that plays words
// spoken by espeak-ng, looped for as long as the program reads.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';

// Writes ~/.asoundrc in `home`: the null device keeps time, the file plugin fills the capture
// buffer from the speech as raw 16 kHz mono samples.
export function speakingMicrophone(home, words) {
  const wav = path.join(home, 'speech.wav');
  const raw = path.join(home, 'speech.raw');
  execFileSync('espeak-ng', ['-w', wav, words]);
  execFileSync('sox', [wav, '-r', '16000', '-c', '1', '-b', '16', '-e', 'signed-integer', '-t', 'raw', raw]);
  writeFileSync(
    path.join(home, '.asoundrc'),
    `pcm.speech { type file slave { pcm "null" } file "/dev/null" infile "${raw}" format "raw" }
pcm.!default { type plug slave { pcm "speech" format S16_LE rate 16000 channels 1 } }
`,
  );
}
