#include "run/RunReport.h"

#include <QDir>
#include <QFileInfo>

namespace vistrel {

TRunReport::TRunReport(const QString& outFolder, const QString& source, const QString& suffix,
                       const QString& notice)
    : outFolder_(outFolder),
      title_(QStringLiteral("Vistrel: ") + QFileInfo(source).fileName()),
      suffix_(suffix),
      notice_(notice) {}

QString TRunReport::CsvPath(const QString& outFolder, const QString& suffix) {
  return QDir(outFolder).filePath(QStringLiteral("results") + suffix + QStringLiteral(".csv"));
}

QString TRunReport::HtmlPath(const QString& outFolder, const QString& suffix) {
  return QDir(outFolder).filePath(QStringLiteral("report") + suffix + QStringLiteral(".html"));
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
  csv_ = std::make_unique<TResultsCsvWriter>(CsvPath(outFolder_, suffix_));
  html_ = std::make_unique<THtmlReportWriter>(HtmlPath(outFolder_, suffix_), title_, outFolder_,
                                              notice_);
}

}  // namespace vistrel
