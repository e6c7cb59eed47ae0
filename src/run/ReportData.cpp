#include "run/ReportData.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/FileError.h"
#include "run/ResultsCsv.h"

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

// JSON that stays inside a script element and is one statement in any script parser; inQuotes:
// also written as the text of a '...' literal. One pass, as a merge writes a great deal of it.
QByteArray ScriptSafe(QByteArrayView json, bool inQuotes = false) {
  const QByteArrayView backslash = inQuotes ? "\\\\" : "\\";
  QByteArray safe;
  safe.reserve(json.size() + json.size() / 16);
  qsizetype start = 0;
  for (qsizetype i = 0; i < json.size(); ++i) {
    const qsizetype at = i;
    const QByteArrayView escape = UnsafeInScript(json, i);
    const bool quoting = inQuotes && (json[i] == '\\' || json[i] == '\'');
    if (escape.isEmpty() && !quoting) continue;
    safe.append(json.sliced(start, at - start));
    if (escape.isEmpty()) {
      safe.append('\\').append(json[i]);
    } else {
      safe.append(backslash).append(escape);
    }
    start = i + 1;
  }
  return safe.append(json.sliced(start));
}

// Written beside the file and moved over it, so that a reader never meets half of it.
void ReplaceFile(const QString& path, const QByteArray& bytes) {
  const QString partial = path + QStringLiteral(".part");
  QFile file(partial);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(bytes) != bytes.size() || !file.flush())
    ThrowFileError(u"Cannot write file", file);
  file.close();
  if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) !=
      0)
    ThrowFileError(u"Cannot write file", path, QString::fromLocal8Bit(std::strerror(errno)));
}

// The thumbnail named relative to the output folder, as the page lies there; results of older
// runs name it by its whole path.
QString RelativeFile(const QString& file, const QString& outFolder) {
  return file.isEmpty() || QDir::isRelativePath(file) ? file
                                                      : QDir(outFolder).relativeFilePath(file);
}

}  // namespace

TReportDataWriter::TReportDataWriter(const QString& folder, const QString& outFolder,
                                     TWrite write)
    : folder_(folder), outFolder_(outFolder), write_(write) {
  QDir dir(folder_);
  if (!dir.mkpath(QStringLiteral(".")))
    ThrowFileError(u"Cannot create folder", folder_, QStringLiteral("Permission denied"));
  static const QRegularExpression dataFile(QStringLiteral("^(\\d{4,}|index)\\.js(\\.part)?$"));
  for (const QString& name : dir.entryList(QDir::Files)) {
    if (dataFile.match(name).hasMatch()) dir.remove(name);
  }
  if (write_ == TWrite::EachEntry) WriteIndex(false);
}

QString TReportDataWriter::ChunkFileName(int chunk) {
  return QStringLiteral("%1.js").arg(chunk, 4, 10, QChar(u'0'));
}

void TReportDataWriter::Append(const TEntryResult& result) {
  QJsonObject entry = ResultJson(result);
  entry.insert(QStringLiteral("file"), RelativeFile(result.File, outFolder_));
  Append(entry);
}

void TReportDataWriter::Append(const QJsonObject& entry) {
  chunk_ << entry;
  ++entries_;
  ++counts_[entry.value(QStringLiteral("outcome")).toString()];
  if (write_ == TWrite::EachEntry || chunk_.size() == kReportChunkEntries) WriteChunk();
  if (write_ == TWrite::EachEntry) WriteIndex(false);
  if (chunk_.size() == kReportChunkEntries) {
    chunk_.clear();
    ++fullChunks_;
  }
}

void TReportDataWriter::Finish() {
  if (write_ == TWrite::WhenFull && !chunk_.isEmpty()) WriteChunk();
  WriteIndex(true);
}

// Rows under the fields that any entry of the file has, in the order first met, so that fields
// added later need no change here.
void TReportDataWriter::WriteChunk() {
  QStringList fields;
  QSet<QString> known;
  for (const QJsonObject& entry : chunk_) {
    for (auto field = entry.begin(); field != entry.end(); ++field) {
      if (!known.contains(field.key())) {
        known.insert(field.key());
        fields << field.key();
      }
    }
  }
  QJsonArray rows;
  for (const QJsonObject& entry : chunk_) {
    QJsonArray row;
    for (const QString& field : fields) row << entry.value(field);
    rows << row;
  }
  const QJsonObject chunk{{QStringLiteral("fields"), QJsonArray::fromStringList(fields)},
                          {QStringLiteral("rows"), rows}};
  // A string for JSON.parse, which reads a big chunk several times faster than a script literal.
  const QByteArray json = ScriptSafe(QJsonDocument(chunk).toJson(QJsonDocument::Compact), true);
  ReplaceFile(QDir(folder_).filePath(ChunkFileName(fullChunks_)),
              "vistrelChunk(" + QByteArray::number(fullChunks_) + ",'" + json + "');\n");
}

void TReportDataWriter::WriteIndex(bool ended) {
  QJsonObject counts;
  for (const auto& [outcome, count] : counts_) counts.insert(outcome, count);
  const QJsonObject index{
      {QStringLiteral("entries"), entries_},
      {QStringLiteral("chunks"), fullChunks_ + (chunk_.isEmpty() ? 0 : 1)},
      {QStringLiteral("chunk_entries"), kReportChunkEntries},
      {QStringLiteral("counts"), counts},
      {QStringLiteral("ended"), ended}};
  ReplaceFile(QDir(folder_).filePath(QStringLiteral("index.js")),
              "vistrelIndex(" + ScriptSafe(QJsonDocument(index).toJson(QJsonDocument::Compact)) +
                  ");\n");
}

}  // namespace vistrel
