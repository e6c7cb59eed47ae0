// The browser on the system's Chromium, against the fixture server on 127.0.0.1. Where the
// built-in engine must behave the same, one table runs on both.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "EngineHost.h"
#include "FixturePages.h"
#include "FixtureServer.h"
#include "PixelColour.h"
#include "TallPage.h"
#include "RecordingStatusBar.h"
#include "browser/MsgEvent.h"
#include "browser/PageLoader.h"
#include "capture/PageCapture.h"
#include "chromium/ChromiumProcess.h"
#include "chromium/ChromiumProtocol.h"
#include "chromium/ChromiumWebBrowser.h"
#include "core/SizePanel.h"
#include "imaging/ThumbnailImage.h"
#include "run/Runner.h"

// Readable failures for the texts compared below.
inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

namespace vistrel {
namespace {

using testing::At;
using testing::EngineHost;
using testing::ExpectTallBands;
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

class ChromiumHost {
 public:
  TChromiumBrowser& Browser() { return browser_; }
  TSizePanel& Panel() { return panel_; }

 private:
  TSizePanel panel_;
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

// A path of the fixture server as a full URL; in a full URL, @PORT@ is the server's port.
QString FullUrl(const QString& pathOrUrl) {
  if (pathOrUrl.startsWith('/')) return Shared::Server().Url(pathOrUrl);
  QString url = pathOrUrl;
  return url.replace("@PORT@", QString::number(Shared::Server().Port()));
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
    // Names are resolved by the browser: .localhost is the loopback, others are kept from the
    // network by the resolver rule of this test.
    {"LocalhostName",
     "http://harbour.localhost:@PORT@/page",
     10000,
     "Completed.",
     {},
     {},
     {},
     {},
     {}},
    {"UnknownHost", "http://vistrel.invalid/", 10000, "Failed: -105", {}, {}, {}, {}, {}},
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
    {"PopUpWithoutOpener",
     "data:text/html,<script>window.open('http://127.0.0.1:@PORT@/popup-target?noopener', "
     "'_blank', 'noopener')</script>",
     10000,
     "Completed.",
     {},
     "/popup-target?noopener",
     {},
     {},
     {}},
    {"Permission",
     "/permission",
     10000,
     "Completed.",
     "/permission-result?geo=denied",
     {},
     {},
     {},
     {}},
    // The built-in engine ends the load as failed; Chromium finishes the load of the blank page
    // it stays on and marks the page a download. Either way the entry fails.
    {"Download",
     "/download",
     10000,
     "Failed: download",
     {},
     {},
     "download",
     "Completed.",
     "download"},
    // Chromium's page scripts time out without marking the page: its next load needs no new tab.
    {"EndlessScript", "/hang", 10000, "Failed: not responding", {}, {}, "not responding", {}, {}},
    {"KilledRenderer",
     "chrome://kill",
     10000,
     "Failed: renderer killed",
     {},
     {},
     "renderer killed",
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

// ---------------------------------------------------------------------------------------------
// Chromium alone.

const Rgb kRed{255, 0, 0};
const Rgb kGreen{0, 255, 0};
const Rgb kBlue{0, 0, 255};
const Rgb kYellow{255, 255, 0};

class ChromiumBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    Panel().SetWidth(1200);
    Panel().SetHeight(800);
    Browser().SetScriptTimeout(5000);
  }

  static TChromiumBrowser& Browser() { return Shared::Chromium().Browser(); }
  static TSizePanel& Panel() { return Shared::Chromium().Panel(); }

  // Opens a fresh page at pathOrUrl, as the loader does; false when it did not complete.
  static bool Open(const QString& pathOrUrl) {
    Browser().Navigate2({QStringLiteral("about:blank"), {}, 0});
    Browser().Navigate2({FullUrl(pathOrUrl), {}, 0});
    return WaitUntil([] { return Browser().ReadyState() == 4; }, 10000);
  }

  // The thumbnail of the page shown, through the whole capture.
  const TBitmap& Capture(int percent, bool autoHeight = false) {
    TPageCapture capture(
        Browser(), Panel(), Pump, [] { return false; }, watermark);
    EXPECT_TRUE(capture.GrabThumbnail(&png, QString(), false, percent, 0, 0, false, false,
                                      autoHeight, nullptr));
    return png.Bitmap();
  }

  TWatermarkSettings watermark;
  TPngImage png;
};

TEST_F(ChromiumBrowser, RendererPastTheMemoryLimitFailsItsPageAndTheNextOneLoads) {
  Browser().SetPageMemoryLimit(300);
  TPageLoader loader(Browser());
  loader.LoadPage(FullUrl("/memory-hog"), 20000, 0, {});
  // A renderer short of CPU may pass the limit only after the load.
  WaitUntil([] { return !Browser().PageFailure().isEmpty(); }, 20000);
  const QString failure = Browser().PageFailure();
  Browser().SetPageMemoryLimit(1024);
  EXPECT_EQ(failure, "memory limit");
  EXPECT_TRUE(Open("/page"));
  EXPECT_EQ(Browser().PageFailure(), QString());
}

TEST_F(ChromiumBrowser, ReadyStateIsLoadingUntilTheNewDocumentCommits) {
  ASSERT_TRUE(Open("/page"));
  Browser().Navigate2({FullUrl("/slow?ms=1200"), {}, 0});
  int highest = 0;
  WaitUntil(
      [&] {
        highest = std::max(highest, Browser().ReadyState());
        return false;
      },
      900);  // the answer is still 300 ms away
  EXPECT_EQ(highest, 1) << "the old page's complete must not count for the next page";
  EXPECT_TRUE(WaitUntil([] { return Browser().ReadyState() == 4; }, 10000));
  EXPECT_EQ(Browser().Url(), FullUrl("/slow?ms=1200"));
}

TEST_F(ChromiumBrowser, ReadsAndWritesPageValuesByName) {
  ASSERT_TRUE(Open("/tall?height=3000"));
  EXPECT_EQ(Browser().ReadPageInteger("document.body.scrollHeight"), 3000);
  Browser().WritePageValue("document.body.style.overflow", "hidden");
  EXPECT_EQ(Browser().ReadPageInteger("document.documentElement.clientWidth"), 1200);
  EXPECT_THROW(Browser().ReadPageInteger("document.nothing.here"), BrowserError);
  EXPECT_THROW(Browser().ReadPageInteger("document.title"), BrowserError);
  EXPECT_THROW(Browser().WritePageValue("document.nothing.here", "x"), BrowserError);
}

// The colour pages through crop and shrink: uniform areas keep their exact colour.
struct PixelCase {
  const char* name;
  QString path;
  int percent;
  int width, height;  // of the thumbnail
  std::vector<std::tuple<int, int, Rgb>> pixels;
};

void PrintTo(const PixelCase& c, std::ostream* out) { *out << c.name; }

class ChromiumPixels : public ChromiumBrowser, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(ChromiumPixels, ColoursLandWhereCropAndShrinkPutThem) {
  const PixelCase& c = GetParam();
  ASSERT_TRUE(Open(c.path));
  const TBitmap& thumb = Capture(c.percent);
  ASSERT_EQ(thumb.Width(), c.width);
  ASSERT_EQ(thumb.Height(), c.height);
  for (const auto& [x, y, colour] : c.pixels) EXPECT_EQ(At(thumb, x, y), colour) << x << "," << y;
}

const Rgb kTeal = FromHex(0x336699);

INSTANTIATE_TEST_SUITE_P(
    Table, ChromiumPixels,
    ::testing::Values(
        PixelCase{"Solid50",
                  "/solid/336699",
                  50,
                  598,
                  398,
                  {{0, 0, kTeal}, {597, 397, kTeal}, {299, 199, kTeal}}},
        PixelCase{"Solid60",
                  "/solid/336699",
                  60,
                  718,
                  478,
                  {{0, 0, kTeal}, {717, 477, kTeal}, {359, 239, kTeal}}},
        // Page column 600 and row 400 split the quarters: after the 2 px frame and halving
        // they fall between thumbnail columns 298 | 299 and rows 198 | 199.
        PixelCase{"Quads50",
                  "/quads",
                  50,
                  598,
                  398,
                  {{0, 0, kRed},
                   {298, 198, kRed},
                   {299, 198, kGreen},
                   {597, 0, kGreen},
                   {298, 199, kBlue},
                   {0, 397, kBlue},
                   {299, 199, kYellow},
                   {597, 397, kYellow}}},
        // At 60 % the split falls inside thumbnail column 359 and row 239, which blend.
        PixelCase{"Quads60",
                  "/quads",
                  60,
                  718,
                  478,
                  {{0, 0, kRed},
                   {358, 238, kRed},
                   {360, 0, kGreen},
                   {717, 238, kGreen},
                   {0, 240, kBlue},
                   {358, 477, kBlue},
                   {360, 240, kYellow},
                   {717, 477, kYellow}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The built-in engine draws at most 16384 px at once and joins frames; Chromium draws any
// viewport in one picture.
TEST_F(ChromiumBrowser, ViewportTallerThan16384IsDrawnInOnePicture) {
  constexpr int kHeight = 20000;
  constexpr int kBand = 1000;
  Panel().SetHeight(kHeight);
  ASSERT_TRUE(Open(QStringLiteral("/tall?height=%1&band=%2").arg(kHeight).arg(kBand)));
  TBitmap bitmap(Browser().Width(), Browser().Height());
  ASSERT_TRUE(Browser().DrawDocument(bitmap));
  ASSERT_EQ(bitmap.Height(), kHeight);
  for (int band = 0; band < kHeight / kBand; ++band) {
    const Rgb expected = FromHex(fixture::kBandColours[band % std::size(fixture::kBandColours)]);
    for (int y : {band * kBand + 1, band * kBand + kBand / 2, band * kBand + kBand - 2})
      EXPECT_EQ(At(bitmap, 10, y), expected) << "row " << y;
  }
  EXPECT_TRUE(Browser().PageFailure().isEmpty());
}

TEST_F(ChromiumBrowser, AutoHeightTakesAPageTallerThan16384Whole) {
  ASSERT_TRUE(Open("/tall?height=20000&band=1000"));
  const TBitmap& thumb = Capture(10, true);
  EXPECT_EQ(Panel().Height(), 20016);
  ASSERT_EQ(thumb.Width(), 120);
  ASSERT_EQ(thumb.Height(), 2000);
  ExpectTallBands(thumb, 60, 50, 100, 20);
}

class ResultLog final : public IRunObserver {
 public:
  QStringList outcomes;
  void EntryFinished(const TEntryResult& result) override {
    outcomes << QStringLiteral("%1 %2").arg(OutcomeName(result.Outcome), result.Reason);
  }
  void StatsChanged(const TRunStats&) override {}
};

bool GroupGone(qint64 group) {
  return ::kill(static_cast<pid_t>(-group), 0) != 0 && errno == ESRCH;
}

// A browser of its own, killed while it loads the first entry of a run.
TEST(ChromiumRun, BrowserKilledMidRunFailsThatEntryAndTheRunGoesOn) {
  QTemporaryDir out;
  const QString list = out.filePath("list.txt");
  {
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write((FullUrl("/slow?ms=3000") + "\n" + FullUrl("/page") + "\n" +
                FullUrl("/solid/00ff00") + "\n")
                   .toUtf8());
  }
  TSizePanel panel;
  auto browser = std::make_unique<TChromiumBrowser>(panel);
  const qint64 first = browser->BrowserPid();
  TPageLoader loader(*browser);
  TRunner runner(*browser, panel, loader);
  ResultLog log;
  runner.AddObserver(&log);
  TRunOptions options;
  options.Source = list;
  options.OutFolder = out.path();
  options.WriteReport = false;
  options.NameMode = TNameMode::PathDocument;  // a file of its own for each page
  bool sent = false;  // the browser is killed once the slow page has been asked for
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (!sent && !Shared::Server().RequestsTo("/slow?ms=3000").empty()) {
      sent = true;
      ::kill(static_cast<pid_t>(first), SIGKILL);
    }
  });
  watch.start(20);
  runner.Begin();
  runner.Run(options);
  runner.End();
  watch.stop();

  ASSERT_TRUE(sent);
  EXPECT_EQ(log.outcomes,
            (QStringList{"Failed browser ended", "Good Completed.", "Good Completed."}));
  const qint64 second = browser->BrowserPid();
  EXPECT_NE(second, first);
  EXPECT_TRUE(WaitUntil([&] { return GroupGone(first); }, 5000)) << "the killed browser's group";
  browser.reset();
  // Killed processes take a moment to be reaped.
  EXPECT_TRUE(WaitUntil([&] { return GroupGone(second); }, 5000)) << "the browser of the run";
}

TEST(ChromiumMissing, NamesThePackagesToInstall) {
  const QByteArray saved = qgetenv(kChromiumBinaryVariable);
  qputenv(kChromiumBinaryVariable, "/nonexistent/chromium");
  TSizePanel panel;
  try {
    TChromiumBrowser browser(panel);
    ADD_FAILURE() << "started without a Chromium";
  } catch (const BrowserError& error) {
    EXPECT_STREQ(error.what(),
                 "The system Chromium was not found: install the Debian package "
                 "chromium-headless-shell (or chromium)");
  }
  if (saved.isNull())
    qunsetenv(kChromiumBinaryVariable);
  else
    qputenv(kChromiumBinaryVariable, saved);
}

// When our process dies without ending its browser (killed, or Ctrl-C), the browser goes too.
// The test runs this binary again as that process: it starts a browser, prints its process id and
// waits to be killed.
constexpr char kHolderVariable[] = "VISTREL_TEST_HOLD_BROWSER";

TEST(ChromiumOrphan, HoldsABrowserUntilKilled) {
  if (qEnvironmentVariableIsEmpty(kHolderVariable)) GTEST_SKIP() << "run by BrowserEndsWithUs";
  TSizePanel panel;
  TChromiumBrowser browser(panel);
  std::printf("browser %lld\n", static_cast<long long>(browser.BrowserPid()));
  std::fflush(stdout);
  Pump(60000);
}

TEST(ChromiumOrphan, BrowserEndsWithUs) {
  QProcess holder;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(kHolderVariable, "1");
  holder.setProcessEnvironment(environment);
  holder.start(QCoreApplication::applicationFilePath(),
               {"--gtest_filter=ChromiumOrphan.HoldsABrowserUntilKilled"});
  qint64 browser = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const QByteArray& line : holder.readAllStandardOutput().split('\n'))
          if (line.startsWith("browser ")) browser = line.mid(8).toLongLong();
        return browser > 0;
      },
      20000));
  ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
  holder.waitForFinished();
  EXPECT_TRUE(WaitUntil([&] { return GroupGone(browser); }, 10000));
}

// A throwaway CA, a certificate for 127.0.0.1 signed by it, an NSS database under a home of its
// own that trusts the CA, and openssl's test server serving page.html over TLS with that
// certificate. The server is ended, by its process, with this object.
class LocalTls {
 public:
  LocalTls() {
    const QString ext = dir_.filePath("server.ext");
    WriteFile(ext,
              "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
              "extendedKeyUsage=serverAuth\n");
    WriteFile(dir_.filePath("page.html"),
              "<!DOCTYPE html><html><body style=\"background:#00ff00\">TLS</body></html>");
    ok_ =
        Run("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key",
                        "-out", "ca.pem", "-days", "2", "-subj", "/CN=Vistrel Test CA", "-addext",
                        "basicConstraints=critical,CA:TRUE", "-addext",
                        "keyUsage=critical,keyCertSign,cRLSign"}) &&
        Run("openssl", {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out",
                        "server.csr", "-subj", "/CN=127.0.0.1"}) &&
        Run("openssl", {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", ext}) &&
        QDir(dir_.path()).mkpath("home/.pki/nssdb") &&
        Run("certutil", {"-N", "--empty-password", "-d", "sql:" + NssDb()}) &&
        Run("certutil",
            {"-A", "-n", "vistrel-test-ca", "-t", "C,,", "-i", "ca.pem", "-d", "sql:" + NssDb()});
    if (!ok_) return;
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    port_ = probe.serverPort();
    probe.close();
    server_.setWorkingDirectory(dir_.path());
    server_.start("openssl", {"s_server", "-quiet", "-WWW", "-accept",
                              QStringLiteral("127.0.0.1:%1").arg(port_), "-cert", "server.pem",
                              "-key", "server.key"});
    ok_ = server_.waitForStarted() && WaitUntil(
                                          [this] {
                                            QTcpSocket probe;
                                            probe.connectToHost(QHostAddress::LocalHost, port_);
                                            return probe.waitForConnected(100);
                                          },
                                          5000);
  }
  ~LocalTls() {
    server_.kill();
    server_.waitForFinished();
  }

  bool Ok() const { return ok_; }
  QString Home() const { return dir_.filePath("home"); }
  QString Url() const { return QStringLiteral("https://127.0.0.1:%1/page.html").arg(port_); }

 private:
  QString NssDb() const { return dir_.filePath("home/.pki/nssdb"); }
  static void WriteFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(text);
  }
  bool Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setWorkingDirectory(dir_.path());
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
  }

