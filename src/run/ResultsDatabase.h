#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "run/EntryResult.h"

struct sqlite3;
struct sqlite3_stmt;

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
  ~TResultsDatabase();
  TResultsDatabase(const TResultsDatabase&) = delete;
  TResultsDatabase& operator=(const TResultsDatabase&) = delete;

  void Append(const TEntryResult& result);

 private:
  QString path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

// Every row of a results database, by line. Raises std::runtime_error naming the file when it
// cannot be read.
QList<TEntryResult> ReadResultsDatabase(const QString& path);

// A new database at target holding the rows of every source (the shards of one run).
void MergeResultsDatabases(const QStringList& sources, const QString& target);

}  // namespace vistrel
