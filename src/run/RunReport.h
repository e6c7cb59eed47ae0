#pragma once

#include <QString>
#include <memory>

#include "run/HtmlReport.h"
#include "run/ResultsCsv.h"

namespace vistrel {

// The files a run leaves in its output folder beside Good and Failed: results.csv and
// report.html, written entry by entry. They are made when the first result comes (or when the
// run ends without one), so a run that cannot write its thumbnails fails on those first.
class TRunReport {
 public:
  // suffix tells this run's files apart ("-2-of-5": results-2-of-5.csv); notice goes on the page.
  TRunReport(const QString& outFolder, const QString& source, const QString& suffix = QString(),
             const QString& notice = QString());

  void Add(const TEntryResult& result);
  void Finish();

  static QString CsvPath(const QString& outFolder, const QString& suffix = QString());
  static QString HtmlPath(const QString& outFolder, const QString& suffix = QString());

 private:
  void Open();

  QString outFolder_;
  QString title_;
  QString suffix_;
  QString notice_;
  std::unique_ptr<TResultsCsvWriter> csv_;
  std::unique_ptr<THtmlReportWriter> html_;
};

}  // namespace vistrel
