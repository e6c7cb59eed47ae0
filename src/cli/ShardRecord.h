#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "cli/InputList.h"

namespace vistrel {

// What one shard of a run says of itself in the output folder, so that a merge can tell whether
// every shard of the same run is there and finished: shard-I-of-N.json, written when the shard
// starts and again when it completes.
struct TShardRecord {
  QString ListDigest;   // of the whole list's entries, the same in every shard of one run
  int ListEntries = 0;  // entries of the whole list
  TShard Shard;
  int Entries = 0;      // entries of this shard
  QJsonObject Options;  // the settings in force, as key and value
  QString Started;      // ISO 8601 with the offset
  QString Finished;     // empty until the shard completed
  bool Complete = false;

  // Shards of one run: the same list and the same count.
  bool SameRunAs(const TShardRecord& other) const {
    return ListDigest == other.ListDigest && Shard.Count == other.Shard.Count;
  }
};

// "shard-I-of-N.json".
QString ShardRecordFileName(TShard shard);

// A digest of the entries and their line numbers: a list changed in any entry, or read from
// another file with the same entries on other lines, gives another.
QString ListDigest(const TEntryList& entries);

// Replaces the record in folder as one step, so that a reader never sees half of it. Raises
// std::runtime_error naming the file when it cannot be written.
void WriteShardRecord(const QString& folder, const TShardRecord& record);

// The record at path, or nothing when it is missing or not a record.
std::optional<TShardRecord> ReadShardRecord(const QString& path);

// Held for as long as one process runs one shard (or the whole list) into a folder; a second
// process that asks for the same shard of the same folder is refused at once. The lock is the
// system's (fcntl), so it goes with the process however it ends, also on shared file systems that
// support locks.
class TShardLock {
 public:
  TShardLock(TShardLock&& other) noexcept;
  TShardLock& operator=(TShardLock&& other) noexcept;
  ~TShardLock();

  // The lock on shard in folder, or why it cannot be had (another process holds it: its PID is
  // named), in error.
  static std::optional<TShardLock> Take(const QString& folder, TShard shard, QString& error);

 private:
  explicit TShardLock(int descriptor) : descriptor_(descriptor) {}
  int descriptor_ = -1;
};

}  // namespace vistrel
