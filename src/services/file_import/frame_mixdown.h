#pragma once
// Decoded buffers of the general decoders as mono floats: each sample converted by its format
// (unsigned formats centred, signed 8- and 16-bit divided by their largest positive value), then
// each frame's channels summed and scaled by 1 / channel count.
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

namespace ferrowhistle::file_import {

// One raw sample of the given format (packed or planar alike) as a float.
float convert_sample(AVSampleFormat format, const void* sample);

// Appends the frame's samples, mixed to mono, to `mono`. Formats that cannot be converted add
// nothing and answer false.
bool append_mono_frame(const AVFrame& frame, std::vector<float>& mono);

}  // namespace ferrowhistle::file_import
