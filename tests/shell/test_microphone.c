// A capture device for the tests that keeps time as a sound card does: started, it has one frame
// more of the speech for every 1/16000 s on the monotonic clock, whoever reads; what its buffer
// cannot hold is lost, the oldest first, as a card that runs on through an overrun loses it; and
// stopped it keeps nothing. The speech is a raw 16 kHz mono 16-bit file, played from its start at each start and
// over again. With `gate`, opening waits until something holds that pipe open for writing (a
// sound system that does not answer yet), and the open device holds it for as long as it is open.
// With `plugged`, the device is plugged in while that file exists, and gone while it does not, as
// a USB headset pulled out: it does not open, and a handle opened before reports itself
// disconnected from then on (every call fails with ENODEV, a wait ends at once with POLLERR), also
// once the device is plugged back in, when only a new opening records.
//
//   pcm_type.test_microphone { lib "/path/to/libasound_module_pcm_test_microphone.so" }
//   pcm.speech { type test_microphone file "/path/speech.raw" gate "/path/speech.pipe" plugged "/path/plugged" }
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

enum { RATE = 16000 };

typedef struct {
  snd_pcm_ioplug_t io;
  int16_t *speech;
  size_t speech_frames;
  int gate;
  char *plugged;  // the file that is there while the device is plugged in; none: always plugged in
  int gone;       // the device was pulled out while this handle was open
  struct timespec started;
  snd_pcm_uframes_t appl_at_start;
  uint64_t served;   // frames handed to the reader since the start
  uint64_t dropped;  // frames heard since the start that nobody read in time
  uint64_t written;  // frames the card has put in its buffer since the start
  int running;
} test_microphone;

static uint64_t frames_since(const struct timespec *from) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  const int64_t ns = (int64_t)(now.tv_sec - from->tv_sec) * 1000000000 + (now.tv_nsec - from->tv_nsec);
  return ns <= 0 ? 0 : (uint64_t)ns * RATE / 1000000000;
}

// Whether the device was pulled out since it was opened; once it was, the handle stays dead, as a
// real card's does. The state is what the sound library then answers every call with, and a wait
// on it ends at once, every time, as the kernel's does.
static int pulled_out(test_microphone *mic) {
  struct stat there;
  if (!mic->gone && mic->plugged && stat(mic->plugged, &there) != 0) {
    mic->gone = 1;
    mic->running = 0;
    snd_pcm_ioplug_set_state(&mic->io, SND_PCM_STATE_DISCONNECTED);
    // Expired once and never read again, the timer stays readable: a periodic one, re-armed at each
    // read, kept the drain below reading for as long as it fired faster than the reads came.
    const struct itimerspec once = {{0, 0}, {0, 1}};
    (void)timerfd_settime(mic->io.poll_fd, 0, &once, NULL);
  }
  return mic->gone;
}

static snd_pcm_uframes_t taken(const test_microphone *mic) { return mic->io.appl_ptr - mic->appl_at_start; }

static int arm(test_microphone *mic, snd_pcm_uframes_t period) {
  const long ns = period == 0 ? 0 : (long)((uint64_t)period * 1000000000 / RATE);
  struct itimerspec every = {{ns / 1000000000, ns % 1000000000}, {ns / 1000000000, ns % 1000000000}};
  return timerfd_settime(mic->io.poll_fd, 0, &every, NULL) == 0 ? 0 : -errno;
}

static int mic_prepare(snd_pcm_ioplug_t *io) { return pulled_out(io->private_data) ? -ENODEV : 0; }

static int mic_start(snd_pcm_ioplug_t *io) {
  test_microphone *mic = io->private_data;
  if (pulled_out(mic)) return -ENODEV;
  clock_gettime(CLOCK_MONOTONIC, &mic->started);
  mic->appl_at_start = io->appl_ptr;
  mic->served = 0;
  mic->dropped = 0;
  mic->written = 0;
  mic->running = 1;
  return arm(mic, io->period_size);
}

static int mic_stop(snd_pcm_ioplug_t *io) {
  test_microphone *mic = io->private_data;
  mic->running = 0;
  return pulled_out(mic) ? -ENODEV : arm(mic, 0);
}

// What the card has written since the start: a buffer ahead of the reader at most, the oldest
// overwritten first.
static uint64_t heard(test_microphone *mic) {
  if (!mic->running) return mic->written;
  uint64_t now = frames_since(&mic->started) - mic->dropped;
  const uint64_t limit = taken(mic) + mic->io.buffer_size;
  if (now > limit) {
    mic->dropped += now - limit;
    now = limit;
  }
  if (now > mic->written) mic->written = now;
  return mic->written;
}

// A handle whose device is gone keeps its last position; its state says the rest.
static snd_pcm_sframes_t mic_pointer(snd_pcm_ioplug_t *io) {
  test_microphone *mic = io->private_data;
  (void)pulled_out(mic);
  return (snd_pcm_sframes_t)heard(mic);
}

static snd_pcm_sframes_t mic_transfer(snd_pcm_ioplug_t *io, const snd_pcm_channel_area_t *areas,
                                      snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
  test_microphone *mic = io->private_data;
  int16_t *to = (int16_t *)((char *)areas->addr + (areas->first + areas->step * offset) / 8);
  for (snd_pcm_uframes_t frame = 0; frame < size; ++frame) {
    // What the card overwrote before it was read is skipped in the speech too: the reader gets the
    // newest sound, not the sound from where it stopped reading.
    to[frame] = mic->speech[(mic->served + mic->dropped + frame) % mic->speech_frames];
  }
  mic->served += size;
  return (snd_pcm_sframes_t)size;
}

