// The window's heartbeat while four players look up against a site that does
// not answer: a 10 ms timer on the main thread, and the largest and the median
// gap between its beats, next to the same window with no loads for the same
// time (the anchor).
//
// The whole program runs offscreen (control window, player window) with its
// players pointed at the local peer and a 3 s read time-out. Each iteration
// of a case loads all four players as the user does (the ID box, then the
// load button) and lasts until every player has ended its lookup and shows
// why the load failed; the players are then reset and, after a pause, the
// anchor beats for as long as the load took. So anchor and load take turns,
// and every case's row carries both.
//
// Cases: a video whose embeddability check hangs (the peer answers after 5 s),
// a camera page that hangs (5 s), and a camera page that trickles in one byte
// every 50 ms for 4 s (no camera page in the end, so it fails as unreadable).
//
// Run: QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 build/bench/bench_lookup

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "../tests/LocalPeer.h"
#include "app/ApplicationUnit.h"
#include "app/MainFormUnit.h"
#include "app/ProgramUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "settings/OptionsUnit.h"
#include "sources/MakerServerUnit.h"
#include "stores/LogUnit.h"

namespace {

constexpr int ReadTimeoutMs = 3000;
constexpr int SettleMs = 1500;     // after a reset, before the anchor
constexpr int LookupLimitMs = 30000;

TLocalPeer* Peer = nullptr;
TMainForm* Form = nullptr;

// A 10 ms timer on the main thread that keeps the gaps between its beats.
class THeartbeat {
 public:
  THeartbeat() {
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      const double Gap = double(FBeat.nsecsElapsed()) / 1e6;
      FBeat.start();
      FGaps.push_back(Gap);
      if (Gap < FLongestMs) return;
      FLongestMs = Gap;
      FLongestEndMs = double(FClock.nsecsElapsed()) / 1e6;
    });
  }
  void Start() {
    FGaps.clear();
    FLongestMs = 0;
    FLongestEndMs = 0;
    FClock.start();
    FBeat.start();
    FTimer.start();
  }
  void Stop() { FTimer.stop(); }
  int Beats() const { return int(FGaps.size()); }
  double LongestMs() const { return FLongestMs; }
  // When the longest gap ended, from Start.
  double LongestEndMs() const { return FLongestEndMs; }
  double MedianMs() const {
    if (FGaps.empty()) return 0;
    std::vector<double> Sorted = FGaps;
    std::sort(Sorted.begin(), Sorted.end());
    const size_t Mid = Sorted.size() / 2;
    return Sorted.size() % 2 ? Sorted[Mid] : (Sorted[Mid - 1] + Sorted[Mid]) / 2;
  }

 private:
  QTimer FTimer;
  QElapsedTimer FClock, FBeat;
  std::vector<double> FGaps;
  double FLongestMs = 0;
  double FLongestEndMs = 0;
};

TYoutubeCtrl* Player(int N) { return Form->GetYoutubeCtrl(N); }

bool AnyLookingUp() {
  for (int N = 1; N <= 4; ++N)
    if (Player(N)->LookingUp()) return true;
  return false;
}

void ResetPlayers() {
  for (int N = 1; N <= 4; ++N) Player(N)->Reset();
}

// One load of Input into all four players, with the heartbeat running: an
// empty text when it went as it should, else what went wrong. Failure is the
// text player 1 shows in the end, LoadMs how long the load took.
QString LoadFour(const QString& Input, THeartbeat& Heart, QString* Failure, double* LoadMs) {
  QElapsedTimer Clock;
  Heart.Start();
  Clock.start();
  for (int N = 1; N <= 4; ++N) {
    Form->findChild<QLineEdit*>(QStringLiteral("VideoID_%1").arg(N))->setText(Input);
    Form->findChild<QToolButton*>(QStringLiteral("BtnVideoLoad_%1").arg(N))->click();
  }
  QString Problem;
  for (int N = 1; N <= 4 && Problem.isEmpty(); ++N)
    if (!Player(N)->LookingUp()) Problem = QStringLiteral("player %1 did not look up").arg(N);
  const bool Ended = WaitUntil([] { return !AnyLookingUp(); }, LookupLimitMs);
  Heart.Stop();
  *LoadMs = double(Clock.nsecsElapsed()) / 1e6;
  if (Problem.isEmpty() && !Ended) Problem = QStringLiteral("the lookups did not end");
  for (int N = 1; N <= 4 && Problem.isEmpty(); ++N)
    if (Player(N)->LoadFailure().isEmpty()) Problem = QStringLiteral("player %1 shows no failure").arg(N);
  *Failure = Player(1)->LoadFailure();
  return Problem;
}

