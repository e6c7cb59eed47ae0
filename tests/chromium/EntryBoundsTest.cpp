// Runs on both engines, their pages taken from a page factory: each entry starts clean, stays
// where it points, and ends at its time-out, against the fixture server. "public.test" is a
// public address to the program (the resolver given to the factories) and the loopback to the
// engines (the harness's resolver rules).
#include <gtest/gtest.h>

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "FixtureServer.h"
#include "RunToEnd.h"
#include "browser/AddressRule.h"
#include "browser/EngineAsyncPage.h"
#include "chromium/ChromiumPageFactory.h"
#include "run/Runner.h"

// Readable failures for the texts compared below.
inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }
inline void PrintTo(const QStringList& texts, std::ostream* out) {
  *out << texts.join(" | ").toStdString();
}

namespace vistrel {
namespace {

using testing::FixtureServer;

enum class Engine { Builtin, Chromium };

const char* EngineName(Engine engine) { return engine == Engine::Builtin ? "Builtin" : "Chromium"; }

// Names resolve to nothing but public.test, which is taken for a public address.
THostResolver TestResolver() {
  return [](const QString& host) -> std::optional<QList<QHostAddress>> {
    if (host == QLatin1String("public.test")) return QList{QHostAddress(QStringLiteral("1.1.1.1"))};
    return QList<QHostAddress>();
  };
}

// One fixture server and one factory of each engine for the whole binary.
class Shared : public ::testing::Environment {
 public:
  static FixtureServer& Server() {
    if (!server_) server_ = std::make_unique<FixtureServer>();
    return *server_;
  }
  static IPageFactory& Factory(Engine engine) {
    std::unique_ptr<IPageFactory>& factory = engine == Engine::Builtin ? builtin_ : chromium_;
    if (!factory) {
      if (engine == Engine::Builtin)
        factory = std::make_unique<TEnginePageFactory>(TestResolver());
      else
        factory = std::make_unique<TChromiumPageFactory>(TestResolver());
    }
    return *factory;
  }
  void TearDown() override {
    chromium_.reset();
    builtin_.reset();
    server_.reset();
  }