static int mic_poll_revents(snd_pcm_ioplug_t *io, struct pollfd *pfd, unsigned int nfds, unsigned short *revents) {
  test_microphone *mic = io->private_data;
  (void)nfds;
  if (pulled_out(mic)) {
    *revents = POLLERR;
    return 0;
  }
  uint64_t ticks;
  while (read(pfd[0].fd, &ticks, sizeof ticks) > 0) {
  }
  *revents = mic->running && heard(mic) - taken(mic) >= io->period_size ? POLLIN : 0;
  return 0;
}

static int mic_close(snd_pcm_ioplug_t *io) {
  test_microphone *mic = io->private_data;
  close(io->poll_fd);
  if (mic->gate >= 0) close(mic->gate);
  free(mic->plugged);
  free(mic->speech);
  free(mic);
  return 0;
}

static const snd_pcm_ioplug_callback_t callbacks = {
    .prepare = mic_prepare,
    .start = mic_start,
    .stop = mic_stop,
    .pointer = mic_pointer,
    .transfer = mic_transfer,
    .close = mic_close,
    .poll_revents = mic_poll_revents,
};

static int read_speech(test_microphone *mic, const char *file) {
  FILE *in = fopen(file, "rb");
  if (!in) return -errno;
  fseek(in, 0, SEEK_END);
  const long bytes = ftell(in);
  fseek(in, 0, SEEK_SET);
  mic->speech_frames = bytes > 1 ? (size_t)bytes / 2 : 0;
  mic->speech = mic->speech_frames ? malloc(mic->speech_frames * 2) : NULL;
  const int whole = mic->speech && fread(mic->speech, 2, mic->speech_frames, in) == mic->speech_frames;
  fclose(in);
  return whole ? 0 : -EINVAL;
}

static int constrain(snd_pcm_ioplug_t *io) {
  static const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED, SND_PCM_ACCESS_MMAP_INTERLEAVED};
  static const unsigned int formats[] = {SND_PCM_FORMAT_S16_LE};
  int err;
  if ((err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 2, access)) < 0 ||
      (err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 1, formats)) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 1)) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, RATE, RATE)) < 0 ||
      // From 5 ms to half a second in periods, up to two seconds in a buffer, as a card allows.
      (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 160, 16000)) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0 ||
      (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 320, 64000)) < 0)
    return err;
  return 0;
}

SND_PCM_PLUGIN_DEFINE_FUNC(test_microphone) {
  (void)root;
  const char *file = NULL;
  const char *gate = NULL;
  const char *plugged = NULL;
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, conf) {
    snd_config_t *n = snd_config_iterator_entry(i);
    const char *id;
    if (snd_config_get_id(n, &id) < 0) continue;
    if (strcmp(id, "comment") == 0 || strcmp(id, "type") == 0 || strcmp(id, "hint") == 0) continue;
    if (strcmp(id, "file") == 0 && snd_config_get_string(n, &file) >= 0) continue;
    if (strcmp(id, "gate") == 0 && snd_config_get_string(n, &gate) >= 0) continue;
    if (strcmp(id, "plugged") == 0 && snd_config_get_string(n, &plugged) >= 0) continue;
    SNDERR("Unknown field %s", id);
    return -EINVAL;
  }
  if (!file || stream != SND_PCM_STREAM_CAPTURE) return -EINVAL;
  // Pulled out: there is no device to open, as there is no card.
  struct stat there;
  if (plugged && stat(plugged, &there) != 0) return -ENOENT;

  test_microphone *mic = calloc(1, sizeof *mic);
  if (!mic) return -ENOMEM;
  mic->gate = -1;
  int err = read_speech(mic, file);
  if (err == 0 && plugged && !(mic->plugged = strdup(plugged))) err = -ENOMEM;
  if (err == 0 && gate && (mic->gate = open(gate, O_RDONLY | O_CLOEXEC)) < 0) err = -errno;
  const int timer = err == 0 ? timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC) : -1;
  if (err == 0 && timer < 0) err = -errno;
  if (err < 0) {
    if (mic->gate >= 0) close(mic->gate);
    free(mic->plugged);
    free(mic->speech);
    free(mic);
    return err;
  }
  mic->io.version = SND_PCM_IOPLUG_VERSION;
  mic->io.name = "Ferrowhistle test microphone";
  mic->io.callback = &callbacks;
  mic->io.private_data = mic;
  mic->io.poll_fd = timer;
  mic->io.poll_events = POLLIN;
  mic->io.mmap_rw = 0;
  // The pointer counts frames up to the boundary, not places in the buffer.
  mic->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA;
  if ((err = snd_pcm_ioplug_create(&mic->io, name, stream, mode)) < 0) {
    close(timer);
    if (mic->gate >= 0) close(mic->gate);
    free(mic->plugged);
    free(mic->speech);
    free(mic);
    return err;
  }
  if ((err = constrain(&mic->io)) < 0) {
    snd_pcm_ioplug_delete(&mic->io);
    return err;
  }
  *pcmp = mic->io.pcm;
  return 0;
}

SND_PCM_PLUGIN_SYMBOL(test_microphone);
