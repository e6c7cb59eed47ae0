// Runs of the main window on the real engine against the fixture server: what is loaded,
// counted and written, and Stop in the run's own waits. The tests share one server, so each asks
// for pages of its own.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <functional>
#include <memory>

#include "FixtureServer.h"
#include "MainWindowFixture.h"
#include "OutputFolder.h"
#include "ReportEntries.h"
#include "app/BrowserPanel.h"
#include "app/StatusBar.h"
#include "browser/EngineEnvironment.h"
#include "browser/EngineWebBrowser.h"
#include "run/ResultsCsv.h"

namespace vistrel {
namespace {

// Before main() makes the application, as the program does first thing.
const bool kEngineEnvironmentReady = (PrepareEngineEnvironment(), true);

using testing::FixtureServer;
using testing::Thumbnails;

// Runs action once, during the run, as soon as ready() holds.
void WhenDuringRun(std::function<bool()> ready, std::function<void()> action) {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, ready = std::move(ready), action]() {
    if (!ready()) return;
    poll->stop();
    poll->deleteLater();
    action();
  });
  poll->start();
}

class WindowRun : public testing::MainWindowFixture {
 protected:
  static void SetUpTestSuite() { server = new FixtureServer; }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  // The window at its start-up values, on the real engine, naming files by path and document.
  void SetUp() override {
    ASSERT_TRUE(kEngineEnvironmentReady);
    CreateWindow({}, [](TBrowserPanel& panel) { return std::make_unique<TWebBrowser>(&panel); });
    form->show();
    form->Edit4->setText(out());
    form->ComboBox1->setCurrentIndex(2);
  }

  QString out() const { return dir.filePath("out"); }

