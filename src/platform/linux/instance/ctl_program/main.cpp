// The command-line client: ferrowhistle-ctl --toggle-recording | --quick-recall | --show. What the
// desktop's keyboard settings bind; it links nothing but the C and C++ libraries, so a press costs
// a few milliseconds, not a start of the whole program.
#include <filesystem>
#include <iostream>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/linux/instance/instance_client.h"
#include "platform/paths.h"
#include "platform/shortcut_command_line.h"
#include "util/edition.h"

int main(int argc, char** argv) {
  namespace platform = ferrowhistle::platform;
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const auto socket =
      platform::instance_socket_path(ferrowhistle::edition::application_id(), platform::paths::app_data_folder());
  if (!socket) {
    std::cerr << "Ferrowhistle cannot be reached: no private folder for its socket was found.\n";
    return 1;
  }
  // The program installed beside this client.
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::filesystem::path program =
      (error ? std::filesystem::path(argv[0]) : self).parent_path() / platform::kProgramName;
  return platform::run_instance_client(arguments, {*socket, program}, {}, std::cout, std::cerr);
}
