/*
 * Gives SQLite's C handles C++ owners and turns its error codes into raised file errors. A
 * connection opens the database, then either runs SQL directly or compiles it into a statement,
 * which is bound, stepped row by row, read by column and reset for another round. Bind indexes
 * count from 1 and column indexes from 0, as in SQLite itself. Statements work through the
 * connection's handle, so they must be destroyed before the connection.
 */
#include "run/SqliteConnection.h"

#include <sqlite3.h>

#include <QFile>

#include "core/FileError.h"

namespace vistrel {

namespace {

// How long a statement waits for another connection's lock on the file before it fails.
constexpr int kBusyTimeoutMs = 5000;

int OpenFlags(TSqliteConnection::TMode mode) {
  switch (mode) {
    case TSqliteConnection::TMode::ReadOnly:
      return SQLITE_OPEN_READONLY;
    case TSqliteConnection::TMode::ReadWrite:
      return SQLITE_OPEN_READWRITE;
    case TSqliteConnection::TMode::Create:
      break;
  }
  return SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
}

// A null handle means SQLite could not even allocate the connection, so there is nothing to ask
// for a message.
QString Message(sqlite3* db) {
  return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

}  // namespace

void TSqliteStatement::TFinalize::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

TSqliteStatement::TSqliteStatement(sqlite3_stmt* statement, QStringView what, const QString& path)
    : statement_(statement), what_(what.toString()), path_(path) {}

void TSqliteStatement::Fail() const {
  ThrowFileError(what_, path_, Message(sqlite3_db_handle(statement_.get())));
}

void TSqliteStatement::BindText(int index, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  // The count is in UTF-8 bytes, not characters: "é" counts as 2. SQLITE_TRANSIENT makes SQLite
  // take its own copy, needed because bytes is gone when this returns.
  if (sqlite3_bind_text(statement_.get(), index, bytes.constData(), static_cast<int>(bytes.size()),
                        SQLITE_TRANSIENT) != SQLITE_OK)
    Fail();
}

void TSqliteStatement::BindInteger(int index, qint64 value) {
  if (sqlite3_bind_int64(statement_.get(), index, value) != SQLITE_OK) Fail();
}

void TSqliteStatement::BindNull(int index) {
  if (sqlite3_bind_null(statement_.get(), index) != SQLITE_OK) Fail();
}

bool TSqliteStatement::Step() {
  const int step = sqlite3_step(statement_.get());
  if (step != SQLITE_ROW && step != SQLITE_DONE) Fail();
  return step == SQLITE_ROW;
}

// The result repeats a failure that Step has already raised, so it is dropped. Bound values
// survive a reset until they are bound again.
void TSqliteStatement::Reset() { sqlite3_reset(statement_.get()); }

int TSqliteStatement::ColumnCount() const { return sqlite3_column_count(statement_.get()); }

QString TSqliteStatement::ColumnName(int column) const {
  return QString::fromUtf8(sqlite3_column_name(statement_.get(), column));
}

bool TSqliteStatement::IsNull(int column) const {
  return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

// A NULL column reads as 0 here; IsNull tells the two apart.
qint64 TSqliteStatement::Integer(int column) const {
  return sqlite3_column_int64(statement_.get(), column);
}

QString TSqliteStatement::Text(int column) const {
  // Fetch the text before its size: this call may convert the value to UTF-8, and
  // sqlite3_column_bytes then counts the converted bytes.
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), column));
  return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement_.get(), column)) : QString();
}

QJsonValue TSqliteStatement::Value(int column) const {
  switch (sqlite3_column_type(statement_.get(), column)) {
    case SQLITE_INTEGER:
      return Integer(column);
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement_.get(), column);
    case SQLITE_TEXT:
      return Text(column);
    // NULL and blob columns both end up here.
    default:
      return QJsonValue::Null;
  }
}

void TSqliteConnection::TClose::operator()(sqlite3* db) const { sqlite3_close(db); }

TSqliteConnection::TSqliteConnection(const QString& path, TMode mode) : path_(path) {
  sqlite3* db = nullptr;
  const int opened =
      sqlite3_open_v2(QFile::encodeName(path).constData(), &db, OpenFlags(mode), nullptr);
  db_.reset(db);  // SQLite hands back a handle to close even when the open fails
  // The raise destroys the already built db_, which closes the handle, so the message is copied
  // out first.
  if (opened != SQLITE_OK) ThrowFileError(u"Cannot open file", path, Message(db));
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
}

void TSqliteConnection::Execute(const QByteArray& sql, QStringView what) const {
  // sqlite3_exec stops at the first failing statement; those before it have already run.
  if (sqlite3_exec(db_.get(), sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
    ThrowFileError(what, path_, Message(db_.get()));
}

TSqliteStatement TSqliteConnection::Prepare(const QByteArray& sql, QStringView what,
                                            const QString& subject) const {
  sqlite3_stmt* statement = nullptr;
  const int prepared = sqlite3_prepare_v2(db_.get(), sql.constData(),
                                          static_cast<int>(sql.size()), &statement, nullptr);
  TSqliteStatement result(statement, what, subject.isEmpty() ? path_ : subject);
  // A failed prepare leaves no statement to reach the connection through, so the message comes
  // from db_ itself.
  if (prepared != SQLITE_OK) ThrowFileError(what, result.path_, Message(db_.get()));
  return result;
}

}  // namespace vistrel
