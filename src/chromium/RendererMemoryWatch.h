#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <functional>

namespace vistrel {

// Holds every renderer of a browser to a memory limit: one that passes it is ended. The browser
// does not say which renderer draws which target, so each is checked, and the crash its end
// causes is told apart by coming right after it.
class TRendererMemoryWatch {
 public:
  // browserPid gives the browser's process id, 0 while none runs.
  explicit TRendererMemoryWatch(std::function<qint64()> browserPid);

  // Megabytes; 0 or less: no limit.
  void SetLimit(int megabytes) { limitMb_ = megabytes; }
  // The reason for a renderer's end reported now, status being the browser's own word for it.
  QString CrashReason(const QString& status);

 private:
  void Check();

  std::function<qint64()> browserPid_;
  int limitMb_ = 1024;
  QTimer timer_;
  QElapsedTimer endedForMemory_;  // since a renderer was ended for its memory
};

}  // namespace vistrel
