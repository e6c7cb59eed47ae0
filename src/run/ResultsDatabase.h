#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "run/EntryResult.h"
#include "run/SqliteConnection.h"

namespace vistrel {

// The results of a run in an SQLite file (results.sqlite), one row per entry in the table
// "entries" with the columns of results.csv. The file is in write-ahead-log mode and every row is
// its own transaction, committed before Append returns, so a killed run loses at most the entries
// under way and leaves a file any SQLite reader opens.
class TResultsDatabase {
 public:
  // Creates path anew (a file of that name, with its log, is replaced). Raises std::runtime_error
  // naming it when that fails.
  explicit TResultsDatabase(const QString& path);

  void Append(const TEntryResult& result);

 private:
  TSqliteConnection db_;
  TSqliteStatement insert_;  // after db_: finalized before it is closed
};

// Every row of a results database, by line. Raises std::runtime_error naming the file when it
// cannot be read.
QList<TEntryResult> ReadResultsDatabase(const QString& path);

// A new database at target holding the rows of every source (the shards of one run).
void MergeResultsDatabases(const QStringList& sources, const QString& target);

}  // namespace vistrel
