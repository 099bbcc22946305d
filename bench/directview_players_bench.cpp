// Four players in direct view at FrameRate 30, in the real windows offscreen,
// each showing the local peer's camera (an HLS stream): the frames painted
// per second per player; the CPU the pipeline itself takes (captures,
// processing and painting, measured per thread by the pipeline), and, side
// by side in one run, the CPU of the program's own process with the four
// cameras in direct view and in their live web views (renderer processes
// not counted).
// Run: QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 build/bench/bench_directview_players

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "../tests/LocalPeer.h"
#include "BenchSupport.h"
#include "app/ApplicationUnit.h"
#include "app/MainFormUnit.h"
#include "app/ProgramUnit.h"
#include "players/DirectViewUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "settings/OptionsUnit.h"
#include "sources/MakerServerUnit.h"
#include "stores/LogUnit.h"

namespace {

TMainForm* Form = nullptr;
QString CameraUrl;

void Spin(int Ms) { WaitFor([] { return false; }, Ms); }

double CpuSeconds() {
  rusage Usage{};
  getrusage(RUSAGE_SELF, &Usage);
  return double(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
         double(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

// Per cent of one core the process takes over Ms of running the event loop.
double CpuPercent(int Ms) {
  const double Before = CpuSeconds();
  QElapsedTimer Clock;
  Clock.start();
  Spin(Ms);
  return 100.0 * (CpuSeconds() - Before) / (double(Clock.elapsed()) / 1000.0);
}

bool AllPlaying() {
  for (int N = 1; N <= 4; ++N)
    if (Form->GetYoutubeCtrl(N)->PlayerState() != TPlayerState::psPlaying) return false;
  return true;
}

void SetDirectView(bool On) {
  for (int N = 1; N <= 4; ++N) {
    TYoutubeCtrl* P = Form->GetYoutubeCtrl(N);
    if (P->DirectView() != On) P->SwithDirectView();
  }
}

void BM_FourPlayersInDirectView(benchmark::State& State) {
  constexpr int Window = 10000;
  Options->General()->SetFrameRate(30);
  for (auto _ : State) {
    SetDirectView(false);
    for (int N = 1; N <= 4; ++N) Form->GetYoutubeCtrl(N)->LoadAndPlay(CameraUrl);
    if (!WaitFor(AllPlaying, 60000)) {
      State.SkipWithError("the cameras did not start");
      return;
    }
    Spin(2000);
    const double Live = CpuPercent(Window);

    SetDirectView(true);
    const auto Frames = [] {
      std::array<qint64, 4> Count{};
      for (int N = 1; N <= 4; ++N)
        if (TDirectView* View = Form->GetYoutubeCtrl(N)->DirectViewPipeline()) Count[size_t(N - 1)] = View->FramesShown();
      return Count;
    };
    if (!WaitFor([&] { return Frames()[0] > 0 && Frames()[1] > 0 && Frames()[2] > 0 && Frames()[3] > 0; }, 60000)) {
      State.SkipWithError("direct view showed no frames");
      return;
    }
    Spin(2000);
    const auto Start = Frames();
    const qint64 PipelineBefore = DirectViewCpuNanoseconds();
    QElapsedTimer Clock;
    Clock.start();
    const double Direct = CpuPercent(Window);
    const double Seconds = double(Clock.elapsed()) / 1000.0;
    const auto End = Frames();
    State.counters["pipeline_cpu_pct"] = 100.0 * double(DirectViewCpuNanoseconds() - PipelineBefore) / 1e9 / Seconds;
    State.SetIterationTime(Seconds);
    for (size_t I = 0; I < 4; ++I)
      State.counters["fps_player" + std::to_string(I + 1)] = double(End[I] - Start[I]) / Seconds;
    State.counters["cpu_live_pct"] = Live;
    State.counters["cpu_direct_pct"] = Direct;
  }
  SetDirectView(false);
}
BENCHMARK(BM_FourPlayersInDirectView)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  TApplication App(argc, argv);
  QTemporaryDir Dir;
  AppDir = Dir.path();
  const QString Files = Dir.filePath(QStringLiteral("files"));
  QDir().mkpath(Files);
  QImage Poster(480, 360, QImage::Format_RGB32);
  Poster.fill(Qt::darkCyan);
  Poster.save(Files + QStringLiteral("/poster.png"));
  TLocalPeer Peer(Files);
  if (!Peer.IsRunning()) return 1;
  QFile Ini(Dir.filePath(QStringLiteral("Quorvane.ini")));
  if (!Ini.open(QIODevice::WriteOnly)) return 1;
  Ini.write(Peer.PlayerEndpointsIni());
  Ini.close();
  CameraUrl = Peer.CameraServiceUrl() + QStringLiteral("/embed/cam00001");

  int Result = 0;
  {
    TProgram Program(TProgramWindows{true, false, false});
    TMainForm& Main = *Program.MainForm();
    Form = &Main;
    bool Started = false;
    QObject::connect(&Main, &TMainForm::Started, [&] { Started = true; });
    Main.show();
    if (WaitFor([&] { return Started; }, 20000)) {
      benchmark::Initialize(&argc, argv);
      benchmark::RunSpecifiedBenchmarks();
      benchmark::Shutdown();
    } else {
      Result = 1;
    }
    Main.close();
    Form = nullptr;
  }
  StopMakerServer();
  return Result;
}