  QTemporaryDir dir_;
  QProcess server_;
  quint16 port_ = 0;
  bool ok_ = false;
};

// Chromium reads its trust store from the NSS database of its HOME when it starts, so the page
// loads in a browser started with the CA's home and fails in one without it. (The built-in
// engine reads it once per process, so it is tested on its own.)
TEST(ChromiumTls, LoadsWithATrustedLocalCaAndFailsWithout) {
  LocalTls tls;
  ASSERT_TRUE(tls.Ok()) << "openssl and certutil (libnss3-tools) are needed";
  auto loadOutcome = [&](IWebBrowser& browser) {
    TPageLoader loader(browser);
    RecordingStatusBar statusBar;
    statusBar.Observe(loader);
    loader.LoadPage(tls.Url(), 10000, 0, {});
    return statusBar.steps.value(1);
  };
  EXPECT_EQ(loadOutcome(Shared::Chromium().Browser()), "Failed: -202");

  const QByteArray home = qgetenv("HOME");
  qputenv("HOME", QFile::encodeName(tls.Home()));
  TSizePanel panel;
  TChromiumBrowser trusting(panel);
  qputenv("HOME", home);
  EXPECT_EQ(loadOutcome(trusting), "Completed.");
  TBitmap bitmap(panel.Width(), panel.Height());
  ASSERT_TRUE(trusting.DrawDocument(bitmap));
  EXPECT_EQ(At(bitmap, 600, 400), kGreen);
}

