/*
 * Splits a failure in two: the technical detail goes to the log as an error with the caller's
 * name, and a fixed sentence for the user, the same whatever the detail, is returned.
 */
#include "services/dictation/take_failures.h"

#include "core/log.h"

namespace ferrowhistle::dictation {
namespace {

constexpr log::Logger kLog{"ferrowhistle::commands::transcription"};

}  // namespace

std::string engine_not_ready(std::string_view caller, std::string_view detail) {
  kLog.error("{}: the speech engine could not be had: {}", caller, detail);
  return std::string(kEngineNotReadyText);
}

std::string library_not_ready(std::string_view caller, std::string_view detail) {
  kLog.error("{}: the edition dictionary could not be checked: {}", caller, detail);
  return std::string(kLibraryNotReadyText);
}

}  // namespace ferrowhistle::dictation
