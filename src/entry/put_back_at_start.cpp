/*
 * Asks the update record beside the entry whether a version was put back and, if so, replaces this
 * process with it.
 */
#include "entry/put_back_at_start.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "services/updates/exchange_record.h"

namespace ferrowhistle {

void put_back_unconfirmed_version_at_start(char** argv, const std::filesystem::path& entry) {
  const auto said = updates::put_back_unconfirmed_version(entry.parent_path());
  if (!said) return;
  std::fprintf(stderr, "%s\n", said->c_str());
  // The same path now names the version put back.
  ::execv(entry.c_str(), argv);
  // execv returns only on failure, so a successful start never gets here.
  std::fprintf(stderr, "Ferrowhistle cannot start the version put back (%s): %s\n", entry.c_str(),
               std::strerror(errno));
  std::exit(1);
}

}  // namespace ferrowhistle
