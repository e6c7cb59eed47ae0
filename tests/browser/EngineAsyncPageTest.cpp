// Pages that load side by side on the real engine, against the fixture server on 127.0.0.1.
#include <gtest/gtest.h>
#include <signal.h>

#include <QElapsedTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "FixtureServer.h"
#include "PixelColour.h"
#include "TallPage.h"
#include "browser/EngineAsyncPage.h"
#include "browser/MsgEvent.h"

namespace vistrel {
namespace {

using testing::At;
using testing::FixtureServer;
using testing::FromHex;

// Dispatches events until condition holds; false when timeoutMs passed first.
bool WaitUntil(const std::function<bool()>& condition, quint32 timeoutMs = 10000) {
  TMsgEvent met;
  met.SetReCheckStateMilliseconds(10);
  met.SetCheckStateEvent([&](TMsgEvent& sender) {
    if (condition()) sender.SetEvent();
  });
  return met.MsgWaitFor(timeoutMs) == wrSignaled;
}

void Pump(quint32 milliseconds) {
  WaitUntil([] { return false; }, milliseconds);
}

// A page with what it has reported since its last navigation.
struct Watched {
  std::unique_ptr<TEngineAsyncPage> page;
  QStringList errors;
  std::optional<bool> loaded;

  explicit Watched(TEnginePageFactory& factory)
      : page(static_cast<TEngineAsyncPage*>(factory.NewPage().release())) {
    page->OnNavigateError = [this](const QString& code) { errors << code; };
    page->OnLoadFinished = [this](bool ok) { loaded = ok; };
  }

  void Navigate(const QString& url, const QString& agent = {}) {
    errors.clear();
    loaded.reset();
    page->Navigate({url, agent});
  }

  int ReadyState() {
    std::optional<int> state;
    page->ReadReadyState([&](int value) { state = value; });
    EXPECT_FALSE(state) << "answered from inside the call";
    EXPECT_TRUE(WaitUntil([&] { return state.has_value(); }));
    return state.value_or(-1);
  }

  bool Open(const QString& url, const QString& agent = {}) {
    Navigate(url, agent);
    return WaitUntil([&] { return loaded.has_value(); }) && *loaded && ReadyState() == 4;
  }

  std::pair<QVariant, bool> Evaluate(const QString& script) {
    std::optional<std::pair<QVariant, bool>> answer;
    page->Evaluate(script, [&](const QVariant& value, bool ok) { answer.emplace(value, ok); });
    EXPECT_FALSE(answer) << "answered from inside the call";
    EXPECT_TRUE(WaitUntil([&] { return answer.has_value(); }));
    return answer.value_or(std::pair<QVariant, bool>{});
  }
};

// Draws every page at once; the pictures of those drawn, in order.
std::vector<TBitmap> DrawAll(const std::vector<Watched*>& pages) {
  std::vector<std::optional<TBitmap>> pictures(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    pages[i]->page->Draw([&pictures, i](TBitmap picture, bool ok) {
      pictures[i] = ok ? std::move(picture) : TBitmap();
    });
    EXPECT_FALSE(pictures[i]) << "answered from inside the call";
  }
  EXPECT_TRUE(WaitUntil(
      [&] {
        return std::all_of(pictures.begin(), pictures.end(), [](auto& p) { return p.has_value(); });
      },
      30000));
  std::vector<TBitmap> drawn;
  for (auto& picture : pictures) drawn.push_back(picture ? std::move(*picture) : TBitmap());
  return drawn;
}

class EngineAsyncPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server = new FixtureServer;
    factory = new TEnginePageFactory;
  }
  static void TearDownTestSuite() {
    delete factory;
    delete server;
  }

  static inline FixtureServer* server = nullptr;
  static inline TEnginePageFactory* factory = nullptr;
};

