// Pages of one system Chromium that load, settle and draw at the same time, against the fixture
// server on 127.0.0.1.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "FixtureServer.h"
#include "PixelColour.h"
#include "TallPage.h"
#include "browser/MsgEvent.h"
#include "chromium/ChromiumAsyncPage.h"
#include "chromium/ChromiumPageFactory.h"
#include "chromium/ChromiumProcess.h"

// Readable failures for the texts compared below.
inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

namespace vistrel {
namespace {

using testing::At;
using testing::ExpectTallBands;
using testing::FixtureServer;
using testing::FromHex;
using testing::Rgb;

// Looks at the condition every 10 ms until it holds or the time runs out, and returns false in the
// latter case. Page callbacks arrive while it waits, which is why the tests use it wherever they
// need an answer. The condition runs many times and may itself call WaitUntil, as the ones that
// ask for the ready state do.
template <typename Condition>
bool WaitUntil(Condition condition, quint32 timeoutMs) {
  TMsgEvent done;
  done.SetReCheckStateMilliseconds(10);
  done.SetCheckStateEvent([&](TMsgEvent& sender) {
    if (condition()) sender.SetEvent();
  });
  return done.MsgWaitFor(timeoutMs) == wrSignaled;
}

// A page with what it has reported since its last navigation.
struct Page {
  // The callbacks hold this, so a Page must stay where it was built; lists of pages therefore keep
  // them by unique_ptr.
  explicit Page(IPageFactory& factory) : page(factory.NewPage()) {
    page->OnNavigateError = [this](const QString& code) { errors << code; };
    page->OnLoadFinished = [this](bool ok) { loads.push_back(ok); };
  }

  void Navigate(const QString& url) {
    // Cleared before the navigation starts, or WaitLoaded would take the previous load's report
    // for the new one. Calling page->Navigate directly skips this.
    errors.clear();
    loads.clear();
    page->Navigate({url, {}, 10000});
  }
  bool WaitLoaded() {
    // Wants exactly one report, and a good one: a failed load ends the wait at once and gives
    // false, as does a second report.
    return WaitUntil([this] { return !loads.empty(); }, 15000) && loads == std::vector{true};
  }
  // Gives nothing both when no answer came in time and when the page answered that it could not
  // draw.
  std::optional<TBitmap> Draw() {
    std::optional<std::pair<TBitmap, bool>> drawn;
    page->Draw([&](TBitmap picture, bool ok) { drawn.emplace(std::move(picture), ok); });
    if (!WaitUntil([&] { return drawn.has_value(); }, 40000) || !drawn->second) return std::nullopt;
    return std::move(drawn->first);
  }
  // second is the page's own verdict. A missing answer also gives false there, but fails the test
  // as well.
  std::pair<QVariant, bool> Evaluate(const QString& script) {
    std::optional<std::pair<QVariant, bool>> answer;
    page->Evaluate(script, [&](const QVariant& value, bool ok) { answer.emplace(value, ok); });
    EXPECT_TRUE(WaitUntil([&] { return answer.has_value(); }, 20000)) << script.toStdString();
    return answer.value_or(std::pair<QVariant, bool>{});
  }

  int ReadyState() {
    std::optional<int> state;
    page->ReadReadyState([&](int readyState) { state = readyState; });
    EXPECT_TRUE(WaitUntil([&] { return state.has_value(); }, 20000));
    // -1 stands for no answer, since 0 is a state a page can report.
    return state.value_or(-1);
  }

