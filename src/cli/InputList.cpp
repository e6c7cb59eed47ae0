#include "cli/InputList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

#include "core/FileError.h"
#include "settings/TextFile.h"

namespace vistrel {
namespace {

constexpr QStringView kStandardInput = u"-";

bool IsEntry(const QString& trimmedLine) {
  return !trimmedLine.isEmpty() && !trimmedLine.startsWith(u'#');
}

}  // namespace

QList<TListEntry> KeptEntries(const QStringList& lines) {
  QList<TListEntry> entries;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    QString text = lines[i].trimmed();
    if (IsEntry(text)) entries.append({static_cast<int>(i + 1), std::move(text)});
  }
  return entries;
}

QList<TListEntry> ShardEntries(const QList<TListEntry>& entries, TShard shard) {
  QList<TListEntry> taken;
  taken.reserve(entries.size() / shard.Count + 1);
  for (qsizetype i = shard.Index; i < entries.size(); i += shard.Count) taken.append(entries[i]);
  return taken;
}

QStringList ReadInputLines(const QString& input, QIODevice& standardInput) {
  if (input != kStandardInput) return ReadTextLines(input);
  if (!standardInput.isReadable() && !standardInput.open(QIODevice::ReadOnly))
    ThrowFileError(u"Cannot read", QStringLiteral("standard input"), standardInput.errorString());
  return SplitTextLines(standardInput.readAll());
}

QString ShardResultsFileName(TShard shard) {
  if (shard.Count <= 1) return QStringLiteral("results.csv");
  return QStringLiteral("results-%1-of-%2.csv").arg(shard.Index).arg(shard.Count);
}

std::optional<QString> PrepareOutputFolder(const QString& folder) {
  const auto error = [&](QStringView what, const QString& reason) {
    return QStringLiteral("%1 \"%2\". %3").arg(what, folder, reason);
  };
  std::error_code failure;
  std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), failure);
  if (failure)
    return error(u"Cannot create output folder", QString::fromStdString(failure.message()));
  QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".vistrel-probe-XXXXXX")));
  if (!probe.open()) return error(u"Cannot write into output folder", probe.errorString());
  return std::nullopt;
}

}  // namespace vistrel
