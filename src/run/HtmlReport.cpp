/*
 * Writes a run's report as an HTML page with a data folder beside it. The page holds the title,
 * notice, controls, an empty grid and the inlined style and script, but no entries; those go
 * through Append to the data writer. The constructor sets up the data writer first and then writes
 * the page, so a page that cannot be written raises before an entry is taken.
 */
#include "run/HtmlReport.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "core/FileError.h"
#include "run/HtmlReportAssets.h"

namespace vistrel {

namespace {

// Sets the order of both the counts and the filter buttons.
constexpr TEntryOutcome kOutcomes[] = {TEntryOutcome::Good, TEntryOutcome::Failed,
                                       TEntryOutcome::Skipped, TEntryOutcome::Stopped};

// Double quotes are escaped too, so the result fits a double-quoted attribute as well as text.
QByteArray Escaped(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

// Outcome names go unescaped into ids and attributes, so they must stay free of markup characters:
// Good gives the id count-Good and the data-outcome Good. The count elements are written empty.
QByteArray Controls() {
  QByteArray html =
      "<p class=\"counts\"><span>Entries <b id=\"count-all\"></b></span>";
  for (const TEntryOutcome outcome : kOutcomes) {
    const QByteArray name = OutcomeName(outcome).toUtf8();
    html += "<span>" + name + " <b id=\"count-" + name + "\"></b></span>";
  }
  html += "<span id=\"loading\"></span></p><div class=\"filters\">Show: "
          "<button type=\"button\" data-outcome=\"\" class=\"on\">All</button>";
  for (const TEntryOutcome outcome : kOutcomes) {
    const QByteArray name = OutcomeName(outcome).toUtf8();
    html += "<button type=\"button\" data-outcome=\"" + name + "\">" + name + "</button>";
  }
  return html +
         "<select id=\"status\" title=\"HTTP status\"><option value=\"\">any status</option>"
         "<option value=\"2\">2xx</option><option value=\"3\">3xx</option>"
         "<option value=\"4\">4xx</option><option value=\"5\">5xx</option>"
         "<option value=\"0\">no status</option></select>"
         "<input id=\"search\" type=\"search\" placeholder=\"Search URL or title\">"
         "<select id=\"sort\" title=\"Sort\"><option value=\"line\">by line</option>"
         "<option value=\"time\">by time</option><option value=\"status\">by status</option>"
         "<option value=\"title\">by title</option></select>"
         "<label><input id=\"descending\" type=\"checkbox\"> descending</label>"
         "<label><input id=\"group\" type=\"checkbox\"> group look-alike pages</label>"
         "<span id=\"shown\"></span></div>";
}

}  // namespace

QByteArray HtmlReportPage(const QString& title, const QString& dataFolder, const QString& notice) {
  // Style and script are inserted as they stand, since escaping would change them; neither may
  // contain its own closing tag.
  QByteArray html = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                    "<meta name=\"viewport\" content=\"width=device-width\"><title>" +
                    Escaped(title) + "</title><style>" + kReportStyle +
                    "</style></head><body data-folder=\"" + Escaped(dataFolder) +
                    "\">\n<header><h1>" + Escaped(title) + "</h1>";
  if (!notice.isEmpty()) html += "<p class=\"notice\">" + Escaped(notice) + "</p>";
  html += Controls() +
          "</header>\n<main id=\"grid\"><div id=\"tiles\"></div></main>\n"
          "<dialog id=\"detail\"></dialog>\n<script>" +
          kReportScript + "</script>\n</body></html>\n";
  return html;
}

// Only the last suffix is dropped: run.1.html gives run.1-data.
QString HtmlReportDataFolder(const QString& path) {
  return QFileInfo(path).completeBaseName() + QStringLiteral("-data");
}

THtmlReportWriter::THtmlReportWriter(const QString& path, const QString& title,
                                     const QString& outFolder, const QString& notice,
                                     TReportDataWriter::TWrite write)
    : data_(QFileInfo(path).dir().filePath(HtmlReportDataFolder(path)), outFolder, write) {
  // QSaveFile replaces path only at commit(), so a failed open, a short write or a failed commit
  // leaves an earlier page as it was.
  QSaveFile page(path);
  const QByteArray html = HtmlReportPage(title, HtmlReportDataFolder(path), notice);
  if (!page.open(QIODevice::WriteOnly) || page.write(html) != html.size() || !page.commit())
    ThrowFileError(u"Cannot create file", page);
}

void THtmlReportWriter::Append(const TEntryResult& result) { data_.Append(result); }

void THtmlReportWriter::Finish() { data_.Finish(); }

}  // namespace vistrel
