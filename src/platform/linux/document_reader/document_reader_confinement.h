#pragma once
// What the document reading helper may do once it runs: read its one document and the system
// folders its readers load from (libraries, fonts, recognition data), compute, answer on its
// output, start threads. It gains no privileges; it opens nothing else (where the kernel offers
// Landlock or a private view of the file system), changes no other process's limits, processors
// or priority, and every other system
// call (sockets, starting programs, opening a file for writing, tracing or reading other
// processes) fails with EPERM.
#include <expected>
#include <filesystem>
#include <string>

namespace ferrowhistle::platform {

struct ReaderConfinement {
  // False where the kernel offers no Landlock.
  bool files_confined = false;
  // Whether the helper sees only the system folders, its document and its own /proc entries
  // (where the kernel allows user namespaces): no other path can be opened or examined.
  bool private_view = false;
  // Where neither holds, only the system-call filter does.
};

// Sets no-new-privileges, moves into a private view of the file system where the kernel allows
// it, confines file reads to the system folders and to document (when it is a regular file),
// and loads the system-call filter. The error names what the system refused.
std::expected<ReaderConfinement, std::string> confine_document_reader(const std::filesystem::path& document);

}  // namespace ferrowhistle::platform
