#include "run/ResultsCsv.h"

#include <QStringList>
#include <array>
#include <optional>

#include "core/FileError.h"

namespace vistrel {

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";
// Columns are only ever added at the end; files of older versions hold the first kFirstColumns.
constexpr qsizetype kFirstColumns = 13;
const std::array<QString, 16> kColumns = {
    QStringLiteral("line"),        QStringLiteral("entry"),    QStringLiteral("url"),
    QStringLiteral("final_url"),   QStringLiteral("outcome"),  QStringLiteral("reason"),
    QStringLiteral("http_status"), QStringLiteral("file"),     QStringLiteral("load_ms"),
    QStringLiteral("capture_ms"),  QStringLiteral("total_ms"), QStringLiteral("attempt"),
    QStringLiteral("timestamp"),   QStringLiteral("carried"),  QStringLiteral("lanes"),
    QStringLiteral("consent")};

// Empty for 0: a status or lane count that does not apply.
QString CountText(int count) { return count == 0 ? QString() : QString::number(count); }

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

QByteArray Field(const QString& value) {
  QByteArray bytes = (NeedsTextMark(value) ? u'\'' + value : value).toUtf8();
  if (!bytes.contains(',') && !bytes.contains('"') && !bytes.contains('\r') &&
      !bytes.contains('\n'))
    return bytes;
  bytes.replace("\"", "\"\"");
  return '"' + bytes + '"';
}

QByteArray Row(const QStringList& fields) {
  QByteArrayList row;
  for (const QString& field : fields) row << Field(field);
  return row.join(',') + "\r\n";
}

QStringList Fields(const TEntryResult& r) {
  return {QString::number(r.Line),
          r.Entry,
          r.Url,
          r.FinalUrl,
          OutcomeName(r.Outcome),
          r.Reason,
          CountText(r.HttpStatus),
          r.File,
          QString::number(r.LoadMs),
          QString::number(r.CaptureMs),
          QString::number(r.TotalMs),
          QString::number(r.Attempt),
          r.Timestamp,
          r.Carried ? QStringLiteral("1") : QString(),
          CountText(r.Lanes),
          r.Consent};
}

[[noreturn]] void ThrowFormatError(const QString& sourceName, int record, const QString& what) {
  ThrowFileError(u"Cannot read results file", sourceName,
                 QStringLiteral("Record %1: %2").arg(record).arg(what));
}

qint64 Number(const QString& text, const QString& sourceName, int record) {
  if (text.isEmpty()) return 0;
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  if (!ok) ThrowFormatError(sourceName, record, QStringLiteral("\"%1\" is no number").arg(text));
  return value;
}

// columns: how many columns the file's header names.
TEntryResult ResultOf(const QStringList& f, qsizetype columns, const QString& sourceName,
                      int record) {
  if (f.size() != columns) ThrowFormatError(sourceName, record, QStringLiteral("%1 fields").arg(f.size()));
  const std::optional<TEntryOutcome> outcome = OutcomeNamed(f[4]);
  if (!outcome) ThrowFormatError(sourceName, record, QStringLiteral("no outcome \"%1\"").arg(f[4]));
  TEntryResult r;
  r.Line = static_cast<int>(Number(f[0], sourceName, record));
  r.Entry = f[1];
  r.Url = f[2];
  r.FinalUrl = f[3];
  r.Outcome = *outcome;
  r.Reason = f[5];
  r.HttpStatus = static_cast<int>(Number(f[6], sourceName, record));
  r.File = f[7];
  r.LoadMs = Number(f[8], sourceName, record);
  r.CaptureMs = Number(f[9], sourceName, record);
  r.TotalMs = Number(f[10], sourceName, record);
  r.Attempt = static_cast<int>(Number(f[11], sourceName, record));
  r.Timestamp = f[12];
  r.Carried = columns > 13 && f[13] == u"1";
  if (columns > 14) r.Lanes = static_cast<int>(Number(f[14], sourceName, record));
  if (columns > 15) r.Consent = f[15];
  return r;
}

// The record of text that begins at pos, with pos moved past it; nullopt at the end or for a
// record without its line end.
std::optional<QStringList> NextRecord(QByteArrayView text, qsizetype& pos) {
  QStringList fields;
  QByteArray field;
  bool quoted = false;
  for (qsizetype i = pos; i < text.size(); ++i) {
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
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields << Unmarked(QString::fromUtf8(field));
      field.clear();
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      fields << Unmarked(QString::fromUtf8(field));
      pos = i + 1;
      return fields;
    } else {
      field += c;
    }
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

// How many columns a results file's header names; raises for a header that is not ours.
qsizetype HeaderColumns(const std::optional<QStringList>& header, const QString& sourceName) {
  const qsizetype columns = header ? header->size() : 0;
  if (columns < kFirstColumns || columns > static_cast<qsizetype>(kColumns.size()) ||
      *header != QStringList(kColumns.begin(), kColumns.begin() + columns))
    ThrowFormatError(sourceName, 1, QStringLiteral("not the results header"));
  return columns;
}

}  // namespace

QJsonObject ResultJson(const TEntryResult& r) {
  const auto count = [](int value) { return value == 0 ? QJsonValue() : QJsonValue(value); };
  const std::array<QJsonValue, std::tuple_size_v<decltype(kColumns)>> values = {
      r.Line,    r.Entry,   r.Url,       r.FinalUrl,          OutcomeName(r.Outcome),
      r.Reason,  count(r.HttpStatus),    r.File,              r.LoadMs,
      r.CaptureMs, r.TotalMs, r.Attempt, r.Timestamp,         r.Carried,
      count(r.Lanes), r.Consent.isEmpty() ? QJsonValue() : QJsonValue(r.Consent)};
  QJsonObject object;
  for (size_t i = 0; i < kColumns.size(); ++i) object.insert(kColumns[i], values[i]);
  return object;
}

QByteArray ResultsCsvHeader() { return kBom + Row(QStringList(kColumns.begin(), kColumns.end())); }

QByteArray ResultsCsvRow(const TEntryResult& result) { return Row(Fields(result)); }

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
  ++records_;
}

std::optional<TEntryResult> TMappedResultsCsv::Read(qsizetype& offset) {
  std::optional<QStringList> record = NextRecord(text_, offset);
  if (!record) return std::nullopt;
  return ResultOf(*record, columns_, file_.fileName(), ++records_);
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
