#include "run/ResultsCsv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <optional>
#include <utility>

#include "core/FileError.h"
#include "run/JsonText.h"
#include "run/ResultFields.h"

namespace vistrel {

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";
// Columns are only ever added at the end; files of older versions hold the first kFirstColumns.
constexpr qsizetype kFirstColumns = 13;

QStringList ColumnNames() {
  QStringList names;
  for (const TResultField& field : ResultFields()) names << field.Name;
  return names;
}

// A spreadsheet reads a cell that begins with one of these as a formula.
bool LooksLikeFormula(QStringView value) {
  static constexpr QStringView kFormulaStarts = u"=+-@\t\r";
  return !value.isEmpty() && kFormulaStarts.contains(value.front());
}

// A quote in front makes a spreadsheet take the cell as text. A field that begins with the quote
// already and then looks like a formula gets one more, so that reading drops exactly one.
bool NeedsTextMark(QStringView value) {
  while (value.startsWith(u'\'')) value = value.sliced(1);
  return LooksLikeFormula(value);
}

QString Unmarked(const QString& field) {
  return field.startsWith(u'\'') && NeedsTextMark(QStringView(field).sliced(1)) ? field.sliced(1)
                                                                                : field;
}

// value as a field of row: with the text mark where it needs one, in quotes when it holds a
// comma, a quote or a line break.
QByteArray& AppendField(QByteArray& row, const QString& value) {
  const QByteArray bytes = (NeedsTextMark(value) ? u'\'' + value : value).toUtf8();
  const bool plain = std::none_of(bytes.cbegin(), bytes.cend(), [](char c) {
    return c == ',' || c == '"' || c == '\r' || c == '\n';
  });
  if (plain) return row += bytes;
  row += '"';
  qsizetype start = 0;
  for (qsizetype quote; (quote = bytes.indexOf('"', start)) >= 0; start = quote + 1)
    row.append(QByteArrayView(bytes).sliced(start, quote + 1 - start)).append('"');
  return row.append(QByteArrayView(bytes).sliced(start)).append('"');
}

QString FieldText(const TResultField& field, const TEntryResult& result) {
  if (field.Kind == TResultField::TKind::Text) return field.GetText(result);
  const QJsonValue value = field.Get(result);
  switch (field.Kind) {
    case TResultField::TKind::Integer:
      return value.isNull() ? QString() : QString::number(value.toInteger());
    case TResultField::TKind::Flag:
      return value.toBool() ? QStringLiteral("1") : QString();
    case TResultField::TKind::Text:
    case TResultField::TKind::Json:
      break;
  }
  if (value.isNull()) return QString();
  QByteArray json;
  AppendJson(json, value);
  return QString::fromUtf8(json);
}

[[noreturn]] void ThrowFormatError(const QString& sourceName, int record, const QString& what) {
  ThrowFileError(u"Cannot read results file", sourceName,
                 QStringLiteral("Record %1: %2").arg(record).arg(what));
}

QJsonValue FieldValue(const TResultField& field, const QString& text, const QString& sourceName,
                      int record) {
  switch (field.Kind) {
    case TResultField::TKind::Integer: {
      if (text.isEmpty()) return QJsonValue();
      bool ok = false;
      const qint64 value = text.toLongLong(&ok);
      if (!ok)
        ThrowFormatError(sourceName, record, QStringLiteral("\"%1\" is no number").arg(text));
      return value;
    }
    case TResultField::TKind::Text:
      return text;
    case TResultField::TKind::Flag:
      return text == u"1";
    case TResultField::TKind::Json:
      break;
  }
  if (text.isEmpty()) return QJsonValue();
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
  if (document.isNull())
    ThrowFormatError(sourceName, record, QStringLiteral("\"%1\" is no JSON").arg(text));
  return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// columns: how many columns the file's header names.
TEntryResult ResultOf(const QStringList& f, qsizetype columns, const QString& sourceName,
                      int record) {
  if (f.size() != columns) ThrowFormatError(sourceName, record, QStringLiteral("%1 fields").arg(f.size()));
  if (!OutcomeNamed(f[4])) ThrowFormatError(sourceName, record, QStringLiteral("no outcome \"%1\"").arg(f[4]));
  TEntryResult r;
  for (qsizetype i = 0; i < columns; ++i) {
    const TResultField& field = ResultFields()[i];
    if (field.Kind == TResultField::TKind::Text) {
      field.SetText(r, f[i]);
    } else {
      field.Set(r, FieldValue(field, f[i], sourceName, record));
    }
  }
  return r;
}

// The field of text that begins at i, with i moved to where it ends: a comma, a line end or the
// end of text (also inside an unclosed quote).
QString FieldAt(QByteArrayView text, qsizetype& i) {
  const qsizetype start = i;
  while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n' && text[i] != '"')
    ++i;
  // Most fields hold no quote: taken as they stand.
  if (i == text.size() || text[i] != '"') return QString::fromUtf8(text.sliced(start, i - start));
  QByteArray field = text.sliced(start, i - start).toByteArray();
  bool quoted = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        field += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',' || c == '\r' || c == '\n') {
      break;
    } else {
      field += c;
    }
  }
  return QString::fromUtf8(field);
}

// The record of text that begins at pos, with pos moved past it; nullopt at the end or for a
// record without its line end.
std::optional<QStringList> NextRecord(QByteArrayView text, qsizetype& pos) {
  QStringList fields;
  for (qsizetype i = pos; i < text.size(); ++i) {
    fields << Unmarked(FieldAt(text, i));
    if (i == text.size()) break;
    if (text[i] == ',') continue;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    pos = i + 1;
    return fields;
  }
  return std::nullopt;
}

