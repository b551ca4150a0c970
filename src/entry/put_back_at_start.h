#pragma once
// The program's entry, before it loads the program's library: a new version whose start an update
// never confirmed may be one whose library does not load on this computer, and the code that puts
// the version before it back lives in that library.
#include <filesystem>

namespace ferrowhistle {

// When `entry` (this program, resolved) stands in the place of a version put back, says so on
// stderr and starts the version put back with the same arguments in this process (or ends, when
// it cannot be started); returns when there was nothing to put back.
void put_back_unconfirmed_version_at_start(char** argv, const std::filesystem::path& entry);

}  // namespace ferrowhistle