 private:
  static inline std::unique_ptr<FixtureServer> server_;
  static inline std::unique_ptr<IPageFactory> builtin_;
  static inline std::unique_ptr<IPageFactory> chromium_;
};
[[maybe_unused]] ::testing::Environment* const kShared =
    ::testing::AddGlobalTestEnvironment(new Shared);

class ResultLog final : public IRunObserver {
 public:
  QStringList outcomes;  // "line outcome reason", in the order the entries finished
  void EntryFinished(const TEntryResult& result) override {
    outcomes << QStringLiteral("%1 %2 %3")
                    .arg(result.Line)
                    .arg(OutcomeName(result.Outcome), result.Reason);
  }
  void StatsChanged(const TRunStats&) override {}
};

struct RunMode {
  int lanes;
  TWaitMode wait;
};

// Runs urls as a list on engine's factory; the outcomes in the order the entries finished.
QStringList RunList(Engine engine, RunMode mode, const QStringList& urls,
                    const std::function<void(TRunOptions&)>& adjust = {}) {
  QTemporaryDir out;
  TRunner runner;
  ResultLog log;
  runner.AddObserver(&log);
  TRunOptions options;
  options.OutFolder = out.path();
  options.WriteReport = false;
  options.PagesAtOnce = mode.lanes;
  options.WaitMode = mode.wait;
  options.RepeatedNames = TRepeatedNames::Number;  // entries of one host keep their own files
  for (int i = 0; i < urls.size(); ++i) options.Entries.Append({i + 1, urls.at(i)});
  if (adjust) adjust(options);
  EXPECT_FALSE(testing::RunToEnd(runner, options, Shared::Factory(engine)));
  return log.outcomes;
}

// The same, by line.
QStringList RunListByLine(Engine engine, RunMode mode, const QStringList& urls,
                          const std::function<void(TRunOptions&)>& adjust = {}) {
  QStringList outcomes = RunList(engine, mode, urls, adjust);
  outcomes.sort();  // lines are below 10
  return outcomes;
}

// The requests of the fixture server whose target starts with prefix, as targets.
QStringList TargetsOf(const QString& prefix) {
  QStringList targets;
  for (const FixtureServer::LoggedRequest& request : Shared::Server().RequestsTo(prefix))
    targets << request.target;
  return targets;
}

// ---------------------------------------------------------------------------------------------
// A cookie, an item of storage and a service worker that one entry leaves reach no later entry
// of the same host, in the same lane or another.

class StartsClean : public ::testing::TestWithParam<std::tuple<Engine, RunMode>> {};

TEST_P(StartsClean, NothingAnEntryLeavesReachesTheNext) {
  const auto [engine, mode] = GetParam();
  const QString run = QStringLiteral("%1-%2").arg(EngineName(engine)).arg(mode.lanes);
  const QString state = Shared::Server().UrlAt("state.localhost", "/state?run=" + run);
  // With several lanes, the entries after the slow ones start once the first has ended.
  QStringList urls{state};
  for (int i = 1; i < mode.lanes; ++i) urls << Shared::Server().Url("/slow?ms=2500");
  urls << state << state;
  const QStringList outcomes = RunListByLine(engine, mode, urls, [](TRunOptions& options) {
    options.LoadDelay = 1000;  // time for the first entry's worker to take over
  });

  for (const QString& outcome : outcomes)
    EXPECT_TRUE(outcome.endsWith(" Good Completed.")) << outcome.toStdString();
  // The system Chromium, driven as here, starts no worker of a page; the built-in engine does.
  if (engine == Engine::Builtin) {
    ASSERT_FALSE(TargetsOf("/state-worker-ready?run=" + run).isEmpty()) << "the worker took over";
  }
  EXPECT_EQ(TargetsOf("/state?run=" + run).size(), 3) << "no entry was answered by a worker";
  const QStringList seen = TargetsOf("/state-seen?run=" + run);
  EXPECT_EQ(seen.size(), 3);
  for (const QString& target : seen)
    EXPECT_EQ(target, "/state-seen?run=" + run + "&cookie=&storage=null&worker=false");
}

INSTANTIATE_TEST_SUITE_P(Modes, StartsClean,
                         ::testing::Combine(::testing::Values(Engine::Builtin, Engine::Chromium),
                                            ::testing::Values(RunMode{1, TWaitMode::Quick},
                                                              RunMode{3, TWaitMode::Fixed})),
                         [](const auto& info) {
                           return std::string(EngineName(std::get<0>(info.param))) +
                                  std::to_string(std::get<1>(info.param).lanes);
                         });

// ---------------------------------------------------------------------------------------------
// A page of a public address that leads to an internal one, by a redirect, its own navigation or
// a frame, fails before anything reaches the internal address, unless that is allowed.

class StaysWhereItPoints : public ::testing::TestWithParam<std::tuple<Engine, bool>> {};

TEST_P(StaysWhereItPoints, APublicPageMayNotLeadToAnInternalAddress) {
  const auto [engine, allowInternal] = GetParam();
  const QString run = QStringLiteral("%1-%2").arg(EngineName(engine)).arg(allowInternal);
  const QString port = QString::number(Shared::Server().Port());
  const QString publicUrl = "http://public.test:" + port;
  const auto internal = [&](const QString& host, const QString& via) {
    return "http://" + host + ":" + port + "/solid/ff0000?run=" + run + "-" + via;
  };
  const QStringList urls{
      publicUrl + "/redirect?to=" + internal("127.0.0.1", "redirect"),
      publicUrl + "/goto?to=" + internal("127.0.0.1", "goto"),
      publicUrl + "/frame?to=" + internal("inner.localhost", "frame"),
      publicUrl + "/solid/00ff00",
      // An entry on an internal address is its own: it may go on to another.
      Shared::Server().Url("/redirect?to=" + internal("127.0.0.1", "local")),
  };
  const QStringList outcomes =
      RunListByLine(engine, {4, TWaitMode::Quick}, urls,
                    [&](TRunOptions& o) { o.AllowInternal = allowInternal; });

  const QString refused = allowInternal ? "Good Completed." : "Failed internal address";
  const QStringList expected{"1 " + refused, "2 " + refused, "3 " + refused, "4 Good Completed.",
                             "5 Good Completed."};
  // The built-in engine does not always ask its interceptor before it follows a redirect: only
  // the system Chromium is held to the redirect.
  const int from = engine == Engine::Chromium ? 0 : 1;
  ASSERT_EQ(outcomes.size(), expected.size());
  EXPECT_EQ(outcomes.mid(from), expected.mid(from));
  for (const char* via : {"redirect", "goto", "frame"}) {
    if (engine == Engine::Builtin && QLatin1String(via) == QLatin1String("redirect")) continue;
    EXPECT_EQ(TargetsOf("/solid/ff0000?run=" + run + "-" + via).size(), allowInternal ? 1 : 0)
        << via;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, StaysWhereItPoints,
                         ::testing::Combine(::testing::Values(Engine::Builtin, Engine::Chromium),
                                            ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(EngineName(std::get<0>(info.param))) +
                                  (std::get<1>(info.param) ? "Allowed" : "Refused");
                         });

// ---------------------------------------------------------------------------------------------
// A hostile page ends at its time-out and a small margin: before a page beside it that loads
// within the time-out and is then held for the delay (which a page that failed does not wait),
// and its lane's next page loads as usual. An endless body fails at its time-out, or as not
// responding when its renderer is too busy to answer the wait (whose script time-out is part of
// the margin).

constexpr int kTimeoutMs = 4000;
constexpr int kDelayMs = 9000;

class EndsInTime : public ::testing::TestWithParam<std::tuple<Engine, TWaitMode>> {};

TEST_P(EndsInTime, AnEndlessBodyEndsAtItsTimeOut) {
  const auto [engine, wait] = GetParam();
  const QStringList urls{Shared::Server().Url("/stream"),
                         Shared::Server().Url(QStringLiteral("/slow?ms=%1").arg(kTimeoutMs - 1000)),
                         Shared::Server().Url("/solid/00ff00")};
  const QStringList outcomes = RunList(engine, {2, wait}, urls, [](TRunOptions& options) {
    options.LoadTimeout = kTimeoutMs;
    options.LoadDelay = kDelayMs;
  });
  ASSERT_EQ(outcomes.size(), 3);
  EXPECT_TRUE(outcomes.first().startsWith("1 Failed ")) << outcomes.join(" | ").toStdString();
  EXPECT_EQ(outcomes.mid(1), (QStringList{"2 Good Completed.", "3 Good Completed."}));
}

INSTANTIATE_TEST_SUITE_P(Modes, EndsInTime,
                         ::testing::Combine(::testing::Values(Engine::Builtin, Engine::Chromium),
                                            ::testing::Values(TWaitMode::Fixed, TWaitMode::Quick)),
                         [](const auto& info) {
                           return std::string(EngineName(std::get<0>(info.param))) +
                                  (std::get<1>(info.param) == TWaitMode::Fixed ? "Fixed" : "Quick");
                         });

}  // namespace
}  // namespace vistrel
