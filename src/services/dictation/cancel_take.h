#pragma once
// Abandoning the current take without transcribing it.
namespace ferrowhistle::dictation {

struct DictationState;

// Marks the take stopped and cancelled (a stop waiting for a busy engine gives up), switches the
// microphone off and empties the take's samples and texts. Harmless while nothing records.
void cancel_take(DictationState& dictation);

}  // namespace ferrowhistle::dictation
