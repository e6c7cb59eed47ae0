// How a big report feels in a browser: opens REPORT (a report.html) in headless Chromium from
// file:// and prints the time to its first screen, to all its entries, and to a search's answer.
//   report_bench REPORT [SEARCH] [SCREENSHOT.png]
#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>
#include <cstdio>
#include <exception>

#include <QJsonArray>
#include <QJsonDocument>

#include "ReportBrowser.h"

namespace {

// Milliseconds from the page's start until condition holds, measured in the page.
double MsUntil(vistrel::TReportBrowser& browser, const QString& condition) {
  return browser
      .Evaluate(QStringLiteral("new Promise(done => (function look() {"
                               " if (%1) done(performance.now()); else setTimeout(look, 5); })())")
                    .arg(condition), 600000)
      .toDouble();
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = app.arguments();
  if (arguments.size() < 2) {
    std::fprintf(stderr, "Usage: report_bench REPORT [SEARCH] [SCREENSHOT.png]\n");
    return 2;
  }
  const QString search = arguments.value(2, QStringLiteral("-4242.example"));
  try {
    vistrel::TReportBrowser browser;
    browser.Navigate(QUrl::fromLocalFile(QFileInfo(arguments[1]).absoluteFilePath()).toString());
    const double first = MsUntil(browser, "document.querySelector('#tiles figure') !== null");
    const double all = MsUntil(browser, "document.body.dataset.loaded === 'true'");
    const QString entries = browser.Evaluate("document.getElementById('count-all').textContent").toString();
    // From the input event to the list changing, the 150 ms the page waits for more typing included.
    const double searched =
        browser
            .Evaluate(QStringLiteral(
                          "new Promise(done => { const shown = document.getElementById('shown');"
                          " const before = shown.textContent, box = document.getElementById('search');"
                          " const start = performance.now(); box.value = %1;"
                          " box.dispatchEvent(new Event('input'));"
                          " (function look() { if (shown.textContent !== before)"
                          " done(performance.now() - start); else setTimeout(look, 1); })(); })")
                          .arg(QString::fromUtf8(QJsonDocument(QJsonArray{search}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)),
                      600000)
            .toDouble();
    const QString shown = browser.Evaluate("document.getElementById('shown').textContent").toString();
    if (arguments.size() > 3) browser.Screenshot(arguments[3]);
    std::printf("report of %s entries: first screen %.0f ms, all entries %.0f ms, search \"%s\" "
                "%.0f ms (150 ms typing pause included; %s)\n",
                qPrintable(entries), first, all, qPrintable(search), searched, qPrintable(shown));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "report_bench: %s\n", error.what());
    return 1;
  }
  return 0;
}
