// Network reads: the details lookup's and the search's cut-and-parse over
// pages of realistic size, a 1 MB gzip text fetch from the local peer, and
// the peak memory of text fetches of gzip bombs (small downloads that
// inflate to masses of line breaks) and of the text decoding on its own.
// Run: build/bench/bench_network

#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "../tests/LocalPeer.h"
#include "core/TextUnit.h"
#include "sources/HttpClientUnit.h"
#include "sources/VideoDetailsUnit.h"
#include "sources/VideoSearchUnit.h"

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

// A results page of about 1.5 MB: a large head, then the results object with
// 32 videos (each with the bulky fields the site sends) and other entries.
QString ResultsPage() {
  QString Items;
  for (int I = 0; I < 32; ++I) {
    const QString Id = QStringLiteral("vid%1").arg(I, 8, 10, QLatin1Char('0'));
    if (I % 8 == 4) Items += QStringLiteral("{\"shelfRenderer\":{\"title\":{\"simpleText\":\"Shelf [x]\"}}},");
    Items += QStringLiteral(
                 "{\"videoRenderer\":{\"videoId\":\"%1\",\"thumbnail\":{\"thumbnails\":["
                 "{\"url\":\"https://i.invalid/vi/%1/hq720.jpg?sqp=-oaymwEcCOgCEMoBSFXyq4qpAw4IARUAAIhCGAFwAcABBg"
                 "==&rs=AOn4CLBx\",\"width\":360,\"height\":202}]},\"title\":{\"runs\":[{\"text\":\"Result %2 "
                 "\\\"quoted\\\" [HD] | Channel\"}],\"accessibility\":{\"accessibilityData\":{\"label\":\"Result "
                 "%2 by Channel 3 days ago 12 minutes 1,234 views\"}}},\"publishedTimeText\":{\"simpleText\":\"3 "
                 "days ago\"},\"lengthText\":{\"accessibility\":{\"accessibilityData\":{\"label\":\"12 minutes, "
                 "34 seconds\"}},\"simpleText\":\"12:34\"},\"viewCountText\":{\"simpleText\":\"1,234 views\"},"
                 "\"navigationEndpoint\":{\"clickTrackingParams\":\"%3\",\"commandMetadata\":{\"webCommandMetadata\":"
                 "{\"url\":\"/watch?v=%1\",\"webPageType\":\"WEB_PAGE_TYPE_WATCH\"}}},\"trackingParams\":\"%3\","
                 "\"richThumbnail\":{\"movingThumbnailRenderer\":{\"data\":\"%4\"}}}},")
                 .arg(Id)
                 .arg(I)
                 .arg(QString(400, QLatin1Char('T')))
                 .arg(QString(20000, QLatin1Char('R')));
  }
  Items += QStringLiteral("{\"adSlotRenderer\":{}}");
  const QString Json = QStringLiteral(
                           "{\"responseContext\":{},\"contents\":{\"twoColumnSearchResultsRenderer\":{\"primaryContents\":"
                           "{\"sectionListRenderer\":{\"contents\":[{\"itemSectionRenderer\":{\"contents\":[") +
                       Items +
                       QStringLiteral("]}},{\"continuationItemRenderer\":{}}]}}}}}");
  const QString Pad(400000, QLatin1Char('x'));
  return QStringLiteral("<!DOCTYPE html><html><head><style>/*") + Pad +
         QStringLiteral("*/</style></head><body><script>var ytInitialData = ") + Json +
         QStringLiteral(";</script><div>") + Pad + QStringLiteral("</div></body></html>");
}

