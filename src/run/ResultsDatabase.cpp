#include "run/ResultsDatabase.h"

#include <sqlite3.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <utility>

#include "core/FileError.h"
#include "run/ResultFields.h"

namespace vistrel {

namespace {

using TKind = TResultField::TKind;

QByteArray ColumnList() {
  QByteArrayList names;
  for (const TResultField& field : ResultFields()) names << field.Name.toUtf8();
  return names.join(", ");
}

QByteArray Schema() {
  QByteArrayList columns;
  for (const TResultField& field : ResultFields()) {
    const bool integer = field.Kind == TKind::Integer || field.Kind == TKind::Flag;
    columns << field.Name.toUtf8() + (integer ? " INTEGER" : " TEXT");
  }
  return "PRAGMA journal_mode=WAL;"
         "PRAGMA synchronous=NORMAL;"
         "CREATE TABLE entries (" +
         columns.join(", ") +
         ");"
         "CREATE INDEX entries_line ON entries(line);"
         "CREATE INDEX entries_outcome ON entries(outcome);"
         "CREATE INDEX entries_http_status ON entries(http_status);"
         "CREATE INDEX entries_phash ON entries(phash);";
}

[[noreturn]] void ThrowDatabaseError(QStringView what, const QString& path, sqlite3* db) {
  ThrowFileError(what, path,
                 db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory"));
}

// An open database that is closed on every way out.
class TConnection {
 public:
  TConnection(const QString& path, int flags) : path_(path) {
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr) != SQLITE_OK) {
      const QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString();
      sqlite3_close(db_);
      db_ = nullptr;
      ThrowFileError(u"Cannot open file", path, message);
    }
    sqlite3_busy_timeout(db_, 5000);
  }
  ~TConnection() { sqlite3_close(db_); }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  sqlite3* Release() { return std::exchange(db_, nullptr); }
  sqlite3* Get() const { return db_; }
  void Execute(const char* sql, QStringView what) const {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      ThrowDatabaseError(what, path_, db_);
  }

 private:
  QString path_;
  sqlite3* db_ = nullptr;
};

void BindText(sqlite3_stmt* statement, int index, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  sqlite3_bind_text(statement, index, bytes.constData(), static_cast<int>(bytes.size()),
                    SQLITE_TRANSIENT);
}

void Bind(sqlite3_stmt* statement, const TEntryResult& result) {
  int index = 0;
  for (const TResultField& field : ResultFields()) {
    const QJsonValue value = field.Get(result);
    ++index;
    if (value.isNull()) {
      sqlite3_bind_null(statement, index);
    } else if (field.Kind == TKind::Integer) {
      sqlite3_bind_int64(statement, index, value.toInteger());
    } else if (field.Kind == TKind::Flag) {
      sqlite3_bind_int(statement, index, value.toBool() ? 1 : 0);
    } else if (field.Kind == TKind::Text) {
      BindText(statement, index, value.toString());
    } else {
      const QJsonDocument json =
          value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
      BindText(statement, index, QString::fromUtf8(json.toJson(QJsonDocument::Compact)));
    }
  }
}

QString Text(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, column)) : QString();
}

QJsonValue ColumnValue(sqlite3_stmt* row, int column, TKind kind) {
  if (sqlite3_column_type(row, column) == SQLITE_NULL) return QJsonValue();
  switch (kind) {
    case TKind::Integer:
      return static_cast<qint64>(sqlite3_column_int64(row, column));
    case TKind::Flag:
      return sqlite3_column_int(row, column) != 0;
    case TKind::Text:
      return Text(row, column);
    case TKind::Json:
      break;
  }
  const QJsonDocument json = QJsonDocument::fromJson(Text(row, column).toUtf8());
  return json.isArray() ? QJsonValue(json.array()) : QJsonValue(json.object());
}

TEntryResult ResultOfRow(sqlite3_stmt* row) {
  TEntryResult result;
  int column = 0;
  for (const TResultField& field : ResultFields()) {
    field.Set(result, ColumnValue(row, column, field.Kind));
    ++column;
  }
  return result;
}

void RemoveDatabaseFiles(const QString& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    QFile::remove(path + QLatin1String(suffix));
}

}  // namespace

TResultsDatabase::TResultsDatabase(const QString& path) : path_(path) {
  RemoveDatabaseFiles(path);
  TConnection connection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  connection.Execute(Schema().constData(), u"Cannot create file");
  const QByteArray insert = "INSERT INTO entries (" + ColumnList() + ") VALUES (" +
                            QByteArray("?, ").repeated(ResultFields().size() - 1) + "?)";
  if (sqlite3_prepare_v2(connection.Get(), insert.constData(), -1, &insert_, nullptr) != SQLITE_OK)
    ThrowDatabaseError(u"Cannot create file", path, connection.Get());
  db_ = connection.Release();
}

TResultsDatabase::~TResultsDatabase() {
  sqlite3_finalize(insert_);
  sqlite3_close(db_);
}

void TResultsDatabase::Append(const TEntryResult& result) {
  sqlite3_reset(insert_);
  Bind(insert_, result);
  if (sqlite3_step(insert_) != SQLITE_DONE) ThrowDatabaseError(u"Cannot write file", path_, db_);
}

QList<TEntryResult> ReadResultsDatabase(const QString& path) {
  const TConnection connection(path, SQLITE_OPEN_READONLY);
  const QByteArray query =
      "SELECT " + ColumnList() + " FROM entries ORDER BY line, rowid";
  sqlite3_stmt* rows = nullptr;
  if (sqlite3_prepare_v2(connection.Get(), query.constData(), -1, &rows, nullptr) != SQLITE_OK)
    ThrowDatabaseError(u"Cannot read file", path, connection.Get());
  QList<TEntryResult> results;
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(rows)) == SQLITE_ROW) results << ResultOfRow(rows);
  sqlite3_finalize(rows);
  if (step != SQLITE_DONE) ThrowDatabaseError(u"Cannot read file", path, connection.Get());
  return results;
}

void MergeResultsDatabases(const QStringList& sources, const QString& target) {
  { TResultsDatabase created(target); }
  const TConnection connection(target, SQLITE_OPEN_READWRITE);
  // One shard attached at a time: a merge may join more files than SQLite attaches at once.
  for (const QString& source : sources) {
    // A missing shard would be made empty by ATTACH: it is an error instead.
    if (!QFile::exists(source))
      ThrowFileError(u"Cannot open file", source, QStringLiteral("No such file"));
    sqlite3_stmt* attach = nullptr;
    sqlite3_prepare_v2(connection.Get(), "ATTACH DATABASE ? AS shard", -1, &attach, nullptr);
    BindText(attach, 1, source);
    const int attached = sqlite3_step(attach);
    sqlite3_finalize(attach);
    if (attached != SQLITE_DONE) ThrowDatabaseError(u"Cannot read file", source, connection.Get());
    const QByteArray copy = "INSERT INTO entries (" + ColumnList() + ") SELECT " + ColumnList() +
                            " FROM shard.entries";
    connection.Execute(copy.constData(), u"Cannot read file");
    connection.Execute("DETACH DATABASE shard", u"Cannot read file");
  }
}

}  // namespace vistrel
