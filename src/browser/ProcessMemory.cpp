#include "browser/ProcessMemory.h"

#include <signal.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>

namespace vistrel {

namespace {

// Renderers hang below a zygote, which hangs below us.
constexpr int kMaxGenerations = 4;

QByteArray ReadProcFile(qint64 pid, const char* name) {
  QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The parent's number from /proc/PID/stat; the command name before it may hold anything, so
// the fields are read after its closing parenthesis. -1 when unknown.
qint64 ParentOf(qint64 pid) {
  const QByteArray stat = ReadProcFile(pid, "stat");
  const qsizetype close = stat.lastIndexOf(')');
  if (close < 0) return -1;
  const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
  bool ok = false;
  const qint64 parent = fields.value(1).toLongLong(&ok);
  return ok ? parent : -1;
}

// Children are listed by the thread that started them.
QList<qint64> ChildrenOf(qint64 pid) {
  QList<qint64> children;
  const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile file(tasks.filePath(task + QStringLiteral("/children")));
    if (!file.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& child : file.readAll().simplified().split(' '))
      if (const qint64 id = child.toLongLong(); id > 0) children << id;
  }
  return children;
}

}  // namespace

QList<qint64> DescendantsOf(qint64 pid) {
  QList<qint64> found;
  QList<qint64> todo = ChildrenOf(pid);
  while (!todo.isEmpty()) {
    const qint64 next = todo.takeLast();
    found << next;
    todo << ChildrenOf(next);
  }
  return found;
}

// The engine rewrites its command line as one text, so the flag is looked for within it.
bool IsRendererProcess(qint64 pid) {
  return ReadProcFile(pid, "cmdline").contains("--type=renderer");
}

qint64 ResidentKilobytes(qint64 pid) {
  if (pid <= 0) return -1;
  const QByteArray status = ReadProcFile(pid, "status");
  const qsizetype at = status.indexOf("\nVmRSS:");
  if (at < 0) return -1;
  const qsizetype end = status.indexOf('\n', at + 1);
  const QList<QByteArray> fields = status.mid(at + 7, end - at - 7).simplified().split(' ');
  bool ok = false;
  const qint64 kilobytes = fields.value(0).toLongLong(&ok);
  return ok && fields.value(1) == "kB" ? kilobytes : -1;
}

bool IsOwnDescendant(qint64 pid) {
  const qint64 self = getpid();
  if (pid <= 1 || pid == self) return false;
  qint64 current = pid;
  for (int generation = 0; generation < kMaxGenerations; ++generation) {
    current = ParentOf(current);
    if (current == self) return true;
    if (current <= 1) return false;
  }
  return false;
}

bool EndOwnProcess(qint64 pid) {
  return IsOwnDescendant(pid) && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}

bool EndOverMemoryLimit(qint64 pid, int limitMb) {
  if (limitMb <= 0 || pid <= 0) return false;
  return ResidentKilobytes(pid) > qint64{limitMb} * 1024 && EndOwnProcess(pid);
}

}  // namespace vistrel
