// A microphone that speaks: the user's own sound card gets a capture device that plays words
// spoken by espeak-ng, over and over, for as long as the test runs.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { closeSync, existsSync, openSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';

// The device (test_microphone.c) keeps time as a sound card does: started, it hears the speech at
// its pace whoever reads, and what nobody read in time is lost; stopped, it hears nothing.
const plugin = process.env.FERROWHISTLE_TEST_MICROPHONE;

// Writes ~/.asoundrc in `home`: the default capture device plays the speech of `words` as raw
// 16 kHz mono samples. Returns what stops it. With `silent`, the device opens only once speak() is
// called: until then the sound system, which opens it as it comes up, waits for it, as one whose
// server never answers. pullOut() takes the device away as a USB headset pulled out (a handle open
// on it fails from then on), plugBack() puts it back (a new opening records).
export function speakingMicrophone(home, words, { silent = false } = {}) {
  assert.ok(plugin && existsSync(plugin), 'FERROWHISTLE_TEST_MICROPHONE must name the test microphone device');
  const wav = path.join(home, 'speech.wav');
  const raw = path.join(home, 'speech.raw');
  // Opening the device waits until the pipe is open for writing here.
  const gate = path.join(home, 'speech.pipe');
  // The device is plugged in while this file is there.
  const plugged = path.join(home, 'speech.plugged');
  const plugBack = () => writeFileSync(plugged, '');
  plugBack();
  execFileSync('espeak-ng', ['-w', wav, words]);
  execFileSync('sox', [wav, '-r', '16000', '-c', '1', '-b', '16', '-e', 'signed-integer', '-t', 'raw', raw]);
  execFileSync('mkfifo', [gate]);
  let held;
  // Open at both ends here, so that this never waits for the device.
  const speak = () => {
    held ??= openSync(gate, 'r+');
  };
  if (!silent) speak();
  writeFileSync(
    path.join(home, '.asoundrc'),
    `pcm_type.test_microphone { lib "${plugin}" }
pcm.speech { type test_microphone file "${raw}" gate "${gate}" plugged "${plugged}" }
pcm.!default { type plug slave { pcm "speech" } }
`,
  );
  return {
    speak,
    pullOut: () => rmSync(plugged, { force: true }),
    plugBack,
    stop() {
      if (held !== undefined) closeSync(held);
      held = undefined;
    },
  };
}
