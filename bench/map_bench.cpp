// The map page with many cameras, measured until the markers are on the
// screen:
// - setMarkers with 1,000, 10,000 and 50,000 cameras, from the call until the
//   page says MarkersDrawn (posted after the frame that shows them), once
//   onto an empty map and once replacing the same markers;
// - a pan or zoom redraw with 10,000 cameras: the page's time for each view
//   change (the map's own work and the markers' redraw), and the markers'
//   redraw alone.
// Each case takes turns with its anchors in the same run: the same page given
// an empty list (the call, the frame and the answer with nothing to draw),
// Qt's JSON parse of the same text, and for the redraws the same view changes
// on the same page without markers. Rows carry medians with min-max. Before a
// figure counts, the page's answer must name every camera and the map's
// picture must show markers or clusters.
// The page is served by the built-in server, Leaflet and the marker index by
// the tests' local peer standing in for the CDN.
// Run: QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 build/bench/bench_map

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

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

// The cameras on a grid of 100 columns over the map's first view (zoom 6
// around Ukraine), rows added as the count grows: at that zoom they overlap,
// zoomed in they stand apart.
QString MarkerJson(int Count) {
  const int Rows = (Count + 99) / 100;
  QString Json = QStringLiteral("[");
  for (int I = 0; I < Count; ++I) {
    if (I > 0) Json += QLatin1Char(',');
    Json += QStringLiteral("{\"index\":%1,\"longitude\":%2,\"latitude\":%3,\"bearing\":%4,\"title\":\"Camera %1\","
                           "\"videoType\":%5}")
                .arg(I)
                .arg(26.0 + (I % 100) * 0.104, 0, 'f', 6)
                .arg(46.5 + (I / 100) * 4.2 / Rows, 0, 'f', 6)
                .arg((I * 37) % 360)
                .arg(I % 3 == 0 ? 0 : 1);
  }
  return Json + QLatin1Char(']');
}

struct TFigures {
  std::vector<double> Ms;
  void Add(double V) { Ms.push_back(V); }
  double Median() const {
    if (Ms.empty()) return 0;
    std::vector<double> S = Ms;
    std::sort(S.begin(), S.end());
    const size_t Mid = S.size() / 2;
    return S.size() % 2 ? S[Mid] : (S[Mid - 1] + S[Mid]) / 2;
  }
  double Min() const { return Ms.empty() ? 0 : *std::min_element(Ms.begin(), Ms.end()); }
  double Max() const { return Ms.empty() ? 0 : *std::max_element(Ms.begin(), Ms.end()); }
  QString Text() const {
    return QStringLiteral("%1 ms (%2-%3)").arg(Median(), 0, 'f', 1).arg(Min(), 0, 'f', 1).arg(Max(), 0, 'f', 1);
  }
};

// The map page in a shown window of the Map tab's size, loaded once for all
// cases, with what it posts watched as it arrives (not at the next tick).
class TMapPage {
 public:
  TMapPage() : FPage(QSize(512, 372)), FGate(&FProbe, &FPage.Browser(), QStringLiteral("delphi"), 0) {
    QObject::connect(&FPage.Browser(), &TEdgeBrowser::WebMessageReceived,
                     [this](const QString& Message, const QUrl&) { Heard(Message); });
    FPage.Browser().Navigate(
        QUrl(MakerServerUrl() + QStringLiteral("/quorvane/html/GoogleMaps_v5_edge_en.html")));
    FLoaded = WaitFor([&] { return FProbe.Loaded; }, 30000) &&
              Evaluate(QStringLiteral("typeof setMarkers")) == QStringLiteral("function");
  }
  bool Loaded() const { return FLoaded; }

