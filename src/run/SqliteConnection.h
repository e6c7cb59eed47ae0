#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace vistrel {

// A prepared SQL statement of a TSqliteConnection; its faults raise std::runtime_error with the
// words and the file it was prepared with and SQLite's message.
class TSqliteStatement {
 public:
  void BindText(int index, const QString& text);
  void BindInteger(int index, qint64 value);
  void BindNull(int index);
  // Runs the statement on to its next row: true at a row, false once it has run to its end.
  bool Step();
  // Ready to run again, with new values bound.
  void Reset();

  int ColumnCount() const;
  QString ColumnName(int column) const;
  bool IsNull(int column) const;
  qint64 Integer(int column) const;
  QString Text(int column) const;
  // The column's value as stored: a number, a string, or null.
  QJsonValue Value(int column) const;

 private:
  friend class TSqliteConnection;
  struct TFinalize {
    void operator()(sqlite3_stmt* statement) const;
  };
  TSqliteStatement(sqlite3_stmt* statement, QStringView what, const QString& path);
  [[noreturn]] void Fail() const;

  std::unique_ptr<sqlite3_stmt, TFinalize> statement_;
  QString what_;
  QString path_;
};

// An open SQLite database file, closed when this goes. Every fault raises std::runtime_error in
// the words of the file errors: "<what> "<file>". <SQLite's message>".
class TSqliteConnection {
 public:
  enum class TMode {
    ReadOnly,   // a reader beside a run that may be writing the file
    ReadWrite,  // the file must exist
    Create      // made when missing
  };
  // Raises "Cannot open file" when path cannot be opened so.
  TSqliteConnection(const QString& path, TMode mode);

  // Runs sql, one statement or several; a fault is raised as what on this file.
  void Execute(const QByteArray& sql, QStringView what) const;
  // A statement whose faults are raised as what on the file subject (this one unless told).
  TSqliteStatement Prepare(const QByteArray& sql, QStringView what,
                           const QString& subject = {}) const;

 private:
  struct TClose {
    void operator()(sqlite3* db) const;
  };
  QString path_;
  std::unique_ptr<sqlite3, TClose> db_;
};

}  // namespace vistrel
