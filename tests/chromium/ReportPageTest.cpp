// The report page in a real headless Chromium: its entries come from the data files in chunks,
// only the tiles on screen are drawn, and search, filters, sorting, grouping and scrolling
// change what is shown. What an entry holds never runs as script.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

#include "ReportBrowser.h"
#include "run/HtmlReport.h"
#include "run/ReportData.h"

namespace vistrel {
namespace {

constexpr int kEntries = 2500;
const QString kHostileTitle = QStringLiteral("<img src=x onerror=\"window.pwned=1\">");
const QString kHostileEntry = QStringLiteral("<script>window.pwned=2</script>'\\u0041\\.example");

QString UniqueHash(int line) {
  return QString::fromLatin1(
      QCryptographicHash::hash(QByteArray::number(line), QCryptographicHash::Sha1).toHex().left(16));
}

// Lines 100-119: one parked page; 200-204: a default page drawn a bit apart each time.
QString Hash(int line) {
  if (line >= 100 && line < 120) return QStringLiteral("00ff00ff00ff00ff");
  static const QString kNear[] = {"f0f0f0f0f0f0f0f0", "f0f0f0f0f0f0f0f1", "f0f0f0f0f0f0f0f3",
                                  "f1f0f0f0f0f0f0f0", "f0f0f0f0f0f0f0f0"};
  if (line >= 200 && line < 205) return kNear[line - 200];
  return UniqueHash(line);
}

TEntryResult Entry(int line) {
  TEntryResult r;
  r.Line = line;
  r.Entry = line == 3 ? kHostileEntry : QStringLiteral("site-%1.example").arg(line);
  r.Url = "http://" + r.Entry + "/";
  r.HttpStatus = line % 10 == 0 ? (line % 20 == 0 ? 500 : 404) : 200;
  r.Outcome = r.HttpStatus == 200 ? TEntryOutcome::Good : TEntryOutcome::Failed;
  r.Reason = r.HttpStatus == 200 ? QStringLiteral("Completed.")
                                 : QStringLiteral("Failed: %1").arg(r.HttpStatus);
  r.TotalMs = (line * 37) % 5000;
  r.Facts.Title = line == 3   ? kHostileTitle
                  : line == 7 ? QStringLiteral("Login portal")
                              : QStringLiteral("Page %1").arg(line);
  r.PerceptualHash = Hash(line);
  return r;
}

class ReportPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new QTemporaryDir;
    QFile page(folder->filePath("report.html"));
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.write(HtmlReportPage("Vistrel: list.txt", "report-data"));
    page.close();
    TReportDataWriter data(folder->filePath("report-data"), folder->path(),
                           TReportDataWriter::TWrite::WhenFull);
    for (int line = 1; line <= kEntries; ++line) data.Append(Entry(line));
    data.Finish();
    browser = new TReportBrowser;
    browser->Open(QUrl::fromLocalFile(folder->filePath("report.html")).toString());
    browser->WaitFor("document.body.dataset.loaded === 'true'");
  }
  static void TearDownTestSuite() {
    delete browser;
    delete folder;
  }

  void SetUp() override {
    // Every case starts from the page's defaults, at the top.
    browser->Evaluate(
        "(() => { const set = (id, p, v, e) => { const c = document.getElementById(id);"
        " if (c[p] !== v) { c[p] = v; c.dispatchEvent(new Event(e)); } };"
        " set('search', 'value', '', 'input'); set('status', 'value', '', 'change');"
        " set('sort', 'value', 'line', 'change'); set('descending', 'checked', false, 'change');"
        " set('group', 'checked', false, 'change');"
        " document.querySelector('.filters button[data-outcome=\"\"]').click();"
        " const back = document.getElementById('back'); if (back) back.click();"
        " window.scrollTo(0, 0); })()");
    Shows(kEntries);
  }

  // Waits until the page says it shows that many entries.
  static void Shows(int entries) {
    browser->WaitFor(QStringLiteral("document.getElementById('shown').textContent === "
                                    "'showing %1 of %2'").arg(entries).arg(kEntries));
  }
  static void Set(const QString& id, const QString& property, const QString& value,
                  const QString& event) {
    browser->Evaluate(QStringLiteral("(() => { const c = document.getElementById('%1');"
                                     " c.%2 = %3; c.dispatchEvent(new Event('%4')); })()")
                          .arg(id, property, value, event));
  }
  // The lines of the tiles in the document, in order.
  static QList<int> DrawnLines() {
    QList<int> lines;
    const QJsonArray ids = browser
                               ->Evaluate("Array.from(document.querySelectorAll('#tiles figure'),"
                                          " f => Number(f.id.slice(5)))")
                               .toArray();
    for (const QJsonValue& id : ids) lines << id.toInt();
    return lines;
  }

  static inline QTemporaryDir* folder = nullptr;
  static inline TReportBrowser* browser = nullptr;
};