  std::unique_ptr<IAsyncPage> page;
  QStringList errors;
  std::vector<bool> loads;
};

void ExpectSolid(const TBitmap& picture, QSize size, Rgb colour) {
  // The size is asserted first because the points below are computed from it; with a smaller
  // picture they would lie outside. The four corners and the centre are enough to show a border, a
  // scroll bar or a cut edge.
  ASSERT_EQ(QSize(picture.Width(), picture.Height()), size);
  for (const auto& [x, y] : {std::pair{0, 0},
                             {size.width() - 1, 0},
                             {size.width() / 2, size.height() / 2},
                             {0, size.height() - 1},
                             {size.width() - 1, size.height() - 1}})
    EXPECT_EQ(At(picture, x, y), colour) << x << "," << y;
}

// A port on 127.0.0.1 that nothing listens on.
quint16 ClosedPort() {
  QTcpServer probe;
  // With no port given the system picks a free one. The probe closes when the function returns, so
  // a connection to that port is refused.
  probe.listen(QHostAddress::LocalHost);
  return probe.serverPort();
}

bool GroupGone(qint64 group) {
  // A negative id addresses the whole process group, and signal 0 only asks whether it exists.
  // ESRCH means that no process of the group is left; another error, such as missing permission,
  // does not count as gone.
  return ::kill(static_cast<pid_t>(-group), 0) != 0 && errno == ESRCH;
}

// One fixture server and one browser for the suite; tests that end their browser make their own.
class ChromiumPages : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without a browser the factory stays null, and SetUp then skips each test instead of failing
    // it.
    if (FindChromium().isEmpty()) return;
    server = new FixtureServer;
    factory = new TChromiumPageFactory;
  }
  static void TearDownTestSuite() {
    // The factory goes first, so its browser is ended while the server it talks to still exists.
    delete factory;
    delete server;
    factory = nullptr;
    server = nullptr;
  }
  void SetUp() override {
    if (!factory) GTEST_SKIP() << "needs chromium-headless-shell (or chromium)";
  }

  static QString Url(const QString& path) { return server->Url(path); }

  // Shared by the suite, so requests of earlier tests remain on record. Tests that wait for a
  // request use a query of their own or compare the count with an earlier one.
  static inline FixtureServer* server = nullptr;
  static inline TChromiumPageFactory* factory = nullptr;
};

TEST_F(ChromiumPages, FourPagesLoadAtOnceEachDrawingItsOwnColourAtItsOwnSize) {
  struct Case {
    unsigned colour;
    QSize size;
  };
  // No two rows share a colour or a size, so a picture handed to the wrong page fails on both.
  const std::array<Case, 4> cases{{{0xff0000, {400, 300}},
                                   {0x00ff00, {1200, 800}},
                                   {0x0000ff, {333, 1700}},
                                   {0x336699, {2000, 150}}}};
  std::vector<std::unique_ptr<Page>> pages;
  for (const Case& c : cases) {
    pages.push_back(std::make_unique<Page>(*factory));
    pages.back()->page->Resize(c.size);
    // The colour is written as six hex digits with leading zeros: 0x0000ff becomes /solid/0000ff.
    pages.back()->Navigate(Url(QStringLiteral("/solid/%1").arg(c.colour, 6, 16, QChar('0'))));
  }
  // The first wait comes after all navigations have started; waiting inside the loop above would
  // load the pages one by one.
  for (auto& page : pages) ASSERT_TRUE(page->WaitLoaded());

  // Sized before the draws are requested, because each callback writes to its own slot by index,
  // in whatever order the pictures arrive.
  std::vector<std::optional<std::pair<TBitmap, bool>>> drawn(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i)
    pages[i]->page->Draw(
        [&drawn, i](TBitmap picture, bool ok) { drawn[i].emplace(std::move(picture), ok); });
  ASSERT_TRUE(WaitUntil(
      [&] {
        return std::all_of(drawn.begin(), drawn.end(), [](auto& d) { return d.has_value(); });
      },
      30000));
  for (std::size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(drawn[i]->second);
    EXPECT_EQ(pages[i]->page->Size(), cases[i].size);
    ExpectSolid(drawn[i]->first, cases[i].size, FromHex(cases[i].colour));
    EXPECT_TRUE(pages[i]->errors.isEmpty());
    EXPECT_EQ(pages[i]->page->Failure(), QString());
  }
}

