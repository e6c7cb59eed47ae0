#include "page/ProcessMemory.h"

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

// The fields of /proc/PID/stat after the command name, which may hold anything and so ends at
// the last closing parenthesis: the state first.
QList<QByteArray> StatFields(qint64 pid) {
  const QByteArray stat = ReadProcFile(pid, "stat");
  const qsizetype close = stat.lastIndexOf(')');
  if (close < 0) return {};
  return stat.mid(close + 1).simplified().split(' ');
}

// The parent's number; -1 when unknown.
qint64 ParentOf(qint64 pid) {
  bool ok = false;
  const qint64 parent = StatFields(pid).value(1).toLongLong(&ok);
  return ok ? parent : -1;
}

// The kilobytes of a "Name:   1234 kB" line of text, or -1.
qint64 KilobytesOf(const QByteArray& text, const char* name) {
  const QByteArray key = QByteArray("\n") + name + ':';
  const qsizetype at = ('\n' + text).indexOf(key);
  if (at < 0) return -1;
  const qsizetype start = at + key.size() - 1;
  const qsizetype end = text.indexOf('\n', start);
  const QList<QByteArray> fields =
      text.mid(start, end < 0 ? -1 : end - start).simplified().split(' ');
  bool ok = false;
  const qint64 kilobytes = fields.value(0).toLongLong(&ok);
  return ok && fields.value(1) == "kB" ? kilobytes : -1;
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
  return pid > 0 ? KilobytesOf(ReadProcFile(pid, "status"), "VmRSS") : -1;
}

qint64 ProportionalKilobytes(qint64 pid) {
  return pid > 0 ? KilobytesOf(ReadProcFile(pid, "smaps_rollup"), "Pss") : -1;
}

// utime and stime, the 14th and 15th fields, in clock ticks.
qint64 CpuMilliseconds(qint64 pid) {
  const QList<QByteArray> fields = StatFields(pid);
  bool userOk = false;
  bool systemOk = false;
  const qint64 ticks =
      fields.value(11).toLongLong(&userOk) + fields.value(12).toLongLong(&systemOk);
  const long perSecond = sysconf(_SC_CLK_TCK);
  if (!userOk || !systemOk || perSecond <= 0) return -1;
  return ticks * 1000 / perSecond;
}

qint64 AvailableMemoryMb() {
  QFile file(QStringLiteral("/proc/meminfo"));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const qint64 kilobytes = KilobytesOf(file.readAll(), "MemAvailable");
  return kilobytes < 0 ? -1 : kilobytes / 1024;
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
