#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace vistrel {

// Which entries of a run to read, a page at a time.
struct TResultsQuery {
  QString Search;    // part of the entry, URL, final URL or title, any case; empty for all
  QString Outcome;   // "Good", ...; empty for all
  int StatusClass = -1;  // 2 for 2xx ...; 0 for no status; -1 for all
  qint64 Offset = 0;
  int Limit = 100;
};

struct TResultsPage {
  qint64 Total = 0;     // entries that match
  QJsonArray Entries;   // this page's, by line
};

// The results databases of an output folder: results.sqlite, or else the shards' files
// (results-I-of-N.sqlite) of a run still going or not yet joined.
QStringList ResultsDatabasesIn(const QString& folder);

// Reads the entries of databases (opened read-only, so a run may be writing them) by line, each
// row as an object with its columns' names as keys: columns added later appear without a change
// here. Values are bound as parameters, never written into the SQL. Raises std::runtime_error
// naming the file that cannot be read.
TResultsPage QueryResults(const QStringList& databases, const TResultsQuery& query);
// The entry of a line, if any.
std::optional<QJsonObject> ResultAtLine(const QStringList& databases, qint64 line);

}  // namespace vistrel