void BM_SearchCutAndParse(benchmark::State& State) {
  const QString Page = ResultsPage();
  size_t Count = 0;
  for (auto _ : State) {
    TVideoRecList List;
    ParseSearchResults(CutSearchResults(Page), 32, List, nullptr);
    Count = List.size();
    benchmark::DoNotOptimize(List);
  }
  State.counters["page_bytes"] = double(Page.size());
  State.counters["results"] = double(Count);
}
BENCHMARK(BM_SearchCutAndParse)->Unit(benchmark::kMillisecond);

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

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
qint64 StatusBytes(const char* Field) {
  QFile Status(QStringLiteral("/proc/self/status"));
  if (!Status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& Line : Status.readAll().split('\n'))
    if (Line.startsWith(Field)) return Line.mid(qstrlen(Field) + 1).trimmed().split(' ').first().toLongLong() * 1024;
  return 0;
}

// Starts the peak (VmHWM) afresh at the current resident size, with what
// the allocator keeps of earlier runs given back first.
void ResetPeak() {
  malloc_trim(0);
  QFile ClearRefs(QStringLiteral("/proc/self/clear_refs"));
  if (ClearRefs.open(QIODevice::WriteOnly)) ClearRefs.write("5");
}

// Peak resident memory above the start of a text fetch of /bomb/<MiB>: the
// gzip of that many MiB of line breaks (120 MiB: 122 KB on the wire). Each
// line break becomes CR LF, so a bomb just under the text limit is the most
// a text read ever decodes; one over it is refused at the limit.
void BM_GetTextFromGzipBomb(benchmark::State& State) {
  TLocalPeer Peer;
  if (!Peer.IsRunning()) {
    State.SkipWithError("the local peer did not start");
    return;
  }
  const QString Url = Peer.Url(QStringLiteral("/bomb/%1").arg(State.range(0)));
  GetTextFrom(Url);  // the peer makes the bomb once, outside the measure
  qint64 Peak = 0;
  qint64 Chars = 0;
  for (auto _ : State) {
    const qint64 Start = StatusBytes("VmRSS:");
    ResetPeak();
    Chars = GetTextFrom(Url).size();
    Peak = std::max(Peak, StatusBytes("VmHWM:") - Start);
  }
  State.counters["text_chars"] = double(Chars);
  State.counters["peak_rss_MiB"] = double(Peak) / (1024 * 1024);
  State.counters["peak_per_limit"] = double(Peak) / double(THTTPClient::MaxTextBodySize);
}
BENCHMARK(BM_GetTextFromGzipBomb)->Arg(15)->Arg(120)->Unit(benchmark::kMillisecond)->Iterations(3);

// Peak resident memory of decoding 15 MiB of text (just under the text
// limit) on its own, the input counted: all line breaks (0, the worst case:
// each byte becomes two UTF-16 units), lines of 100 ASCII characters (1), or
// of CJK text (2).
void BM_DecodeTextLines(benchmark::State& State) {
  const qsizetype Size = 15 * 1024 * 1024;
  const QByteArray Line = State.range(0) == 1   ? QByteArray(99, 'x') + '\n'
                          : State.range(0) == 2 ? QByteArray("\xE6\x97\xA5\xE6\x9C\xAC").repeated(16) + "\r\n"
                                                : QByteArray("\n");
  QByteArray Input = Line.repeated(Size / Line.size());
  qint64 Peak = 0;
  qint64 Chars = 0;
  for (auto _ : State) {
    const qint64 Start = StatusBytes("VmRSS:");
    ResetPeak();
    Chars = DecodeTextLines(Input).size();
    Peak = std::max(Peak, StatusBytes("VmHWM:") - Start);
  }
  State.counters["text_chars"] = double(Chars);
  State.counters["peak_rss_MiB"] = double(Peak + Input.size()) / (1024 * 1024);
  State.counters["peak_per_limit"] = double(Peak + Input.size()) / double(THTTPClient::MaxTextBodySize);
}
BENCHMARK(BM_DecodeTextLines)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int Argc, char** Argv) {
  // Large blocks come from and go back to the system at once, so that the
  // peak of one run is not hidden in memory an earlier run left behind.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  QCoreApplication App(Argc, Argv);
  benchmark::Initialize(&Argc, Argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
