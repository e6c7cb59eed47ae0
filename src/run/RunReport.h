#pragma once

#include <QString>
#include <memory>

#include "run/HtmlReport.h"
#include "run/ResultsCsv.h"
#include "run/ResultsDatabase.h"

namespace vistrel {

// Which of its files a run writes.
struct TReportFiles {
  bool CsvAndHtml = true;
  bool Database = false;
};

// The files a run leaves in its output folder beside Good and Failed: results.csv and
// report.html, and results.sqlite, written entry by entry. They are made when the first result comes (or when the
// run ends without one), so a run that cannot write its thumbnails fails on those first.
class TRunReport {
 public:
  // suffix tells this run's files apart ("-2-of-5": results-2-of-5.csv); notice goes on the page.
  TRunReport(const QString& outFolder, const QString& source, const QString& suffix = QString(),
             const QString& notice = QString(), TReportFiles files = {});

  void Add(const TEntryResult& result);
  void Finish();

  static QString CsvPath(const QString& outFolder, const QString& suffix = QString());
  static QString HtmlPath(const QString& outFolder, const QString& suffix = QString());
  static QString DatabasePath(const QString& outFolder, const QString& suffix = QString());

 private:
  void Open();

  QString outFolder_;
  QString title_;
  QString suffix_;
  QString notice_;
  TReportFiles files_;
  bool open_ = false;
  std::unique_ptr<TResultsCsvWriter> csv_;
  std::unique_ptr<THtmlReportWriter> html_;
  std::unique_ptr<TResultsDatabase> database_;
};

}  // namespace vistrel
