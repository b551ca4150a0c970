// The Vulkan tests' own main, in place of gtest's (whose library object is linked only when no
// main is defined).
//
// ggml keeps its Vulkan device for the life of the process, and with it Mesa's worker threads
// (the software device's raster, compute, queue and shader-cache threads). At exit the Vulkan
// loader's destructor unloads Mesa's driver while those threads still wait inside it. The program
// never goes that way: it tidies up and ends with _exit (run_events.cpp). The test program ends
// the same way once gtest has its result, so that an abort in the libraries' exit cannot fail a
// test that passed.
//
// A fatal signal prints the stack of the thread it hit before the process dies of it, so that a
// crash inside the libraries shows where it came from in the test's output.
#include <execinfo.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void write_error(const char* text) { (void)!::write(STDERR_FILENO, text, std::strlen(text)); }

const char* signal_name(int signal) {
  switch (signal) {
    case SIGABRT:
      return "SIGABRT";
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGILL:
      return "SIGILL";
    case SIGFPE:
      return "SIGFPE";
    default:
      return "a fatal signal";
  }
}

// Async-signal-safe but for backtrace(), whose library is loaded before the handler is installed.
void print_stack(int signal) {
  std::array<char, 16> thread{};
  if (::pthread_getname_np(::pthread_self(), thread.data(), thread.size()) != 0) thread[0] = '\0';
  write_error("\n*** ");
  write_error(signal_name(signal));
  write_error(" in thread \"");
  write_error(thread.data());
  write_error("\"; its stack:\n");
  std::array<void*, 64> frames{};
  ::backtrace_symbols_fd(frames.data(), ::backtrace(frames.data(), static_cast<int>(frames.size())), STDERR_FILENO);
  // The handler was reset on entry: the signal, blocked until the handler returns, then ends the
  // process as it would have.
  ::raise(signal);
}

void print_stack_on_fatal_signals() {
  std::array<void*, 1> warm{};
  (void)::backtrace(warm.data(), 1);
  struct sigaction action {};
  action.sa_handler = print_stack;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE}) ::sigaction(signal, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  print_stack_on_fatal_signals();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  std::fflush(nullptr);
  std::_Exit(result);
}
