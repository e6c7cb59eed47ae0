// The browser on the system's Chromium, against the fixture server on 127.0.0.1. Where the
// built-in engine must behave the same, one table runs on both.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <cerrno>
#include <memory>

#include "EngineHost.h"
#include "FixturePages.h"
#include "FixtureServer.h"
#include "PixelColour.h"
#include "RecordingStatusBar.h"
#include "browser/MsgEvent.h"
#include "browser/PageLoader.h"
#include "capture/PageCapture.h"
#include "chromium/ChromiumWebBrowser.h"
#include "imaging/ThumbnailImage.h"
#include "run/Runner.h"

// Readable failures for the texts compared below.
inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

namespace vistrel {
namespace {

using testing::At;
using testing::EngineHost;
using testing::FixtureServer;
using testing::FromHex;
using testing::RecordingStatusBar;
using testing::Rgb;

void Pump(quint32 milliseconds) {
  TMsgEvent pause;
  pause.SetReCheckStateMilliseconds(20);
  pause.MsgWaitFor(milliseconds);
}

// Waits until condition holds; false after timeoutMs.
template <typename Condition>
bool WaitUntil(Condition condition, quint32 timeoutMs) {
  TMsgEvent done;
  done.SetReCheckStateMilliseconds(20);
  done.SetCheckStateEvent([&](TMsgEvent& sender) {
    if (condition()) sender.SetEvent();
  });
  return done.MsgWaitFor(timeoutMs) == wrSignaled;
}

// A port on 127.0.0.1 that nothing listens on.
quint16 ClosedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  return probe.serverPort();
}

// The panel of a browser that draws off screen: only a size.
class SizePanel final : public IBrowserPanel {
 public:
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetWidth(int width) override { width_ = width; }
  void SetHeight(int height) override { height_ = height; }

 private:
  int width_ = 1200;
  int height_ = 800;
};

class ChromiumHost {
 public:
  TChromiumBrowser& Browser() { return browser_; }
  SizePanel& Panel() { return panel_; }

 private:
  SizePanel panel_;
  TChromiumBrowser browser_{panel_};
};

enum class Engine { Builtin, Chromium };

// One fixture server, one built-in engine and one Chromium for the whole binary, made when a
// test first needs them.
class Shared : public ::testing::Environment {
 public:
  static FixtureServer& Server() {
    if (!server_) server_ = std::make_unique<FixtureServer>();
    return *server_;
  }
  static IWebBrowser& Browser(Engine engine) {
    if (engine == Engine::Builtin) return Builtin().Browser();
    return Chromium().Browser();
  }
  static IBrowserPanel& Panel(Engine engine) {
    if (engine == Engine::Builtin) return Builtin();
    return Chromium().Panel();
  }
  static ChromiumHost& Chromium() {
    if (!chromium_) chromium_ = std::make_unique<ChromiumHost>();
    return *chromium_;
  }
  void TearDown() override {
    chromium_.reset();
    builtin_.reset();
    server_.reset();
  }

 private:
  static EngineHost& Builtin() {
    if (!builtin_) builtin_ = std::make_unique<EngineHost>();
    return *builtin_;
  }