// Each page loads with its own user agent and reports its own outcome, all at once.
TEST_F(ChromiumPages, PagesAtOnceReportTheirOwnOutcomes) {
  struct Case {
    const char* name;
    QString url;
    QString agent;
    QStringList errors;
    std::vector<bool> loads;
    QString failure;
    QString finalUrl;  // after redirects; none: the url
  };
  // An HTTP error still brings a document, so 404 reports its code and a finished load. A refused
  // connection or an unknown host reports a network code and a failed load. A download fails
  // without a code and shows only in Failure.
  const std::vector<Case> cases{
      {"Good", Url("/ua?good"), "Agent One", {}, {true}, {}, {}},
      {"OwnAgent", Url("/ua?own"), {}, {}, {true}, {}, {}},
      {"NotFound", Url("/status/404"), {}, {"404"}, {true}, {}, {}},
      {"Refused",
       QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort()),
       {},
       {"-102"},
       {false},
       {},
       {}},
      {"Redirect", Url("/redirect?to=/solid/00ff00"), {}, {}, {true}, {}, Url("/solid/00ff00")},
      {"Download", Url("/download"), {}, {}, {false}, "download", {}},
      {"Dialogs", Url("/dialogs"), {}, {}, {true}, {}, {}},
      {"PopUp", Url("/popup"), {}, {}, {true}, {}, {}},
      {"PopUpWithoutOpener",
       "data:text/html,<script>window.open('" + Url("/popup-target?noopener") +
           "', '_blank', 'noopener')</script>",
       {}, {}, {true}, {},
       // as the browser writes it back
       "data:text/html,%3Cscript%3Ewindow.open('" + Url("/popup-target?noopener") +
           "%27,%20%27_blank%27,%20%27noopener%27)%3C/script%3E"},
      {"Permission", Url("/permission"), {}, {}, {true}, {}, {}},
      // Names are resolved by the browser: .localhost is the loopback, others are kept from the
      // network by the resolver rule of this test.
      {"LocalhostName", server->UrlAt("harbour.localhost", "/page"), {}, {}, {true}, {}, {}},
      {"UnknownHost", "http://vistrel.invalid/", {}, {"-105"}, {false}, {}, {}},
  };
  std::vector<std::unique_ptr<Page>> pages;
  for (const Case& c : cases) {
    pages.push_back(std::make_unique<Page>(*factory));
    // Goes past Page::Navigate to pass the agent; the page is new, so there are no old reports to
    // clear.
    pages.back()->page->Navigate({c.url, c.agent, 10000});
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    Page& page = *pages[i];
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WaitUntil([&] { return !page.loads.empty(); }, 15000));
    EXPECT_EQ(page.errors, c.errors);
    EXPECT_EQ(page.loads, c.loads);
    // The failure text may come a little after the load report, so it gets up to two seconds. An
    // expected empty text holds at the first look.
    EXPECT_TRUE(WaitUntil([&] { return page.page->Failure() == c.failure; }, 2000))
        << page.page->Failure().toStdString();
    if (c.loads == std::vector{true}) {
      EXPECT_EQ(page.page->Url(), c.finalUrl.isEmpty() ? c.url : c.finalUrl);
    }
  }
  EXPECT_EQ(server->RequestsTo("/ua?good").at(0).userAgent, "Agent One");
  // With no agent given, the browser's own is sent, but without the word that marks a headless
  // one.
  const QString own = server->RequestsTo("/ua?own").at(0).userAgent;
  EXPECT_TRUE(own.contains("Chrome/") && !own.contains("Headless")) << own.toStdString();
  // The page passes on what its dialogs returned: confirm was accepted, prompt was dismissed and
  // gave null.
  EXPECT_FALSE(server->RequestsTo("/dialogs-done?confirm=true&prompt=null").empty());
  // The page reports the refusal in a request of its own, which may follow the load, hence the
  // wait.
  EXPECT_TRUE(WaitUntil(
      [] { return !server->RequestsTo("/permission-result?geo=denied").empty(); }, 3000));
  EXPECT_TRUE(server->RequestsTo("/popup-target").empty());
}

// Past the window's and the built-in engine's 16384 px, in one capture.
TEST_F(ChromiumPages, TallViewportIsDrawnInOneCapture) {
  Page page(*factory);
  page.page->Resize({1200, 20000});
  page.Navigate(Url("/tall?height=20000&band=1000"));
  ASSERT_TRUE(page.WaitLoaded());
  const std::optional<TBitmap> picture = page.Draw();
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->Height(), 20000);
  // The first look goes through the middle of each band near the left edge. The second, near the
  // right edge, starts at row 990, ten rows above the end of a band, so a small upward shift
  // already gives the next colour.
  ExpectTallBands(*picture, 10, 500, 1000, 20);
  ExpectTallBands(*picture, 1190, 990, 1000, 20);
}

