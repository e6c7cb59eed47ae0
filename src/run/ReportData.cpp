#include "run/ReportData.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/FileError.h"
#include "run/JsonText.h"
#include "run/ResultFields.h"

namespace vistrel {

namespace {

// The escape of the byte of json at i that no script may hold as it is ("<" and the line
// separators), with i moved past what it replaces; empty for any other byte.
QByteArrayView UnsafeInScript(QByteArrayView json, qsizetype& i) {
  if (json[i] == '<') return "u003c";
  if (json[i] != '\xE2' || i + 2 >= json.size() || json[i + 1] != '\x80') return {};
  if (json[i + 2] != '\xA8' && json[i + 2] != '\xA9') return {};
  i += 2;
  return json[i] == '\xA8' ? "u2028" : "u2029";
}

// json appended to out so that it stays inside a script element and is one statement in any
// script parser; inQuotes: also written as the text of a '...' literal. One pass, as a merge
// writes a great deal of it.
void AppendScriptSafe(QByteArray& out, QByteArrayView json, bool inQuotes = false) {
  const QByteArrayView backslash = inQuotes ? "\\\\" : "\\";
  qsizetype start = 0;
  for (qsizetype i = 0; i < json.size(); ++i) {
    const char c = json[i];
    // Nearly every byte is none of those that may need an escape.
    if (c != '<' && c != '\xE2' && c != '\\' && c != '\'') continue;
    const qsizetype at = i;
    const QByteArrayView escape = UnsafeInScript(json, i);
    const bool quoting = inQuotes && (json[i] == '\\' || json[i] == '\'');
    if (escape.isEmpty() && !quoting) continue;
    out.append(json.sliced(start, at - start));
    if (escape.isEmpty()) {
      out.append('\\').append(json[i]);
    } else {
      out.append(backslash).append(escape);
    }
    start = i + 1;
  }
  out.append(json.sliced(start));
}

// Written beside the file, to be moved over it, so that a reader never meets half of it.
void WritePart(const QString& path, const QByteArray& bytes) {
  QFile file(path + QStringLiteral(".part"));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(bytes) != bytes.size() || !file.flush())
    ThrowFileError(u"Cannot write file", file);
}

void MovePart(const QString& path) {
  const QString partial = path + QStringLiteral(".part");
  if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) !=
      0)
    ThrowFileError(u"Cannot write file", path, QString::fromLocal8Bit(std::strerror(errno)));
}

void ReplaceFile(const QString& path, const QByteArray& bytes) {
  WritePart(path, bytes);
  MovePart(path);
}

// Removes the data files of folder, or with parts those not yet moved in place.
void RemoveDataFiles(QDir folder, bool parts) {
  static const QRegularExpression dataFile(QStringLiteral("^(\\d{4,}|index)\\.js$"));
  static const QRegularExpression part(QStringLiteral("^(\\d{4,}|index)\\.js\\.part$"));
  for (const QString& name : folder.entryList(QDir::Files)) {
    if ((parts ? part : dataFile).match(name).hasMatch()) folder.remove(name);
  }
}

// The thumbnail named relative to the output folder, as the page lies there; results of older
// runs name it by its whole path.
QString RelativeFile(const QString& file, const QString& outFolder) {
  return file.isEmpty() || QDir::isRelativePath(file) ? file
                                                      : QDir(outFolder).relativeFilePath(file);
}

// The fields of a result in the order of their names, as the data files list them.
const QList<const TResultField*>& FieldsByName() {
  static const QList<const TResultField*> fields = [] {
    QList<const TResultField*> sorted;
    for (const TResultField& field : ResultFields()) sorted << &field;
    std::sort(sorted.begin(), sorted.end(),
              [](const TResultField* a, const TResultField* b) { return a->Name < b->Name; });
    return sorted;
  }();
  return fields;
}

QByteArray FieldNamesJson() {
  QStringList names;
  for (const TResultField* field : FieldsByName()) names << field->Name;
  return QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact);
}

