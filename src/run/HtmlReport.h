#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "run/EntryResult.h"
#include "run/ReportData.h"

namespace vistrel {

// A self-contained page (no outside assets; it works opened from file://) showing a run's
// thumbnails as a grid with each entry's outcome, reason and time, the counts at the top, search,
// filters, sorting, look-alike groups and a view of each entry's facts. The entries come from the
// data folder dataFolder (relative to the page, see TReportDataWriter) and only those on screen
// are drawn, so a page of a million entries opens at once. A notice (e.g. that the list was cut
// short) stands under the title.
QByteArray HtmlReportPage(const QString& title, const QString& dataFolder,
                          const QString& notice = QString());

// The data folder of the page at path: "report-data" for "report.html".
QString HtmlReportDataFolder(const QString& path);

// Writes the page and its data as a run goes (see TReportDataWriter for when the data is whole).
// Thumbnails are named relative to outFolder, where the page lies.
class THtmlReportWriter {
 public:
  // Creates or replaces path and its data folder. Raises std::runtime_error naming what cannot be
  // written.
  THtmlReportWriter(const QString& path, const QString& title, const QString& outFolder,
                    const QString& notice = QString(),
                    TReportDataWriter::TWrite write = TReportDataWriter::TWrite::EachEntry);
  void Append(const TEntryResult& result);
  void Finish();

 private:
  TReportDataWriter data_;
};

}  // namespace vistrel
