#pragma once

#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "run/RunOptions.h"
#include "settings/TextFile.h"

namespace vistrel {

// The entries of a list read so far, and the lines they were read from.
struct TInputList {
  TEntryList Entries;
  qsizetype Lines = 0;  // lines read, kept or not: the next one is Lines + 1
  QString Warning;      // what is wrong with some lines, one sentence per input
};

// Takes the next line of a list: blank lines and lines whose first non-blank character is "#"
// are left out; the rest, without leading and trailing blanks, keep the number of the line they
// stand on (counted from 1 over all lines of the inputs).
void AddListLine(TInputList& list, const QString& line);

// A list with more lines than this that are no UTF-8 text is no list of addresses.
inline constexpr qsizetype kMaxUndecodableLines = 3;

// Reads the input file, or standardInput for "-", line by line into list, decoded as text files
// are (a byte order mark selects UTF-8 or UTF-16; UTF-16 is also recognised without one; else
// UTF-8). Raises std::runtime_error naming the file when it cannot be read, or when it is no text
// list: a NUL character with more text behind it, more than kMaxUndecodableLines lines of no
// UTF-8 (the error names the first such line), a line longer than kMaxLineBytes, or more than
// kMaxListLines lines. Fewer lines of no UTF-8 are read with U+FFFD for their bytes, and the
// warning names them.
void ReadInputList(const QString& input, QIODevice& standardInput, TInputList& list);

// "-I-of-N" for a shard of a list split in more than one, else empty: what tells the files of a
// shard apart from those of the others in one output folder.
QString ShardSuffix(TShard shard);

// "results.csv", or "results-I-of-N.csv" for a shard of a list split in more than one.
QString ShardResultsFileName(TShard shard);

}  // namespace vistrel
