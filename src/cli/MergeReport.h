#pragma once

#include <QString>
#include <QStringList>

namespace vistrel {

// What joining the results of a list's shards found.
struct TMergeOutcome {
  int FilesJoined = 0;  // 0: nothing was written
  int Entries = 0;      // results in the joined files
  int Shards = 0;       // N of the run joined
  QStringList Missing;     // shards of the run whose results or record are absent
  QStringList Incomplete;  // shards whose record says they did not complete
  QStringList Foreign;     // files of another run (another list or N), or shards without a record
  bool Written = false;    // results.csv and report.html were written

  bool Whole() const { return Missing.isEmpty() && Incomplete.isEmpty() && Foreign.isEmpty(); }
  // "Missing: ...; incomplete: ...; not of this run: ...", empty when whole.
  QString Problems() const;
};

// Joins the shards of one run in folder (results-I-of-N.csv with shard-I-of-N.json; or a plain
// results.csv when there are no shards) into one results.csv sorted by line and one report.html
// there, and the shards' databases (results-I-of-N.sqlite) into results.sqlite. The run is the newest one whose shards' records are in the folder; unless allowPartial,
// nothing is written when one of its N shards is missing or did not complete, or files of another
// run lie beside it; with allowPartial what there is of the run is joined and the page says that it
// is partial. Raises std::runtime_error naming the file when one cannot be read or written.
TMergeOutcome MergeShardReports(const QString& folder, bool allowPartial = false);

}  // namespace vistrel
