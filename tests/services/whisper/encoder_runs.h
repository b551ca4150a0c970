#pragma once
// whisper.cpp's encoder runs in this test program, each with the positions it ran over. The
// library's own detection encodes without any callback of the passes, so the count comes from
// below it: this program defines ggml's graph compute, which libwhisper then calls instead of
// ggml's and which hands every graph on to ggml's. An encoder run is the graph whose input is the
// spectrogram.
#include <vector>

namespace ferrowhistle::test {

// The runs since the last take_encoder_runs, in order; forgets them.
std::vector<int> take_encoder_runs();

}  // namespace ferrowhistle::test
