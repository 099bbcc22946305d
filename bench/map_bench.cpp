// The map page's setMarkers with many cameras: the time from the call to the
// page's answer (the marker count), with the markers drawn on the map's
// canvas. The page is served by the built-in server, Leaflet by the tests'
// local peer standing in for the CDN.
// Run: QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 build/bench/bench_map

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include "../tests/LocalPeer.h"
#include "BenchSupport.h"
#include "core/AppMessageUnit.h"
#include "bridge/BridgeCallsUnit.h"
#include "bridge/EdgeGateUnit.h"
#include "bridge/WebViewUnit.h"
#include "settings/OptionsUnit.h"
#include "sources/MakerServerUnit.h"
#include "stores/LogUnit.h"

namespace {

class TMapProbe : public QObject, public TBridgeReceiver {
 public:
  bool Loaded = false;
  void MapLoaded() { Loaded = true; }
  const TBridgeCallTable& BridgeCalls() const override {
    static const TBridgeCallTable Table{{BridgeCall("MapLoaded", &TMapProbe::MapLoaded)}};
    return Table;
  }
};

QString MarkerJson(int Count) {
  QString Json = QStringLiteral("[");
  for (int I = 0; I < Count; ++I) {
    if (I > 0) Json += QLatin1Char(',');
    Json += QStringLiteral("{\"index\":%1,\"longitude\":%2,\"latitude\":%3,\"bearing\":%4,\"title\":\"Camera %1\","
                           "\"videoType\":%5}")
                .arg(I)
                .arg(22.0 + (I % 100) * 0.17, 0, 'f', 6)
                .arg(44.5 + (I / 100) * 0.07, 0, 'f', 6)
                .arg((I * 37) % 360)
                .arg(I % 3 == 0 ? 0 : 1);
  }
  return Json + QLatin1Char(']');
}

void BM_SetMarkers(benchmark::State& State) {
  const int Count = int(State.range(0));
  TBenchQueue Queue;
  TBenchBrowser Page(QSize(512, 372));  // the Map tab's map area
  TEdgeBrowser& Browser = Page.Browser();
  TMapProbe Probe;
  TEdgeGate Gate(&Probe, &Browser, QStringLiteral("delphi"), 0);
  Browser.Navigate(QUrl(MakerServerUrl() + QStringLiteral("/quorvane/html/GoogleMaps_v5_edge_en.html")));
  if (!WaitFor([&] { return Probe.Loaded; }, 30000)) {
    State.SkipWithError("the map page did not load");
    return;
  }
  const QString Script = QStringLiteral("setMarkers('") + MarkerJson(Count) + QStringLiteral("')");
  for (auto _ : State) {
    QString Answer;
    QElapsedTimer Clock;
    Clock.start();
    Gate.CallScript(Script, [&](const QString& R) { Answer = R; });
    if (!WaitFor([&] { return !Answer.isEmpty(); }, 60000)) {
      State.SkipWithError("no answer");
      break;
    }
    State.SetIterationTime(double(Clock.nsecsElapsed()) / 1e9);
    State.counters["markers"] = Answer.toDouble();
    // The bridge drops a message that repeats the last one within two
    // seconds, and every run answers the same count.
    State.PauseTiming();
    WaitFor([] { return false; }, 2100);
    State.ResumeTiming();
  }
}
BENCHMARK(BM_SetMarkers)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication App(argc, argv);
  QTemporaryDir Dir;
  AppDir = Dir.path();
  TLocalPeer Peer;
  if (!Peer.IsRunning()) return 1;
  QFile Ini(Dir.filePath(QStringLiteral("Quorvane.ini")));
  if (!Ini.open(QIODevice::WriteOnly)) return 1;
  Ini.write(QStringLiteral("[Endpoints]\r\nCdn=%1\r\nMapTiles=%1/tiles\r\nMapImagery=%1/imagery\r\nGeocoder=%1\r\n")
                .arg(Peer.Url())
                .toUtf8());
  Ini.close();
  Options = new TOptions;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  StopMakerServer();
  delete Options;
  Options = nullptr;
  return 0;
}
