// The results file and the report page, without a run.
#include <gtest/gtest.h>

#include <stdexcept>

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "run/EntryResult.h"
#include "run/HtmlReport.h"
#include "run/JsonText.h"
#include "run/ResultsCsv.h"
#include "ReportEntries.h"
#include "SampleResult.h"

namespace vistrel {
namespace {

// Every fact an engine may tell, with texts a spreadsheet or a report must not take for more.
TEntryResult WithFacts(TEntryResult r) {
  r.HttpStatus = 200;
  // Each part needs its own care: the equals sign starts a formula, the tag is markup, and the
  // comma, the quotes and the line break would split a CSV field.
  r.Facts.Title = "=1+1 <script>alert('t')</script>, \"quoted\"\r\n\u00e9";
  r.Facts.Redirects = {"http://a.example/", "https://a.example/?x=1,2"};
  r.Facts.ContentType = "text/html";
  // A header value may hold a line break, which must not end the row in the CSV file.
  r.Facts.Headers = QJsonObject{{"server", "test/1.0"}, {"set-cookie", "a=1\nb=2"}};
  r.Facts.ServerIp = "127.0.0.1";
  r.Facts.TlsProtocol = "TLS 1.3";
  r.Facts.TlsSubject = "a.example";
  r.Facts.TlsIssuer = "Vistrel Test CA";
  r.Facts.TlsNames = {"a.example", "*.a.example"};
  r.Facts.TlsExpires = "2027-01-01T00:00:00Z";
  // Zero is a known count and must stay apart from a count nobody took, which is written as an
  // empty field or null.
  r.Facts.BytesReceived = 0;
  r.Facts.Requests = 3;
  r.Facts.ConsoleErrors = 0;
  r.Facts.Engine = "chromium";
  r.Facts.EngineVersion = "HeadlessChrome/120.0";
  r.PerceptualHash = "00ff00ff00ff00ff";
  r.Capture = "Good/a.full.png";
  return r;
}

TEST(ResultsCsvTest, RowsParseBackWithTheSameValues) {
  // The lines are out of order on purpose: reading keeps the order of the file. Among the entries
  // are all three kinds of line break and an empty text.
  const QList<TEntryResult> results = {
      SampleResult(1, "plain.example", TEntryOutcome::Good),
      WithFacts(SampleResult(3, "facts.example", TEntryOutcome::Good)),
      SampleResult(2, "a,b \"quoted\" \u00e9", TEntryOutcome::Failed),
      SampleResult(7, "two\r\nlines\nand\rbreaks", TEntryOutcome::Skipped),
      SampleResult(9, "", TEntryOutcome::Stopped),
  };
  QList<TEntryResult> withCarried = results;
  withCarried[0].Carried = true;
  withCarried[1].Consent = "rejected";
  QByteArray text = ResultsCsvHeader();
  for (const TEntryResult& r : results) text += ResultsCsvRow(r);
  // The text starts with the three bytes of the UTF-8 byte order mark. The names and their order
  // are the format that files already on disk are read by.
  EXPECT_TRUE(
      text.startsWith("\xEF\xBB\xBFline,entry,url,final_url,outcome,reason,http_status,"
                      "file,load_ms,capture_ms,total_ms,attempt,timestamp,carried,lanes,title,"));
  // A field with a comma or a quote is put in quotes and its own quotes are doubled. The leading
  // line break shows that the row before it was ended.
  EXPECT_TRUE(text.contains("\r\n2,\"a,b \"\"quoted\"\" \xC3\xA9\",\"http://a,b"));
  // Known to be none is told apart from unknown.
  EXPECT_TRUE(text.contains(",\"'=1+1 <script>alert('t')</script>, \"\"quoted\"\"\r\n\xC3\xA9\","));
  // In order: 0 bytes received, 3 requests, 0 console errors, no text of a first error, the hash
  // and the engine.
  EXPECT_TRUE(text.contains(",0,3,0,,00ff00ff00ff00ff,chromium,"));

  EXPECT_EQ(ParseResultsCsv(text, "r.csv"), results);
  text = ResultsCsvHeader();
  for (const TEntryResult& r : withCarried) text += ResultsCsvRow(r);
  EXPECT_EQ(ParseResultsCsv(text, "r.csv"), withCarried);
}

// Files written before columns were added at the end still read; a row must match its header.
TEST(ResultsCsvTest, AFileOfAnOlderVersionReadsWithTheColumnsItHas) {
  const QByteArray older =
      "line,entry,url,final_url,outcome,reason,http_status,file,load_ms,capture_ms,total_ms,"
      "attempt,timestamp\r\n"
      "3,a.example,http://a.example,,Good,Completed.,,Good/a-example.jpg,5,6,11,1,t\r\n";
  // The header has 13 columns and so has its row. Which columns to expect is taken from the header
  // of the file, not from the present list.
  const QList<TEntryResult> read = ParseResultsCsv(older, "old.csv");
  ASSERT_EQ(read.size(), 1);
  EXPECT_EQ(read[0].Line, 3);
  EXPECT_EQ(read[0].File, "Good/a-example.jpg");
  // Columns the file lacks leave their fields at the defaults.
  EXPECT_FALSE(read[0].Carried);
  EXPECT_EQ(read[0].Lanes, 0);
  // This row ends with a line break, so it is not a torn one, and its two fields against 13
  // columns refuse the whole file.
  EXPECT_THROW(ParseResultsCsv(older + "4,b.example\r\n", "old.csv"), std::runtime_error);
}

// A cell a spreadsheet would run as a formula is written as text; reading gives the value back,
// and JSON keeps it as it is.
TEST(ResultsCsvTest, FormulaLookingFieldsAreWrittenAsText) {
  // A field that starts with one of = + - @, a tab or a carriage return gets an apostrophe in
  // front. So does one that already has an apostrophe before such a character: "'=x" becomes
  // "''=x", and taking one off gives back the value. "'plain" needs none, and neither does an
  // equals sign further in. The apostrophe goes inside the quotes when a field needs both.
  struct Case {
    QString value;
    QByteArray written;
  } cases[] = {
      {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
      {"+1", "'+1"},
      {"-2", "'-2"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tx", "'\tx"},
      {"\rx", "\"'\rx\""},
      {"=a,b", "\"'=a,b\""},
      {"'=x", "''=x"},
      {"'plain", "'plain"},
      {"a=b", "a=b"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toStdString());
    TEntryResult r = SampleResult(1, c.value, TEntryOutcome::Failed);
    r.Reason = c.value;
    const QByteArray row = ResultsCsvRow(r);
    // The entry is the second column, right after the line number.
    EXPECT_TRUE(row.startsWith("1," + c.written + ",")) << row.constData();
    // The reason stands between the outcome and the HTTP status, so this pins the written form of
    // that field too.
    EXPECT_TRUE(row.contains(",Failed," + c.written + ",404,")) << row.constData();
    // value(0) gives a default result when no row was read, so the test fails there instead of
    // stopping on a bad index.
    EXPECT_EQ(ParseResultsCsv(ResultsCsvHeader() + row, "r.csv").value(0), r);
    EXPECT_EQ(ResultJson(r)["entry"], c.value);
  }
}

// An address grown without end keeps its start and says how long it was.
TEST(EntryResultTest, LongTextsAreCutWithAMarker) {
  TEntryResult r = SampleResult(1, "a.example", TEntryOutcome::Good);
  // 17 characters of address and 200000 more make the 200017 that the marker names.
  r.FinalUrl = "http://a.example/" + QString(200000, u'x');
  // One short of the limit plus a character of two code units is one unit too long: 2047 + 2 =
  // 2049 against 2048.
  r.Reason = QString(kMaxResultTextLength - 1, u'y') + QString::fromUtf16(u"\U0001F600");
  const TEntryResult bounded = BoundedResult(r);
  // The marker counts towards the limit, which is why cutting a second time, as checked at the
  // end, changes nothing.
  EXPECT_EQ(bounded.FinalUrl.size(), kMaxResultTextLength);
  EXPECT_TRUE(bounded.FinalUrl.startsWith("http://a.example/xxx"));
  EXPECT_TRUE(bounded.FinalUrl.endsWith(QString::fromUtf16(u"\u2026 [cut from 200017 characters]")));
  // A character of two code units is not split by the cut.
  EXPECT_FALSE(bounded.Reason.contains(QChar(0xD83D)));
  EXPECT_TRUE(bounded.Reason.endsWith("[cut from 2049 characters]"));
  EXPECT_EQ(bounded.Entry, r.Entry);
  EXPECT_EQ(BoundedResult(bounded), bounded);
}

TEST(ResultsCsvTest, AResultAsJsonHasTheColumnsAsKeys) {
  const QJsonObject failed = ResultJson(SampleResult(2, "a,b", TEntryOutcome::Failed));
  // Drops the three bytes of the byte order mark and the line break, so that only the column names
  // and their commas remain.
  const QByteArray header = ResultsCsvHeader().mid(3).trimmed();
  // Equal counts together with the loop below prove both directions: no column lacks its key, and
  // no key lacks its column.
  EXPECT_EQ(failed.keys().size(), header.count(',') + 1);
  for (const QByteArray& column : header.split(','))
    EXPECT_TRUE(failed.contains(QString::fromLatin1(column))) << column.constData();
  EXPECT_EQ(failed["line"], 2);
  EXPECT_EQ(failed["entry"], "a,b");
  EXPECT_EQ(failed["outcome"], "Failed");
  EXPECT_EQ(failed["http_status"], 404);
  EXPECT_EQ(failed["total_ms"], 2941);
  EXPECT_EQ(failed["timestamp"], "2026-12-15T10:00:00.000+01:00");
  EXPECT_EQ(failed["lanes"], 2);
  // What has no value is null and not 0 or an empty text: the status of this page, and the lanes
  // of an entry that was skipped.
  EXPECT_TRUE(ResultJson(SampleResult(1, "a", TEntryOutcome::Good))["http_status"].isNull());
  EXPECT_TRUE(ResultJson(SampleResult(1, "a", TEntryOutcome::Skipped))["lanes"].isNull());
  // Consent is the exception: without an outcome it is an empty string.
  EXPECT_TRUE(failed["consent"].toString().isEmpty());
  TEntryResult hidden = SampleResult(3, "c", TEntryOutcome::Good);
  hidden.Consent = "hidden";
  EXPECT_EQ(ResultJson(hidden)["consent"], "hidden");
  // The facts: lists and headers as JSON, unknown counts null, a count known to be 0 as 0.
  EXPECT_TRUE(failed["requests"].isNull());
  EXPECT_TRUE(failed["redirects"].isNull());
  const QJsonObject facts = ResultJson(WithFacts(SampleResult(1, "a", TEntryOutcome::Good)));
  EXPECT_EQ(facts["redirects"].toArray().size(), 2);
  EXPECT_EQ(facts["headers"]["server"], "test/1.0");
  EXPECT_EQ(facts["console_errors"], 0);
  EXPECT_EQ(facts["phash"], "00ff00ff00ff00ff");
}

TEST(ResultsCsvTest, ATornLastRowIsLeftOutAndForeignTextRefused) {
  // The second row has a line break inside its quoted entry. A cut behind that break must not make
  // the half row look ended.
  const QByteArray whole = ResultsCsvHeader() + ResultsCsvRow(SampleResult(1, "a", TEntryOutcome::Good));
  const QByteArray torn = ResultsCsvRow(SampleResult(2, "b\nc", TEntryOutcome::Good));
  // The last cut tried is two bytes short, which is the complete row without its line break. Even
  // that is left out: a last field might have been longer.
  for (qsizetype cut = 1; cut < torn.size() - 1; ++cut) {
    EXPECT_EQ(ParseResultsCsv(whole + torn.left(cut), "r.csv").size(), 1) << cut;
  }
  // The faulty rows here end with a line break, so they are not passed over as torn; they refuse
  // the whole text.
  struct Case {
    const char* name;
    QByteArray text;
  } refused[] = {
      {"empty", ""},
      {"another header", "a,b\r\n"},
      {"too few fields", ResultsCsvHeader() + "1,a\r\n"},
      {"no outcome", ResultsCsvHeader() + "1,a,u,f,Great,r,,f,1,2,3,1,t,,1\r\n"},
      {"no number", ResultsCsvHeader() + "x,a,u,f,Good,r,,f,1,2,3,1,t,,1\r\n"},
      {"a column too many", ResultsCsvHeader().trimmed() + ",more\r\n"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(ParseResultsCsv(c.text, "r.csv"), std::runtime_error);
  }
}

TEST(ResultsCsvTest, TheWriterWritesEachRowAtOnce) {
  QTemporaryDir dir;
  const QString path = dir.filePath("results.csv");
  TResultsCsvWriter writer(path);
  writer.Append(SampleResult(1, "a", TEntryOutcome::Good));
  // Read while the writer is still open, as after a kill.
  EXPECT_EQ(ReadResultsCsv(path).size(), 1);
  // The writer does not create folders. A path it cannot open fails in the constructor, before a
  // result could be lost.
  EXPECT_THROW(TResultsCsvWriter(dir.filePath("no/such/results.csv")), std::runtime_error);
}

// Results and reports write JSON text themselves: the same bytes as a JSON document would hold.
TEST(JsonTextTest, ValuesAreWrittenAsAJsonDocumentWritesThem) {
  // Some of these have a short escape such as \n, others need the form with four hex digits, and
  // \x7f may stand as it is.
  const QString controls = QStringLiteral("\x01\b\t\n\f\r\x1f\x7f");
  // The values cover null, empty and nested containers, a whole number too large for 32 bits, and
  // control characters in a key as well as in a value.
  const QJsonValue values[] = {
      QString(),
      QStringLiteral("plain"),
      controls,
      QStringLiteral("\"quoted\" back\\slash / </script> ' \u2028\u2029 \u00e9 \U0001F600"),
      QJsonValue(-42),
      QJsonValue(qint64(1) << 60),
      QJsonValue(1.5),
      QJsonValue(true),
      QJsonValue(),
      QJsonArray{},
      QJsonArray{"a", 2, 2.25, false, QJsonValue(), QJsonArray{controls}},
      QJsonObject{{"b", "x"}, {"a", QJsonObject{{"n", -1}}}, {controls, QJsonArray{}}}};
  for (const QJsonValue& value : values) {
    QByteArray text;
    AppendJson(text, value);
    // A JSON document holds an array or an object, not a bare value, so the value is wrapped in an
    // array and the brackets are cut off again: [1.5] has five bytes, and the three from the
    // second on are 1.5.
    const QByteArray expected = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    EXPECT_EQ(text, expected.sliced(1, expected.size() - 2));
  }
}

// Gives an empty text for a file that cannot be opened. A check that something is absent would
// pass on that, so it needs one beside it for something present.
QByteArray FileText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The page holds no entry: what a page or a list puts into one reaches it only as data, inside
// a string the page's script never reads as markup.
TEST(HtmlReportTest, ThePageIsSelfContainedAndItsDataHoldsEveryEntryEscaped) {
  QTemporaryDir dir;
  const QString path = dir.filePath("report-2-of-5.html");
  THtmlReportWriter writer(path, "Vistrel: <b>d.txt</b>", "/out", "Cut & short",
                           TReportDataWriter::TWrite::WhenFull);
  // The entry tries each way out of the data: the end of the script element, the line separator
  // U+2028, an escape sequence, and a quote that would close the string. It is read back unchanged
  // below.
  TEntryResult hostile = SampleResult(2, "</script><script>alert(1)</script>\u2028 \\' \\u0041');", TEntryOutcome::Failed);
  TEntryResult odd = SampleResult(3, "odd", TEntryOutcome::Good);
  // A path below the output folder "/out" is made relative to it, while the one of the next entry
  // is relative already and stays. Links then still work when the folder is moved.
  odd.File = "/out/Good/p-phpid=5#top.jpg";
  TEntryResult older = SampleResult(4, "older", TEntryOutcome::Good);
  older.File = "Good/older.jpg";
  for (const TEntryResult& r : {SampleResult(1, "good.example", TEntryOutcome::Good), hostile, odd, older})
    writer.Append(r);
  writer.Finish();

  const QByteArray page = FileText(path);
  EXPECT_TRUE(page.contains("<title>Vistrel: &lt;b&gt;d.txt&lt;/b&gt;</title>"));
  EXPECT_TRUE(page.contains("<p class=\"notice\">Cut &amp; short</p>"));
  // The data folder takes its name from the report file, so the reports of several shards can lie
  // side by side.
  EXPECT_TRUE(page.contains("data-folder=\"report-2-of-5-data\""));
  EXPECT_FALSE(page.contains("good.example"));
  // Self-contained: nothing is fetched from elsewhere.
  EXPECT_FALSE(page.contains("<link"));
  EXPECT_FALSE(page.contains("src=\"http"));

  const QString data = dir.filePath("report-2-of-5-data");
  const QByteArray chunk = FileText(data + "/0000.js");
  // A data file is a script that hands its number and its JSON, as one single-quoted string, to a
  // function of the page.
  EXPECT_TRUE(chunk.startsWith("vistrelChunk(0,'{"));
  // With no such character in the whole file, no entry can close a script element or open a tag.
  EXPECT_FALSE(chunk.contains('<'));
  EXPECT_FALSE(chunk.contains("\xE2\x80\xA8"));
  const QList<QJsonObject> entries = ReportEntries(data);
  ASSERT_EQ(entries.size(), 4);
  EXPECT_EQ(entries[1].value("entry").toString(), hostile.Entry);
  EXPECT_EQ(entries[1].value("http_status").toInt(), 404);
  EXPECT_EQ(entries[2].value("file").toString(), "Good/p-phpid=5#top.jpg");
  EXPECT_EQ(entries[3].value("file").toString(), "Good/older.jpg");
  const QJsonObject index = ReportDataCall(data + "/index.js");
  EXPECT_EQ(index.value("entries").toInt(), 4);
  EXPECT_EQ(index.value("counts").toObject().value("Good").toInt(), 3);
  EXPECT_TRUE(index.value("ended").toBool());
}

// Entry by entry every file is whole, the entries fill files of their fixed size, and a new
// report leaves none of an earlier one's files behind.
TEST(HtmlReportTest, TheWriterLeavesWholeFilesAtEveryStep) {
  QTemporaryDir dir;
  const QString path = dir.filePath("report.html");
  const QString data = dir.filePath("report-data");
  QDir().mkpath(data);
  // A number far above the two files this run writes, so only a clean-up can remove it, not an
  // overwrite.
  QFile stale(data + "/0009.js");
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.close();
  THtmlReportWriter writer(path, "t", dir.path());
  EXPECT_FALSE(QFileInfo::exists(data + "/0009.js"));
  // The index is there before the first entry, so a report opened at once finds its data.
  EXPECT_EQ(ReportDataCall(data + "/index.js").value("entries").toInt(), 0);
  // Fills the first data file and puts two entries into a second.
  const int entries = kReportChunkEntries + 2;
  for (int line = 1; line <= entries; ++line) {
    writer.Append(SampleResult(line, "a.example", TEntryOutcome::Good));
    // Reading everything back after each entry would be slow. Only the first three lines and the
    // four from just before the file boundary to the end are checked.
    if (line > 3 && line < kReportChunkEntries - 1) continue;
    const QList<QJsonObject> written = ReportEntries(data);
    ASSERT_EQ(written.size(), line);
    EXPECT_EQ(written.back().value("line").toInt(), line);
    EXPECT_FALSE(ReportDataCall(data + "/index.js").value("ended").toBool());
  }
  writer.Finish();
  EXPECT_TRUE(ReportDataCall(data + "/index.js").value("ended").toBool());
  EXPECT_EQ(ReportDataCall(data + "/index.js").value("chunks").toInt(), 2);
  EXPECT_EQ(ReportDataCall(data + "/0001.js").value("rows").toArray().size(), 2);
  EXPECT_TRUE(FileText(path).endsWith("</html>\n"));
  // No file under a temporary name is left once the writer has finished.
  EXPECT_TRUE(QDir(data).entryList({"*.part"}, QDir::Files).isEmpty());
}

}  // namespace
}  // namespace vistrel
