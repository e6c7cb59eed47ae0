// The wait event's CPU cost against Qt's own idiom (a QEventLoop ended by a timer), and the
// engine's cost per local page through our browser layer against the bare QWebEnginePage.
// Pages come from the fixture server on 127.0.0.1. Run headless: QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "EngineHost.h"
#include "FixtureServer.h"
#include "browser/EngineEnvironment.h"
#include "browser/MsgEvent.h"

namespace {

using vistrel::testing::EngineHost;
using vistrel::testing::FixtureServer;

FixtureServer* server = nullptr;
EngineHost* host = nullptr;

void BM_MsgEventDelay(benchmark::State& state) {
  vistrel::TMsgEvent delay;
  for (auto _ : state) delay.MsgWaitFor(static_cast<quint32>(state.range(0)));
}
BENCHMARK(BM_MsgEventDelay)->Arg(5000)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_QEventLoopDelay(benchmark::State& state) {
  for (auto _ : state) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(state.range(0)), &loop, &QEventLoop::quit);
    loop.exec();
  }
}
BENCHMARK(BM_QEventLoopDelay)
    ->Arg(5000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Navigate to complete through our layer: the document tag, then ready-state polls.
void BM_OurLayerPageLoad(benchmark::State& state) {
  const QString url = server->Url("/page");
  for (auto _ : state) {
    if (!host->Open(url)) state.SkipWithError("page did not complete");
  }
}
BENCHMARK(BM_OurLayerPageLoad)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);

// The peer: a bare page, load() until loadFinished.
void BM_BareEnginePageLoad(benchmark::State& state) {
  QWebEngineProfile profile;
  QWebEnginePage page(&profile);
  const QUrl url(server->Url("/page"));
  for (auto _ : state) {
    QEventLoop loop;
    QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
    page.load(url);
    loop.exec();
  }
}
BENCHMARK(BM_BareEnginePageLoad)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);

// Resident memory of this process and all its descendants, in MB.
double TreeMegabytes(pid_t root) {
  double kilobytes = 0;
  QFile status(QStringLiteral("/proc/%1/status").arg(root));
  if (status.open(QIODevice::ReadOnly))
    for (const QByteArray& line : status.readAll().split('\n'))
      if (line.startsWith("VmRSS:"))
        kilobytes += line.mid(6).trimmed().split(' ').value(0).toDouble();
  for (const QString& task : QDir(QStringLiteral("/proc/%1/task").arg(root))
                                 .entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile children(QStringLiteral("/proc/%1/task/%2/children").arg(root).arg(task));
    if (!children.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& child : children.readAll().split(' '))
      if (!child.trimmed().isEmpty()) kilobytes += TreeMegabytes(child.trimmed().toInt()) * 1024;
  }
  return kilobytes / 1024;
}

// Memory after a number of loads of changing pages; compare the 20 and 200 rows.
void BM_TreeMemoryAfterLoads(benchmark::State& state) {
  int load = 0;
  for (auto _ : state) {
    for (int i = 0; i < state.range(0); ++i)
      host->Open(server->Url(QStringLiteral("/tall?height=%1").arg(1000 + 10 * (load++ % 100))));
  }
  state.counters["tree_MB"] = TreeMegabytes(getpid());
}
BENCHMARK(BM_TreeMemoryAfterLoads)
    ->Arg(20)
    ->Arg(200)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
  vistrel::PrepareEngineEnvironment();
  QApplication app(argc, argv);
  FixtureServer fixtures;
  EngineHost engine;
  server = &fixtures;
  host = &engine;
  host->Open(server->Url("/page"));  // the engine's start-up is not a page's cost
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
