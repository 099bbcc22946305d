// The camera list: reading a 10,000-camera document into records and
// writing their marker JSON, as the start-up fetch and the worker do (both
// off the main thread). Target: both together within 40 ms; the list's
// limit of 100,000 cameras as a second row.
// Run: build/bench/bench_camlist

#include <QCoreApplication>
#include <QStringList>
#include <benchmark/benchmark.h>

#include "sources/LiveCamUnit.h"

namespace {

// A document of Count cameras, every third one of the video site, with the
// members the list's server sends beside the ones read.
QString CameraDocument(int Count) {
  QStringList Cameras;
  Cameras.reserve(Count);
  for (int I = 0; I < Count; ++I) {
    // Both remainders repeat by camera 1800, so camera 1800 has the same centre as camera 0.
    // Longitude runs from 22.0 to 38.74869, latitude from 44.5 to 50.90987.
    const double Longitude = 22.0 + (I % 1800) * 0.00931;
    const double Latitude = 44.5 + (I % 900) * 0.00713;
    // Each arg call fills the lowest-numbered marker left, in all its places, so the order of the
    // calls matters and the camera number lands in both id and thumbnail. The escaped quotes in
    // the id make the reader unescape. Bearings run from -360 to 359: camera 0 gets -360, camera
    // 10 gets 370 - 360 = 10.
    const QString Common =
        QStringLiteral(R"("id":"Camera %1, \"Street\" %2","center":[%3,%4],"bearing":%5,)"
                       R"("thumbnail":"https://thumbs.invalid/cam%1.jpg?size=320x180&t=1700000000",)"
                       R"("city":"City %2","updated":"2024-01-01T00:00:00Z","tags":["street","live"])")
            .arg(I)
            .arg(I % 97)
            .arg(Longitude, 0, 'f', 6)
            .arg(Latitude, 0, 'f', 6)
            .arg((I * 37) % 720 - 360);
    // Common begins with a member and has no closing brace, so each branch's opening text must end
    // in a comma. Padding to nine digits keeps the video ids at 11 characters: camera 2 gives
    // v000000002x.
    if (I % 3 == 2)
      Cameras << QStringLiteral(R"({"source":"youtube","html":"<iframe width=\"560\" height=\"315\" )"
                                R"(src=\"https://www.youtube.com/embed/v%1x?autoplay=1&mute=1\" )"
                                R"(allowfullscreen></iframe>",)")
                         .arg(I, 9, 10, QLatin1Char('0')) +
                     Common + QLatin1Char('}');
    else
      Cameras << QStringLiteral(R"({"source":"rtspme","camera":"c%1",)").arg(I, 7, 10, QLatin1Char('0')) + Common +
                     QLatin1Char('}');
  }
  return QStringLiteral(R"({"version":2,"cameras":[)") + Cameras.join(QLatin1Char(',')) + QStringLiteral("]}");
}

void BM_ParseAndMarkerJson(benchmark::State& State) {
  const QString Document = CameraDocument(int(State.range(0)));
  qsizetype JsonChars = 0;
  size_t Cameras = 0;
  for (auto _ : State) {
    TLiveCamList List;
    ParseLiveCamJson(Document, List, QStringLiteral("https://rtsp.me"));
    const QString Markers = GetMarkerJson(List);
    Cameras = List.size();
    JsonChars = Markers.size();
    benchmark::DoNotOptimize(Markers.constData());
  }
  State.counters["cameras"] = double(Cameras);
  State.counters["document_chars"] = double(Document.size());
  State.counters["marker_json_chars"] = double(JsonChars);
}
BENCHMARK(BM_ParseAndMarkerJson)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The two steps on their own.
void BM_Parse(benchmark::State& State) {
  const QString Document = CameraDocument(10000);
  for (auto _ : State) {
    TLiveCamList List;
    ParseLiveCamJson(Document, List, QStringLiteral("https://rtsp.me"));
    benchmark::DoNotOptimize(List.data());
  }
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_MarkerJson(benchmark::State& State) {
  TLiveCamList List;
  // Parsed once, ahead of the timed loop, so the figure covers only the writing.
  ParseLiveCamJson(CameraDocument(10000), List, QStringLiteral("https://rtsp.me"));
  for (auto _ : State) {
    const QString Markers = GetMarkerJson(List);
    benchmark::DoNotOptimize(Markers.constData());
  }
}
BENCHMARK(BM_MarkerJson)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int Argc, char** Argv) {
  QCoreApplication App(Argc, Argv);
  // Takes the benchmark flags out of Argc and Argv, so it must run before the benchmarks.
  benchmark::Initialize(&Argc, Argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
