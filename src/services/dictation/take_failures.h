#pragma once
// The user's sentences for a take or an import that cannot begin because the speech engine or the
// library is not ready: the failure's own text, a developer's, goes to the log instead.
#include <string>
#include <string_view>

namespace ferrowhistle::dictation {

inline constexpr std::string_view kEngineNotReadyText =
    "The speech engine is not ready. Open Ferrowhistle to see why, then try again.";
inline constexpr std::string_view kLibraryNotReadyText =
    "Ferrowhistle cannot read your library right now. Open Ferrowhistle to see why, then try again.";

// Each logs what failed for `caller` with the detail and answers the user's sentence.
std::string engine_not_ready(std::string_view caller, std::string_view detail);
std::string library_not_ready(std::string_view caller, std::string_view detail);

}  // namespace ferrowhistle::dictation
