// Network reads: the details lookup's cut-and-parse over a watch page of
// realistic size, and a 1 MB gzip text fetch from the local peer.
// Run: build/bench/bench_network

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include "../tests/LocalPeer.h"
#include "sources/HttpClientUnit.h"
#include "sources/VideoDetailsUnit.h"

namespace {

// About 1.5 MB of page text with the details object in the middle.
QString WatchPage() {
  const QString Pad(750000, QLatin1Char('x'));
  return QStringLiteral("<!DOCTYPE html><html><head><style>/*") + Pad +
         QStringLiteral("*/</style></head><body><script>var ytInitialPlayerResponse = {\"responseContext\":{},"
                        "\"videoDetails\": {\"videoId\":\"dQw4w9WgXcQ\",\"title\":\"A {title} \\\"quoted\\\"\","
                        "\"lengthSeconds\":\"212\",\"keywords\":[\"a\",\"b\",\"c\"],\"isLive\":false,"
                        "\"thumbnail\":{\"thumbnails\":[{\"url\":\"https://i.invalid/vi/x/hq.jpg?sqp=1\","
                        "\"width\":480,\"height\":360}]},\"shortDescription\":\"") +
         QString(4000, QLatin1Char('d')) + QStringLiteral("\"},\"microformat\":{}};</script><div>") + Pad +
         QStringLiteral("</div></body></html>");
}

void BM_VideoDetailsCutAndParse(benchmark::State& State) {
  const QString Page = WatchPage();
  for (auto _ : State) {
    TVideoRec Rec;
    const QString Json = ExtractVideoDetailsJson(Page);
    ParseVideoDetails(&Rec, Json, false);
    benchmark::DoNotOptimize(Rec.Title);
  }
  State.counters["page_bytes"] = double(Page.size());
}
BENCHMARK(BM_VideoDetailsCutAndParse)->Unit(benchmark::kMillisecond);

void BM_GetTextFromGzip1MB(benchmark::State& State) {
  TLocalPeer Peer;
  if (!Peer.IsRunning()) {
    State.SkipWithError("the local peer did not start");
    return;
  }
  const QString Url = Peer.Url(QStringLiteral("/enc/gzip?size=1048576"));
  qint64 Chars = 0;
  for (auto _ : State) Chars = GetTextFrom(Url).size();
  State.counters["text_chars"] = double(Chars);
}
BENCHMARK(BM_GetTextFromGzip1MB)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int Argc, char** Argv) {
  QCoreApplication App(Argc, Argv);
  benchmark::Initialize(&Argc, Argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
