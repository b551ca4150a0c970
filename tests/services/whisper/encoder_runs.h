#pragma once
// whisper.cpp's graphs as this test program sees them: this program defines ggml's graph compute,
// which libwhisper then calls instead of ggml's and which hands every graph on to ggml's. The
// library's own detection encodes without any callback of the passes, so the count comes from
// below it. An encoder run is the graph whose input is the spectrogram; a prompt is the first
// decoder graph of a decode, the one that reads more than one token.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ferrowhistle::test {

// The runs since the last take_encoder_runs, each with the positions it ran over, in order;
// forgets them.
std::vector<int> take_encoder_runs();

// What went into one encoder run and the decode after it.
struct EncodedWindow {
  int positions = 0;
  std::uint64_t spectrogram = 0;  // a digest of the spectrogram it encoded
  std::uint64_t prompt = 0;       // a digest of the first prompt decoded over it (0: none yet)

  bool operator==(const EncodedWindow&) const = default;
};
// The encoder runs since the last take_encoded_windows, in order; forgets them.
std::vector<EncodedWindow> take_encoded_windows();

// How many decoder steps since the last call read a key from cross-attention padding (the
// positions past the encoder's, up to the next multiple of 256) that was not zero: values some
// other pass left there. Forgets the count.
int take_stale_padding_reads();

// Stops the thread that runs the next encoder run, before the run, until released: work handed to
// the engine meanwhile waits its turn.
class EncoderHold {
 public:
  // False when no encoder run came within two minutes.
  bool wait_until_held();
  void release();

  // The thread that runs the encoder, inside the hook.
  void hold();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
};
std::shared_ptr<EncoderHold> hold_next_encoder_run();

}  // namespace ferrowhistle::test
