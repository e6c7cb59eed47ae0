/*
 * Answers filtered, paged reads over one results database or several shards as if they were one
 * table. For a query, each file is opened in turn, its own columns decide the WHERE text, and the
 * same bound conditions drive a count and a select. The rows become JSON objects that are merged
 * by line in memory and cut to the page. No connection outlives its turn in the loop.
 */
#include "run/ResultsQuery.h"

#include <QDir>
#include <algorithm>
#include <vector>

#include "run/SqliteConnection.h"

namespace vistrel {

namespace {

// The text columns a search looks in, where the table has them.
constexpr const char* kSearchedColumns[] = {"entry", "url", "final_url", "title"};

constexpr QStringView kReadError = u"Cannot read file";

QStringList Columns(const TSqliteConnection& db) {
  TSqliteStatement info = db.Prepare("PRAGMA table_info(entries)", kReadError);
  QStringList columns;
  while (info.Step()) columns << info.Text(1);
  return columns;
}

// The condition of query over a table with columns; its parameters are ?1 to ?3.
QByteArray Where(const QStringList& columns) {
  QByteArrayList searched;
  for (const char* column : kSearchedColumns) {
    if (columns.contains(QLatin1String(column)))
      searched << "instr(lower(ifnull(" + QByteArray(column) + ",'')), ?3) > 0";
  }
  // An empty text or a negative class switches its condition off. The division is between
  // integers, so 404 gives class 4, and a null status counts as 0 and falls in class 0. With none
  // of the searched columns in the table the last term is 0, so a non-empty search matches
  // nothing.
  return " WHERE (?1 = '' OR outcome = ?1)"
         " AND (?2 < 0 OR ifnull(http_status, 0) / 100 = ?2)"
         " AND (?3 = '' OR " + (searched.isEmpty() ? QByteArray("0") : searched.join(" OR ")) + ")";
}

void BindQuery(TSqliteStatement& statement, const TResultsQuery& query) {
  statement.BindText(1, query.Outcome);
  statement.BindInteger(2, query.StatusClass);
  statement.BindText(3, query.Search.toLower());
}

QJsonObject RowObject(const TSqliteStatement& row) {
  QJsonObject object;
  for (int column = 0; column < row.ColumnCount(); ++column)
    object.insert(row.ColumnName(column), row.Value(column));
  return object;
}

}  // namespace

QStringList ResultsDatabasesIn(const QString& folder) {
  const QDir dir(folder);
  if (dir.exists(QStringLiteral("results.sqlite"))) return {dir.filePath(QStringLiteral("results.sqlite"))};
  // Name order puts results-10-of-12 before results-2-of-12; this matters only when two files hold
  // the same line, as QueryResults sorts by line afterwards.
  QStringList shards;
  for (const QString& name :
       dir.entryList({QStringLiteral("results-*-of-*.sqlite")}, QDir::Files, QDir::Name))
    shards << dir.filePath(name);
  return shards;
}

// Each database gives its first Offset + Limit matches by line; their union by line is cut to the
// page.
TResultsPage QueryResults(const QStringList& databases, const TResultsQuery& query) {
  TResultsPage page;
  std::vector<std::pair<qint64, QJsonObject>> rows;
  // One file may hold the whole page, so each must give its rows up to the page's end: offset 200
  // and limit 100 read up to 300 from each.
  const qint64 wanted = query.Offset + query.Limit;
  for (const QString& path : databases) {
    const TSqliteConnection db(path, TSqliteConnection::TMode::ReadOnly);
    const QByteArray where = Where(Columns(db));
    TSqliteStatement count = db.Prepare("SELECT count(*) FROM entries" + where, kReadError);
    BindQuery(count, query);
    count.Step();
    page.Total += count.Integer(0);
    TSqliteStatement select =
        db.Prepare("SELECT * FROM entries" + where + " ORDER BY line, rowid LIMIT ?4", kReadError);
    BindQuery(select, query);
    select.BindInteger(4, wanted);
    while (select.Step()) {
      QJsonObject row = RowObject(select);
      // Taken out first, because row is moved from in the next statement.
      const qint64 line = row.value(QStringLiteral("line")).toInteger();
      rows.emplace_back(line, std::move(row));
    }
  }
  // Stable, so rows of equal line keep the order of the databases and, within one, that of rowid.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (qint64 i = query.Offset; i < std::min<qint64>(wanted, static_cast<qint64>(rows.size())); ++i)
    page.Entries.append(rows[static_cast<size_t>(i)].second);
  return page;
}

std::optional<QJsonObject> ResultAtLine(const QStringList& databases, qint64 line) {
  for (const QString& path : databases) {
    const TSqliteConnection db(path, TSqliteConnection::TMode::ReadOnly);
    TSqliteStatement select =
        db.Prepare("SELECT * FROM entries WHERE line = ?1 ORDER BY rowid LIMIT 1", kReadError);
    select.BindInteger(1, line);
    if (select.Step()) return RowObject(select);
  }
  return std::nullopt;
}

}  // namespace vistrel
