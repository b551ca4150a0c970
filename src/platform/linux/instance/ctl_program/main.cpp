// The command-line client: ferrowhistle-ctl --toggle-recording | --quick-recall | --show. What the
// desktop's keyboard settings bind; it needs nothing but the C library at run time (the C++ one is
// linked in) and writes to its descriptors without the standard streams, so a press costs about
// the start of an empty program, not a start of the whole program.
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/linux/instance/instance_client.h"
#include "platform/paths.h"
#include "platform/shortcut_command_line.h"
#include "util/edition.h"

namespace {

// Writes all of `text` to the descriptor; what cannot be written (a closed terminal) is dropped.
void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t wrote = ::write(fd, text.data(), text.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(wrote));
  }
}

}  // namespace

int main(int argc, char** argv) {
  namespace platform = ferrowhistle::platform;
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const platform::ClientLines said = [](std::string_view line) { write_all(STDOUT_FILENO, line); };
  const platform::ClientLines errors = [](std::string_view line) { write_all(STDERR_FILENO, line); };
  const auto socket =
      platform::instance_socket_path(ferrowhistle::edition::application_id(), platform::paths::app_data_folder());
  if (!socket) {
    errors("Ferrowhistle cannot be reached: no private folder for its socket was found.\n");
    return 1;
  }
  // The program installed beside this client.
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path program =
      (error ? std::filesystem::path(argv[0]) : self).parent_path() / platform::kProgramName;
  return platform::run_instance_client(arguments, {*socket, program}, {}, said, errors);
}
