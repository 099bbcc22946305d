// The control window with a big camera list, as the user meets it: a fresh
// program folder whose LiveCams.json holds the cameras (served by the
// built-in server, each camera's thumbnail by the local peer), the whole
// program started offscreen, and the Map tab opened as soon as the window
// shows. Per run:
// - the largest gap of a 10 ms main-thread heartbeat, from the window shown
//   until the list, the markers and the pictures of the rows in view are in
//   and 2 s more have passed (and when it ended);
// - from the list's arrival on the main thread (the last beat before the
//   program holds it) to its rows being in the list, and to the map page's
//   word that the markers are drawn (MarkersDrawn, posted after the frame
//   that shows them);
// - the Map tab shown again: from the switch back from the first tab until
//   the map page has drawn its next frame (median of five), with the largest
//   gap meanwhile;
// - the thumbnails asked of the peer.
// The anchor is the same program and window with a list of three cameras,
// taking turns with each case. A run counts only when the rows are all
// there, the page holds every camera, the map's picture shows markers and
// the first row shows its camera's picture, and when nothing is in the
// error log. CAMWINDOW_BENCH_PICTURES=<folder> keeps a picture of the control
// window at the end of each run.
// Run: QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 build/bench/bench_camwindow [--rounds N]

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "../tests/LocalPeer.h"
#include "BenchSupport.h"
#include "app/MapTabCtrlUnit.h"
#include "app/ApplicationUnit.h"
#include "app/MainFormUnit.h"
#include "app/ProgramUnit.h"
#include "bridge/WebViewUnit.h"
#include "app/MapCtrlUnit.h"
#include "settings/OptionsUnit.h"
#include "sources/LiveCamUnit.h"
#include "sources/MakerServerUnit.h"
#include "stores/LogUnit.h"

namespace {

constexpr int AnchorCameras = 3;
constexpr int SettleMs = 2000;      // quiet time after the last arrival
constexpr int RunLimitMs = 120000;  // a run that takes longer fails
constexpr int TabSwitches = 5;

TLocalPeer* Peer = nullptr;
int Rounds = 3;

// Camera I's thumbnail colour, as the peer draws it.
QString CameraColour(int I) { return QString::number(0x202020 + (I * 2654435761u) % 0xC0C0C0, 16); }

// A document of Count cameras of the camera service on a grid of 1000 x 100
// within the map's first view, each with its own thumbnail at the peer.
QByteArray CameraDocument(int Count) {
  QByteArray Out = "{\"cameras\":[";
  Out.reserve(Count * 160);
  const QByteArray Thumbs = Peer->Url(QStringLiteral("/camthumb/ok/")).toUtf8();
  for (int I = 0; I < Count; ++I) {
    if (I > 0) Out += ',';
    Out += QStringLiteral("{\"source\":\"rtspme\",\"camera\":\"c%1\",\"id\":\"Camera %1\",\"center\":[%2,%3],"
                          "\"bearing\":%4,\"thumbnail\":\"")
               .arg(I)
               .arg(27.0 + (I % 1000) * 0.008, 0, 'f', 4)
               .arg(48.0 + (I / 1000) % 100 * 0.02, 0, 'f', 4)
               .arg((I * 37) % 360)
               .toUtf8();
    Out += Thumbs + CameraColour(I).toUtf8() + ".png\"}";
  }
  return Out + "]}";
}

// A 10 ms timer on the main thread and the longest gap between its beats;
// each beat also runs OnBeat with its time and the beat's before.
class THeartbeat {
 public:
  explicit THeartbeat(std::function<void(double NowMs, double PreviousMs)> OnBeat) : FOnBeat(std::move(OnBeat)) {
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      const double Now = NowMs();
      const double Gap = Now - FLastMs;
      if (Gap > FLongestMs) {
        FLongestMs = Gap;
        FLongestEndMs = Now;
      }
      const double Previous = FLastMs;
      FLastMs = Now;
      if (FOnBeat) FOnBeat(Now, Previous);
    });
  }
  void Start() {
    FClock.start();
    FLastMs = 0;
    FTimer.start();
  }
  // From now on, the longest gap counts afresh.
  void ResetLongest() { FLongestMs = FLongestEndMs = 0; }
  double NowMs() const { return double(FClock.nsecsElapsed()) / 1e6; }
  double LongestMs() const { return FLongestMs; }
  double LongestEndMs() const { return FLongestEndMs; }

 private:
  std::function<void(double, double)> FOnBeat;
  QTimer FTimer;
  QElapsedTimer FClock;
  double FLastMs = 0, FLongestMs = 0, FLongestEndMs = 0;
};

