// What each engine learns of a page, through the built vistrel-batch: the same facts in
// results.csv, the JSON lines and results.sqlite, and only what the engine can tell.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>

#include "FixtureServer.h"
#include "LocalCertificates.h"
#include "run/ResultsCsv.h"
#include "run/ResultsDatabase.h"

namespace vistrel {
namespace {

using testing::FixtureServer;
using testing::LocalCertificates;

// The output ends in a newline, so the split leaves an empty last piece, which is skipped. A line
// that is not JSON still becomes an entry, made from an empty object, so stray output shows in the
// count the test checks.
QList<TEntryResult> JsonLines(const QByteArray& text) {
  QList<TEntryResult> results;
  for (const QByteArray& line : text.split('\n')) {
    if (!line.isEmpty()) results << ResultOfJson(QJsonDocument::fromJson(line).object());
  }
  return results;
}

class PageFacts : public ::testing::TestWithParam<const char*> {
 protected:
  // The host names matter: the secure page is later asked for as secure.localhost, and the
  // certificate's subject and names are compared with that same name.
  PageFacts()
      : certificates(dir.path(), {"secure.localhost"}, "untrusted.localhost"),
        server(QString(), {certificates.ServerCertificate(), certificates.ServerKey()}) {
    // Run points HOME at this same folder, so the two paths must change together.
    certificates.TrustIn(dir.filePath("home"));
  }

  // The parameter is a plain C string; wrapping it compares the text and not the pointers.
  bool Chromium() const { return QByteArray(GetParam()) == "chromium"; }

  // Runs vistrel-batch over entries into out; the results as the JSON lines told them.
  QList<TEntryResult> Run(const QStringList& entries, const QStringList& options = {}) {
    const QString list = dir.filePath("list.txt");
    QFile file(list);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(entries.join('\n').toUtf8() + '\n');
    // Closing flushes the list to disk before the program is started to read it.
    file.close();
    QProcess batch;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", dir.filePath("home"));  // where the local CA is trusted
    batch.setProcessEnvironment(environment);
    batch.start(VISTREL_BATCH_PROGRAM, QStringList{"--engine", GetParam(), "--jsonl", "--timeout",
                                                   "20", "-o", Out(), list} + options);
    // EXPECT and not ASSERT in this method: gtest's ASSERT macros return without a value, which a
    // function returning a list cannot do.
    EXPECT_TRUE(batch.waitForFinished(240000));
    const QByteArray errors = batch.readAllStandardError();
    // Only a crash counts against the run here. The exit code is left unchecked because the
    // entries include pages that are meant to end as Failed.
    EXPECT_EQ(batch.exitStatus(), QProcess::NormalExit) << errors.constData();
    return JsonLines(batch.readAllStandardOutput());
  }

  QString Out() const { return dir.filePath("out"); }