  struct TMarkersTimes {
    double AnswerMs = -1, DrawnMs = -1;
    int Count = -1;
  };
  // Calls setMarkers with Json and waits until the page says they are drawn.
  std::optional<TMarkersTimes> SetMarkers(const QString& Json) {
    const QString Script = QStringLiteral("setMarkers('") + Json + QStringLiteral("')");
    FAnswerMs = FDrawnMs = -1;
    FDrawnCount = -1;
    FClock.start();
    FPage.Browser().ExecuteScript(Script);
    if (!WaitFor([&] { return FDrawnMs >= 0 && FAnswerMs >= 0; }, 60000)) return std::nullopt;
    return TMarkersTimes{FAnswerMs, FDrawnMs, FDrawnCount};
  }

  // The value of Expression in the page, as text.
  QString Evaluate(const QString& Expression) {
    auto Answer = std::make_shared<std::optional<QString>>();
    FPage.Browser().View()->page()->runJavaScript(
        Expression, [Answer](const QVariant& Value) { *Answer = Value.toString(); });
    WaitFor([&] { return Answer->has_value(); }, 10000);
    return Answer->value_or(QString());
  }

  // Waits for the page's next frame to be shown.
  bool NextFrame() {
    FFrame = false;
    FPage.Browser().ExecuteScript(QStringLiteral(
        "requestAnimationFrame(function () { setTimeout(function () { quorvanePost('BenchFrame()'); }, 0); });"));
    return WaitFor([&] { return FFrame; }, 5000);
  }

  // The pixels of the map's picture in the colours of markers and clusters.
  int MarkerPixels() {
    const QImage Picture = FPage.Browser().Grab().convertToFormat(QImage::Format_RGB32);
    if (qEnvironmentVariableIsSet("MAP_BENCH_PICTURES"))
      Picture.save(QStringLiteral("%1/map-bench-%2.png").arg(qEnvironmentVariable("MAP_BENCH_PICTURES")).arg(++FShots));
    int Count = 0;
    for (int Y = 0; Y < Picture.height(); ++Y)
      for (int X = 0; X < Picture.width(); ++X) {
        const QRgb P = Picture.pixel(X, Y) & 0xFFFFFF;
        if (P == 0x1E66D0 || P == 0xD0341E || P == 0x6B4FBB) ++Count;
      }
    return Count;
  }

 private:
  void Heard(const QString& Message) {
    const double Ms = double(FClock.nsecsElapsed()) / 1e6;
    if (Message.startsWith(QLatin1String("delphi:return="))) {
      if (FAnswerMs < 0) FAnswerMs = Ms;
    } else if (Message.startsWith(QLatin1String("delphi:MarkersDrawn("))) {
      FDrawnMs = Ms;
      FDrawnCount = Message.mid(20).chopped(1).toInt();
    } else if (Message == QLatin1String("delphi:BenchFrame()")) {
      FFrame = true;
    }
  }

  TMapProbe FProbe;
  TBenchBrowser FPage;
  TEdgeGate FGate;
  bool FLoaded = false;
  QElapsedTimer FClock;
  double FAnswerMs = -1, FDrawnMs = -1;
  int FDrawnCount = -1;
  bool FFrame = false;
  int FShots = 0;
};

TMapPage* Page = nullptr;

