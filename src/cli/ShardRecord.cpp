/*
 * Keeps two kinds of file per shard in the output folder: a JSON record that a merge reads, and a
 * lock file that keeps two processes from running the same shard. Records are written and read
 * with the same keys, so a key changed in one function must change in the other. The lock file
 * carries no content; what counts is the system lock on its open descriptor, which a TShardLock
 * owns.
 */
#include "cli/ShardRecord.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <utility>

#include "core/FileError.h"

namespace vistrel {

QString ShardRecordFileName(TShard shard) {
  return QStringLiteral("shard") + ShardSuffix(shard) + QStringLiteral(".json");
}

QString ListDigest(const TEntryList& entries) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const TListEntry& entry : entries) {
    hash.addData(QByteArray::number(entry.Line));
    hash.addData(QByteArrayView("\t"));
    hash.addData(entry.Text.toUtf8());
    hash.addData(QByteArrayView("\n"));
  }
  return QString::fromLatin1(hash.result().toHex());
}

void WriteShardRecord(const QString& folder, const TShardRecord& record) {
  const QJsonObject json{{QStringLiteral("list_digest"), record.ListDigest},
                         {QStringLiteral("list_entries"), record.ListEntries},
                         {QStringLiteral("shard"), record.Shard.Index},
                         {QStringLiteral("shards"), record.Shard.Count},
                         {QStringLiteral("entries"), record.Entries},
                         {QStringLiteral("options"), record.Options},
                         {QStringLiteral("started"), record.Started},
                         {QStringLiteral("finished"), record.Finished},
                         {QStringLiteral("complete"), record.Complete}};
  QSaveFile file(QDir(folder).filePath(ShardRecordFileName(record.Shard)));
  const QByteArray bytes = QJsonDocument(json).toJson();
  // QSaveFile writes to a temporary file and renames it in commit, so a failure at any of these
  // steps leaves an earlier record as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    ThrowFileError(u"Cannot write file", file);
}

std::optional<TShardRecord> ReadShardRecord(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Text that does not parse gives an empty object, which the check of count and index then
  // refuses.
  const QJsonObject json = QJsonDocument::fromJson(file.read(1 << 20)).object();
  const int count = json.value(QStringLiteral("shards")).toInt();
  // The default of -1 tells a missing index from shard 0.
  const int index = json.value(QStringLiteral("shard")).toInt(-1);
  if (count < 1 || index < 0 || index >= count) return std::nullopt;
  // Other missing fields are let through with empty values; without "complete" the shard counts as
  // unfinished.
  TShardRecord record;
  record.ListDigest = json.value(QStringLiteral("list_digest")).toString();
  record.ListEntries = json.value(QStringLiteral("list_entries")).toInt();
  record.Shard = {index, count};
  record.Entries = json.value(QStringLiteral("entries")).toInt();
  record.Options = json.value(QStringLiteral("options")).toObject();
  record.Started = json.value(QStringLiteral("started")).toString();
  record.Finished = json.value(QStringLiteral("finished")).toString();
  record.Complete = json.value(QStringLiteral("complete")).toBool();
  return record;
}

TShardLock::TShardLock(TShardLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

TShardLock& TShardLock::operator=(TShardLock&& other) noexcept {
  // The lock held before passes to other and is released when other is destroyed, not here.
  std::swap(descriptor_, other.descriptor_);
  return *this;
}

TShardLock::~TShardLock() {
  // Closing gives up the lock but leaves the file. POSIX drops a process's locks on a file when it
  // closes any descriptor of it, so nothing else in the process may open and close this file
  // meanwhile.
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::optional<TShardLock> TShardLock::Take(const QString& folder, TShard shard, QString& error) {
  const QString path = QDir(folder).filePath(QStringLiteral("results") + ShardSuffix(shard) +
                                           QStringLiteral(".lock"));
  // A write lock needs a descriptor open for writing.
  const int descriptor =
      ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (descriptor < 0) {
    error = QStringLiteral("Cannot create file \"%1\". %2")
                .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return std::nullopt;
  }
  // Start and length stay 0, which locks the whole file, even an empty one.
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(descriptor, F_SETLK, &lock) == 0) return TShardLock(descriptor);
  // Saved at once, as the calls below may overwrite errno.
  const int reason = errno;
  struct flock holder = lock;
  // The holder may have let go since the refusal; then F_UNLCK comes back and no PID is named.
  const bool known = ::fcntl(descriptor, F_GETLK, &holder) == 0 && holder.l_type != F_UNLCK;
  ::close(descriptor);
  const QString what = shard.Count > 1
                           ? QStringLiteral("Shard %1/%2").arg(shard.Index).arg(shard.Count)
                           : QStringLiteral("This list");
  // POSIX allows either code for a lock held by another process.
  if (reason == EACCES || reason == EAGAIN) {
    error = QStringLiteral("%1 is being run into \"%2\" by another process%3")
                .arg(what, folder,
                     known ? QStringLiteral(" (PID %1)").arg(holder.l_pid) : QString());
  } else {
    error = QStringLiteral("Cannot lock \"%1\". %2")
                .arg(path, QString::fromLocal8Bit(std::strerror(reason)));
  }
  return std::nullopt;
}

}  // namespace vistrel
