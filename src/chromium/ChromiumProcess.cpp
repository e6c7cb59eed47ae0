#include "chromium/ChromiumProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>

#include "browser/TempFolders.h"
#include "core/WebBrowser.h"

namespace vistrel {

namespace {

constexpr int kBrowserReadFd = 3;   // the browser reads our commands here
constexpr int kBrowserWriteFd = 4;  // and writes its answers and events here
constexpr int kStopGraceMs = 2000;
constexpr int kWriteWaitMs = 1000;

// Flags that keep a batch browser from calling home, updating itself or asking anything, and
// that bound a page's script heap.
const char* const kBatchFlags[] = {"--disable-background-networking",
                                   "--disable-component-update",
                                   "--no-first-run",
                                   "--disable-sync",
                                   "--disable-default-apps",
                                   "--metrics-recording-only",
                                   "--no-default-browser-check",
                                   "--disable-breakpad",
                                   // A page's script heap ends its renderer here, not at
                                   // the engine's default of gigabytes.
                                   "--js-flags=--max-old-space-size=512",
                                   // window.open hands back no window, as in the built-in
                                   // engine; the headless shell then makes no pop-up at all,
                                   // and the full browser's are closed before they load.
                                   "--block-new-web-contents"};

// A connected pair of sockets whose fds lie above the ones the child is given and close on
// exec. A socket rather than a pipe, so a write to a browser that has gone fails instead of
// raising SIGPIPE.
bool MakeSocketPair(int fds[2]) {
  int raw[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, raw) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    fds[i] = fcntl(raw[i], F_DUPFD_CLOEXEC, 10);
    close(raw[i]);
  }
  if (fds[0] >= 0 && fds[1] >= 0) return true;
  for (int i = 0; i < 2; ++i)
    if (fds[i] >= 0) close(fds[i]);
  return false;
}

}  // namespace

QString FindChromium() {
  const QString chosen = qEnvironmentVariable(kChromiumBinaryVariable);
  if (!chosen.isEmpty()) return QFileInfo(chosen).isExecutable() ? chosen : QString();
  // Debian's wrappers in /usr/bin run the binary as a child of a shell; the binary itself
  // leads our process group directly.
  for (const char* path :
       {"/usr/lib/chromium/chromium-headless-shell", "/usr/lib/chromium/chromium"})
    if (QFileInfo(QString::fromLatin1(path)).isExecutable()) return QString::fromLatin1(path);
  for (const char* name : {"chromium-headless-shell", "chromium", "chromium-browser"}) {
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!found.isEmpty()) return found;
  }
  return QString();
}

QStringList ChromiumArguments(const QString& profileDir, bool asRoot, const QString& userFlags) {
  QStringList arguments{QStringLiteral("--headless"), QStringLiteral("--remote-debugging-pipe"),
                        QStringLiteral("--user-data-dir=") + profileDir};
  for (const char* flag : kBatchFlags) arguments << QString::fromLatin1(flag);
  // Chromium's sandbox refuses to run as root; everyone else keeps it.
  if (asRoot) arguments << QStringLiteral("--no-sandbox");
  arguments << QProcess::splitCommand(userFlags);
  arguments << QStringLiteral("about:blank");
  return arguments;
}

// The profile is named so that a later run removes it should this process be killed.
TChromiumProcess::TChromiumProcess() : profile_(RunTempFolderTemplate(u"chromium")) {
  const QString binary = FindChromium();
  if (binary.isEmpty())
    throw BrowserError(
        "The system Chromium was not found: install the Debian package chromium-headless-shell "
        "(or chromium)");
  if (!profile_.isValid()) throw BrowserError("Cannot create a profile folder for Chromium");

  int sockets[2];
  if (!MakeSocketPair(sockets)) throw BrowserError("Cannot create the pipe to Chromium");
  const int childEnd = sockets[1];
  process_.setChildProcessModifier([childEnd] {
    // dup2 clears close-on-exec on the copies, so only these reach the browser.
    dup2(childEnd, kBrowserReadFd);
    dup2(childEnd, kBrowserWriteFd);
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
  });
  process_.setProgram(binary);
  process_.setArguments(ChromiumArguments(profile_.path(), geteuid() == 0,
                                          qEnvironmentVariable(kChromiumFlagsVariable)));
  process_.setStandardOutputFile(QProcess::nullDevice());
  process_.setStandardErrorFile(QProcess::nullDevice());
  process_.start();
  close(childEnd);
  fd_ = sockets[0];
  if (!process_.waitForStarted()) {
    Close();
    throw BrowserError("Chromium did not start: " + process_.errorString().toStdString());
  }
  pid_ = process_.processId();
  fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
  readable_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  QObject::connect(readable_.get(), &QSocketNotifier::activated, [this] { ReadAvailable(); });
}

TChromiumProcess::~TChromiumProcess() {
  Close();
  // With its pipe closed the browser ends by itself; what remains of the group is ended.
  if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(kStopGraceMs))
    process_.kill();
  if (pid_ > 0) ::kill(static_cast<pid_t>(-pid_), SIGKILL);
  process_.waitForFinished(kStopGraceMs);
}

bool TChromiumProcess::Running() const { return fd_ >= 0 && process_.state() == QProcess::Running; }

bool TChromiumProcess::Send(const QByteArray& message) {
  if (fd_ < 0) return false;
  QByteArray framed = message;
  framed.append('\0');
  const char* data = framed.constData();
  qsizetype left = framed.size();
  while (left > 0) {
    const ssize_t written = send(fd_, data, static_cast<size_t>(left), MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd_, POLLOUT, 0};
      poll(&ready, 1, kWriteWaitMs);
      continue;
    }
    if (written < 0) return false;
    data += written;
    left -= written;
  }
  return true;
}

void TChromiumProcess::ReadAvailable() {
  char buffer[65536];
  bool closed = false;
  for (;;) {
    const ssize_t got = read(fd_, buffer, sizeof buffer);
    if (got > 0) {
      incoming_.append(buffer, got);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    closed = !(got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    break;
  }
  if (closed) Close();  // end of file or an error: the browser is gone
  qsizetype end;
  while ((end = incoming_.indexOf('\0')) >= 0) {
    const QByteArray message = incoming_.left(end);
    incoming_.remove(0, end + 1);
    if (OnMessage) OnMessage(message);
  }
  if (closed && OnClosed) OnClosed();
}

void TChromiumProcess::Close() {
  // The notifier may be the one whose signal is being handled.
  if (readable_) {
    readable_->setEnabled(false);
    readable_.release()->deleteLater();
  }
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace vistrel
