// Splitting a domains file into lines, against Qt's regular-expression split and std::getline
// doing the same work on the same bytes.
#include <benchmark/benchmark.h>

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <sstream>
#include <string>
#include <vector>

#include "settings/TextFile.h"

namespace {

// Compares three line splitters on two extreme inputs: a million short CRLF lines and one long
// line without a break. Each input is built on first use and then shared, and the benchmarks fetch
// it ahead of their loops, so building it is never timed.
const QByteArray& MillionShortLines() {
  static const QByteArray bytes = [] {
    QByteArray text;
    for (int i = 0; i < 1'000'000; ++i) text += "example" + QByteArray::number(i) + ".com\r\n";
    return text;
  }();
  return bytes;
}

// 1 << 20 is 1,048,576 bytes with no break, so the cost is scanning and copying rather than making
// many strings.
const QByteArray& MegabyteLine() {
  static const QByteArray bytes(1 << 20, 'x');
  return bytes;
}

// The byte total covers all iterations, since the library divides it by the whole time; the line
// count is that of the last one.
void SetCounters(benchmark::State& state, const QByteArray& bytes, qsizetype lines) {
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes.size());
  state.counters["lines"] = double(lines);
}

void BM_SplitTextLines(benchmark::State& state, const QByteArray& (*input)()) {
  const QByteArray& bytes = input();
  qsizetype lines = 0;
  for (auto _ : state) {
    const QStringList result = vistrel::SplitTextLines(bytes);
    lines = result.size();
    benchmark::DoNotOptimize(result.constData());
  }
  SetCounters(state, bytes, lines);
}

void BM_QtRegexSplit(benchmark::State& state, const QByteArray& (*input)()) {
  const QByteArray& bytes = input();
  // CRLF stands first so that it counts as one break; with \r tried first, each would yield an
  // extra empty line. The text's final break still leaves an empty last item, making 1,000,001
  // lines.
  const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
  qsizetype lines = 0;
  for (auto _ : state) {
    const QStringList result = QString::fromUtf8(bytes).split(lineBreak);
    lines = result.size();
    benchmark::DoNotOptimize(result.constData());
  }
  SetCounters(state, bytes, lines);
}

// Bytes only, no decoding, LF breaks only: a lower bound rather than an equal.
void BM_StdGetline(benchmark::State& state, const QByteArray& (*input)()) {
  const QByteArray& bytes = input();
  qsizetype lines = 0;
  for (auto _ : state) {
    std::istringstream stream(bytes.toStdString());
    std::vector<std::string> result;
    // Lines keep their \r, and the final break adds no empty item: 1,000,000 lines.
    for (std::string line; std::getline(stream, line);) result.push_back(std::move(line));
    lines = qsizetype(result.size());
    benchmark::DoNotOptimize(result.data());
  }
  SetCounters(state, bytes, lines);
}

BENCHMARK_CAPTURE(BM_SplitTextLines, MillionShortLines, MillionShortLines)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_QtRegexSplit, MillionShortLines, MillionShortLines)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StdGetline, MillionShortLines, MillionShortLines)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SplitTextLines, MegabyteLine, MegabyteLine)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_QtRegexSplit, MegabyteLine, MegabyteLine)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StdGetline, MegabyteLine, MegabyteLine)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
