/*
 * Turns a text list into numbered entries and builds the file names that keep shards apart.
 * ReadInputList passes lines through AddListLine into the caller's list and judges the text only
 * after the read, so a refused list can leave entries behind.
 */
#include "cli/InputList.h"


#include "core/FileError.h"
#include "settings/TextFile.h"

namespace vistrel {
namespace {

constexpr QStringView kStandardInput = u"-";

// Needs trimmed text: an indented "#" would otherwise count as an entry.
bool IsEntry(const QString& trimmedLine) {
  return !trimmedLine.isEmpty() && !trimmedLine.startsWith(u'#');
}

}  // namespace

void AddListLine(TInputList& list, const QString& line) {
  ++list.Lines;
  QString text = line.trimmed();
  if (IsEntry(text)) list.Entries.Append(static_cast<int>(list.Lines), text);
}

void ReadInputList(const QString& input, QIODevice& standardInput, TInputList& list) {
  const bool piped = input == kStandardInput;
  const QString name = piped ? QStringLiteral("standard input") : input;
  // Opened only if the caller has not already made it readable.
  if (piped && !standardInput.isReadable() && !standardInput.open(QIODevice::ReadOnly))
    ThrowFileError(u"Cannot read", name, standardInput.errorString());
  const TTextLimits limits{.MaxLines = kMaxListLines};
  const auto add = [&list](QString&& line) { AddListLine(list, line); };
  const TTextCheck read = piped ? ReadTextFrom(standardInput, name, limits, add)
                                : ReadTextFile(input, limits, add);
  const auto refuse = [&name](const QString& why) { ThrowFileError(u"Cannot read list", name, why); };
  if (read.CutLine > 0)
    refuse(QStringLiteral("Line %1 holds a NUL character: no text list does").arg(read.CutLine));
  const QList<qsizetype>& undecodable = read.UndecodableLines;
  // Four bad lines are refused as the first "and 3 more"; three still pass, with a warning.
  if (undecodable.size() > kMaxUndecodableLines)
    refuse(QStringLiteral("Line %1 and %2 more lines are no UTF-8 text")
               .arg(undecodable.first())
               .arg(undecodable.size() - 1));
  if (undecodable.isEmpty()) return;
  QStringList numbers;
  for (const qsizetype line : undecodable) numbers << QString::number(line);
  const bool one = undecodable.size() == 1;
  // An earlier input's warning stays, with a space between the sentences.
  if (!list.Warning.isEmpty()) list.Warning += u' ';
  list.Warning += QStringLiteral("%1 %2 of the list %3 no UTF-8 text: read with U+FFFD in place "
                                 "of the bytes that are not")
                      .arg(one ? u"line" : u"lines", numbers.join(u", "), one ? u"is" : u"are");
}

// Index 2 of Count 3 gives "-2-of-3".
QString ShardSuffix(TShard shard) {
  if (shard.Count <= 1) return QString();
  return QStringLiteral("-%1-of-%2").arg(shard.Index).arg(shard.Count);
}

QString ShardResultsFileName(TShard shard) {
  return QStringLiteral("results") + ShardSuffix(shard) + QStringLiteral(".csv");
}

}  // namespace vistrel
