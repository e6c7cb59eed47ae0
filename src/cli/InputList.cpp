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

TTextLines ReadInputLines(const QString& input, QIODevice& standardInput) {
  const bool piped = input == kStandardInput;
  const QString name = piped ? QStringLiteral("standard input") : input;
  if (piped && !standardInput.isReadable() && !standardInput.open(QIODevice::ReadOnly))
    ThrowFileError(u"Cannot read", name, standardInput.errorString());
  TTextLines read =
      piped ? SplitCheckedTextLines(standardInput.readAll()) : ReadCheckedTextLines(input);
  const auto refuse = [&name](const QString& why) { ThrowFileError(u"Cannot read list", name, why); };
  if (read.CutLine > 0)
    refuse(QStringLiteral("Line %1 holds a NUL character: no text list does").arg(read.CutLine));
  const QList<qsizetype>& undecodable = read.UndecodableLines;
  if (undecodable.size() > kMaxUndecodableLines)
    refuse(QStringLiteral("Line %1 and %2 more lines are no UTF-8 text")
               .arg(undecodable.first())
               .arg(undecodable.size() - 1));
  if (!undecodable.isEmpty()) {
    QStringList numbers;
    for (const qsizetype line : undecodable) numbers << QString::number(line);
    const bool one = undecodable.size() == 1;
    read.Warning = QStringLiteral("%1 %2 of the list %3 no UTF-8 text: read with U+FFFD in place "
                                  "of the bytes that are not")
                       .arg(one ? u"line" : u"lines", numbers.join(u", "), one ? u"is" : u"are");
  }
  return read;
}

QString ShardSuffix(TShard shard) {
  if (shard.Count <= 1) return QString();
  return QStringLiteral("-%1-of-%2").arg(shard.Index).arg(shard.Count);
}

QString ShardResultsFileName(TShard shard) {
  return QStringLiteral("results") + ShardSuffix(shard) + QStringLiteral(".csv");
}

}  // namespace vistrel
