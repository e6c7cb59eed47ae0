#pragma once

#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <limits>

namespace vistrel {

// What reading a text found besides its lines. Warning says why the text was cut short when a
// NUL character hid more text behind it: "the list ends at line N: the line holds a NUL
// character", or is empty when nothing was lost.
struct TTextCheck {
  QString Warning;
  qsizetype CutLine = 0;               // the line the NUL cut, counted from 1; 0: nothing lost
  QList<qsizetype> UndecodableLines;  // lines read, counted from 1, that were no valid UTF-8
  qsizetype LineCount = 0;            // lines read
};

struct TTextLines : TTextCheck {
  QStringList Lines;
};

// Bounds on what is read of one text, so that an input that never ends is refused rather than
// held: no line is longer than kMaxLineBytes (twice the longest address a browser takes), and
// more than kMaxNulRunBytes of NULs after the NUL that ends the text are no text at all.
struct TTextLimits {
  qint64 MaxBytes = std::numeric_limits<qint64>::max();
  qsizetype MaxLines = std::numeric_limits<qsizetype>::max();
};
inline constexpr qsizetype kMaxLineBytes = qsizetype(4) << 20;
inline constexpr qint64 kMaxNulRunBytes = qint64(1) << 20;
// Lists longer than this are refused: their entries alone would fill the memory of a small
// machine, and a list that never ends (a program that never stops writing) ends here.
inline constexpr qsizetype kMaxListLines = 10'000'000;
// The largest settings file read: far more than any holds, far less than memory.
inline constexpr qint64 kMaxSettingsFileBytes = qint64(16) << 20;

// Reads the text of device chunk by chunk to its end and hands each line to onLine, holding no
// more than a line at a time. A leading byte-order mark selects UTF-8, UTF-16LE or UTF-16BE and
// is dropped; without one, bytes whose start has a NUL in every other byte are UTF-16 of that
// order, and any others UTF-8, invalid sequences becoming U+FFFD. Lines end at CR LF, LF or CR;
// a break at the very end adds no line, a NUL character ends the text, and lines keep their
// spaces. Raises std::runtime_error naming name when the device cannot be read or the text
// breaks the limits.
TTextCheck ReadTextFrom(QIODevice& device, const QString& name, const TTextLimits& limits,
                        const std::function<void(QString&&)>& onLine);

// The same from the file at path. Raises std::runtime_error naming the file when it cannot be
// opened.
TTextCheck ReadTextFile(const QString& path, const TTextLimits& limits,
                        const std::function<void(QString&&)>& onLine);

// The lines of bytes, read as ReadTextFrom reads them.
QStringList SplitTextLines(QByteArrayView bytes);
TTextLines SplitCheckedTextLines(QByteArrayView bytes);

// The lines of a whole text file, read with ReadTextFile.
QStringList ReadTextLines(const QString& path, const TTextLimits& limits);

// Breaks text into lines of at most width characters at its blanks; a longer word stands on a
// line of its own.
QStringList WrapWords(const QString& text, qsizetype width);

}  // namespace vistrel
