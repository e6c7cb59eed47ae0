// What the results database costs a run: one entry's row, with every fact an engine tells,
// committed on its own as a run commits it.
#include <benchmark/benchmark.h>

#include <QJsonObject>
#include <QTemporaryDir>

#include "run/ResultsDatabase.h"

namespace {

// Measures appending one fully populated result to a SQLite-style results file, again and again.
// The benchmark passes a rising line number, from which the entry, its URLs, file name and title
// are derived, so successive rows differ while staying about the same size. Building the result
// happens inside the timed loop and is part of the figure.
vistrel::TEntryResult TypicalResult(int line) {
  vistrel::TEntryResult r;
  r.Line = line;
  r.Entry = QStringLiteral("shop%1.example").arg(line);
  r.Url = "http://" + r.Entry;
  r.FinalUrl = "https://www." + r.Entry + "/";
  r.Reason = QStringLiteral("Completed.");
  r.HttpStatus = 200;
  r.File = "Good/" + r.Entry + ".jpg";
  r.Timestamp = QStringLiteral("2026-12-16T10:00:00.000+01:00");
  r.Facts.Title = QStringLiteral("Shop %1 - the best things, cheap").arg(line);
  r.Facts.Redirects = {r.Url + "/", "https://" + r.Entry + "/"};
  r.Facts.ContentType = QStringLiteral("text/html");
  QJsonObject headers;
  for (int i = 0; i < 15; ++i) headers.insert(QStringLiteral("x-header-%1").arg(i), "value of some length");
  r.Facts.Headers = headers;
  r.Facts.ServerIp = QStringLiteral("93.184.216.34");
  r.Facts.TlsProtocol = QStringLiteral("TLS 1.3");
  r.Facts.TlsSubject = "www." + r.Entry;
  r.Facts.TlsIssuer = QStringLiteral("R3");
  r.Facts.TlsNames = {r.Entry, "www." + r.Entry};
  r.Facts.TlsExpires = QStringLiteral("2027-03-01T00:00:00Z");
  r.Facts.BytesReceived = 1234567;
  r.Facts.Requests = 87;
  r.Facts.ConsoleErrors = 2;
  r.Facts.FirstConsoleErrors = {"Uncaught TypeError: x is undefined", "Failed to load resource"};
  r.PerceptualHash = QStringLiteral("f0e1d2c3b4a59687");
  return r;
}

void BM_DatabaseRowPerEntry(benchmark::State& state) {
  // Declared before the database so that it is destroyed after it: the directory is removed only
  // once the database object is gone.
  QTemporaryDir dir;
  vistrel::TResultsDatabase database(dir.filePath("results.sqlite"));
  int line = 0;
  for (auto _ : state) database.Append(TypicalResult(++line));
}
BENCHMARK(BM_DatabaseRowPerEntry)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
