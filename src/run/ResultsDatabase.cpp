#include "run/ResultsDatabase.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cerrno>
#include <cstdio>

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

// The journal a run writes with: a row committed is never lost, and a reader may read meanwhile.
constexpr char kLogged[] = "PRAGMA journal_mode=WAL;PRAGMA synchronous=NORMAL;";

QByteArray Table() {
  QByteArrayList columns;
  for (const TResultField& field : ResultFields()) {
    const bool integer = field.Kind == TKind::Integer || field.Kind == TKind::Flag;
    columns << field.Name.toUtf8() + (integer ? " INTEGER" : " TEXT");
  }
  return "CREATE TABLE entries (" + columns.join(", ") + ");";
}

constexpr char kIndexes[] =
    "CREATE INDEX entries_line ON entries(line);"
    "CREATE INDEX entries_outcome ON entries(outcome);"
    "CREATE INDEX entries_http_status ON entries(http_status);"
    "CREATE INDEX entries_phash ON entries(phash);";

void Bind(TSqliteStatement& statement, const TEntryResult& result) {
  int index = 0;
  for (const TResultField& field : ResultFields()) {
    const QJsonValue value = field.Get(result);
    ++index;
    if (value.isNull()) {
      statement.BindNull(index);
    } else if (field.Kind == TKind::Integer) {
      statement.BindInteger(index, value.toInteger());
    } else if (field.Kind == TKind::Flag) {
      statement.BindInteger(index, value.toBool() ? 1 : 0);
    } else if (field.Kind == TKind::Text) {
      statement.BindText(index, value.toString());
    } else {
      const QJsonDocument json =
          value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
      statement.BindText(index, QString::fromUtf8(json.toJson(QJsonDocument::Compact)));
    }
  }
}

QJsonValue ColumnValue(const TSqliteStatement& row, int column, TKind kind) {
  if (row.IsNull(column)) return QJsonValue();
  switch (kind) {
    case TKind::Integer:
      return row.Integer(column);
    case TKind::Flag:
      return row.Integer(column) != 0;
    case TKind::Text:
      return row.Text(column);
    case TKind::Json:
      break;
  }
  const QJsonDocument json = QJsonDocument::fromJson(row.Text(column).toUtf8());
  return json.isArray() ? QJsonValue(json.array()) : QJsonValue(json.object());
}

TEntryResult ResultOfRow(const TSqliteStatement& row) {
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

// A new database at path made by schema.
TSqliteConnection CreatedDatabase(const QString& path, const QByteArray& schema) {
  RemoveDatabaseFiles(path);
  TSqliteConnection connection(path, TSqliteConnection::TMode::Create);
  connection.Execute(schema, u"Cannot create file");
  return connection;
}

// A new database at target with the rows of every source, closed: its log folded in. Nothing
// reads it before it is whole (a failed merge removes it): the rows go in unlogged, and the
// indexes are built from them at the end, which is far quicker than row by row.
void CopyRows(const QStringList& sources, const QString& target) {
  const TSqliteConnection connection =
      CreatedDatabase(target, "PRAGMA journal_mode=OFF;PRAGMA synchronous=OFF;" + Table());
  const QByteArray copy = "INSERT INTO entries (" + ColumnList() + ") SELECT " + ColumnList() +
                          " FROM shard.entries";
  // One shard attached at a time: a merge may join more files than SQLite attaches at once.
  for (const QString& source : sources) {
    // A missing shard would be made empty by ATTACH: it is an error instead.
    if (!QFile::exists(source))
      ThrowFileError(u"Cannot open file", source, QStringLiteral("No such file"));
    TSqliteStatement attach =
        connection.Prepare("ATTACH DATABASE ? AS shard", u"Cannot read file", source);
    attach.BindText(1, source);
    attach.Step();
    connection.Execute(copy, u"Cannot read file");
    connection.Execute("DETACH DATABASE shard", u"Cannot read file");
  }
  connection.Execute(kIndexes + QByteArray(kLogged), u"Cannot write file");
}

QByteArray InsertStatement() {
  return "INSERT INTO entries (" + ColumnList() + ") VALUES (" +
         QByteArray("?, ").repeated(ResultFields().size() - 1) + "?)";
}

}  // namespace

TResultsDatabase::TResultsDatabase(const QString& path)
    : db_(CreatedDatabase(path, kLogged + Table() + kIndexes)),
      insert_(db_.Prepare(InsertStatement(), u"Cannot write file")) {}

void TResultsDatabase::Append(const TEntryResult& result) {
  insert_.Reset();
  Bind(insert_, result);
  insert_.Step();
}

QList<TEntryResult> ReadResultsDatabase(const QString& path) {
  const TSqliteConnection connection(path, TSqliteConnection::TMode::ReadOnly);
  TSqliteStatement rows = connection.Prepare(
      "SELECT " + ColumnList() + " FROM entries ORDER BY line, rowid", u"Cannot read file");
  QList<TEntryResult> results;
  while (rows.Step()) results << ResultOfRow(rows);
  return results;
}

void MergeResultsDatabases(const QStringList& sources, const QString& target) {
  // Built beside target and moved over it when whole, so that a failed merge leaves the file
  // there was.
  const QString partial = target + QStringLiteral(".part");
  try {
    CopyRows(sources, partial);
  } catch (...) {
    RemoveDatabaseFiles(partial);
    throw;
  }
  // A log left by the file there was would be read as the new file's.
  RemoveDatabaseFiles(target);
  if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) !=
      0)
    ThrowSystemFileError(u"Cannot write file", target, errno);
}

}  // namespace vistrel