TEST_F(EngineAsyncPage, PagesAtOnceEachDrawTheirOwnColourAtTheirOwnSize) {
  struct Case {
    const char* colour;
    QSize size;
  };
  const Case cases[] = {{"ff0000", {300, 200}},
                        {"00ff00", {640, 480}},
                        {"0000ff", {1024, 300}},
                        {"ffff00", {500, 900}}};
  std::vector<std::unique_ptr<Watched>> pages;
  std::vector<Watched*> all;
  for (const Case& c : cases) {
    pages.push_back(std::make_unique<Watched>(*factory));
    all.push_back(pages.back().get());
    pages.back()->page->Resize(c.size);
    pages.back()->Navigate(server->Url(QStringLiteral("/solid/") + c.colour));
  }
  ASSERT_TRUE(WaitUntil([&] {
    return std::all_of(all.begin(), all.end(), [](Watched* p) { return p->loaded.has_value(); });
  }));
  for (Watched* page : all) {
    EXPECT_TRUE(*page->loaded);
    EXPECT_EQ(page->ReadyState(), 4);
    EXPECT_TRUE(page->errors.isEmpty());
  }
  const std::vector<TBitmap> pictures = DrawAll(all);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].colour);
    const QSize size = cases[i].size;
    ASSERT_EQ(pictures[i].Width(), size.width());
    ASSERT_EQ(pictures[i].Height(), size.height());
    const auto colour = FromHex(QByteArray(cases[i].colour).toUInt(nullptr, 16));
    EXPECT_EQ(At(pictures[i], size.width() / 2, size.height() / 2), colour);
    EXPECT_EQ(At(pictures[i], size.width() - 1, size.height() - 1), colour);
  }

  // Nothing is answered once a page is gone.
  bool answered = false;
  pages[0]->page->Draw([&](TBitmap, bool) { answered = true; });
  pages[0]->page->Evaluate("1", [&](const QVariant&, bool) { answered = true; });
  pages[0]->page->ReadReadyState([&](int) { answered = true; });
  pages[0].reset();
  Pump(300);
  EXPECT_FALSE(answered);
}

TEST_F(EngineAsyncPage, EachPageSendsAndShowsItsOwnUserAgent) {
  Watched first(*factory), second(*factory);
  first.Navigate(server->Url("/ua?page=first"), "VistrelFirst/1.0");
  second.Navigate(server->Url("/ua?page=second"), "VistrelSecond/2.0");
  ASSERT_TRUE(WaitUntil([&] {
    return server->RequestsTo("/ua-report").size() == 2 && first.loaded && second.loaded;
  }));
  for (const auto& [page, agent] :
       {std::pair{"first", "VistrelFirst/1.0"}, std::pair{"second", "VistrelSecond/2.0"}}) {
    SCOPED_TRACE(page);
    const auto document = server->RequestsTo(QStringLiteral("/ua?page=") + page);
    ASSERT_EQ(document.size(), 1u);
    EXPECT_EQ(document[0].userAgent, agent);
    const auto report =
        server->RequestsTo("/ua-report?ua=" + QString::fromLatin1(QUrl::toPercentEncoding(agent)));
    ASSERT_EQ(report.size(), 1u) << "navigator.userAgent";
    EXPECT_EQ(report[0].userAgent, agent) << "a request of the page's own";
  }
}

TEST_F(EngineAsyncPage, ReadyStateIsLoadingUntilTheNewDocumentCommits) {
  Watched watched(*factory);
  ASSERT_TRUE(watched.Open(server->Url("/page")));
  watched.Navigate(server->Url("/slow?ms=1200"));
  QElapsedTimer clock;
  clock.start();
  int highest = 0;
  while (clock.elapsed() < 800) highest = std::max(highest, watched.ReadyState());
  EXPECT_EQ(highest, 1) << "the last page's complete must not count for the next page";
  EXPECT_TRUE(WaitUntil([&] { return watched.loaded.has_value(); }));
  EXPECT_EQ(watched.ReadyState(), 4);
}

TEST_F(EngineAsyncPage, ViewportTallerThanOneFrameIsDrawnInJoinedParts) {
  constexpr int kHeight = 20000;
  constexpr int kBand = 1000;
  Watched watched(*factory);
  watched.page->Resize({1200, kHeight});
  ASSERT_TRUE(
      watched.Open(server->Url(QStringLiteral("/tall?height=%1&band=%2").arg(kHeight).arg(kBand))));
  const TBitmap picture = DrawAll({&watched}).front();
  ASSERT_EQ(picture.Height(), kHeight);
  testing::ExpectTallBands(picture, 10, kBand / 2, kBand, kHeight / kBand);
  testing::ExpectTallBands(picture, 1199, kBand - 2, kBand, kHeight / kBand);
  // The page is put back as it was.
  EXPECT_EQ(watched.Evaluate("innerHeight").first.toInt(), kHeight);
}

// Content that arrives a while after the load, by a request of the page's own: the network
// is not quiet until it has.
class EngineAsyncPageLate : public EngineAsyncPage,
                            public ::testing::WithParamInterface<const char*> {};

