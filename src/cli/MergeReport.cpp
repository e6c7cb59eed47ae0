#include "cli/MergeReport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "cli/InputList.h"
#include "cli/ShardRecord.h"
#include "core/FileError.h"
#include "run/HtmlReport.h"
#include "run/ResultsCsv.h"
#include "run/RunReport.h"

namespace vistrel {
namespace {

// The shards named by files of folder that match pattern ("results-%1-of-%2.csv").
std::vector<TShard> ShardsNamed(const QDir& folder, const QString& glob,
                                const QRegularExpression& name) {
  std::vector<TShard> shards;
  for (const QString& file : folder.entryList({glob}, QDir::Files)) {
    const QRegularExpressionMatch match = name.match(file);
    if (!match.hasMatch()) continue;
    const TShard shard{match.captured(1).toInt(), match.captured(2).toInt()};
    if (shard.Count > 0 && shard.Index < shard.Count) shards.push_back(shard);
  }
  return shards;
}

std::vector<TShard> ResultsShards(const QDir& folder) {
  static const QRegularExpression name(QStringLiteral("^results-(\\d+)-of-(\\d+)\\.csv$"));
  return ShardsNamed(folder, QStringLiteral("results-*-of-*.csv"), name);
}

std::vector<TShardRecord> Records(const QDir& folder) {
  static const QRegularExpression name(QStringLiteral("^shard-(\\d+)-of-(\\d+)\\.json$"));
  std::vector<TShardRecord> records;
  for (const TShard& shard : ShardsNamed(folder, QStringLiteral("shard-*-of-*.json"), name)) {
    if (auto record = ReadShardRecord(folder.filePath(ShardRecordFileName(shard))))
      records.push_back(std::move(*record));
  }
  return records;
}

// The run a merge joins: that of the shard started last.
std::optional<TShardRecord> NewestRun(const std::vector<TShardRecord>& records) {
  const auto newest = std::max_element(
      records.begin(), records.end(),
      [](const TShardRecord& a, const TShardRecord& b) { return a.Started < b.Started; });
  if (newest == records.end()) return std::nullopt;
  return *newest;
}

// Where a row of a results file lies.
struct TRowPlace {
  int Line;
  int File;
  int Record;  // of its file, as errors name it
  qsizetype Offset;
};

// The rows of sources by line, source after source for equal lines. Only their places are held:
// the run's results need never be in memory at once.
std::vector<TRowPlace> PlacesByLine(const std::vector<std::unique_ptr<TMappedResultsCsv>>& sources) {
  std::vector<TRowPlace> places;
  for (int file = 0; file < static_cast<int>(sources.size()); ++file) {
    qsizetype offset = sources[file]->FirstRow();
    for (int record = 2;; ++record) {
      const qsizetype row = offset;
      const std::optional<int> line = sources[file]->SkipRow(offset, record);
      if (!line) break;
      places.push_back({*line, file, record, row});
    }
  }
  std::stable_sort(places.begin(), places.end(),
                   [](const TRowPlace& a, const TRowPlace& b) { return a.Line < b.Line; });
  return places;
}

// Filled up to about this many bytes before it is written.
constexpr qsizetype kCsvBatchBytes = 1 << 20;

void Write(QSaveFile& file, const QByteArray& bytes) {
  if (file.write(bytes) != bytes.size()) ThrowFileError(u"Cannot write file", file);
}

// Joins files into one results.csv and one report, sorted by line, shard after shard for equal
// lines, each row read whole once. Returns how many rows were joined.
int JoinByLine(const QDir& dir, const QStringList& files, const QString& title,
               const QString& notice) {
  std::vector<std::unique_ptr<TMappedResultsCsv>> sources;
  for (const QString& file : files)
    sources.push_back(std::make_unique<TMappedResultsCsv>(dir.filePath(file)));
  const std::vector<TRowPlace> places = PlacesByLine(sources);

  QSaveFile csv(TRunReport::CsvPath(dir.path()));
  if (!csv.open(QIODevice::WriteOnly)) ThrowFileError(u"Cannot write file", csv);
  THtmlReportWriter report(TRunReport::HtmlPath(dir.path()), title, dir.path(), notice,
                           TReportDataWriter::TWrite::WhenFull);
  QByteArray rows = ResultsCsvHeader();
  for (const TRowPlace& place : places) {
    const TEntryResult result = sources[place.File]->Read(place.Offset, place.Record);
    rows += ResultsCsvRow(result);
    report.Append(result);
    if (rows.size() >= kCsvBatchBytes) Write(csv, std::exchange(rows, {}));
  }
  Write(csv, rows);
  if (!csv.commit()) ThrowFileError(u"Cannot write file", csv);
  report.Finish();
  return static_cast<int>(places.size());
}

// The results files to join, with what is wrong with the folder noted in outcome.
QStringList ShardFilesOfRun(const QDir& dir, TMergeOutcome& outcome) {
  const std::vector<TShardRecord> records = Records(dir);
  const std::optional<TShardRecord> run = NewestRun(records);
  std::map<std::pair<int, int>, const TShardRecord*> ofRun;
  for (const TShardRecord& record : records) {
    if (run && record.SameRunAs(*run)) {
      ofRun[{record.Shard.Index, record.Shard.Count}] = &record;
    } else {
      outcome.Foreign << ShardRecordFileName(record.Shard);
    }
  }
  // A results file of the run's N without its record counts as a missing shard, below.
  for (const TShard& shard : ResultsShards(dir)) {
    if (!ofRun.contains({shard.Index, shard.Count}) && !(run && shard.Count == run->Shard.Count))
      outcome.Foreign << ShardResultsFileName(shard);
  }
  if (!run) return {};
  outcome.Shards = run->Shard.Count;
  QStringList files;
  for (int index = 0; index < run->Shard.Count; ++index) {
    const TShard shard{index, run->Shard.Count};
    const QString file = ShardResultsFileName(shard);
    const auto record = ofRun.find({index, shard.Count});
    if (record == ofRun.end() || !QFileInfo(dir.filePath(file)).isFile()) {
      outcome.Missing << file;
      if (QFileInfo(dir.filePath(file)).isFile()) files << file;
      continue;
    }
    if (!record->second->Complete) outcome.Incomplete << file;
    files << file;
  }
  return files;
}

// The shards' databases beside their results files, joined into results.sqlite; shards run
// without one have none to give.
void MergeDatabases(const QDir& dir, const QStringList& resultsFiles) {
  QStringList databases;
  for (const QString& file : resultsFiles) {
    const QString database = dir.filePath(QFileInfo(file).completeBaseName() + ".sqlite");
    if (file != ShardResultsFileName({}) && QFileInfo(database).isFile()) databases << database;
  }
  if (!databases.isEmpty())
    MergeResultsDatabases(databases, TRunReport::DatabasePath(dir.path()));
}

}  // namespace

QString TMergeOutcome::Problems() const {
  QStringList parts;
  if (!Missing.isEmpty()) parts << QStringLiteral("missing: ") + Missing.join(u", ");
  if (!Incomplete.isEmpty()) parts << QStringLiteral("incomplete: ") + Incomplete.join(u", ");
  if (!Foreign.isEmpty()) parts << QStringLiteral("not of this run: ") + Foreign.join(u", ");
  QString text = parts.join(u"; ");
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text;
}

TMergeOutcome MergeShardReports(const QString& folder, bool allowPartial) {
  const QDir dir(folder);
  TMergeOutcome outcome;
  QStringList files = ShardFilesOfRun(dir, outcome);
  if (outcome.Shards == 0 && outcome.Foreign.isEmpty() &&
      QFileInfo(TRunReport::CsvPath(folder)).isFile())
    files << ShardResultsFileName({});
  outcome.FilesJoined = static_cast<int>(files.size());
  if (files.isEmpty() || (!outcome.Whole() && !allowPartial)) return outcome;

  const QString notice =
      outcome.Whole() ? QString() : QStringLiteral("Partial report. ") + outcome.Problems() + u'.';
  // The databases join on the other core while the results files do.
  std::future<void> databases = std::async(std::launch::async, MergeDatabases, dir, files);
  outcome.Entries = JoinByLine(dir, files,
                               QStringLiteral("Vistrel: ") + QFileInfo(dir.absolutePath()).fileName(),
                               notice);
  databases.get();
  outcome.Written = true;
  return outcome;
}

}  // namespace vistrel
