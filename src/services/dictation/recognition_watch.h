#pragma once
// A take's recognition within its limits (recognition_deadline.h). The call runs on a thread of its
// own that holds the engine and everything the call reads, so that the stop can stop waiting for
// it: past the deadline the engine is asked to abandon the call, which whisper.cpp does at its next
// step; an engine that does not end it even then has stopped answering (a GPU driver that hangs, a
// pass that never returns), and the thread is left with it, whether or not it ever ends.
#include <functional>
#include <memory>
#include <string>

#include "services/dictation/recognition_deadline.h"
#include "services/engine/speech_engine.h"

namespace ferrowhistle::dictation {

enum class RecognitionEnd {
  Answered,   // within the deadline, with the call's own result
  Abandoned,  // past the deadline, ended when asked: the engine can be used again
  Stuck,      // did not end when asked: the engine must not be used again
};

struct WatchedRecognition {
  RecognitionEnd end = RecognitionEnd::Answered;
  engine::EngineResult<std::string> result;  // the call's, when it answered
};

// Owns what it reads: it may outlive the caller.
using RecognitionCall = std::function<engine::EngineResult<std::string>(const engine::SpeechEngine&)>;

// Runs `call` on `engine` on a thread of its own and waits for it within `limits`. A call that throws
// within the deadline throws here.
WatchedRecognition recognise_within(std::shared_ptr<const engine::SpeechEngine> engine, RecognitionCall call,
                                    const RecognitionLimits& limits);

}  // namespace ferrowhistle::dictation