// The complete records of text; a record without its line end is left out.
QList<QStringList> Records(QByteArrayView text) {
  QList<QStringList> records;
  qsizetype pos = 0;
  while (std::optional<QStringList> record = NextRecord(text, pos)) records << std::move(*record);
  return records;
}

// The number the field at start of text is when it is written as digits only (as results files
// write lines); nullopt for any other field.
std::optional<int> PlainNumberAt(QByteArrayView text, qsizetype start) {
  qsizetype i = start;
  int number = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (number > (INT_MAX - 9) / 10) return std::nullopt;
    number = number * 10 + (text[i] - '0');
  }
  if (i == start || i == text.size() || text[i] != ',') return std::nullopt;
  return number;
}

struct TRecordSpan {
  qsizetype Fields;
  qsizetype Next;  // where the next record begins
};

// How far the record that begins at start reaches, its fields counted but not read, as
// NextRecord would read it; nullopt for a record without its line end.
std::optional<TRecordSpan> RecordSpan(QByteArrayView text, qsizetype start) {
  qsizetype fields = 1;
  bool quoted = false;
  // A quote only switches between inside and outside: a doubled one inside switches twice.
  for (qsizetype i = start; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted) {
      continue;
    } else if (c == ',') {
      ++fields;
    } else if (c == '\n' || c == '\r') {
      const bool crlf = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
      return TRecordSpan{fields, i + (crlf ? 2 : 1)};
    }
  }
  return std::nullopt;
}

// How many columns a results file's header names; raises for a header that is not ours.
qsizetype HeaderColumns(const std::optional<QStringList>& header, const QString& sourceName) {
  const qsizetype columns = header ? header->size() : 0;
  const QStringList names = ColumnNames();
  if (columns < kFirstColumns || columns > names.size() || *header != names.first(columns))
    ThrowFormatError(sourceName, 1, QStringLiteral("not the results header"));
  return columns;
}

}  // namespace

QJsonObject ResultJson(const TEntryResult& result) {
  QJsonObject object;
  for (const TResultField& field : ResultFields()) object.insert(field.Name, field.Get(result));
  return object;
}

TEntryResult ResultOfJson(const QJsonObject& object) {
  TEntryResult result;
  for (const TResultField& field : ResultFields()) {
    if (object.contains(field.Name)) field.Set(result, object.value(field.Name));
  }
  return result;
}

QByteArray ResultsCsvHeader() {
  QByteArray header = kBom;
  for (const QString& name : ColumnNames()) AppendField(header, name) += ',';
  header.chop(1);
  return header += "\r\n";
}

QByteArray ResultsCsvRow(const TEntryResult& result) {
  QByteArray row;
  row.reserve(1024);
  for (const TResultField& field : ResultFields()) AppendField(row, FieldText(field, result)) += ',';
  row.chop(1);
  return row += "\r\n";
}

QList<TEntryResult> ParseResultsCsv(QByteArrayView text, const QString& sourceName) {
  if (text.startsWith(QByteArrayView(kBom))) text = text.sliced(3);
  const QList<QStringList> records = Records(text);
  const qsizetype columns = HeaderColumns(
      records.isEmpty() ? std::nullopt : std::optional<QStringList>(records.front()), sourceName);
  QList<TEntryResult> results;
  for (qsizetype i = 1; i < records.size(); ++i) {
    results << ResultOf(records[i], columns, sourceName, static_cast<int>(i + 1));
  }
  return results;
}

QList<TEntryResult> ReadResultsCsv(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) ThrowFileError(u"Cannot open file", file);
  return ParseResultsCsv(file.readAll(), path);
}

TMappedResultsCsv::TMappedResultsCsv(const QString& path) : file_(path) {
  if (!file_.open(QIODevice::ReadOnly)) ThrowFileError(u"Cannot open file", file_);
  if (file_.size() > 0) {
    const uchar* bytes = file_.map(0, file_.size());
    if (bytes == nullptr) ThrowFileError(u"Cannot read file", file_);
    text_ = QByteArrayView(bytes, file_.size());
  }
  if (text_.startsWith(QByteArrayView(kBom))) first_ = 3;
  columns_ = HeaderColumns(NextRecord(text_, first_), path);
}

std::optional<int> TMappedResultsCsv::SkipRow(qsizetype& offset, int record) const {
  const std::optional<TRecordSpan> span = RecordSpan(text_, offset);
  if (!span) return std::nullopt;
  const qsizetype start = std::exchange(offset, span->Next);
  const std::optional<int> line = PlainNumberAt(text_, start);
  // Any other row is read whole, which raises what is wrong with it.
  return line && span->Fields == columns_ ? *line : Read(start, record).Line;
}

TEntryResult TMappedResultsCsv::Read(qsizetype offset, int record) const {
  const std::optional<QStringList> fields = NextRecord(text_, offset);
  if (!fields) ThrowFormatError(file_.fileName(), record, QStringLiteral("no line end"));
  return ResultOf(*fields, columns_, file_.fileName(), record);
}

TResultsCsvWriter::TResultsCsvWriter(const QString& path) : file_(path) {
  if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
    ThrowFileError(u"Cannot create file", file_);
  Write(ResultsCsvHeader());
}

void TResultsCsvWriter::Append(const TEntryResult& result) { Write(ResultsCsvRow(result)); }

// Unbuffered: each row reaches the file in one write, so a kill leaves whole rows behind.
void TResultsCsvWriter::Write(const QByteArray& bytes) {
  if (file_.write(bytes) != bytes.size()) ThrowFileError(u"Cannot write file", file_);
}

}  // namespace vistrel