TEST_P(EngineAsyncPageLate, NetworkIsNotQuietUntilTheContentArrived) {
  Watched watched(*factory);
  watched.Navigate(server->Url(QStringLiteral("/late?ms=1500") + GetParam()));
  EXPECT_EQ(watched.page->NetworkQuietMs(), -1);
  ASSERT_TRUE(WaitUntil([&] { return watched.loaded.has_value(); }));
  qint64 quietest = -1;
  bool arrived = false;
  while (!arrived) {
    quietest = std::max(quietest, watched.page->NetworkQuietMs());
    const auto [title, ok] = watched.Evaluate("document.title");
    ASSERT_TRUE(ok);
    arrived = title.toString() == "arrived";
  }
  EXPECT_LT(quietest, 300) << "taken for quiet while the content was on its way";
  EXPECT_TRUE(WaitUntil([&] { return watched.page->NetworkQuietMs() >= 0; }, 3000));
}

INSTANTIATE_TEST_SUITE_P(Table, EngineAsyncPageLate, ::testing::Values("", "&image", "&redirect"),
                         [](const auto& info) {
                           const std::string param = info.param;
                           return param.empty()       ? "Fetch"
                                  : param == "&image" ? "Image"
                                                      : "Redirect";
                         });

TEST_F(EngineAsyncPage, KilledRendererFailsThePageAndTheNextNavigationWorks) {
  Watched watched(*factory);
  ASSERT_TRUE(watched.Open(server->Url("/page")));
  watched.Navigate(server->Url("/slow?ms=3000"));
  // Another address: a fresh page, whose renderer starts on the way.
  ASSERT_TRUE(WaitUntil([&] { return watched.page->RendererPid() > 0; }));
  ::kill(static_cast<pid_t>(watched.page->RendererPid()), SIGKILL);
  ASSERT_TRUE(WaitUntil([&] { return watched.loaded.has_value(); }));
  EXPECT_FALSE(*watched.loaded);
  EXPECT_EQ(watched.errors, QStringList{"renderer killed"});
  EXPECT_EQ(watched.page->Failure(), "renderer killed");
  EXPECT_FALSE(watched.Evaluate("1").second);
  EXPECT_TRUE(DrawAll({&watched}).front().Empty());

  watched.page->Resize({200, 100});
  ASSERT_TRUE(watched.Open(server->Url("/solid/00ff00")));
  EXPECT_EQ(watched.page->Failure(), "");
  EXPECT_EQ(At(DrawAll({&watched}).front(), 100, 50), FromHex(0x00ff00));
}

TEST_F(EngineAsyncPage, RendererPastTheFactorysMemoryLimitIsEnded) {
  factory->SetPageMemoryLimit(300);
  Watched watched(*factory);
  watched.Navigate(server->Url("/memory-hog"));
  const bool failed = WaitUntil([&] { return watched.page->Failure() == "memory limit"; });
  factory->SetPageMemoryLimit(1024);
  ASSERT_TRUE(failed) << qPrintable(watched.page->Failure());
  EXPECT_FALSE(watched.Evaluate("1").second);
  ASSERT_TRUE(watched.Open(server->Url("/page")));
  EXPECT_EQ(watched.page->Failure(), "");
}

TEST_F(EngineAsyncPage, EndlessScriptIsNotRespondingAndTheNextNavigationWorks) {
  Watched watched(*factory);
  watched.page->SetScriptTimeout(1000);
  watched.Navigate(server->Url("/hang"));
  ASSERT_TRUE(WaitUntil([&] { return watched.page->Url().endsWith("/hang"); }));  // committed
  Pump(300);  // the script has started
  EXPECT_FALSE(watched.Evaluate("1 + 1").second);
  EXPECT_EQ(watched.page->Failure(), "not responding");
  ASSERT_TRUE(WaitUntil([&] { return watched.loaded.has_value(); }));
  EXPECT_FALSE(*watched.loaded);
  EXPECT_EQ(watched.errors, QStringList{"not responding"});

  watched.page->SetScriptTimeout(5000);
  ASSERT_TRUE(watched.Open(server->Url("/page")));
  EXPECT_EQ(watched.page->Failure(), "");
  const auto [sum, ok] = watched.Evaluate("1 + 1");
  EXPECT_TRUE(ok);
  EXPECT_EQ(sum.toInt(), 2);
  EXPECT_FALSE(watched.Evaluate("throw new Error('x')").second) << "a script that throws";
}

TEST_F(EngineAsyncPage, ScriptsAnswerOnAPageThatForbidsItsOwn) {
  Watched watched(*factory);
  ASSERT_TRUE(watched.Open(server->Url("/csp")));
  const auto [sum, ok] = watched.Evaluate("var a = 1; a + 1");
  EXPECT_TRUE(ok);
  EXPECT_EQ(sum.toInt(), 2);
}

}  // namespace
}  // namespace vistrel