  // The order of these three is needed: members are built as declared, the certificates are made
  // in dir, and the server takes its certificate and key from them.
  QTemporaryDir dir;
  LocalCertificates certificates;
  FixtureServer server;
};

// The order of the entries fixes the indexes used below: 0 the facts page, 1 the redirect, 2 and 3
// the error statuses, 4 the page over TLS.
TEST_P(PageFacts, EveryOutputHoldsTheSameFactsAndOnlyWhatTheEngineTells) {
  const QString factsPage = server.UrlAt("harbour.localhost", "/facts");
  const QString redirected = server.UrlAt("quay.localhost", "/solid/cc6633");
  const QString redirect = server.UrlAt("harbour.localhost", "/redirect?to=" + redirected);
  const QString secure = server.TlsUrlAt("secure.localhost", "/solid/33cc66");
  QList<TEntryResult> told =
      Run({factsPage, redirect, server.UrlAt("harbour.localhost", "/status/404"),
           server.UrlAt("harbour.localhost", "/status/500"), secure},
          {"--keep-capture"});
  // Must stop the test on a mismatch, as told[0] to told[4] are read without further checks.
  ASSERT_EQ(told.size(), 5);
  // Told, written and committed as they end, several pages at once.
  const auto byLine = [](QList<TEntryResult> results) {
    std::sort(results.begin(), results.end(),
              [](const TEntryResult& a, const TEntryResult& b) { return a.Line < b.Line; });
    return results;
  };
  told = byLine(told);
  // The JSON lines are the yardstick: the CSV and the database are each read back and compared
  // with them.
  EXPECT_EQ(byLine(ReadResultsCsv(Out() + "/results.csv")), told);
  EXPECT_EQ(byLine(ReadResultsDatabase(Out() + "/results.sqlite")), told);

  const QString engine = GetParam();
  // These hold for the 404 and 500 pages too, so a page that fails by its status is still drawn,
  // hashed and captured.
  for (const TEntryResult& r : told) {
    SCOPED_TRACE(r.Url.toStdString());
    EXPECT_EQ(r.Facts.Engine, engine);
    EXPECT_FALSE(r.Facts.EngineVersion.isEmpty());
    EXPECT_GE(r.Facts.Requests, 1);
    EXPECT_EQ(r.PerceptualHash.size(), 16);
    // The uncropped page beside its thumbnail, at the page's size.
    EXPECT_EQ(QImage(Out() + '/' + r.Capture).size(), QSize(1200, 800)) << r.Capture.toStdString();
    EXPECT_EQ(QFileInfo(r.Capture).path(), QFileInfo(r.File).path());
    // Comparing with !Chromium() checks both ways: Chromium must fill the field and the built-in
    // engine must leave it empty.
    EXPECT_EQ(r.Facts.ServerIp.isEmpty(), !Chromium());
    EXPECT_EQ(r.Facts.Headers.isEmpty(), !Chromium());
    EXPECT_EQ(r.Facts.BytesReceived > 0, Chromium());
  }
  const TEntryResult& facts = told[0];
  // Quotes, a comma, markup, an ampersand and a two-byte UTF-8 letter: characters that CSV, JSON
  // or HTML handling could split or escape wrongly. The comparisons above already took this title
  // through each output.
  EXPECT_EQ(facts.Facts.Title, QString::fromUtf8("<b>\"Fish\" & 'chips'</b>,=1+1 \xc3\xa9"));
  EXPECT_EQ(facts.Facts.ContentType, "text/html");
  EXPECT_EQ(facts.Facts.ConsoleErrors, 2);
  ASSERT_FALSE(facts.Facts.FirstConsoleErrors.isEmpty());
  EXPECT_TRUE(facts.Facts.FirstConsoleErrors[0].contains("boom 42"))
      << facts.Facts.FirstConsoleErrors.join(" | ").toStdString();
  EXPECT_TRUE(facts.Facts.FirstConsoleErrors.join(' ').contains("undefinedFunction"));
  // The built-in engine leaves the status at 0 for a page that loads well, yet gives 404 and 500
  // for the error pages below.
  EXPECT_EQ(facts.HttpStatus, Chromium() ? 200 : 0);
  if (Chromium()) {
    EXPECT_EQ(facts.Facts.ServerIp, "127.0.0.1");
  }

  // Redirects lists the address that was left, not the one arrived at, which is FinalUrl.
  EXPECT_EQ(told[1].Facts.Redirects, QStringList{redirect});
  EXPECT_EQ(told[1].FinalUrl, redirected);
  // The facts page, with its two errors, may load at the same time; its errors must not be counted
  // here.
  EXPECT_EQ(told[1].Facts.ConsoleErrors, 0);
  EXPECT_EQ(told[2].HttpStatus, 404);
  EXPECT_EQ(told[2].Facts.Title, "Status");
  EXPECT_EQ(told[3].HttpStatus, 500);
  EXPECT_EQ(told[2].Outcome, TEntryOutcome::Failed);

  const TPageFacts& tls = told[4].Facts;
  EXPECT_EQ(told[4].Outcome, TEntryOutcome::Good);
  if (Chromium()) {
    EXPECT_TRUE(tls.TlsProtocol.startsWith("TLS")) << tls.TlsProtocol.toStdString();
    EXPECT_EQ(tls.TlsSubject, "secure.localhost");
    EXPECT_EQ(tls.TlsIssuer, "Vistrel test CA");
    EXPECT_EQ(tls.TlsNames, QStringList{"secure.localhost"});
    // The closing Z marks the time as UTC.
    EXPECT_TRUE(tls.TlsExpires.endsWith('Z')) << tls.TlsExpires.toStdString();
  } else {
    EXPECT_TRUE(tls.TlsProtocol.isEmpty() && tls.TlsSubject.isEmpty() && tls.TlsExpires.isEmpty());
  }
}

// Each string is both the value given to --engine and the name expected back in Facts.Engine.
INSTANTIATE_TEST_SUITE_P(BothEngines, PageFacts, ::testing::Values("builtin", "chromium"));

}  // namespace
}  // namespace vistrel