TEST_F(ReportPage, OpensWithTheCountsAndDrawsOnlyTheTilesOnScreen) {
  EXPECT_EQ(browser->Evaluate("document.getElementById('count-all').textContent").toString(),
            QString::number(kEntries));
  EXPECT_EQ(browser->Evaluate("document.getElementById('count-Failed').textContent").toString(),
            QString::number(kEntries / 10));
  const QList<int> top = DrawnLines();
  ASSERT_FALSE(top.isEmpty());
  EXPECT_EQ(top.front(), 1);
  EXPECT_LT(top.size(), 100);
  // Scrolled to the end: the last lines are drawn, the first ones no more.
  browser->Evaluate("window.scrollTo(0, document.body.scrollHeight)");
  browser->WaitFor(QStringLiteral("document.getElementById('line-%1') !== null").arg(kEntries));
  EXPECT_FALSE(DrawnLines().contains(1));
  EXPECT_LT(DrawnLines().size(), 100);
}

TEST_F(ReportPage, SearchFiltersAndSortingChangeWhatIsShown) {
  const struct {
    const char* id;
    const char* property;
    const char* value;
    const char* event;
    int shown;
    int firstLine;
  } cases[] = {
      {"search", "value", "'LOGIN portal'", "input", 1, 7},
      {"search", "value", "'site-1234.'", "input", 1, 1234},
      {"status", "value", "'5'", "change", kEntries / 20, 20},
      {"status", "value", "'4'", "change", kEntries / 20, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    SetUp();
    Set(c.id, c.property, c.value, c.event);
    Shows(c.shown);
    ASSERT_FALSE(DrawnLines().isEmpty());
    EXPECT_EQ(DrawnLines().front(), c.firstLine);
  }

  SetUp();
  browser->Evaluate("document.querySelector('.filters button[data-outcome=\"Failed\"]').click()");
  Shows(kEntries / 10);
  EXPECT_EQ(browser->Evaluate("Array.from(document.querySelectorAll('#tiles figure'))"
                              ".every(f => f.classList.contains('Failed'))").toBool(), true);

  SetUp();
  Set("sort", "value", "'time'", "change");
  Set("descending", "checked", "true", "change");
  // The longest time of the lines is 4999 ms: 37 * line = 4999 (mod 5000) first holds at 2027.
  browser->WaitFor("document.querySelector('#tiles figure').id === 'line-2027'");
  Set("sort", "value", "'title'", "change");
  Set("descending", "checked", "false", "change");
  browser->WaitFor("document.querySelector('#tiles figure').id === 'line-3'");  // "<img" first
}

TEST_F(ReportPage, LookAlikePagesAreGroupedAndAGroupOpens) {
  Set("group", "checked", "true", "change");
  browser->WaitFor("document.querySelector('#tiles .group') !== null");
  const QJsonArray badges =
      browser->Evaluate("Array.from(document.querySelectorAll('#tiles .group'), b => b.textContent)")
          .toArray();
  // Pages like no other carry no badge.
  ASSERT_EQ(badges.size(), 2);
  EXPECT_EQ(badges[0].toString(), "20 alike");
  EXPECT_EQ(badges[1].toString(), "5 alike");
  browser->Evaluate("document.querySelector('#tiles figure').click()");
  browser->WaitFor("document.getElementById('back') !== null");
  Shows(20);
  const QList<int> drawn = DrawnLines();
  ASSERT_FALSE(drawn.isEmpty());
  for (const int line : drawn) EXPECT_TRUE(line >= 100 && line < 120) << line;
}

TEST_F(ReportPage, AnEntrysFactsOpenAndHostileTextStaysText) {
  Set("search", "value", "'window.pwned'", "input");
  Shows(1);
  EXPECT_EQ(DrawnLines(), QList<int>{3});
  EXPECT_TRUE(browser->Evaluate("document.querySelector('#line-3 figcaption').textContent")
                  .toString()
                  .contains(kHostileEntry));
  browser->Evaluate("document.getElementById('line-3').click()");
  browser->WaitFor("document.getElementById('detail').open");
  const QString facts = browser->Evaluate("document.getElementById('detail').textContent").toString();
  EXPECT_TRUE(facts.contains(kHostileTitle));
  EXPECT_TRUE(facts.contains("Failed") || facts.contains("Completed."));
  EXPECT_EQ(browser->Evaluate("document.querySelectorAll('#detail img, #detail script, "
                              "#tiles script').length").toInt(), 0);
  EXPECT_TRUE(browser->Evaluate("window.pwned === undefined").toBool());
  browser->Evaluate("document.getElementById('detail').close()");
}

// A page opened while its run goes on takes in the entries written since, until the run ends.
TEST(ReportPageOfARunGoingOn, TakesInNewEntriesUntilTheRunEnds) {
  QTemporaryDir folder;
  THtmlReportWriter writer(folder.filePath("report.html"), "Vistrel: list.txt", folder.path());
  writer.Append(TEntryResult{.Line = 1, .Entry = "a.example"});
  TReportBrowser browser;
  browser.Open(QUrl::fromLocalFile(folder.filePath("report.html")).toString());
  browser.WaitFor("document.getElementById('shown').textContent === 'showing 1 of 1'");
  for (int line = 2; line <= 3; ++line) writer.Append(TEntryResult{.Line = line, .Entry = "b.example"});
  writer.Finish();
  browser.WaitFor("document.getElementById('shown').textContent === 'showing 3 of 3'");
  browser.WaitFor("document.body.dataset.loaded === 'true'");
  EXPECT_EQ(browser.Evaluate("document.getElementById('count-all').textContent").toString(), "3");
}

}  // namespace
}  // namespace vistrel

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