  static inline std::unique_ptr<FixtureServer> server_;
  static inline std::unique_ptr<EngineHost> builtin_;
  static inline std::unique_ptr<ChromiumHost> chromium_;
};
[[maybe_unused]] ::testing::Environment* const kShared =
    ::testing::AddGlobalTestEnvironment(new Shared);

QString FullUrl(const QString& pathOrUrl) {
  return pathOrUrl.startsWith('/') ? Shared::Server().Url(pathOrUrl) : pathOrUrl;
}

// ---------------------------------------------------------------------------------------------
// One table, both engines: the loader's outcome, what the page reached, and whether the page
// counts as usable afterwards.

struct LoadCase {
  const char* name;
  QString url;  // a path of the fixture server, or a full URL
  quint32 timeoutMs;
  QString status;          // the loader's last step
  QString reached;         // a request the page makes when it runs, or none
  QString neverReached;    // a request that must not be made, or none
  QString failure;         // PageFailure() afterwards
  QString chromiumStatus;  // where Chromium's outcome differs (see the case), else none
  QString chromiumFailure;
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

const LoadCase kLoadCases[] = {
    {"GoodPage", "/page", 10000, "Completed.", {}, {}, {}, {}, {}},
    {"NotFound", "/status/404", 10000, "Failed: 404", {}, {}, {}, {}, {}},
    {"Refused",
     QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort()),
     10000,
     "Failed: -102",
     {},
     {},
     {},
     {},
     {}},
    {"NeverAnswered", "/never", 2000, "Timeout.", {}, {}, {}, {}, {}},
    {"Redirect",
     "/redirect?to=/solid/00ff00",
     10000,
     "Completed.",
     "/solid/00ff00",
     {},
     {},
     {},
     {}},
    {"Dialogs",
     "/dialogs",
     10000,
     "Completed.",
     "/dialogs-done?confirm=true&prompt=null",
     {},
     {},
     {},
     {}},
    {"PopUp", "/popup", 10000, "Completed.", {}, "/popup-target", {}, {}, {}},
    {"Permission",
     "/permission",
     10000,
     "Completed.",
     "/permission-result?geo=denied",
     {},
     {},
     {},
     {}},
    // The built-in engine shows the blank page it stayed on as a good page; Chromium says the
    // page became a download, so the entry fails.
    {"Download", "/download", 10000, "Completed.", {}, {}, {}, {}, "download"},
    {"EndlessScript", "/hang", 10000, "Failed: not responding", {}, {}, {}, {}, {}},
    // The built-in engine does not keep the failure once the load has ended.
    {"KilledRenderer",
     "chrome://kill",
     10000,
     "Failed: renderer killed",
     {},
     {},
     {},
     {},
     "renderer killed"},
    // After a renderer was killed, the next page loads normally.
    {"AfterKilledRenderer", "/page", 10000, "Completed.", {}, {}, {}, {}, {}},
};

class BothEngines : public ::testing::TestWithParam<std::tuple<Engine, LoadCase>> {};

TEST_P(BothEngines, LoadOutcome) {
  const auto& [engine, c] = GetParam();
  IWebBrowser& browser = Shared::Browser(engine);
  IBrowserPanel& panel = Shared::Panel(engine);
  panel.SetWidth(1200);
  panel.SetHeight(800);
  if (engine == Engine::Builtin)
    static_cast<TWebBrowser&>(browser).SetScriptTimeout(1000);
  else
    static_cast<TChromiumBrowser&>(browser).SetScriptTimeout(1000);
  TPageLoader loader(browser);
  RecordingStatusBar statusBar;
  statusBar.Observe(loader);
  const bool chromium = engine == Engine::Chromium;

  loader.LoadPage(FullUrl(c.url), c.timeoutMs, 0, {});
  const QString status = chromium && !c.chromiumStatus.isEmpty() ? c.chromiumStatus : c.status;
  EXPECT_EQ(statusBar.steps.value(1), status);
  EXPECT_EQ(browser.PageFailure(), chromium ? c.chromiumFailure : c.failure);
  if (!c.reached.isEmpty()) {
    EXPECT_TRUE(WaitUntil([&] { return !Shared::Server().RequestsTo(c.reached).empty(); }, 3000))
        << qPrintable(c.reached);
  }
  if (!c.neverReached.isEmpty()) {
    Pump(300);
    EXPECT_TRUE(Shared::Server().RequestsTo(c.neverReached).empty()) << qPrintable(c.neverReached);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BothEngines,
                         ::testing::Combine(::testing::Values(Engine::Builtin, Engine::Chromium),
                                            ::testing::ValuesIn(kLoadCases)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == Engine::Builtin
                                                  ? "Builtin_"
                                                  : "Chromium_") +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace vistrel
