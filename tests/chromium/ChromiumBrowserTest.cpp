// The built-in engine's browser against the fixture server on 127.0.0.1, and the runs and the
// processes of the system's Chromium. (Chromium's pages are tested in ChromiumAsyncPageTest.)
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
#include <optional>

#include "EngineHost.h"
#include "FixtureServer.h"
#include "PixelColour.h"
#include "RecordingStatusBar.h"
#include "RunToEnd.h"
#include "browser/MsgEvent.h"
#include "browser/PageLoader.h"
#include "chromium/ChromiumPageFactory.h"
#include "chromium/ChromiumProcess.h"
#include "chromium/ChromiumProtocol.h"
#include "run/Runner.h"

// Readable failures for the texts compared below.
inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

namespace vistrel {
namespace {

using testing::At;
using testing::EngineHost;
using testing::FixtureServer;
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

// One fixture server and one built-in engine for the whole binary, made when a test first needs
// them.
class Shared : public ::testing::Environment {
 public:
  static FixtureServer& Server() {
    if (!server_) server_ = std::make_unique<FixtureServer>();
    return *server_;
  }
  static EngineHost& Builtin() {
    if (!builtin_) builtin_ = std::make_unique<EngineHost>();
    return *builtin_;
  }
  void TearDown() override {
    builtin_.reset();
    server_.reset();
  }

 private:
  static inline std::unique_ptr<FixtureServer> server_;
  static inline std::unique_ptr<EngineHost> builtin_;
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
// The built-in engine's browser: the loader's outcome, what the page reached, and whether the
// page counts as usable afterwards.

struct LoadCase {
  const char* name;
  QString url;  // a path of the fixture server, or a full URL
  quint32 timeoutMs;
  QString status;        // the loader's last step
  QString reached;       // a request the page makes when it runs, or none
  QString neverReached;  // a request that must not be made, or none
  QString failure;       // PageFailure() afterwards
};

void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.name; }

const LoadCase kLoadCases[] = {
    {"GoodPage", "/page", 10000, "Completed.", {}, {}, {}},
    {"NotFound", "/status/404", 10000, "Failed: 404", {}, {}, {}},
    {"Refused", QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort()), 10000, "Failed: -102",
     {}, {}, {}},
    {"NeverAnswered", "/never", 2000, "Timeout.", {}, {}, {}},
    // Names are resolved by the browser: .localhost is the loopback, others are kept from the
    // network by the resolver rule of this test.
    {"LocalhostName", "http://harbour.localhost:@PORT@/page", 10000, "Completed.", {}, {}, {}},
    {"UnknownHost", "http://vistrel.invalid/", 10000, "Failed: -105", {}, {}, {}},
    {"Redirect", "/redirect?to=/solid/00ff00", 10000, "Completed.", "/solid/00ff00", {}, {}},
    {"Dialogs", "/dialogs", 10000, "Completed.", "/dialogs-done?confirm=true&prompt=null", {},
     {}},
    {"PopUp", "/popup", 10000, "Completed.", {}, "/popup-target", {}},
    {"PopUpWithoutOpener",
     "data:text/html,<script>window.open('http://127.0.0.1:@PORT@/popup-target?noopener', "
     "'_blank', 'noopener')</script>",
     10000, "Completed.", {}, "/popup-target?noopener", {}},
    {"Permission", "/permission", 10000, "Completed.", "/permission-result?geo=denied", {}, {}},
    {"Download", "/download", 10000, "Failed: download", {}, {}, "download"},
    {"EndlessScript", "/hang", 10000, "Failed: not responding", {}, {}, "not responding"},
    {"KilledRenderer", "chrome://kill", 10000, "Failed: renderer killed", {}, {},
     "renderer killed"},
    // After a renderer was killed, the next page loads normally.
    {"AfterKilledRenderer", "/page", 10000, "Completed.", {}, {}, {}},
};

class BuiltinBrowser : public ::testing::TestWithParam<LoadCase> {};

TEST_P(BuiltinBrowser, LoadOutcome) {
  const LoadCase& c = GetParam();
  EngineHost& host = Shared::Builtin();
  host.SetWidth(1200);
  host.SetHeight(800);
  host.Browser().SetScriptTimeout(1000);
  TPageLoader loader(host.Browser());
  RecordingStatusBar statusBar;
  statusBar.Observe(loader);

  loader.LoadPage(FullUrl(c.url), c.timeoutMs, 0, {});
  EXPECT_EQ(statusBar.steps.value(1), c.status);
  EXPECT_EQ(host.Browser().PageFailure(), c.failure);
  if (!c.reached.isEmpty()) {
    EXPECT_TRUE(WaitUntil([&] { return !Shared::Server().RequestsTo(c.reached).empty(); }, 3000))
        << qPrintable(c.reached);
  }
  if (!c.neverReached.isEmpty()) {
    Pump(300);
    EXPECT_TRUE(Shared::Server().RequestsTo(c.neverReached).empty()) << qPrintable(c.neverReached);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, BuiltinBrowser, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// The system's Chromium: runs and processes.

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

// A run's browser, killed while it loads the first entry.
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
  auto pages = std::make_unique<TChromiumPageFactory>();
  const qint64 first = pages->BrowserPid();
  TRunner runner;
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
  ASSERT_FALSE(testing::RunToEnd(runner, options, *pages));
  watch.stop();

  ASSERT_TRUE(sent);
  EXPECT_EQ(log.outcomes,
            (QStringList{"Failed browser ended", "Good Completed.", "Good Completed."}));
  const qint64 second = pages->BrowserPid();
  EXPECT_NE(second, first);
  EXPECT_TRUE(WaitUntil([&] { return GroupGone(first); }, 5000)) << "the killed browser's group";
  pages.reset();
  // Killed processes take a moment to be reaped.
  EXPECT_TRUE(WaitUntil([&] { return GroupGone(second); }, 5000)) << "the browser of the run";
}

TEST(ChromiumMissing, NamesThePackagesToInstall) {
  const QByteArray saved = qgetenv(kChromiumBinaryVariable);
  qputenv(kChromiumBinaryVariable, "/nonexistent/chromium");
  try {
    TChromiumPageFactory pages;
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
  TChromiumPageFactory pages;
  std::printf("browser %lld\n", static_cast<long long>(pages.BrowserPid()));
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
  // What a page of pages reports for the TLS page, and the page.
  const auto load = [&](IPageFactory& pages, QStringList& errors) {
    std::unique_ptr<IAsyncPage> page = pages.NewPage();
    bool ended = false;
    page->OnNavigateError = [&](const QString& code) { errors << code; };
    page->OnLoadFinished = [&](bool) { ended = true; };
    page->Navigate({tls.Url(), {}, 10000});
    EXPECT_TRUE(WaitUntil([&] { return ended; }, 15000));
    return page;
  };
  QStringList untrusted;
  {
    TChromiumPageFactory pages;
    load(pages, untrusted);
  }
  EXPECT_EQ(untrusted, QStringList{"-202"});

  const QByteArray home = qgetenv("HOME");
  qputenv("HOME", QFile::encodeName(tls.Home()));
  TChromiumPageFactory trusting;
  qputenv("HOME", home);
  QStringList errors;
  const std::unique_ptr<IAsyncPage> page = load(trusting, errors);
  EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
  std::optional<TBitmap> drawn;
  page->Draw([&](TBitmap picture, bool ok) {
    if (ok) drawn = std::move(picture);
  });
  ASSERT_TRUE(WaitUntil([&] { return drawn.has_value(); }, 20000));
  EXPECT_EQ(At(*drawn, 600, 400), (Rgb{0, 255, 0}));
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
