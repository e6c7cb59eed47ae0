#include "cli/StopSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace vistrel {
namespace {

// A hang-up (the terminal or the session went) ends a run as a termination does.
constexpr std::array kStopSignals = {SIGINT, SIGTERM, SIGHUP};

// The pair's write end for the handler, its read end for the notifier.
int pipeEnds[2] = {-1, -1};

void OnStopSignal(int signal) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &byte, 1);
  errno = saved;
}

void SetHandler(void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kStopSignals) sigaction(signal, &action, nullptr);
}

}  // namespace

TStopSignals::TStopSignals(std::function<void(int signal)> onSignal) : onSignal_(std::move(onSignal)) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pipeEnds) != 0)
    throw std::runtime_error("Cannot watch for signals");
  notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[1], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TStopSignals::Drain);
  SetHandler(OnStopSignal);
}

TStopSignals::~TStopSignals() {
  SetHandler(SIG_DFL);
  notifier_.reset();
  for (int& end : pipeEnds) {
    ::close(end);
    end = -1;
  }
}

void TStopSignals::Drain() {
  unsigned char bytes[16];
  ssize_t count = 0;
  while ((count = ::read(pipeEnds[1], bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < count; ++i) onSignal_(bytes[i]);
  }
}

}  // namespace vistrel
