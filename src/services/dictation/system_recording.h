#pragma once
// Whether the take under way came from the recording shortcut, for callers that need nothing else
// of the dictation area.
namespace ferrowhistle::dictation {

struct DictationState;

bool system_recording_running(const DictationState& dictation);

}  // namespace ferrowhistle::dictation
