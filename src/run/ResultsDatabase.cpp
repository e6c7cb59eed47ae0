#include "run/ResultsDatabase.h"

#include <sqlite3.h>

#include <QFile>
#include <utility>

#include "core/FileError.h"

namespace vistrel {

namespace {

constexpr char kSchema[] =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
    "CREATE TABLE entries ("
    " line INTEGER NOT NULL, entry TEXT NOT NULL, url TEXT, final_url TEXT,"
    " outcome TEXT NOT NULL, reason TEXT, http_status INTEGER, file TEXT,"
    " load_ms INTEGER, capture_ms INTEGER, total_ms INTEGER, attempt INTEGER,"
    " timestamp TEXT, carried INTEGER NOT NULL DEFAULT 0, consent TEXT);"
    "CREATE INDEX entries_line ON entries(line);"
    "CREATE INDEX entries_outcome ON entries(outcome);";
constexpr char kColumns[] =
    "line, entry, url, final_url, outcome, reason, http_status, file, load_ms, capture_ms, "
    "total_ms, attempt, timestamp, carried, consent";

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

void Bind(sqlite3_stmt* statement, const TEntryResult& r) {
  sqlite3_bind_int(statement, 1, r.Line);
  BindText(statement, 2, r.Entry);
  BindText(statement, 3, r.Url);
  BindText(statement, 4, r.FinalUrl);
  BindText(statement, 5, OutcomeName(r.Outcome));
  BindText(statement, 6, r.Reason);
  if (r.HttpStatus == 0) {
    sqlite3_bind_null(statement, 7);
  } else {
    sqlite3_bind_int(statement, 7, r.HttpStatus);
  }
  BindText(statement, 8, r.File);
  sqlite3_bind_int64(statement, 9, r.LoadMs);
  sqlite3_bind_int64(statement, 10, r.CaptureMs);
  sqlite3_bind_int64(statement, 11, r.TotalMs);
  sqlite3_bind_int(statement, 12, r.Attempt);
  BindText(statement, 13, r.Timestamp);
  sqlite3_bind_int(statement, 14, r.Carried ? 1 : 0);
  BindText(statement, 15, r.Consent);
}

QString Text(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, column)) : QString();
}

TEntryResult ResultOfRow(sqlite3_stmt* row) {
  TEntryResult r;
  r.Line = sqlite3_column_int(row, 0);
  r.Entry = Text(row, 1);
  r.Url = Text(row, 2);
  r.FinalUrl = Text(row, 3);
  r.Outcome = OutcomeNamed(Text(row, 4)).value_or(TEntryOutcome::Failed);
  r.Reason = Text(row, 5);
  r.HttpStatus = sqlite3_column_int(row, 6);
  r.File = Text(row, 7);
  r.LoadMs = sqlite3_column_int64(row, 8);
  r.CaptureMs = sqlite3_column_int64(row, 9);
  r.TotalMs = sqlite3_column_int64(row, 10);
  r.Attempt = sqlite3_column_int(row, 11);
  r.Timestamp = Text(row, 12);
  r.Carried = sqlite3_column_int(row, 13) != 0;
  r.Consent = Text(row, 14);
  return r;
}

void RemoveDatabaseFiles(const QString& path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    QFile::remove(path + QLatin1String(suffix));
}

}  // namespace

TResultsDatabase::TResultsDatabase(const QString& path) : path_(path) {
  RemoveDatabaseFiles(path);
  TConnection connection(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  connection.Execute(kSchema, u"Cannot create file");
  const QByteArray insert = QByteArray("INSERT INTO entries (") + kColumns +
                            ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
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
      QByteArray("SELECT ") + kColumns + " FROM entries ORDER BY line, rowid";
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
    const QByteArray copy = QByteArray("INSERT INTO entries (") + kColumns + ") SELECT " +
                            kColumns + " FROM shard.entries";
    connection.Execute(copy.constData(), u"Cannot read file");
    connection.Execute("DETACH DATABASE shard", u"Cannot read file");
  }
}

}  // namespace vistrel