  void Run(const QByteArray& domains) {
    QDir().mkpath(out());
    const QString path = dir.filePath("domains.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(domains);
    file.close();
    form->Edit1->setText(path);
    ASSERT_TRUE(form->Button3->isEnabled());
    form->Button3->click();
    while (form->FRun->Started()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }

  QByteArray Url(const char* pathAndQuery) const { return server->Url(pathAndQuery).toUtf8(); }

  QString Counters() const {
    return form->Label8->text() + "/" + form->Label10->text() + "/" + form->Label12->text();
  }

  static inline FixtureServer* server = nullptr;
};

TEST_F(WindowRun, MixedListIsFiledCountedAndItsSettingsSaved) {
  form->Edit6->setText("2");
  const QByteArray refused = "http://127.0.0.1:" + QByteArray::number(testing::RefusedPort());
  const QByteArrayList lines = {
      Url("/block?color=ff0000"),                  // good, replaced by the last entry
      server->Url("/status/404").mid(7).toUtf8(),  // no scheme: a 404
      refused + "/refused.html",                   // connection refused
      Url("/never"),                               // times out
      "   ",                                       // no address: skipped
      "",                                          // nothing: left out
      "www.",                                      // no host: skipped
      "http://",                                   // no host: skipped
      Url("/block?color=0000ff"),                  // the same name
  };
  Run("\xEF\xBB\xBF" + lines.join("\r\n") + "\r\n");

  EXPECT_EQ(Counters(), "5/2/3");
  EXPECT_EQ(Thumbnails(out() + "/Good"), QStringList{"block.jpg 598x398"});
  EXPECT_EQ(
      Thumbnails(out() + "/Failed"),
      (QStringList{"never.jpg 598x398", "refused-html.jpg 598x398", "status-404.jpg 598x398"}));
  // The row and the tile of the first block do not show the second's picture.
  const QList<TEntryResult> results = ReadResultsCsv(out() + "/results.csv");
  QStringList rows;
  for (const TEntryResult& r : results)
    rows << QStringLiteral("%1 %2 %3").arg(r.Line).arg(OutcomeName(r.Outcome), r.Reason);
  EXPECT_EQ(rows.mid(4), (QStringList{"5 Skipped not an address", "7 Skipped not an address",
                                      "8 Skipped not an address", "9 Good Completed."}));
  ASSERT_EQ(results.size(), 8);
  EXPECT_EQ(results[0].Reason, "Completed. (file name reused by line 9)");
  EXPECT_TRUE(results[0].File.isEmpty());
  EXPECT_EQ(results[7].File, "Good/block.jpg");
  qsizetype tiles = 0;
  for (const QJsonObject& entry : ReportEntries(out() + "/report-data"))
    tiles += entry.value("file").toString() == "Good/block.jpg";
  EXPECT_EQ(tiles, 1);
  // The later of the two same-named thumbnails is the one kept: the blue block.
  const QColor block = QImage(out() + "/Good/block.jpg").pixelColor(40, 20);
  EXPECT_GT(block.blue(), 200);
  EXPECT_LT(block.red(), 50);
  EXPECT_EQ(server->RequestsTo("/never").size(), 1u);

  const QByteArray saved = ReadSettings();
  EXPECT_TRUE(saved.startsWith("DomainsFile=" + dir.filePath("domains.txt").toUtf8() + "\r\n"));
  EXPECT_TRUE(saved.contains("\r\nLoadTimeout=2\r\n"));
  EXPECT_TRUE(saved.contains("\r\nOutFileName=2\r\n"));
}

TEST_F(WindowRun, StartMakesAMissingOutputFolder) {
  const QString folder = dir.filePath("new/thumbnails");
  form->Edit4->setText(folder);
  Run(Url("/block?color=00ff00") + "\n");
  EXPECT_EQ(Counters(), "1/1/0");
  EXPECT_EQ(Thumbnails(folder + "/Good"), QStringList{"block.jpg 598x398"});
}

// The entry under way is reported stopped; its page may not have been asked for yet.
TEST_F(WindowRun, StopDuringALoadCountsNothingForItAndLoadsNoMore) {
  form->CheckBox4->setChecked(true);  // query in the names
  WhenDuringRun([this] { return form->StatusBar1->PanelText(1).endsWith("color=00ffff"); },
                [this] { form->Button4->click(); });
  Run(Url("/block?color=ffff00") + "\n" + Url("/block?color=00ffff") + "\n" +
      Url("/block?color=ff00ff") + "\n");

  EXPECT_EQ(Counters(), "1/1/0");
  EXPECT_EQ(Thumbnails(out() + "/Good"), QStringList{"blockcolor=ffff00.jpg 598x398"});
  EXPECT_TRUE(Thumbnails(out() + "/Failed").isEmpty());
  EXPECT_LE(server->RequestsTo("/block?color=00ffff").size(), 1u);
  EXPECT_TRUE(server->RequestsTo("/block?color=ff00ff").empty());
  EXPECT_TRUE(form->FRun->StopRequested());
  EXPECT_FALSE(form->Button4->isEnabled());
}

// Once the wait for the page has ended, the capture waits a second and again after hiding the
// scroll bars: a Stop then counts the page but writes nothing.
TEST_F(WindowRun, StopDuringACaptureCountsTheEntryButWritesNothing) {
  form->CheckBox1->setChecked(true);
  form->CheckBox3->setChecked(true);
  WhenDuringRun(
      [this] {
        return form->StatusBar1->PanelText(1).endsWith("/tall?height=1500") &&
               form->StatusBar1->PanelText(0) == "Completed.";
      },
      [this] { form->Button4->click(); });
  Run(Url("/tall?height=1500") + "\n" + Url("/page?after-capture") + "\n");

  EXPECT_EQ(Counters(), "1/1/0");
  EXPECT_TRUE(Thumbnails(out() + "/Good").isEmpty());
  EXPECT_TRUE(server->RequestsTo("/page?after-capture").empty());
}

TEST_F(WindowRun, EveryEntryLoadsAtThePageSizeAfterAnEnlargedCapture) {
  form->CheckBox2->setChecked(true);  // auto width
  Run(Url("/block?width=3000&height=100") + "\n" + Url("/tall?height=100") + "\n");

  // The full-width band of the second page is laid out at 1200 px: 1216 - 4 px of frame, halved.
  const QStringList good = Thumbnails(out() + "/Good");
  ASSERT_EQ(good.size(), 2);
  EXPECT_EQ(good[1], "tall.jpg 606x398");
}

}  // namespace
}  // namespace vistrel