TEST_F(ChromiumPages, NetworkIsNotQuietWhileARequestIsHeldBack) {
  Page page(*factory);
  page.Navigate(Url("/late?ms=1500"));
  ASSERT_TRUE(page.WaitLoaded());
  // Only once the server has the request is there something held back to observe.
  ASSERT_TRUE(WaitUntil([] { return !server->RequestsTo("/slow?ms=1500").empty(); }, 5000));
  EXPECT_TRUE(WaitUntil([&] { return page.page->NetworkQuietMs() == -1; }, 1000));
  // The server holds the answer far longer than this look.
  EXPECT_FALSE(WaitUntil([&] { return page.page->NetworkQuietMs() != -1; }, 300));
  // -1 means that a request is open. Once the answer has arrived the value is the quiet time in
  // milliseconds, which the last check sees growing.
  ASSERT_TRUE(WaitUntil([&] { return page.page->NetworkQuietMs() >= 0; }, 10000));
  EXPECT_EQ(page.Evaluate("document.body.dataset.fetched").first, "yes");
  const qint64 quiet = page.page->NetworkQuietMs();
  EXPECT_TRUE(WaitUntil([&] { return page.page->NetworkQuietMs() > quiet; }, 2000));
}

TEST_F(ChromiumPages, KilledRendererFailsOnlyItsPageWhichLoadsAgainAfter) {
  Page healthy(*factory);
  Page killed(*factory);
  healthy.Navigate(Url("/solid/00ff00"));
  ASSERT_TRUE(healthy.WaitLoaded());
  // Chromium's built-in address for ending a renderer; it fails this page without touching the
  // browser process.
  killed.Navigate("chrome://kill");
  ASSERT_TRUE(WaitUntil([&] { return !killed.page->Failure().isEmpty(); }, 10000));
  EXPECT_EQ(killed.page->Failure(), "renderer killed");
  EXPECT_EQ(killed.errors, QStringList{"renderer killed"});
  EXPECT_EQ(killed.loads, std::vector{false});
  // A page whose renderer is gone has to answer a draw with a failure instead of leaving the
  // caller waiting.
  EXPECT_FALSE(killed.Draw());

  EXPECT_EQ(healthy.page->Failure(), QString());
  const std::optional<TBitmap> green = healthy.Draw();
  ASSERT_TRUE(green);
  ExpectSolid(*green, {1200, 800}, FromHex(0x00ff00));

  // A new navigation clears the failure and gives the page a working renderer again.
  killed.Navigate(Url("/solid/0000ff"));
  ASSERT_TRUE(killed.WaitLoaded());
  EXPECT_EQ(killed.page->Failure(), QString());
  const std::optional<TBitmap> blue = killed.Draw();
  ASSERT_TRUE(blue);
  ExpectSolid(*blue, {1200, 800}, FromHex(0x0000ff));
}

TEST_F(ChromiumPages, RendererPastTheMemoryLimitIsEndedAndThePageLoadsAgainAfter) {
  factory->SetPageMemoryLimit(300);
  Page hog(*factory);
  hog.Navigate(Url("/memory-hog"));
  // Kept in a variable because the limit applies to the whole factory: an assertion here could
  // leave the test before the limit is raised, and later tests would run under 300.
  const bool ended = WaitUntil([&] { return !hog.page->Failure().isEmpty(); }, 20000);
  factory->SetPageMemoryLimit(1024);
  ASSERT_TRUE(ended);
  EXPECT_EQ(hog.page->Failure(), "memory limit");

  hog.Navigate(Url("/solid/0000ff"));
  ASSERT_TRUE(hog.WaitLoaded());
  EXPECT_EQ(hog.page->Failure(), QString());
  const std::optional<TBitmap> blue = hog.Draw();
  ASSERT_TRUE(blue);
  ExpectSolid(*blue, {1200, 800}, FromHex(0x0000ff));
}

