#pragma once
// How a camera says its picture is to be turned: the EXIF orientation (1 = as stored … 8), read
// from a JPEG file's EXIF block, and turning a decoded picture by it.
#include <filesystem>

struct Pix;

namespace ferrowhistle::platform {

// The file's EXIF orientation; 1 when it states none (or none that is valid).
int exif_orientation(const std::filesystem::path& path);

// A new picture turned and mirrored as `orientation` says (a copy for 1); null when it fails.
Pix* oriented(Pix* stored, int orientation);

}  // namespace ferrowhistle::platform
