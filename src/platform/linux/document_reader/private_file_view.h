#pragma once
// A view of the file system of the calling process's own, in a user and mount namespace: an empty
// root that holds only the named system folders and files, one document, and the process's own
// /proc entries. Nothing else of the machine can be opened, listed or examined by name from it,
// neither the user's files nor other processes' /proc entries.
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace ferrowhistle::platform {

// Whether this kernel lets an unprivileged process make such a view (user namespaces allowed).
// Tried once, in a child that ends at once.
bool private_file_views_allowed();

// Moves the calling process, which must have one thread, into a view holding the system paths
// (each passed over when missing) and the document at its own absolute path. The error says what
// the system refused; the process may then see an empty /tmp, and otherwise its old view.
std::expected<void, std::string> enter_private_file_view(std::span<const std::string_view> system_paths,
                                                         const std::filesystem::path& document);

}  // namespace ferrowhistle::platform