TEST_F(ChromiumPages, ScriptsRunInAWorldOfTheirOwnAndAHungOneStopsAnswering) {
  Page page(*factory);
  // The script time-out belongs to the Chromium page, not to the interface, hence the cast. One
  // second keeps the endless loop below short.
  static_cast<TChromiumAsyncPage&>(*page.page).SetScriptTimeout(1000);
  page.Navigate(Url("/page"));
  ASSERT_TRUE(page.WaitLoaded());
  EXPECT_EQ(page.Evaluate("document.title"), std::pair(QVariant("Fixture page"), true));
  // A promise is awaited, so the answer is its value, 42, and not an object.
  EXPECT_EQ(page.Evaluate("Promise.resolve(6 * 7)"), std::pair(QVariant(42), true));
  EXPECT_FALSE(page.Evaluate("nothing.here").second);
  EXPECT_EQ(page.page->Failure(), QString()) << "a script that throws is no hung page";

  // The loop never gives control back, so the time-out ends the wait. From then on the page counts
  // as failed, and the draw below is refused too.
  EXPECT_FALSE(page.Evaluate("for (;;) {}").second);
  EXPECT_EQ(page.page->Failure(), "not responding");
  EXPECT_FALSE(page.Draw());

  // The blank page that starts an entry is a page of its own, and the next load stays in it.
  page.Navigate("about:blank");
  ASSERT_TRUE(page.WaitLoaded());
  EXPECT_EQ(page.page->Failure(), QString());
  page.Navigate(Url("/solid/00ff00"));
  ASSERT_TRUE(page.WaitLoaded());
  EXPECT_EQ(page.Evaluate("document.title"), std::pair(QVariant("Solid"), true));
}

// The old document's state never counts for the new one; a document still loading is asked.
TEST_F(ChromiumPages, ReadyStateFollowsTheNewDocument) {
  Page page(*factory);
  // Before any navigation there is no document to ask, and the state is 0.
  EXPECT_EQ(page.ReadyState(), 0);
  page.Navigate(Url("/page"));
  ASSERT_TRUE(page.WaitLoaded());
  EXPECT_EQ(page.ReadyState(), 4);

  page.Navigate(Url("/slow?ms=1000&ready"));
  // Asked right after the navigation began, when the previous document is still complete: a 4 here
  // would be the old page's state.
  EXPECT_EQ(page.ReadyState(), 1);
  ASSERT_TRUE(WaitUntil([] { return !server->RequestsTo("/slow?ms=1000&ready").empty(); }, 5000));
  EXPECT_EQ(page.ReadyState(), 1);
  ASSERT_TRUE(page.WaitLoaded());
  EXPECT_EQ(page.ReadyState(), 4);

  // Its image never arrives, so the document stays interactive.
  page.Navigate(Url("/interactive"));
  EXPECT_TRUE(WaitUntil([&] { return page.ReadyState() == 3; }, 10000));
  EXPECT_TRUE(page.loads.empty());
  // The image request is still open, so the network is not quiet although the document can be
  // used.
  EXPECT_EQ(page.page->NetworkQuietMs(), -1);
}

// Until a navigation commits, nothing of it is shown: the picture is blank, not the page before
// it (nor a fresh target's empty document, which presents no frame to wait for), and the address
// is the one asked for; the page is not taken for one that stopped answering.
TEST_F(ChromiumPages, APageStillWaitingForItsServerIsDrawnBlank) {
  // Starts once from a blank page and once from a red one; a leftover of the page before would
  // show as red in the second round.
  for (const QString& before : {QStringLiteral("about:blank"), Url("/solid/ff0000")}) {
    Page page(*factory);
    page.Navigate(before);
    ASSERT_TRUE(page.WaitLoaded());
    // The second round finds the first round's request on record, so only a higher count proves
    // that this navigation reached the server.
    const size_t asked = server->RequestsTo("/never").size();
    page.Navigate(Url("/never"));
    ASSERT_TRUE(WaitUntil([&] { return server->RequestsTo("/never").size() > asked; }, 5000));
    const std::optional<TBitmap> picture = page.Draw();
    ASSERT_TRUE(picture.has_value());
    ExpectSolid(*picture, {1200, 800}, {255, 255, 255});
    EXPECT_EQ(page.page->Url(), Url("/never"));
    EXPECT_EQ(page.page->Failure(), QString());
  }
}

