#include "run/ResultsQuery.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <algorithm>
#include <memory>
#include <vector>

#include "core/FileError.h"

namespace vistrel {

namespace {

// The text columns a search looks in, where the table has them.
constexpr const char* kSearchedColumns[] = {"entry", "url", "final_url", "title"};

struct TCloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct TFinalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using TDatabase = std::unique_ptr<sqlite3, TCloseDatabase>;
using TStatement = std::unique_ptr<sqlite3_stmt, TFinalize>;

[[noreturn]] void ThrowReadError(const QString& path, sqlite3* db) {
  ThrowFileError(u"Cannot read file", path,
                 db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"));
}

TDatabase OpenReadOnly(const QString& path) {
  sqlite3* db = nullptr;
  const int opened =
      sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  TDatabase database(db);
  if (opened != SQLITE_OK) ThrowReadError(path, db);
  sqlite3_busy_timeout(db, 5000);
  return database;
}

TStatement Prepare(sqlite3* db, const QByteArray& sql, const QString& path) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
    ThrowReadError(path, db);
  return TStatement(statement);
}

QStringList Columns(sqlite3* db, const QString& path) {
  const TStatement info = Prepare(db, "PRAGMA table_info(entries)", path);
  QStringList columns;
  while (sqlite3_step(info.get()) == SQLITE_ROW)
    columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1)));
  return columns;
}

// The condition of query over a table with columns; its parameters are ?1 to ?3.
QByteArray Where(const QStringList& columns) {
  QByteArrayList searched;
  for (const char* column : kSearchedColumns) {
    if (columns.contains(QLatin1String(column)))
      searched << "instr(lower(ifnull(" + QByteArray(column) + ",'')), ?3) > 0";
  }
  return " WHERE (?1 = '' OR outcome = ?1)"
         " AND (?2 < 0 OR ifnull(http_status, 0) / 100 = ?2)"
         " AND (?3 = '' OR " + (searched.isEmpty() ? QByteArray("0") : searched.join(" OR ")) + ")";
}

void BindQuery(sqlite3_stmt* statement, const TResultsQuery& query) {
  const QByteArray outcome = query.Outcome.toUtf8();
  const QByteArray search = query.Search.toLower().toUtf8();
  sqlite3_bind_text(statement, 1, outcome.constData(), static_cast<int>(outcome.size()),
                    SQLITE_TRANSIENT);
  sqlite3_bind_int(statement, 2, query.StatusClass);
  sqlite3_bind_text(statement, 3, search.constData(), static_cast<int>(search.size()),
                    SQLITE_TRANSIENT);
}

QJsonValue ColumnValue(sqlite3_stmt* row, int column) {
  switch (sqlite3_column_type(row, column)) {
    case SQLITE_INTEGER:
      return static_cast<qint64>(sqlite3_column_int64(row, column));
    case SQLITE_FLOAT:
      return sqlite3_column_double(row, column);
    case SQLITE_TEXT:
      return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, column)),
                               sqlite3_column_bytes(row, column));
    default:
      return QJsonValue::Null;
  }
}

QJsonObject RowObject(sqlite3_stmt* row) {
  QJsonObject object;
  for (int column = 0; column < sqlite3_column_count(row); ++column)
    object.insert(QString::fromUtf8(sqlite3_column_name(row, column)), ColumnValue(row, column));
  return object;
}

}  // namespace

QStringList ResultsDatabasesIn(const QString& folder) {
  const QDir dir(folder);
  if (dir.exists(QStringLiteral("results.sqlite"))) return {dir.filePath(QStringLiteral("results.sqlite"))};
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
  const qint64 wanted = query.Offset + query.Limit;
  for (const QString& path : databases) {
    const TDatabase db = OpenReadOnly(path);
    const QByteArray where = Where(Columns(db.get(), path));
    const TStatement count = Prepare(db.get(), "SELECT count(*) FROM entries" + where, path);
    BindQuery(count.get(), query);
    if (sqlite3_step(count.get()) != SQLITE_ROW) ThrowReadError(path, db.get());
    page.Total += sqlite3_column_int64(count.get(), 0);
    const TStatement select =
        Prepare(db.get(), "SELECT * FROM entries" + where + " ORDER BY line, rowid LIMIT ?4", path);
    BindQuery(select.get(), query);
    sqlite3_bind_int64(select.get(), 4, wanted);
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
      QJsonObject row = RowObject(select.get());
      const qint64 line = row.value(QStringLiteral("line")).toInteger();
      rows.emplace_back(line, std::move(row));
    }
    if (step != SQLITE_DONE) ThrowReadError(path, db.get());
  }
  std::stable_sort(rows.begin(), rows.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (qint64 i = query.Offset; i < std::min<qint64>(wanted, static_cast<qint64>(rows.size())); ++i)
    page.Entries.append(rows[static_cast<size_t>(i)].second);
  return page;
}

std::optional<QJsonObject> ResultAtLine(const QStringList& databases, qint64 line) {
  for (const QString& path : databases) {
    const TDatabase db = OpenReadOnly(path);
    const TStatement select =
        Prepare(db.get(), "SELECT * FROM entries WHERE line = ?1 ORDER BY rowid LIMIT 1", path);
    sqlite3_bind_int64(select.get(), 1, line);
    const int step = sqlite3_step(select.get());
    if (step == SQLITE_ROW) return RowObject(select.get());
    if (step != SQLITE_DONE) ThrowReadError(path, db.get());
  }
  return std::nullopt;
}

}  // namespace vistrel
