#include "cli/MergeReport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <map>
#include <set>

#include "cli/InputList.h"
#include "core/FileError.h"
#include "run/HtmlReport.h"
#include "run/ResultsCsv.h"
#include "run/RunReport.h"

namespace vistrel {
namespace {

// The shards' results files of folder: for every shard count, the indices found.
std::map<int, std::set<int>> ShardFiles(const QDir& folder) {
  static const QRegularExpression name(QStringLiteral("^results-(\\d+)-of-(\\d+)\\.csv$"));
  std::map<int, std::set<int>> shards;
  for (const QString& file :
       folder.entryList({QStringLiteral("results-*-of-*.csv")}, QDir::Files)) {
    const QRegularExpressionMatch match = name.match(file);
    if (!match.hasMatch()) continue;
    const int index = match.captured(1).toInt();
    const int count = match.captured(2).toInt();
    if (index < count) shards[count].insert(index);
  }
  return shards;
}

void Save(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    ThrowFileError(u"Cannot write file", file);
}

}  // namespace

TMergeOutcome MergeShardReports(const QString& folder) {
  const QDir dir(folder);
  QStringList files;
  TMergeOutcome outcome;
  for (const auto& [count, indices] : ShardFiles(dir)) {
    for (int index = 0; index < count; ++index) {
      const QString file = ShardResultsFileName({index, count});
      (indices.contains(index) ? files : outcome.MissingShards) << file;
    }
  }
  if (files.isEmpty() && QFileInfo(TRunReport::CsvPath(folder)).isFile())
    files << ShardResultsFileName({});
  if (files.isEmpty()) return outcome;

  QList<TEntryResult> results;
  for (const QString& file : files) results += ReadResultsCsv(dir.filePath(file));
  std::stable_sort(results.begin(), results.end(),
                   [](const TEntryResult& a, const TEntryResult& b) { return a.Line < b.Line; });
  outcome.FilesJoined = static_cast<int>(files.size());
  outcome.Entries = static_cast<int>(results.size());

  QByteArray csv = ResultsCsvHeader();
  for (const TEntryResult& result : results) csv += ResultsCsvRow(result);
  Save(TRunReport::CsvPath(folder), csv);
  const QString notice = outcome.MissingShards.isEmpty()
                             ? QString()
                             : QStringLiteral("Missing: ") + outcome.MissingShards.join(u", ");
  Save(TRunReport::HtmlPath(folder),
       HtmlReport(QStringLiteral("Vistrel: ") + QFileInfo(dir.absolutePath()).fileName(), results,
                  folder, notice));
  return outcome;
}

}  // namespace vistrel