// One row: setMarkers with Count cameras, onto an empty map ("fresh") and
// replacing the same cameras ("replace"), against the empty list and Qt's
// JSON parse of the same text, in turns.
void BM_SetMarkers(benchmark::State& State) {
  const int Count = int(State.range(0)), Rounds = Count >= 50000 ? 5 : 7;
  if (Page == nullptr || !Page->Loaded()) {
    State.SkipWithError("the map page did not load");
    return;
  }
  const QString Json = MarkerJson(Count);
  const QByteArray Utf8 = Json.toUtf8();
  TFigures Fresh, FreshAnswer, Replace, Empty, QtParse;
  int Pixels = 0, Background = 0;
  double ShownAfterMs = 0;
  QString Drawn;
  for (auto _ : State) {
    for (int Round = 0; Round < Rounds; ++Round) {
      const auto Anchor = Page->SetMarkers(QString());
      if (!Anchor || Anchor->Count != 0) {
        State.SkipWithError("the empty list was not answered");
        return;
      }
      Empty.Add(Anchor->DrawnMs);
      Page->NextFrame();
      if (Round == 0) Background = Page->MarkerPixels();  // the legend's dots
      const auto First = Page->SetMarkers(Json);
      if (!First || First->Count != Count) {
        State.SkipWithError("the markers were not all drawn");
        return;
      }
      Fresh.Add(First->DrawnMs);
      FreshAnswer.Add(First->AnswerMs);
      if (Round == 0) {
        Drawn = Page->Evaluate(QStringLiteral("quorvaneMarkers.drawn + ' drawn, ' + quorvaneMarkers.clusters + "
                                              "' clusters'"));
        // The figure counts only if the map's picture shows them; the view's
        // picture follows the page's frame a little later.
        QElapsedTimer Shown;
        Shown.start();
        while ((Pixels = Page->MarkerPixels()) < Background + 100 && Shown.elapsed() < 3000) Wait(5);
        ShownAfterMs = double(Shown.nsecsElapsed()) / 1e6;
        if (Pixels < Background + 100) {
          State.SkipWithError("no markers on the map's picture");
          return;
        }
      }
      Page->NextFrame();
      const auto Again = Page->SetMarkers(Json);
      if (!Again || Again->Count != Count) {
        State.SkipWithError("the replaced markers were not all drawn");
        return;
      }
      Replace.Add(Again->DrawnMs);
      QElapsedTimer Clock;
      Clock.start();
      const QJsonDocument Parsed = QJsonDocument::fromJson(Utf8);
      QtParse.Add(double(Clock.nsecsElapsed()) / 1e6);
      if (!Parsed.isArray()) {
        State.SkipWithError("Qt did not parse the list");
        return;
      }
      Page->NextFrame();
    }
    State.SetIterationTime(Fresh.Median() / 1000.0);
  }
  State.counters["drawn_ms"] = Fresh.Median();
  State.counters["drawn_min_ms"] = Fresh.Min();
  State.counters["drawn_max_ms"] = Fresh.Max();
  State.counters["replace_ms"] = Replace.Median();
  State.counters["answer_ms"] = FreshAnswer.Median();
  State.counters["anchor_empty_ms"] = Empty.Median();
  State.counters["anchor_qtjson_ms"] = QtParse.Median();
  const QString Parts = Page->Evaluate(
      QStringLiteral("'in the page (last call): reading ' + quorvaneMarkers.readMs.toFixed(1) + ' ms, indexing ' + "
                     "quorvaneMarkers.indexMs.toFixed(1) + ' ms, drawing ' + quorvaneMarkers.drawMs.toFixed(1) + ' ms'"));
  State.SetLabel(QStringLiteral("%1 markers; %2").arg(Count).arg(Drawn).toStdString());
  std::printf("setMarkers %d: drawn %s, replacing %s, answered %s | anchors: empty list %s, Qt JSON parse %s | "
              "%s, %d marker pixels on the view's picture %.0f ms after the page's word | %s\n",
              Count, qPrintable(Fresh.Text()), qPrintable(Replace.Text()), qPrintable(FreshAnswer.Text()),
              qPrintable(Empty.Text()), qPrintable(QtParse.Text()), qPrintable(Drawn), Pixels, ShownAfterMs, qPrintable(Parts));
  std::fflush(stdout);
}
BENCHMARK(BM_SetMarkers)->Arg(1000)->Arg(10000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The view changes of one round: pans and zooms as the user makes them, each
// ending where the map redraws (no animation, so the work is done within the
// call).
const QStringList ViewSteps{
    QStringLiteral("quorvaneMap.setView([48.6, 31.2], 6, {animate: false})"),
    QStringLiteral("quorvaneMap.panBy([160, 0], {animate: false})"),
    QStringLiteral("quorvaneMap.panBy([0, -120], {animate: false})"),
    QStringLiteral("quorvaneMap.setZoom(7, {animate: false})"),
    QStringLiteral("quorvaneMap.setZoom(8, {animate: false})"),
    QStringLiteral("quorvaneMap.panBy([-200, 80], {animate: false})"),
    QStringLiteral("quorvaneMap.setZoom(9, {animate: false})"),
    QStringLiteral("quorvaneMap.panBy([150, 150], {animate: false})"),
    QStringLiteral("quorvaneMap.setZoom(10, {animate: false})"),
    QStringLiteral("quorvaneMap.panBy([-120, -60], {animate: false})"),
    QStringLiteral("quorvaneMap.setZoom(5, {animate: false})"),
};

struct TRedraw {
  double PageMs = 0, MarkersMs = 0;
  int Drawn = 0;
};
// One view change: the page's time for it, the markers' part of it.
std::optional<TRedraw> ViewChange(const QString& Step) {
  const QString Answer = Page->Evaluate(
      QStringLiteral("(function () { var t = performance.now(); %1; var d = performance.now() - t;"
                     "  return d + ',' + quorvaneMarkers.drawMs + ',' + quorvaneMarkers.drawn; })()")
          .arg(Step));
  const QStringList Parts = Answer.split(QLatin1Char(','));
  if (Parts.size() != 3) return std::nullopt;
  return TRedraw{Parts[0].toDouble(), Parts[1].toDouble(), Parts[2].toInt()};
}

void BM_PanZoomRedraw(benchmark::State& State) {
  const int Count = int(State.range(0)), Rounds = 7;
  if (Page == nullptr || !Page->Loaded()) {
    State.SkipWithError("the map page did not load");
    return;
  }
  const QString Json = MarkerJson(Count);
  TFigures WithMarkers, MarkersPart, Anchor, WholeFrame;
  int MostDrawn = 0;
  for (auto _ : State) {
    for (int Round = 0; Round < Rounds; ++Round) {
      const bool MarkersFirst = Round % 2 == 0;
      for (int Turn = 0; Turn < 2; ++Turn) {
        const bool Markers = (Turn == 0) == MarkersFirst;
        const auto Set = Page->SetMarkers(Markers ? Json : QString());
        if (!Set || Set->Count != (Markers ? Count : 0)) {
          State.SkipWithError("the markers were not set");
          return;
        }
        Page->NextFrame();
        for (const QString& Step : ViewSteps) {
          QElapsedTimer Clock;
          Clock.start();
          const auto R = ViewChange(Step);
          if (!R || !Page->NextFrame()) {
            State.SkipWithError("a view change did not come back");
            return;
          }
          if (!Markers) {
            Anchor.Add(R->PageMs);
            continue;
          }
          WithMarkers.Add(R->PageMs);
          MarkersPart.Add(R->MarkersMs);
          WholeFrame.Add(double(Clock.nsecsElapsed()) / 1e6);
          MostDrawn = std::max(MostDrawn, R->Drawn);
        }
        if (Markers && Round == 0 && Page->MarkerPixels() < 100) {
          State.SkipWithError("no markers on the map's picture");
          return;
        }
      }
    }
    State.SetIterationTime(WithMarkers.Median() / 1000.0);
  }
  State.counters["redraw_ms"] = WithMarkers.Median();
  State.counters["redraw_max_ms"] = WithMarkers.Max();
  State.counters["markers_part_ms"] = MarkersPart.Median();
  State.counters["markers_part_max_ms"] = MarkersPart.Max();
  State.counters["anchor_no_markers_ms"] = Anchor.Median();
  State.SetLabel(QStringLiteral("%1 markers, up to %2 drawn at once").arg(Count).arg(MostDrawn).toStdString());
  std::printf("pan/zoom redraw %d: page %s, of which markers %s, until the next frame %s | anchor: the same page "
              "without markers %s | up to %d markers and clusters drawn\n",
              Count, qPrintable(WithMarkers.Text()), qPrintable(MarkersPart.Text()), qPrintable(WholeFrame.Text()),
              qPrintable(Anchor.Text()), MostDrawn);
  std::fflush(stdout);
}
BENCHMARK(BM_PanZoomRedraw)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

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
  {
    TBenchQueue Queue;
    TMapPage Map;
    Page = &Map;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Page = nullptr;
  }
  StopMakerServer();
  delete Options;
  Options = nullptr;
  return 0;
}
