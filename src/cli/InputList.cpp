#include "cli/InputList.h"

#include <QDir>
#include <QFile>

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

}  // namespace vistrel
