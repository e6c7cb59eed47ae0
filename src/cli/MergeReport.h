#pragma once

#include <QString>
#include <QStringList>

namespace vistrel {

// What joining the results of a list's shards found.
struct TMergeOutcome {
  int FilesJoined = 0;        // 0: there was nothing to join, and nothing was written
  int Entries = 0;            // results in the joined files
  QStringList MissingShards;  // results-I-of-N.csv files that the others imply but are absent
};

// Joins every results-I-of-N.csv in folder (or its results.csv when there is none) into one
// results.csv sorted by line and one report.html there. A shard's file that is missing is named
// in the outcome and on the page. Raises std::runtime_error naming the file when one cannot be
// read or written.
TMergeOutcome MergeShardReports(const QString& folder);

}  // namespace vistrel