struct TRun {
  QString Problem;
  double GapMs = -1, GapEndMs = -1, RowsMs = -1, MarkersMs = -1, PicturesMs = -1, TabMs = -1, TabGapMs = -1;
  int Thumbnails = 0;
};

// The rows of the list in view.
std::pair<int, int> RowsInView(QAbstractItemView* List) {
  const QModelIndex Top = List->indexAt(QPoint(4, 1));
  QModelIndex Bottom = List->indexAt(QPoint(4, List->viewport()->height() - 2));
  if (!Bottom.isValid()) Bottom = List->model()->index(List->model()->rowCount() - 1, 0);
  return {Top.row(), Bottom.row()};
}

// The pixels of the map's picture in the colours of markers and clusters,
// outside the legend's corner.
int MarkerPixels(TEdgeBrowser* Browser) {
  const QImage Picture = Browser->Grab().convertToFormat(QImage::Format_RGB32);
  int Count = 0;
  for (int Y = 0; Y < Picture.height(); ++Y)
    for (int X = Y < Picture.height() - 80 ? 0 : 160; X < Picture.width(); ++X) {
      const QRgb P = Picture.pixel(X, Y) & 0xFFFFFF;
      if (P == 0x1E66D0 || P == 0xD0341E || P == 0x6B4FBB) ++Count;
    }
  return Count;
}

QString PageValue(TEdgeBrowser* Browser, const QString& Expression) {
  auto Answer = std::make_shared<std::optional<QString>>();
  Browser->View()->page()->runJavaScript(Expression, [Answer](const QVariant& V) { *Answer = V.toString(); });
  WaitUntil([&] { return Answer->has_value(); }, 10000);
  return Answer->value_or(QString());
}