// result as a JSON array of its fields' values in the order of FieldsByName, its thumbnail named
// relative to outFolder.
void AppendRow(QByteArray& out, const TEntryResult& result, const QString& outFolder) {
  out += '[';
  for (const TResultField* field : FieldsByName()) {
    if (field != FieldsByName().front()) out += ',';
    if (field->Name == u"file") {
      AppendJsonString(out, RelativeFile(result.File, outFolder));
    } else if (field->Kind == TResultField::TKind::Text) {
      AppendJsonString(out, field->GetText(result));
    } else if (field->Kind == TResultField::TKind::Integer) {
      const QJsonValue value = field->Get(result);
      out += value.isNull() ? QByteArray("null") : QByteArray::number(value.toInteger());
    } else {
      AppendJson(out, field->Get(result));
    }
  }
  out += ']';
}

}  // namespace

TReportDataWriter::TReportDataWriter(const QString& folder, const QString& outFolder,
                                     TWrite write)
    : folder_(folder), outFolder_(outFolder), write_(write) {
  QDir dir(folder_);
  if (!dir.mkpath(QStringLiteral(".")))
    ThrowFileError(u"Cannot create folder", folder_, QStringLiteral("Permission denied"));
  RemoveDataFiles(dir, true);
  // A merge's files replace those there are only once all are written, so that one that fails
  // leaves the report there was.
  if (write_ == TWrite::EachEntry) {
    RemoveDataFiles(dir, false);
    WriteIndex(false);
  }
}

QString TReportDataWriter::ChunkFileName(int chunk) {
  return QStringLiteral("%1.js").arg(chunk, 4, 10, QChar(u'0'));
}

void TReportDataWriter::Append(const TEntryResult& result) {
  if (!rows_.isEmpty()) rows_ += ',';
  AppendRow(rows_, result, outFolder_);
  ++rowsInChunk_;
  ++entries_;
  ++counts_[OutcomeName(result.Outcome)];
  if (write_ == TWrite::EachEntry || rowsInChunk_ == kReportChunkEntries) WriteChunk();
  if (write_ == TWrite::EachEntry) WriteIndex(false);
  if (rowsInChunk_ == kReportChunkEntries) {
    rows_.resize(0);  // keeps its room for the next file
    rowsInChunk_ = 0;
    ++fullChunks_;
  }
}

void TReportDataWriter::Finish() {
  if (write_ == TWrite::WhenFull) {
    if (rowsInChunk_ > 0) WriteChunk();
    RemoveDataFiles(QDir(folder_), false);
    for (int chunk = 0; chunk < Chunks(); ++chunk)
      MovePart(QDir(folder_).filePath(ChunkFileName(chunk)));
  }
  WriteIndex(true);
}

int TReportDataWriter::Chunks() const { return fullChunks_ + (rowsInChunk_ == 0 ? 0 : 1); }

void TReportDataWriter::WriteChunk() {
  static const QByteArray fields = FieldNamesJson();
  QByteArray file = "vistrelChunk(" + QByteArray::number(fullChunks_) + ",'";
  file.reserve(rows_.size() + rows_.size() / 8 + fields.size() + 64);
  // A string for JSON.parse, which reads a big chunk several times faster than a script literal.
  AppendScriptSafe(file, "{\"fields\":" + fields + ",\"rows\":[", true);
  AppendScriptSafe(file, rows_, true);
  file += "]}');\n";
  const QString path = QDir(folder_).filePath(ChunkFileName(fullChunks_));
  if (write_ == TWrite::EachEntry) {
    ReplaceFile(path, file);
  } else {
    WritePart(path, file);
  }
}

void TReportDataWriter::WriteIndex(bool ended) {
  QJsonObject counts;
  for (const auto& [outcome, count] : counts_) counts.insert(outcome, count);
  const QJsonObject index{
      {QStringLiteral("entries"), entries_},
      {QStringLiteral("chunks"), Chunks()},
      {QStringLiteral("chunk_entries"), kReportChunkEntries},
      {QStringLiteral("counts"), counts},
      {QStringLiteral("ended"), ended}};
  QByteArray file = "vistrelIndex(";
  AppendScriptSafe(file, QJsonDocument(index).toJson(QJsonDocument::Compact));
  ReplaceFile(QDir(folder_).filePath(QStringLiteral("index.js")), file += ");\n");
}

}  // namespace vistrel
