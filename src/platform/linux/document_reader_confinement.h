#pragma once
// What the document reading helper may do once it runs: read files, compute, answer on its
// output, start threads. It gains no privileges, and every other system call (sockets, starting
// programs, opening a file for writing, tracing other processes) fails with EPERM.
namespace ferrowhistle::platform {

// Sets no-new-privileges and loads the system-call filter; false when the system refuses either.
bool confine_document_reader();

}  // namespace ferrowhistle::platform