// One start of the whole program with Count cameras, measured as the
// header says.
TRun RunProgram(int Count) {
  TRun Run;
  TTestAppDir Dir;
  {
    QFile Ini(Dir.File(QStringLiteral("Quorvane.ini")));
    QFile Cams(Dir.File(QStringLiteral("LiveCams.json")));
    if (!Ini.open(QIODevice::WriteOnly) || !Cams.open(QIODevice::WriteOnly)) return {QStringLiteral("no folder")};
    Ini.write(Peer->PlayerEndpointsIni() +
              QStringLiteral("MapTiles=%1/tiles\r\nMapImagery=%1/imagery\r\nGeocoder=%1\r\n").arg(Peer->Url()).toUtf8());
    Cams.write(CameraDocument(Count));
  }
  Peer->ResetRequests();
  LiveCamList.clear();

  double ArrivalMs = -1, RowsMs = -1, MarkersMs = -1, PicturesMs = -1;
  bool TabFrame = false;
  QAbstractItemView* List = nullptr;
  THeartbeat Watch([&](double Now, double Previous) {
    // The list arrived after the beat before the first that sees it.
    if (ArrivalMs < 0 && !LiveCamList.empty()) ArrivalMs = Previous;
    if (List == nullptr || ArrivalMs < 0) return;
    if (RowsMs < 0 && List->model()->rowCount() == int(LiveCamList.size())) RowsMs = Now;
    if (PicturesMs < 0 && RowsMs >= 0) {
      const auto [First, Last] = RowsInView(List);
      bool All = First >= 0 && Last >= First;
      for (int I = First; All && I <= Last; ++I)
        All = LiveCamList[size_t(I)] && !LiveCamList[size_t(I)]->Thumbnail.isNull();
      if (All) PicturesMs = Now;
    }
  });

  auto Program = std::make_unique<TProgram>();
  TMainForm* Form = Program->MainForm();
  List = Form->findChild<QAbstractItemView*>(QStringLiteral("ListView3"));
  auto* Tabs = Form->findChild<QTabWidget*>(QStringLiteral("TabControl1"));
  QWidget* MapPage = Form->findChild<QWidget*>(QStringLiteral("TabItem6"));
  Form->show();
  Watch.Start();
  Tabs->setCurrentWidget(MapPage);
  TMapCtrl* Map = Program->MapTab()->MapCtrl();
  if (Map == nullptr || Map->WebBrowser() == nullptr) {
    Run.Problem = QStringLiteral("the map was not made");
  } else {
    QObject::connect(Map->WebBrowser(), &TEdgeBrowser::WebMessageReceived, [&](const QString& Message, const QUrl&) {
      if (Message == QStringLiteral("delphi:MarkersDrawn(%1)").arg(Count) && MarkersMs < 0) MarkersMs = Watch.NowMs();
      if (Message == QLatin1String("delphi:BenchFrame()")) TabFrame = true;
    });
  }

  if (!Run.Problem.isEmpty()) {
  } else if (!WaitUntil([&] { return RowsMs >= 0 && MarkersMs >= 0 && PicturesMs >= 0; }, RunLimitMs)) {
    Run.Problem = RowsMs < 0       ? QStringLiteral("the rows did not come")
                  : MarkersMs < 0  ? QStringLiteral("the markers were not drawn")
                                   : QStringLiteral("the rows in view got no pictures");
  } else {
    WaitUntil([] { return false; }, SettleMs);
    Run.GapMs = Watch.LongestMs();
    Run.GapEndMs = Watch.LongestEndMs();
    Run.RowsMs = RowsMs - ArrivalMs;
    Run.MarkersMs = MarkersMs - ArrivalMs;
    Run.PicturesMs = PicturesMs - ArrivalMs;
    // What was measured really ran: every camera listed and in the page,
    // markers on the map's picture, the first row's picture its camera's.
    const QString InPage = PageValue(Map->WebBrowser(), QStringLiteral("quorvaneMarkers.count"));
    const QImage Rows = List->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb First = Rows.pixel(List->visualRect(List->model()->index(0, 0)).topLeft() + QPoint(62, 28));
    if (List->model()->rowCount() != Count || int(LiveCamList.size()) != Count)
      Run.Problem = QStringLiteral("%1 rows").arg(List->model()->rowCount());
    else if (InPage != QString::number(Count))
      Run.Problem = QStringLiteral("the page holds %1 cameras").arg(InPage);
    else if (MarkerPixels(Map->WebBrowser()) < 100)
      Run.Problem = QStringLiteral("no markers on the map's picture");
    else if ((First & 0xFFFFFF) != CameraColour(0).toUInt(nullptr, 16))
      Run.Problem = QStringLiteral("the first row shows %1, not its picture").arg(First & 0xFFFFFF, 6, 16);
  }
  if (Run.Problem.isEmpty()) {
    std::vector<double> Shows, Gaps;
    for (int I = 0; I < TabSwitches && Run.Problem.isEmpty(); ++I) {
      Tabs->setCurrentIndex(0);
      WaitUntil([] { return false; }, 500);
      TabFrame = false;
      Watch.ResetLongest();
      const double From = Watch.NowMs();
      Tabs->setCurrentWidget(MapPage);
      Map->WebBrowser()->ExecuteScript(QStringLiteral(
          "requestAnimationFrame(function () { setTimeout(function () { quorvanePost('BenchFrame()'); }, 0); });"));
      if (!WaitUntil([&] { return TabFrame; }, 10000)) Run.Problem = QStringLiteral("the map drew no frame");
      Shows.push_back(Watch.NowMs() - From);
      WaitUntil([] { return false; }, 300);
      Gaps.push_back(Watch.LongestMs());
    }
    Run.TabMs = BenchSpread(Shows).Median;
    Run.TabGapMs = BenchSpread(Gaps).Max;
  }
  if (qEnvironmentVariableIsSet("CAMWINDOW_BENCH_PICTURES"))
    Form->grab().save(QStringLiteral("%1/camwindow-%2.png").arg(qEnvironmentVariable("CAMWINDOW_BENCH_PICTURES")).arg(Count));
  Run.Thumbnails = int(Peer->Requests().filter(QStringLiteral("/camthumb/")).size());
  Form->close();
  Program.reset();
  AppClosing = false;
  // Nothing failed, so nothing is logged as failing.
  const QString Errors = QString::fromUtf8(ReadAll(Dir.File(QStringLiteral("Error.log"))));
  if (Run.Problem.isEmpty() && !Errors.isEmpty()) Run.Problem = QStringLiteral("the error log has entries");
  if (!Errors.isEmpty()) std::fprintf(stderr, "error log of the %d-camera run:\n%s", Count, qPrintable(Errors));
  LiveCamList.clear();
  return Run;
}

