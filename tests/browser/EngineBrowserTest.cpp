// The browser layer on the real engine, against the fixture server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <memory>

#include "EngineHost.h"
#include "EngineSuite.h"
#include "FixturePages.h"
#include "PixelColour.h"
#include "browser/MsgEvent.h"
#include "core/Bitmap.h"

namespace vistrel {
namespace {

using testing::At;
using testing::EngineHost;
using testing::FromHex;
using testing::Rgb;

// Waits on an event that nothing signals, so the call runs for its full time while Qt events go on
// being dispatched. The 20 ms period keeps the slices of the wait short: without a period the wait
// sleeps in slices of 500 ms, and a Pump(50) could last ten times as long as asked.
void Pump(quint32 milliseconds) {
  TMsgEvent pause;
  pause.SetReCheckStateMilliseconds(20);
  pause.MsgWaitFor(milliseconds);
}

// The host is shared between tests, so SetUp puts back the size and the script time-out that an
// earlier test may have changed, for example the 20000 rows of the tall viewport or the 1000 ms of
// the hostile pages.
class EngineBrowser : public testing::EngineSuite {
 protected:
  void SetUp() override {
    host->SetWidth(1200);
    host->SetHeight(800);
    host->Browser().SetScriptTimeout(5000);
  }

  // The bitmap takes the browser's size at the time of the call, so a resize just before it
  // counts. The check is an EXPECT because a fatal ASSERT can't be used in a function that returns
  // a value; after a failed draw the caller still gets a bitmap of the right size.
  static TBitmap Draw() {
    TWebBrowser& browser = host->Browser();
    TBitmap bitmap(browser.Width(), browser.Height());
    EXPECT_TRUE(browser.DrawDocument(bitmap));
    return bitmap;
  }
};

// Needs a host of its own, since the shared one may already have loaded a page. Before a
// navigation, drawing reports false, while reading a page value throws.
TEST(EngineFreshBrowser, HasNoDocumentBeforeTheFirstNavigation) {
  EngineHost fresh(300, 200);
  TBitmap bitmap(300, 200);
  EXPECT_FALSE(fresh.Browser().HasDocument());
  EXPECT_EQ(fresh.Browser().ReadyState(), 0);
  EXPECT_FALSE(fresh.Browser().DrawDocument(bitmap));
  EXPECT_THROW(fresh.Browser().ReadPageInteger("document.body.scrollHeight"), BrowserError);
}

TEST_F(EngineBrowser, ReadyStateIsLoadingUntilTheNewDocumentCommits) {
  // A finished page must be there first: its ready state of 4 is what could leak into the next
  // navigation.
  ASSERT_TRUE(host->Open("about:blank"));
  TWebBrowser& browser = host->Browser();
  browser.Navigate2({server->Url("/slow?ms=1200")});
  QElapsedTimer clock;
  clock.start();
  // Keeps the highest state seen over the 900 ms, so a brief 4 between two polls' worth of loading
  // fails the test even if the last poll reads 1 again.
  int highest = 0;
  while (clock.elapsed() < 900) {  // the answer is still 300 ms away
    highest = std::max(highest, browser.ReadyState());
    Pump(50);
  }
  EXPECT_EQ(highest, 1) << "the blank page's complete must not count for the next page";
  TMsgEvent complete;
  complete.SetReCheckStateMilliseconds(20);
  // Polls from inside the wait about every 20 ms; the 10 seconds are just the upper limit.
  complete.SetCheckStateEvent([&](TMsgEvent& sender) {
    if (browser.ReadyState() == 4) sender.SetEvent();
  });
  EXPECT_EQ(complete.MsgWaitFor(10000), wrSignaled);
}

TEST_F(EngineBrowser, ReadsAndWritesPageValuesByName) {
  ASSERT_TRUE(host->Open(server->Url("/tall?height=3000")));
  TWebBrowser& browser = host->Browser();
  EXPECT_EQ(browser.ReadPageInteger("document.body.scrollHeight"), 3000);
  EXPECT_EQ(browser.ReadPageInteger("document.body.clientWidth"), 1200 - 15);  // scroll bar
  // With the overflow hidden the scroll bar goes, and the 15 pixels come back: 1185 before, 1200
  // after. The write to body.scroll must at least pass without an exception.
  browser.WritePageValue("document.body.style.overflow", "hidden");
  browser.WritePageValue("document.body.scroll", "no");
  EXPECT_EQ(browser.ReadPageInteger("document.documentElement.clientWidth"), 1200);
  // A path that breaks off halfway throws for reads and writes alike, and so does a value that
  // exists but is no number, such as the title.
  EXPECT_THROW(browser.ReadPageInteger("document.nothing.here"), BrowserError);
  EXPECT_THROW(browser.ReadPageInteger("document.title"), BrowserError);
  EXPECT_THROW(browser.WritePageValue("document.nothing.here", "x"), BrowserError);
}

TEST_F(EngineBrowser, DrawsTheCurrentPageNotThePreviousOne) {
  // Three different colours in a row on one host: a frame left over from the page before would
  // show that page's colour in the middle of the viewport.
  for (const char* colour : {"ff0000", "00ff00", "0000ff"}) {
    ASSERT_TRUE(host->Open(server->Url(QStringLiteral("/solid/") + colour)));
    const TBitmap bitmap = Draw();
    EXPECT_EQ(At(bitmap, 600, 400), FromHex(QByteArray(colour).toUInt(nullptr, 16))) << colour;
  }
}

TEST_F(EngineBrowser, DrawsAtTheNewSizeRightAfterAResize) {
  ASSERT_TRUE(host->Open(server->Url("/quads?width=600&height=400")));
  // Resized after the load and drawn with no Pump between, so DrawDocument itself has to wait for
  // a frame of the new size.
  host->SetWidth(600);
  host->SetHeight(400);
  const TBitmap bitmap = Draw();
  ASSERT_EQ(bitmap.Width(), 600);
  ASSERT_EQ(bitmap.Height(), 400);
  // The page is 600 by 400, so its quarters are 300 by 200 and the first three points are their
  // centres. The last point lies close to the bottom right corner, where a frame of the wrong size
  // would show first.
  EXPECT_EQ(At(bitmap, 150, 100), FromHex(0xff0000));
  EXPECT_EQ(At(bitmap, 450, 100), FromHex(0x00ff00));
  EXPECT_EQ(At(bitmap, 150, 300), FromHex(0x0000ff));
  EXPECT_EQ(At(bitmap, 598, 398), FromHex(0xffff00));
}

TEST_F(EngineBrowser, ViewportTallerThanOneFrameIsDrawnInJoinedParts) {
  constexpr int kHeight = 20000;
  constexpr int kBand = 1000;
  // Set before the load, so the page is laid out in a viewport as tall as itself and has no scroll
  // bar. 20000 rows are over the side limit of a frame and are drawn as two parts of 10000.
  host->SetHeight(kHeight);
  ASSERT_TRUE(
      host->Open(server->Url(QStringLiteral("/tall?height=%1&band=%2").arg(kHeight).arg(kBand))));
  const TBitmap bitmap = Draw();
  ASSERT_EQ(bitmap.Height(), kHeight);
  // Each band is sampled one row inside both its edges and in the middle. The two parts meet at
  // row 10000, between bands 9 and 10, so rows 9998 and 10001 would show a shift or a gap there.
  for (int band = 0; band < kHeight / kBand; ++band) {
    const Rgb expected = FromHex(fixture::kBandColours[band % std::size(fixture::kBandColours)]);
    for (int y : {band * kBand + 1, band * kBand + kBand / 2, band * kBand + kBand - 2}) {
      EXPECT_EQ(At(bitmap, 10, y), expected) << "row " << y;
      EXPECT_EQ(At(bitmap, 1199, y), expected) << "right edge (no scroll bar), row " << y;
    }
  }
  // The page is put back as it was.
  EXPECT_EQ(host->Browser().Height(), kHeight);
  EXPECT_EQ(host->Browser().ReadPageInteger("document.documentElement.clientHeight"), kHeight);
}

// Pages that would wait for a person, or never answer: each ends at once, with the outcome
// given, and the next page loads normally.
struct HostileCase {
  // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
  // or underscores.
  const char* name;
  QString url;         // a path of the fixture server, or a full URL
  QStringList errors;  // navigation errors reported
  // Left empty when there is no request to wait for.
  QString reached;     // a request the page makes when it is not blocked
};

// GoogleTest finds this by argument lookup and prints the name in its messages instead of the raw
// bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class EngineHostilePage : public EngineBrowser,
                          public ::testing::WithParamInterface<HostileCase> {};

TEST_P(EngineHostilePage, NeverStallsAndTheNextPageLoads) {
  const HostileCase& c = GetParam();
  // Shorter than the fixture's 5000 ms, so that the endless script is given up well within the
  // 8000 ms allowed for opening the page.
  host->Browser().SetScriptTimeout(1000);
  const QString url = c.url.startsWith('/') ? server->Url(c.url) : c.url;
  // Open is expected to return true even for the cases with errors: it tells that the navigation
  // came to an end, and Errors() tells how.
  EXPECT_TRUE(host->Open(url, 8000));
  EXPECT_EQ(host->Errors(), c.errors);
  // The page may send this request after its load has ended, so the test polls the server's log
  // for up to 3 seconds instead of looking once.
  if (!c.reached.isEmpty()) {
    TMsgEvent seen;
    seen.SetReCheckStateMilliseconds(50);
    seen.SetCheckStateEvent([&](TMsgEvent& sender) {
      if (!server->RequestsTo(c.reached).empty()) sender.SetEvent();
    });
    EXPECT_EQ(seen.MsgWaitFor(3000), wrSignaled) << qPrintable(c.reached);
  }
  ASSERT_TRUE(host->Open(server->Url("/solid/00ff00")));
  // The errors of the hostile page must not carry over into this load.
  EXPECT_TRUE(host->Errors().isEmpty());
  EXPECT_EQ(At(Draw(), 20, 20), FromHex(0x00ff00));
}

// The negative numbers are Chromium's network errors: -105 for a name that does not resolve, which
// the reserved .invalid domain ensures, and -300 for an invalid URL, here with a space in the host
// and a port above 65535.
INSTANTIATE_TEST_SUITE_P(
    Table, EngineHostilePage,
    ::testing::Values(
        HostileCase{"Dialogs", "/dialogs", {}, "/dialogs-done?confirm=true&prompt=null"},
        HostileCase{"Permission", "/permission", {}, "/permission-result?geo=denied"},
        HostileCase{"Login", "/auth", {"401"}, {}},
        HostileCase{"BeforeUnload", "/beforeunload", {}, {}},
        HostileCase{"EndlessScript", "/hang", {"not responding"}, {}},
        HostileCase{"KilledRenderer", "chrome://kill", {"renderer killed"}, {}},
        HostileCase{"UnknownHost", "http://vistrel.invalid/", {"-105"}, {}},
        HostileCase{"InvalidUrl", "http://exa mple.com:99999/", {"-300"}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineBrowser, PopUpsNeverReachTheServer) {
  ASSERT_TRUE(host->Open(server->Url("/popup")));
  // The absence of a request proves something only after a pop-up has had time to send one.
  Pump(500);
  EXPECT_TRUE(server->RequestsTo("/popup-target").empty());
  EXPECT_EQ(server->RequestsTo("/popup").size(), 1u);
}

TEST_F(EngineBrowser, DownloadsAreNotSaved) {
  const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  // Listed before the page is opened; a new file name in the folder after the load and the 300 ms
  // makes the lists differ.
  const QStringList before = QDir(downloads).entryList(QDir::Files);
  ASSERT_TRUE(host->Open(server->Url("/download")));
  Pump(300);
  EXPECT_EQ(QDir(downloads).entryList(QDir::Files), before);
}

}  // namespace
}  // namespace vistrel
