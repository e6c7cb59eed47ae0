#pragma once

#include <QByteArray>
#include <QString>
#include <map>

#include "run/EntryResult.h"

namespace vistrel {

// How many entries one data file of a report holds.
inline constexpr int kReportChunkEntries = 1000;

// The entries of a report as script files in a folder beside the page, since a page opened from
// file:// may load scripts but read no file: "NNNN.js" (0000.js, 0001.js, ...) each calls
// vistrelChunk(n, '{"fields": [...], "rows": [[...], ...]}') (JSON in a string) with up to kReportChunkEntries
// entries under the JSON lines' field names, and "index.js" calls vistrelIndex({...}) with the
// number of entries and files, the count per outcome and whether the run has ended. Thumbnails
// are named relative to the output folder. No text of an entry can end the script: JSON with "<"
// and the line separators escaped.
class TReportDataWriter {
 public:
  // EachEntry: the files are whole after every entry (a run that may be cut short at any point);
  // WhenFull: each file is written once and all replace those of before at the end (a merge,
  // where only the end counts).
  enum class TWrite { EachEntry, WhenFull };

  // Creates folder; its earlier data files go at once (EachEntry) or at Finish (WhenFull).
  // Raises std::runtime_error naming the folder or file that cannot be written.
  TReportDataWriter(const QString& folder, const QString& outFolder, TWrite write);
  void Append(const TEntryResult& result);
  void Finish();

  static QString ChunkFileName(int chunk);

 private:
  int Chunks() const;  // the files of the entries so far
  void WriteChunk();
  void WriteIndex(bool ended);

  QString folder_;
  QString outFolder_;
  TWrite write_;
  QByteArray rows_;  // the JSON rows of the file being filled, comma-separated
  int rowsInChunk_ = 0;
  int fullChunks_ = 0;
  qint64 entries_ = 0;
  std::map<QString, qint64> counts_;  // per outcome
};

}  // namespace vistrel