// A load case: per iteration the load, the players' reset, a pause, then the
// anchor for as long as the load took.
void RunCase(benchmark::State& State, const QString& Input) {
  if (Form == nullptr) {
    State.SkipWithError("the program did not start");
    return;
  }
  THeartbeat Heart;
  for (auto _ : State) {
    QString Failure;
    double LoadMs = 0;
    const QString Problem = LoadFour(Input, Heart, &Failure, &LoadMs);
    const int Beats = Heart.Beats();
    const double Longest = Heart.LongestMs(), Median = Heart.MedianMs(), LongestEnd = Heart.LongestEndMs();
    ResetPlayers();
    if (!Problem.isEmpty()) {
      State.SkipWithError(qPrintable(Problem));
      break;
    }
    WaitUntil([] { return false; }, SettleMs);
    Heart.Start();
    WaitUntil([] { return false; }, int(LoadMs + 0.5));
    Heart.Stop();
    if (Heart.Beats() == 0) {
      State.SkipWithError("the anchor counted no beats");
      break;
    }
    State.SetIterationTime(LoadMs / 1000.0);
    State.SetLabel(Failure.toStdString());
    State.counters["max_gap_ms"] = Longest;
    State.counters["median_gap_ms"] = Median;
    State.counters["beats"] = Beats;
    State.counters["max_gap_end_ms"] = LongestEnd;
    State.counters["anchor_max_gap_ms"] = Heart.LongestMs();
    State.counters["anchor_median_gap_ms"] = Heart.MedianMs();
    State.counters["anchor_beats"] = Heart.Beats();
  }
}

QString HangingVideo() { return QStringLiteral("hangingVid1"); }
QString HangingCamera() { return Peer->CameraServiceUrl() + QStringLiteral("/embed/hang0001?s=5"); }
// On the camera service's host, so the players take it for a camera page.
QString TricklingCamera() { return Peer->CameraServiceUrl() + QStringLiteral("/trickle/50/80"); }

void BM_HangingVideo(benchmark::State& State) { RunCase(State, HangingVideo()); }
void BM_HangingCamera(benchmark::State& State) { RunCase(State, HangingCamera()); }
void BM_TricklingCamera(benchmark::State& State) { RunCase(State, TricklingCamera()); }

double Smallest(const std::vector<double>& V) { return V.empty() ? 0 : *std::min_element(V.begin(), V.end()); }
double Largest(const std::vector<double>& V) { return V.empty() ? 0 : *std::max_element(V.begin(), V.end()); }

void Register(const char* Name, void (*Fn)(benchmark::State&)) {
  benchmark::RegisterBenchmark(Name, Fn)
      ->Iterations(1)
      ->Repetitions(5)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond)
      ->ComputeStatistics("min", Smallest)
      ->ComputeStatistics("max", Largest)
      ->ReportAggregatesOnly(true);
}

}  // namespace

int main(int Argc, char** Argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  TApplication App(Argc, Argv);
  benchmark::Initialize(&Argc, Argv);
  TTestAppDir Dir;
  const QString Files = Dir.File(QStringLiteral("files"));
  QDir().mkpath(Files);
  QImage Picture(480, 360, QImage::Format_RGB32);
  Picture.fill(Qt::darkCyan);
  Picture.save(Files + QStringLiteral("/thumb480x360.png"));
  TLocalPeer LocalPeer(Files);
  if (!LocalPeer.IsRunning()) return 1;
  Peer = &LocalPeer;
  {
    QFile Ini(Dir.File(QStringLiteral("Quorvane.ini")));
    if (!Ini.open(QIODevice::WriteOnly)) return 1;
    Ini.write(LocalPeer.PlayerEndpointsIni());
  }

  auto Program = std::make_unique<TProgram>();
  TMainForm* Main = Program->MainForm();
  bool Started = false;
  QObject::connect(Main, &TMainForm::Started, [&Started] { Started = true; });
  Main->show();
  // Start-up goes on beside the event loop until the camera list is in.
  if (!WaitUntil([&] { return Started && !Program->CamListPending(); }, 60000)) {
    std::fprintf(stderr, "the program did not start\n");
  } else {
    Form = Main;
    Options->Connection()->SetReadTimeout(ReadTimeoutMs);
    // A first load of each kind, not measured: the first click's one-time
    // costs are its own, not the lookups'.
    for (const QString& Input : {HangingVideo(), HangingCamera()}) {
      THeartbeat Heart;
      QString Failure;
      double LoadMs = 0;
      const QString Problem = LoadFour(Input, Heart, &Failure, &LoadMs);
      std::fprintf(stderr, "warm-up %s: %s, largest gap %.1f ms (ended %.0f ms after the clicks)\n",
                   qPrintable(Input), qPrintable(Problem.isEmpty() ? Failure : Problem), Heart.LongestMs(),
                   Heart.LongestEndMs());
      ResetPlayers();
      WaitUntil([] { return false; }, SettleMs);
    }
  }

  Register("BM_HangingVideo", BM_HangingVideo);
  Register("BM_HangingCamera", BM_HangingCamera);
  Register("BM_TricklingCamera", BM_TricklingCamera);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  Form = nullptr;
  Main->close();
  Program.reset();
  StopMakerServer();
  return 0;
}
