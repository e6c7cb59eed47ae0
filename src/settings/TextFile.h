#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace vistrel {

// Splits the bytes of a text file into its lines. A leading byte-order mark selects UTF-8,
// UTF-16LE or UTF-16BE and is dropped; without one, bytes whose start has a NUL in every other
// byte are UTF-16 of that order, and any others UTF-8, invalid sequences becoming U+FFFD. Lines end at CR LF, LF or CR; a break at the very end adds no line, a NUL character ends
// the text, and lines keep their spaces. Runs in time linear in the size.
QStringList SplitTextLines(QByteArrayView bytes);

// Reads a whole text file with SplitTextLines. Raises std::runtime_error naming the file when it
// cannot be opened or read.
QStringList ReadTextLines(const QString& path);

// The same lines, and why the text was cut short when a NUL character hid more text behind it:
// "the list ends at line N: the line holds a NUL character", or empty when nothing was lost.
struct TTextLines {
  QStringList Lines;
  QString Warning;
  qsizetype CutLine = 0;               // the line the NUL cut, counted from 1; 0: nothing lost
  QList<qsizetype> UndecodableLines;  // lines read, counted from 1, that were no valid UTF-8
};

TTextLines SplitCheckedTextLines(QByteArrayView bytes);
TTextLines ReadCheckedTextLines(const QString& path);

// Breaks text into lines of at most width characters at its blanks; a longer word stands on a
// line of its own.
QStringList WrapWords(const QString& text, qsizetype width);

}  // namespace vistrel