struct TSeries {
  std::vector<double> Gap, GapEnd, Rows, Markers, Pictures, Tab, TabGap, Thumbnails;
  void Add(const TRun& R) {
    Gap.push_back(R.GapMs);
    GapEnd.push_back(R.GapEndMs);
    Rows.push_back(R.RowsMs);
    Markers.push_back(R.MarkersMs);
    Pictures.push_back(R.PicturesMs);
    Tab.push_back(R.TabMs);
    TabGap.push_back(R.TabGapMs);
    Thumbnails.push_back(R.Thumbnails);
  }
};

void BM_CameraList(benchmark::State& State) {
  const int Count = int(State.range(0));
  if (Peer == nullptr) {
    State.SkipWithError("the local peer did not start");
    return;
  }
  TSeries Case, Anchor;
  for (auto _ : State) {
    for (int Round = 0; Round < Rounds; ++Round) {
      // Taking turns, the anchor first in even rounds.
      for (int Turn = 0; Turn < 2; ++Turn) {
        const bool IsCase = (Turn == 0) == (Round % 2 == 1);
        const TRun R = RunProgram(IsCase ? Count : AnchorCameras);
        if (!R.Problem.isEmpty()) {
          State.SkipWithError(qPrintable(QStringLiteral("%1 cameras: %2").arg(IsCase ? Count : AnchorCameras).arg(R.Problem)));
          return;
        }
        (IsCase ? Case : Anchor).Add(R);
      }
    }
    State.SetIterationTime(BenchSpread(Case.Gap).Median / 1000.0);
  }
  const auto Put = [&](const char* Name, const std::vector<double>& V) { State.counters[Name] = BenchSpread(V).Median; };
  Put("max_gap_ms", Case.Gap);
  Put("rows_ms", Case.Rows);
  Put("markers_ms", Case.Markers);
  Put("tab_ms", Case.Tab);
  Put("thumbnails", Case.Thumbnails);
  Put("anchor_max_gap_ms", Anchor.Gap);
  Put("anchor_tab_ms", Anchor.Tab);
  std::printf("%d cameras: largest gap %s ms (ending %s ms after the window showed) | from the list's arrival: "
              "rows %s ms, markers drawn %s ms, pictures in view %s ms | Map tab shown again %s ms, largest gap "
              "meanwhile %s ms | thumbnails asked %s\n"
              "  anchor, %d cameras: largest gap %s ms | rows %s ms, markers %s ms | Map tab %s ms, gap %s ms | "
              "thumbnails %s\n",
              Count, qPrintable(BenchSpreadText(BenchSpread(Case.Gap))), qPrintable(BenchSpreadText(BenchSpread(Case.GapEnd), 0)),
              qPrintable(BenchSpreadText(BenchSpread(Case.Rows))), qPrintable(BenchSpreadText(BenchSpread(Case.Markers))),
              qPrintable(BenchSpreadText(BenchSpread(Case.Pictures))), qPrintable(BenchSpreadText(BenchSpread(Case.Tab))),
              qPrintable(BenchSpreadText(BenchSpread(Case.TabGap))), qPrintable(BenchSpreadText(BenchSpread(Case.Thumbnails), 0)),
              AnchorCameras, qPrintable(BenchSpreadText(BenchSpread(Anchor.Gap))),
              qPrintable(BenchSpreadText(BenchSpread(Anchor.Rows))), qPrintable(BenchSpreadText(BenchSpread(Anchor.Markers))),
              qPrintable(BenchSpreadText(BenchSpread(Anchor.Tab))), qPrintable(BenchSpreadText(BenchSpread(Anchor.TabGap))),
              qPrintable(BenchSpreadText(BenchSpread(Anchor.Thumbnails), 0)));
  std::fflush(stdout);
}

}  // namespace

int main(int Argc, char** Argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  TApplication App(Argc, Argv);
  for (int I = 1; I + 1 < Argc; ++I)
    if (std::strcmp(Argv[I], "--rounds") == 0) Rounds = std::max(1, std::atoi(Argv[I + 1]));
  benchmark::Initialize(&Argc, Argv);
  TLocalPeer LocalPeer;
  if (LocalPeer.IsRunning()) Peer = &LocalPeer;
  benchmark::RegisterBenchmark("BM_CameraList", BM_CameraList)
      ->Arg(10000)
      ->Arg(100000)
      ->Iterations(1)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Peer = nullptr;
  StopMakerServer();
  return 0;
}
