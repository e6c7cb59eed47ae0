#pragma once

#include <QByteArray>
#include <QProcess>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace vistrel {

// The user's own Chromium flags, appended to ours: a shell-quoted command-line fragment.
inline constexpr char kChromiumFlagsVariable[] = "VISTREL_CHROMIUM_FLAGS";
// A Chromium binary to use in place of the system's.
inline constexpr char kChromiumBinaryVariable[] = "VISTREL_CHROMIUM";

// The system's Chromium for batch work: the headless shell where it is installed, else the full
// browser run headless. Empty when neither is found.
QString FindChromium();

// The flags a run starts Chromium with, the user's flags last.
QStringList ChromiumArguments(const QString& profileDir, bool asRoot, const QString& userFlags);

// A Chromium browser process of our own, spoken to over the DevTools pipe (its fds 3 and 4, one
// socket here; messages ended by NUL). It leads a process group of its own with a private temporary
// profile; the whole group ends with this object, and with our process should that die first.
class TChromiumProcess {
 public:
  // Raises BrowserError when no Chromium is found or it does not start.
  TChromiumProcess();
  ~TChromiumProcess();
  TChromiumProcess(const TChromiumProcess&) = delete;
  TChromiumProcess& operator=(const TChromiumProcess&) = delete;

  qint64 Pid() const { return pid_; }
  bool Running() const;

  // Queues one message; false when the pipe is closed.
  bool Send(const QByteArray& message);

  // One whole message from the browser.
  std::function<void(const QByteArray& message)> OnMessage;
  // The pipe closed: the browser has ended.
  std::function<void()> OnClosed;

 private:
  void ReadAvailable();
  void Close();

  QTemporaryDir profile_;
  QProcess process_;
  qint64 pid_ = 0;
  int fd_ = -1;  // our end of the socket that is the browser's fds 3 and 4
  std::unique_ptr<QSocketNotifier> readable_;
  QByteArray incoming_;
};

}  // namespace vistrel
