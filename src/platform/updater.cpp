/*
 * Turns updater events into the JSON objects the page receives, one shape for each kind, with an
 * unknown download size sent as an explicit null.
 */
#include "platform/updater.h"

namespace ferrowhistle::platform {

nlohmann::ordered_json to_json(const UpdateEvent& event) {
  switch (event.kind) {
    case UpdateEvent::Kind::Started:
      return {{"event", "Started"},
              {"data",
               {{"contentLength", event.content_length ? nlohmann::ordered_json(*event.content_length)
                                                       : nlohmann::ordered_json(nullptr)}}}};
    case UpdateEvent::Kind::Progress:
      return {{"event", "Progress"}, {"data", {{"chunkLength", event.chunk_length}}}};
    // Finished carries no data, so it leaves the switch for the plain object below.
    case UpdateEvent::Kind::Finished:
      break;
  }
  return {{"event", "Finished"}};
}

}  // namespace ferrowhistle::platform
