#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "run/EntryResult.h"

namespace vistrel {

// The results of a run as comma-separated values (RFC 4180: CR LF line ends, a field in double
// quotes when it holds a comma, a quote or a line break, quotes doubled), UTF-8 with a
// byte-order mark so that spreadsheets read it as such. One header line, one line per entry. A
// field that a spreadsheet would take for a formula (it begins with =, +, -, @, a tab or a carriage
// return) is written with a quote in front and read back without it.
QByteArray ResultsCsvHeader();
QByteArray ResultsCsvRow(const TEntryResult& result);

// A result as a JSON object: the columns of the results file as keys, whole numbers as numbers
// (http_status null when unknown), the rest as strings.
QJsonObject ResultJson(const TEntryResult& result);
// The result a JSON object of ResultJson holds; keys it lacks keep their defaults.
TEntryResult ResultOfJson(const QJsonObject& object);

// The results held by a results file's text, in file order. Raises std::runtime_error naming
// sourceName and the line for a header or row that is not one of ours; a torn last row (no line
// end) is left out, as a crash leaves it.
QList<TEntryResult> ParseResultsCsv(QByteArrayView text, const QString& sourceName);
// The same for a file; raises std::runtime_error naming it when it cannot be read.
QList<TEntryResult> ReadResultsCsv(const QString& path);

// A results file read in place, so that files larger than memory should hold can be joined: gone
// through quickly for where its rows lie and their lines, then read row by row in any order.
// Raises std::runtime_error naming the file when it cannot be read or a header or row is not one
// of ours. Rows are numbered in errors as records of the file, the header being the first.
class TMappedResultsCsv {
 public:
  explicit TMappedResultsCsv(const QString& path);
  qsizetype FirstRow() const { return first_; }
  // The line of the row at offset, the record-th, with offset moved to the next row; nullopt at
  // the end or for a torn last row. Only the line is read and the fields counted.
  std::optional<int> SkipRow(qsizetype& offset, int record) const;
  // The whole row at offset, the record-th.
  TEntryResult Read(qsizetype offset, int record) const;

 private:
  QFile file_;
  QByteArrayView text_;
  qsizetype first_ = 0;
  qsizetype columns_ = 0;
};

// Writes a results file as a run goes: the header when opened, then each row at once, so that a
// crash loses at most the row being written.
class TResultsCsvWriter {
 public:
  // Creates or empties path. Raises std::runtime_error naming it when that fails.
  explicit TResultsCsvWriter(const QString& path);
  void Append(const TEntryResult& result);

 private:
  void Write(const QByteArray& bytes);

  QFile file_;
};

}  // namespace vistrel
