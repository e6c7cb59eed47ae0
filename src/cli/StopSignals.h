#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace vistrel {

// SIGINT, SIGTERM and SIGHUP turned into calls of onSignal(signal number) on the event loop: the
// handler only writes the number as a byte into a pipe, which a socket notifier reads when the
// loop runs. The default handling is restored when this object goes; one may live at a time.
class TStopSignals final : public QObject {
 public:
  explicit TStopSignals(std::function<void(int signal)> onSignal);
  ~TStopSignals() override;
  TStopSignals(const TStopSignals&) = delete;
  TStopSignals& operator=(const TStopSignals&) = delete;

 private:
  void Drain();

  std::function<void(int signal)> onSignal_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vistrel
