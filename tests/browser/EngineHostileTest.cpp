// Hostile pages on the real engine: whatever a page does, its entry fails with the reason and
// the next entry loads normally.
#include <gtest/gtest.h>
#include <signal.h>

#include <QTimer>

#include "EngineSuite.h"
#include "RecordingStatusBar.h"
#include "browser/MsgEvent.h"
#include "browser/PageLoader.h"
#include "core/Bitmap.h"

QT_BEGIN_NAMESPACE
// Texts in failure messages as text.
void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vistrel {
namespace {

using testing::RecordingStatusBar;

class EngineHostile : public testing::EngineSuite {
 protected:
  void SetUp() override {
    host->SetWidth(1200);
    host->SetHeight(800);
  }
  void TearDown() override {
    host->SetWidth(1200);
    host->SetHeight(800);
    ASSERT_TRUE(Load("/page")) << "the next page must load normally";
    EXPECT_EQ(Browser().PageFailure(), "");
  }

  static TWebBrowser& Browser() { return host->Browser(); }

  bool Load(const QString& path, quint32 timeoutMs = 10000, quint32 delayMs = 0) {
    return loader.LoadPage(server->Url(path), timeoutMs, delayMs, {}).Ok();
  }

  // Ends the page's renderer from outside, as the system would.
  static void KillRenderer() {
    const qint64 pid = Browser().RendererPid();
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
  }

  static bool Draw() {
    TBitmap bitmap(Browser().Width(), Browser().Height());
    return Browser().DrawDocument(bitmap);
  }

  RecordingStatusBar statusBar;
  TPageLoader loader{host->Browser()};

  EngineHostile() { statusBar.Observe(loader); }
};

TEST_F(EngineHostile, DownloadInPlaceOfThePageFailsTheLoad) {
  EXPECT_FALSE(Load("/download"));
  EXPECT_EQ(statusBar.steps.last(), "Failed: download");
  EXPECT_EQ(Browser().PageFailure(), "download");
}

TEST_F(EngineHostile, RendererKilledDuringTheDelayFailsThePage) {
  QTimer killer;
  QObject::connect(&killer, &QTimer::timeout, [&] {
    if (!statusBar.steps.last().startsWith("Delay")) return;
    killer.stop();
    KillRenderer();
  });
  killer.start(50);
  Load("/page", 10000, 3000);  // the loader has judged the load before the delay
  EXPECT_EQ(Browser().PageFailure(), "renderer killed");
  EXPECT_FALSE(Browser().HasDocument());
  EXPECT_FALSE(Draw());
}

TEST_F(EngineHostile, RendererKilledDuringTheCaptureDrawsNothing) {
  ASSERT_TRUE(Load("/page"));
  ASSERT_EQ(Browser().PageFailure(), "");
  QTimer::singleShot(0, [] { KillRenderer(); });
  EXPECT_FALSE(Draw());
  EXPECT_EQ(Browser().PageFailure(), "renderer killed");
}

// Pages that take memory without end: the renderer is ended once it passes the limit and the
// page fails, whether that happens while the page loads, during the delay after it, or while an
// endless response streams in past the time-out.
struct MemoryCase {
  const char* name;
  QString path;
  quint32 timeoutMs;
  quint32 delayMs;
};

void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.name; }

class EngineMemory : public EngineHostile, public ::testing::WithParamInterface<MemoryCase> {
 protected:
  void TearDown() override {
    Browser().SetPageMemoryLimit(1024);
    EngineHostile::TearDown();
  }
};

TEST_P(EngineMemory, RendererIsEndedAndThePageFails) {
  const MemoryCase& c = GetParam();
  Browser().SetPageMemoryLimit(300);
  Load(c.path, c.timeoutMs, c.delayMs);
  TMsgEvent failed;  // the page goes on growing after a time-out
  failed.SetReCheckStateMilliseconds(50);
  failed.SetCheckStateEvent([](TMsgEvent& sender) {
    if (!Browser().PageFailure().isEmpty()) sender.SetEvent();
  });
  failed.MsgWaitFor(60000);
  EXPECT_EQ(Browser().PageFailure(), "memory limit");
  EXPECT_FALSE(Draw());
}

INSTANTIATE_TEST_SUITE_P(
    Table, EngineMemory,
    ::testing::Values(MemoryCase{"HogWhileLoading", "/memory-hog", 10000, 3000},
                      MemoryCase{"HogDuringTheDelay", "/memory-hog?after=1500", 10000, 4000},
                      MemoryCase{"EndlessResponse", "/stream", 3000, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineHostile, ScriptHeapIsBoundedWellBelowThePageLimit) {
  ASSERT_TRUE(Load("/page"));
  const int limitMb = Browser().ReadPageInteger("performance.memory.jsHeapSizeLimit") >> 20;
  EXPECT_LE(limitMb, 600);
}

// Every window.open used to reach the engine's window handling, which kept the page too busy to
// answer in time on some runs and not on others.
TEST_F(EngineHostile, PopUpStormLoadsTheSameWayEveryTime) {
  for (int run = 0; run < 3; ++run) {
    statusBar.steps.clear();
    EXPECT_TRUE(Load("/popup-storm", 10000, 2000)) << "run " << run;
    EXPECT_EQ(statusBar.steps.value(1), "Completed.") << "run " << run;
    EXPECT_EQ(Browser().PageFailure(), "") << "run " << run;
  }
  const auto reports = server->RequestsTo("/popup-storm-done");
  ASSERT_EQ(reports.size(), 3u);
  for (const auto& report : reports)
    EXPECT_EQ(report.target, "/popup-storm-done?opened=0") << "windows handed to the page";
  EXPECT_TRUE(server->RequestsTo("/popup-target").empty());
}

// A viewport that no bitmap can hold is refused before the page is asked for.
struct ViewportCase {
  const char* name;
  int width;
  int height;
  QString reason;
};

void PrintTo(const ViewportCase& c, std::ostream* out) { *out << c.name; }

class EngineViewport : public EngineHostile, public ::testing::WithParamInterface<ViewportCase> {};

TEST_P(EngineViewport, IsRefusedBeforeTheLoad) {
  const ViewportCase& c = GetParam();
  host->SetWidth(c.width);
  host->SetHeight(c.height);
  const QString path = QStringLiteral("/page?viewport=%1").arg(c.name);
  EXPECT_FALSE(Load(path));
  EXPECT_EQ(statusBar.steps.last(), "Failed: " + c.reason);
  EXPECT_EQ(Browser().PageFailure(), c.reason);
  EXPECT_TRUE(server->RequestsTo(path).empty());
}

INSTANTIATE_TEST_SUITE_P(Table, EngineViewport,
                         ::testing::Values(ViewportCase{"NoWidth", 0, 800, "viewport too small"},
                                           ViewportCase{"NoHeight", 1200, 0, "viewport too small"},
                                           ViewportCase{"WiderThanABitmap", 70000, 100,
                                                        "viewport too large"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vistrel
