/*
 * Names this process's temporary folders and sweeps up those whose process has ended. The name
 * written by one function carries the process id that the other parses back, so the two patterns
 * must change together.
 */
#include "browser/TempFolders.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cerrno>

namespace vistrel {

namespace {

// Signal 0 delivers nothing and just probes the id. ESRCH alone means gone: EPERM, a live process
// of another user, counts as running.
bool ProcessGone(qint64 pid) {
  return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// A real folder (no link) of this user.
bool OwnFolder(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid();
}

}  // namespace

QString RunTempFolderTemplate(QStringView kind) {
  return QDir(QDir::tempPath())
      .filePath(QStringLiteral("vistrel-%1-%2-XXXXXX").arg(kind).arg(::getpid()));
}

int RemoveLeftTempFolders(const QString& tempFolder) {
  // Nine digits at most keep the id within a 32-bit pid_t.
  static const QRegularExpression kName(QStringLiteral("^vistrel-[a-z]+-([0-9]{1,9})-\\w{6}$"));
  int removed = 0;
  const QDir folder(tempFolder);
  for (const QString& name : folder.entryList({QStringLiteral("vistrel-*")},
                                              QDir::Dirs | QDir::Hidden | QDir::NoSymLinks)) {
    const QRegularExpressionMatch match = kName.match(name);
    const QString path = folder.filePath(name);
    if (!match.hasMatch() || !ProcessGone(match.captured(1).toLongLong()) || !OwnFolder(path))
      continue;
    removed += QDir(path).removeRecursively() ? 1 : 0;
  }
  return removed;
}

}  // namespace vistrel
