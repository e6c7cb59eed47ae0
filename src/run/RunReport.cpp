#include "run/RunReport.h"

#include <QDir>
#include <QFileInfo>

namespace vistrel {

TRunReport::TRunReport(const QString& outFolder, const QString& source)
    : outFolder_(outFolder), title_(QStringLiteral("Vistrel: ") + QFileInfo(source).fileName()) {}

QString TRunReport::CsvPath(const QString& outFolder) {
  return QDir(outFolder).filePath(QStringLiteral("results.csv"));
}

QString TRunReport::HtmlPath(const QString& outFolder) {
  return QDir(outFolder).filePath(QStringLiteral("report.html"));
}

void TRunReport::Add(const TEntryResult& result) {
  Open();
  csv_->Append(result);
  html_->Append(result);
}

void TRunReport::Finish() {
  Open();
  html_->Finish();
}

void TRunReport::Open() {
  if (csv_) return;
  csv_ = std::make_unique<TResultsCsvWriter>(CsvPath(outFolder_));
  html_ = std::make_unique<THtmlReportWriter>(HtmlPath(outFolder_), title_, outFolder_);
}

}  // namespace vistrel
