/*
 * Carries SIGTERM and SIGINT out of signal context: the handler writes a byte into a socket pair,
 * and a notifier on the other end runs the callback from the event loop. The handlers go in last,
 * once the pair and the notifier exist; if no pair can be made, the signals keep their previous
 * handling.
 */
#include "shell/exit_signals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>

#include "core/log.h"

namespace ferrowhistle::shell {
namespace {

constexpr log::Logger kLog{"ferrowhistle::shell::exit_signals"};

// End 0 is written by the handler, end 1 read by the notifier; global because a handler receives
// only the signal number.
int g_signal_fds[2] = {-1, -1};

void on_exit_signal(int) {
  const char byte = 1;
  // Only async-signal-safe work here; the GUI thread does the rest.
  [[maybe_unused]] const ssize_t written = ::write(g_signal_fds[0], &byte, 1);
}

}  // namespace

void install_exit_signals(std::function<void()> on_signal) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signal_fds) != 0) {
    kLog.warn("exit signals are not handled: no socket pair");
    return;
  }
  ::fcntl(g_signal_fds[0], F_SETFL, O_NONBLOCK);
  auto* notifier = new QSocketNotifier(g_signal_fds[1], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [on_signal = std::move(on_signal)] {
    // Signals close together share one call: three waiting bytes are drained in a single read.
    char buffer[16];
    [[maybe_unused]] const ssize_t drained = ::read(g_signal_fds[1], buffer, sizeof buffer);
    on_signal();
  });

  struct sigaction action {};
  action.sa_handler = on_exit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace ferrowhistle::shell
