/*
 * Sends one action to the running program over its instance socket and turns the answer into an
 * exit status: 0 when done, otherwise 1 with a sentence on stderr.
 */
#include "shell/action_hand_over.h"

#include <cstdio>

#include "platform/linux/instance/instance_socket.h"
#include "platform/paths.h"
#include "util/edition.h"

namespace ferrowhistle::shell {

int hand_over_action(platform::InstanceRequest action) {
  const auto socket = platform::instance_socket_path(edition::application_id(), platform::paths::app_data_folder());
  // Without a socket path the default value is a success holding no answer, so it ends in the "not
  // running" message below.
  const auto sent = socket ? platform::request_answer(*socket, action)
                           : std::expected<std::optional<platform::InstanceAnswer>, platform::RequestFailure>();
  if (!sent) {
    std::fprintf(stderr, "%s\n", sent.error().text.c_str());
    return 1;
  }
  if (!*sent) {
    std::fprintf(stderr, "Ferrowhistle is not running. Start it, then use this command again.\n");
    return 1;
  }
  if ((*sent)->outcome == platform::Outcome::NotDone) {
    std::fprintf(stderr, "%s\n", (*sent)->reason.c_str());
    return 1;
  }
  return 0;
}

}  // namespace ferrowhistle::shell
