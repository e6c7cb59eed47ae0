// The page loader on the real engine, against the fixture server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include "EngineSuite.h"
#include "RecordingStatusBar.h"
#include "browser/PageLoader.h"

namespace vistrel {
namespace {

using testing::RecordingStatusBar;

// A port on 127.0.0.1 that nothing listens on.
quint16 ClosedPort() {
  // With no port given, the system picks a free one. The socket closes when the function returns,
  // so a later connection to that port is refused.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  return probe.serverPort();
}

// Loads go through a TPageLoader on the shared browser, and the status bar records the texts it
// reports. The agents and the rotate flag are passed anew with each load, so a test can change
// them between two loads.
class EngineLoader : public testing::EngineSuite {
 protected:
  bool Load(const QString& pathOrUrl, quint32 timeoutMs = 10000, quint32 delayMs = 0) {
    return loader
        .LoadPage(pathOrUrl.startsWith('/') ? server->Url(pathOrUrl) : pathOrUrl, timeoutMs,
                  delayMs, {agents, rotate})
        .Ok();
  }

  RecordingStatusBar statusBar;
  QStringList agents;
  bool rotate = false;
  // Declared after the status bar, so it is destroyed first and the recorder outlives the loader
  // it observes.
  TPageLoader loader{host->Browser()};

  EngineLoader() { statusBar.Observe(loader); }
};

struct OutcomeCase {
  const char* name;
  QString url;  // a path of the fixture server, or a full URL
  quint32 timeoutMs;
  bool ok;
  QString status;
};

void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }

class EngineLoadOutcome : public EngineLoader, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(EngineLoadOutcome, ResultAndStatusText) {
  const OutcomeCase& c = GetParam();
  EXPECT_EQ(Load(c.url, c.timeoutMs), c.ok);
  // The whole list is compared, so a missing, repeated or additional status text fails the case
  // too.
  EXPECT_EQ(statusBar.steps, QStringList({"Loading...", c.status}));
}

// A 404 fails even though its body loads, and -102 is Chromium's code for a refused connection.
// The interactive page gets 7000 ms so that the five-second rule ends the wait before the time-out
// can; with less than 5000 ms it would end as "Timeout.".
INSTANTIATE_TEST_SUITE_P(
    Table, EngineLoadOutcome,
    ::testing::Values(
        OutcomeCase{"NormalPage", "/page", 10000, true, "Completed."},
        OutcomeCase{"NotFoundWithABody", "/status/404", 10000, false, "Failed: 404"},
        OutcomeCase{"ConnectionRefused", QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort()),
                    10000, false, "Failed: -102"},
        // Never answered: the document never commits.
        OutcomeCase{"NeverCommits", "/never", 2000, false, "Timeout."},
        // An image that never arrives keeps it interactive; it counts after five seconds.
        OutcomeCase{"InteractivePastFiveSeconds", "/interactive", 7000, true, "Completed."},
        OutcomeCase{"RendererKilled", "chrome://kill", 10000, false, "Failed: renderer killed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineLoader, NextPageLoadsAfterAKilledRenderer) {
  EXPECT_FALSE(Load("chrome://kill"));
  EXPECT_TRUE(Load("/page"));
  EXPECT_EQ(statusBar.steps.last(), "Completed.");
}

TEST_F(EngineLoader, ExtraDelayAfterASuccessfulLoad) {
  EXPECT_TRUE(Load("/page", 10000, 2000));
  // The delay of 2000 ms is shown in seconds, and "Completed." is reported a second time once it
  // is over.
  EXPECT_EQ(statusBar.steps,
            QStringList({"Loading...", "Completed.", "Delay 2 sec...", "Completed."}));
}

TEST_F(EngineLoader, RotatedUserAgentsReachTheServerThenTheDefaultReturns) {
  agents = {"VistrelAgent/0", "VistrelAgent/1", "VistrelAgent/2"};
  rotate = true;
  // Four loads with three agents: the fourth wraps round to VistrelAgent/0.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Load("/ua"));
  // The list stays filled; switching the rotation off is enough to bring back the engine's own
  // agent.
  rotate = false;
  ASSERT_TRUE(Load("/ua"));

  // The lookup for "/ua" can also return the "/ua-report?" requests, so the exact target is
  // compared; otherwise more than five headers would be counted.
  QStringList headers;  // the page request's header
  for (const auto& request : server->RequestsTo("/ua"))
    if (request.target == "/ua") headers << request.userAgent;
  QStringList scripts;  // navigator.userAgent, sent back by the page
  // The 11 characters cut off are "/ua-report?", which leaves the bare query for QUrlQuery.
  for (const auto& request : server->RequestsTo("/ua-report?"))
    scripts << QUrlQuery(request.target.mid(11)).queryItemValue("ua", QUrl::FullyDecoded);
  ASSERT_EQ(headers.size(), 5);
  EXPECT_EQ(headers.mid(0, 4),
            QStringList({"VistrelAgent/0", "VistrelAgent/1", "VistrelAgent/2", "VistrelAgent/0"}));
  EXPECT_TRUE(headers[4].contains("QtWebEngine")) << qPrintable(headers[4]);
  // The header and navigator.userAgent are set on different paths in a browser, so both must agree
  // for each of the five loads.
  EXPECT_EQ(scripts, headers);
}

}  // namespace
}  // namespace vistrel