// Answers come from the event loop, never from inside the call, and never after the page.
TEST_F(ChromiumPages, AnswersComeLaterAndNotAfterThePage) {
  Page page(*factory);
  // True while the calls are being made, so an answer given before a call returns is counted
  // separately.
  bool inside = true;
  int answered = 0;
  int answeredInside = 0;
  const auto count = [&] {
    ++answered;
    if (inside) ++answeredInside;
  };
  page.page->Evaluate("1", [&](const QVariant&, bool) { count(); });
  page.page->Draw([&](TBitmap, bool) { count(); });
  page.page->ReadReadyState([&](int) { count(); });
  // Even an address that cannot be parsed is reported through the callbacks later, as -300,
  // Chromium's code for an invalid URL.
  page.page->Navigate({"not a url", {}, 0});
  inside = false;
  EXPECT_EQ(answeredInside, 0);
  EXPECT_TRUE(WaitUntil([&] { return answered == 3 && !page.loads.empty(); }, 5000));
  EXPECT_EQ(page.errors, QStringList{"-300"});

  page.Navigate(Url("/slow?ms=1000"));
  page.page->Evaluate("1", [&](const QVariant&, bool) { ++answered; });
  // Ends the page with a navigation and a script still open. The count is set to 0 afterwards, so
  // anything counted from here on came after the page was gone.
  page.page.reset();
  answered = 0;
  QCoreApplication::processEvents();
  // Waits longer than the 1000 ms the server holds its answer, so a late reply would have time to
  // show up.
  EXPECT_TRUE(WaitUntil([&] { return answered > 0; }, 1500) == false);
}

// A browser killed from outside fails its pages; the next navigation starts a new one.
TEST_F(ChromiumPages, BrowserKilledFailsThePagesAndTheNextNavigationWorks) {
  // A factory of its own, because killing the shared browser would fail the pages of other tests.
  auto own = std::make_unique<TChromiumPageFactory>();
  Page loading(*own);
  Page idle(*own);
  idle.Navigate(Url("/page"));
  ASSERT_TRUE(idle.WaitLoaded());
  loading.Navigate(Url("/slow?ms=3000&killed"));
  // The browser must die while this request is open; killed earlier, it would not show what
  // happens to a load under way.
  ASSERT_TRUE(WaitUntil([] { return !server->RequestsTo("/slow?ms=3000&killed").empty(); }, 10000));
  const qint64 first = own->BrowserPid();
  ::kill(static_cast<pid_t>(first), SIGKILL);

  ASSERT_TRUE(WaitUntil([&] { return !loading.loads.empty(); }, 10000));
  EXPECT_EQ(loading.loads, std::vector{false});
  EXPECT_EQ(loading.errors, QStringList{"browser ended"});
  EXPECT_EQ(loading.page->Failure(), "browser ended");
  // The idle page has no load to fail, so it learns of the end only through Failure.
  EXPECT_TRUE(WaitUntil([&] { return idle.page->Failure() == "browser ended"; }, 2000));
  EXPECT_TRUE(idle.loads.size() == 1) << "a page that had loaded reports no second load";

  loading.Navigate(Url("/solid/00ff00"));
  ASSERT_TRUE(loading.WaitLoaded());
  const std::optional<TBitmap> green = loading.Draw();
  ASSERT_TRUE(green);
  ExpectSolid(*green, {1200, 800}, FromHex(0x00ff00));
  const qint64 second = own->BrowserPid();
  // A different process id shows that the navigation started a new browser.
  EXPECT_NE(second, first);
  EXPECT_TRUE(WaitUntil([&] { return GroupGone(first); }, 5000)) << "the killed browser's group";

  // Everything ends with the factory; its pages stay safe to use and fail.
  own.reset();
  EXPECT_TRUE(WaitUntil([&] { return GroupGone(second); }, 5000)) << "the browser of the factory";
  // The page outlives its factory, so the navigation has to end in a reported error, without a
  // browser to run it.
  idle.Navigate(Url("/page"));
  EXPECT_TRUE(WaitUntil([&] { return !idle.loads.empty(); }, 2000));
  EXPECT_EQ(idle.errors, QStringList{"browser ended"});
}

}  // namespace
}  // namespace vistrel

int main(int argc, char* argv[]) {
  // Qt's event loop, which delivers the pages' answers, needs the application object, so it is
  // created before any test runs and lives until the last one ends.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
