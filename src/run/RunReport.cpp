/*
 * Passes each result on to the output writers the run asked for. Add and Finish both go through
 * Open, so the writers appear with the first result, and a run without results still leaves its
 * files.
 */
#include "run/RunReport.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

namespace vistrel {

TRunReport::TRunReport(const QString& outFolder, const QString& source, const QString& suffix,
                       const QString& notice, TReportFiles files)
    : outFolder_(outFolder),
      title_(QStringLiteral("Vistrel: ") + QFileInfo(source).fileName()),
      suffix_(suffix),
      notice_(notice),
      files_(files) {}

// TRunner::EarlierResults looks under this same name when a run resumes, so a different suffix
// finds no earlier results.
QString TRunReport::CsvPath(const QString& outFolder, const QString& suffix) {
  return QDir(outFolder).filePath(QStringLiteral("results") + suffix + QStringLiteral(".csv"));
}

QString TRunReport::HtmlPath(const QString& outFolder, const QString& suffix) {
  return QDir(outFolder).filePath(QStringLiteral("report") + suffix + QStringLiteral(".html"));
}

QString TRunReport::DatabasePath(const QString& outFolder, const QString& suffix) {
  return QDir(outFolder).filePath(QStringLiteral("results") + suffix + QStringLiteral(".sqlite"));
}

void TRunReport::Add(const TEntryResult& result) {
  Open();
  // Open makes both writers in one branch, so testing csv_ answers for html_ too.
  if (csv_) {
    csv_->Append(result);
    html_->Append(result);
  }
  if (database_) database_->Append(result);
}

void TRunReport::Finish() {
  Open();
  if (html_) html_->Finish();
}

void TRunReport::Open() {
  // The flag is tested and set in one step, so repeated calls make no second set of writers.
  if (std::exchange(open_, true)) return;
  if (files_.CsvAndHtml) {
    csv_ = std::make_unique<TResultsCsvWriter>(CsvPath(outFolder_, suffix_));
    html_ = std::make_unique<THtmlReportWriter>(HtmlPath(outFolder_, suffix_), title_, outFolder_,
                                                notice_);
  }
  if (files_.Database)
    database_ = std::make_unique<TResultsDatabase>(DatabasePath(outFolder_, suffix_));
}

}  // namespace vistrel
