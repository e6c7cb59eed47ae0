#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include "run/EntryResult.h"

namespace vistrel {

// A self-contained page (no outside assets) showing a run's thumbnails as a grid with each
// entry's outcome, reason and time, the counts at the top and a filter by outcome. Thumbnails
// are linked relative to outFolder, where the page lies. A notice (e.g. that the list was cut
// short) stands under the title.
QByteArray HtmlReportHead(const QString& title, const QString& notice = QString());
QByteArray HtmlReportCell(const TEntryResult& result, const QString& outFolder);
QByteArray HtmlReportTail();

// The whole page for results, with the counts written in.
QByteArray HtmlReport(const QString& title, const QList<TEntryResult>& results,
                      const QString& outFolder, const QString& notice = QString());

// Writes the page as a run goes: the head when opened, each cell at once (the page counts what
// it holds when opened), and the whole page with its counts, in the order of the list, once the
// run ends. The page is closed after every write, so a run cut short at any point leaves a
// well-formed page of every entry written.
class THtmlReportWriter {
 public:
  // Creates or empties path. Raises std::runtime_error naming it when that fails.
  THtmlReportWriter(const QString& path, const QString& title, const QString& outFolder,
                    const QString& notice = QString());
  void Append(const TEntryResult& result);
  void Finish();

 private:
  void Write(const QByteArray& bytes);

  QFile file_;
  QString title_;
  QString outFolder_;
  QString notice_;
  QList<TEntryResult> results_;
};

}  // namespace vistrel