// The sandbox is off only for root; the program adds no resolver rule of its own, and the
// user's flags come last, split as a shell would.
TEST(ChromiumArgumentsTest, SandboxOnlyOffForRootUserFlagsLast) {
  const QStringList user = ChromiumArguments("/tmp/p", false, "");
  EXPECT_TRUE(user.contains("--remote-debugging-pipe"));
  EXPECT_TRUE(user.contains("--user-data-dir=/tmp/p"));
  EXPECT_FALSE(user.contains("--no-sandbox"));
  EXPECT_TRUE(user.filter("host-resolver").isEmpty());
  EXPECT_TRUE(user.contains("--js-flags=--max-old-space-size=512"));
  EXPECT_TRUE(ChromiumArguments("/tmp/p", true, "").contains("--no-sandbox"));

  const QStringList flagged = ChromiumArguments("/tmp/p", false, "--a=\"x y, z\" --b");
  const qsizetype a = flagged.indexOf("--a=x y, z");
  ASSERT_GE(a, 0) << flagged.join(' ').toStdString();
  EXPECT_EQ(flagged.value(a + 1), "--b");
  EXPECT_GT(a, flagged.indexOf("--disable-breakpad"));
}

// Chromium names its network errors; results carry the built-in engine's codes for them.
TEST(ChromiumProtocolTest, NetworkErrorsBecomeTheBuiltInEnginesCodes) {
  EXPECT_EQ(NetErrorCode("net::ERR_CONNECTION_REFUSED"), "-102");
  EXPECT_EQ(NetErrorCode("net::ERR_UNSAFE_PORT"), "-312");
  EXPECT_EQ(NetErrorCode("net::ERR_SOMETHING_NEW"), "ERR_SOMETHING_NEW");
  EXPECT_EQ(NetErrorCode("download"), "download");
}

}  // namespace
}  // namespace vistrel
