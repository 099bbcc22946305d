// Memory and CPU of the whole program (all its processes) with four players
// each playing a 1280x720 clip, next to four bare Qt WebEngine views playing
// the same clip, the two taking turns in one run. The program starts as
// RunProgram starts it (the shared GL context, the renderer choice) with all
// its windows. Each side is measured only once all four videos play (the
// program's players in the state "playing", the bare views' videos running,
// and every picture moving), for 30 s; afterwards each must still be
// playing and moving, or the run does not count. Memory is the sum of the
// proportional set size (PSS) of the process and its web processes at the
// end of the 30 s, with the sum of their unique set sizes (USS) beside it; CPU is the share of one core used during them. The local peer
// serving the clip runs in the parent, outside both measured trees.
// Reported: medians with min-max over the runs of each side.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_memory [--rounds N]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <unistd.h>

#include "../tests/LocalPeer.h"
#include "BenchSupport.h"
#include "app/ApplicationUnit.h"
#include "app/MainFormUnit.h"
#include "app/ProgramUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "stores/LogUnit.h"

namespace {

constexpr int SettleSeconds = 30;
constexpr int PlayLimitMs = 90000;
constexpr int SampleMs = 250;

int Rounds = 3;

void Say(const QString& Line) {
  std::printf("%s\n", qPrintable(Line));
  std::fflush(stdout);
}

// The process and all its descendants.
QList<int> ProcessTree(int Root) { return ProcessTreeOf(Root, ReadProcStats()); }

double CpuTicks(const QList<int>& Tree) {
  double Ticks = 0;
  for (int Pid : Tree) {
    QFile Stat(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!Stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray Line = Stat.readAll();
    const QList<QByteArray> Fields = Line.mid(Line.lastIndexOf(')') + 2).split(' ');
    if (Fields.size() > 12) Ticks += Fields[11].toDouble() + Fields[12].toDouble();
  }
  return Ticks;
}

// Four videos and how to look at them: Running(I) whether video I says it
// plays, Picture(I) its web view's picture now.
struct TFour {
  std::function<bool(int)> Running;
  std::function<QImage(int)> Picture;
};

// Waits up to Ms until each of the four plays with a moving picture; the
// time it took in ms, or -1.
double WaitUntilPlaying(const TFour& Four, int Ms) {
  TMotionProbe Probes[4];
  bool Playing[4] = {};
  QElapsedTimer Clock;
  Clock.start();
  while (Clock.elapsed() < Ms) {
    Wait(SampleMs);
    for (int I = 0; I < 4; ++I) {
      if (Playing[I]) continue;
      if (!Four.Running(I)) {
        Probes[I].Reset();
        continue;
      }
      Probes[I].Sample(Four.Picture(I));
      Playing[I] = Probes[I].Moving();
    }
    if (Playing[0] && Playing[1] && Playing[2] && Playing[3]) return double(Clock.elapsed());
  }
  return -1;
}

// Once all four play: lets them run, then prints
// "playing <ms> pss <MiB> cpu <share> still <0|1> uss <MiB>".
int MeasureOnceAllPlay(const TFour& Four) {
  const double PlayingMs = WaitUntilPlaying(Four, PlayLimitMs);
  if (PlayingMs < 0) {
    Say(QStringLiteral("error not all four played within %1 s").arg(PlayLimitMs / 1000));
    return 3;
  }
  const QList<int> Before = ProcessTree(int(getpid()));
  const double Start = CpuTicks(Before);
  Wait(SettleSeconds * 1000);
  const QList<int> Tree = ProcessTree(int(getpid()));
  const double Cpu = (CpuTicks(Tree) - Start) / double(sysconf(_SC_CLK_TCK)) / SettleSeconds;
  const TTreeMemory Memory = ProcessTreeMemory(int(getpid()));
  // Still playing, the pictures still moving.
  const bool Still = WaitUntilPlaying(Four, 10000) >= 0;
  Say(QStringLiteral("playing %1 pss %2 cpu %3 still %4 uss %5")
          .arg(PlayingMs, 0, 'f', 0)
          .arg(Memory.Pss, 0, 'f', 1)
          .arg(Cpu, 0, 'f', 3)
          .arg(Still ? 1 : 0)
          .arg(Memory.Uss, 0, 'f', 1));
  return 0;
}

int RunQuorvane(int Argc, char** Argv, const QString& PeerUrl) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  TApplication App(Argc, Argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QTemporaryDir Dir;
  AppDir = Dir.path();
  QFile Ini(Dir.filePath(QStringLiteral("Quorvane.ini")));
  Ini.open(QIODevice::WriteOnly);
  Ini.write(QStringLiteral("[Endpoints]\r\nVideoSite=%1\r\nShortLinks=%1\r\nCdn=%1\r\n").arg(PeerUrl).toUtf8());
  Ini.close();
  ChooseSceneGraphBackend();
  int Rc = 0;
  {
    TProgram Program;
    TMainForm& Form = *Program.MainForm();
    bool Started = false;
    QObject::connect(&Form, &TMainForm::Started, [&Started] { Started = true; });
    Form.show();
    if (!WaitFor([&] { return Started; }, 30000)) {
      Say(QStringLiteral("error the program did not start"));
      return 2;
    }
    for (int N = 1; N <= 4; ++N) {
      Form.findChild<QLineEdit*>(QStringLiteral("VideoID_%1").arg(N))->setText(QStringLiteral("spacedAAAAA"));
      Form.findChild<QToolButton*>(QStringLiteral("BtnVideoLoad_%1").arg(N))->click();
    }
    const TFour Four{[&](int I) { return Program.Player(I + 1)->PlayerState() == TPlayerState::psPlaying; },
                     [&](int I) {
                       TEdgeBrowser* Browser = Program.Player(I + 1)->WebBrowser();
                       return Browser != nullptr ? Browser->Grab() : QImage();
                     }};
    Rc = MeasureOnceAllPlay(Four);
    AppClosing = true;
    Form.close();
  }
  return Rc;
}

int RunBare(int Argc, char** Argv, const QString& PeerUrl) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication App(Argc, Argv);
  QWidget Window;
  Window.resize(1280, 720);
  auto* Grid = new QVBoxLayout(&Window);
  QWebEngineView* Views[4];
  bool Running[4] = {};
  for (auto*& View : Views) {
    View = new QWebEngineView(&Window);
    View->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    Grid->addWidget(View);
    View->setHtml(QStringLiteral("<body style='margin:0;background:#000'><video src='/clips/spacedAAAAA.webm' "
                                 "autoplay loop style='width:100%;height:100%'></video></body>"),
                  QUrl(PeerUrl + QStringLiteral("/")));
  }
  Window.show();
  const TFour Four{[&](int I) {
                     // The answer arrives with the next sample; a video once
                     // running is taken as running until it says otherwise.
                     Views[I]->page()->runJavaScript(
                         QStringLiteral("(function(){var v=document.querySelector('video');"
                                        "return !!v && !v.paused && v.currentTime > 0;})()"),
                         [&Running, I](const QVariant& Result) { Running[I] = Result.toBool(); });
                     return Running[I];
                   },
                   [&](int I) { return Views[I]->grab().toImage(); }};
  return MeasureOnceAllPlay(Four);
}

QString SelfPath;
QString FilesDir;

struct TRun {
  double PlayingMs = -1, Pss = -1, Uss = -1, Cpu = -1;
  bool Still = false;
  QString Error;
};

TRun RunChild(const char* Mode, const QString& PeerUrl) {
  QProcess Child;
  Child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  Child.start(SelfPath, {QString::fromLatin1(Mode), PeerUrl});
  Child.waitForFinished(PlayLimitMs + (SettleSeconds + 60) * 1000);
  if (Child.state() != QProcess::NotRunning) Child.kill(), Child.waitForFinished(10000);
  TRun Run;
  for (const QByteArray& Line : Child.readAllStandardOutput().split('\n')) {
    const QList<QByteArray> Out = Line.trimmed().split(' ');
    if (Out.value(0) == "error") Run.Error = QString::fromUtf8(Line.mid(6));
    if (Out.size() < 8 || Out[0] != "playing") continue;
    Run.PlayingMs = Out[1].toDouble();
    Run.Pss = Out[3].toDouble();
    Run.Cpu = Out[5].toDouble();
    Run.Still = Out[7] == "1";
    if (Out.size() >= 10) Run.Uss = Out[9].toDouble();
  }
  if (Run.Pss < 0 && Run.Error.isEmpty()) Run.Error = QStringLiteral("the child did not report");
  if (Run.Pss >= 0 && !Run.Still) Run.Error = QStringLiteral("a video stopped or its picture stood still");
  return Run;
}

// The bare views and the program taking turns, Rounds runs each.
void BM_FourPlayingAgainstBareViews(benchmark::State& State) {
  TLocalPeer Peer(FilesDir);
  if (!Peer.IsRunning()) {
    State.SkipWithError("the local peer did not start");
    return;
  }
  std::vector<double> Pss[2], Uss[2], Cpu[2], Playing[2];
  int Failed[2] = {};
  const char* const Names[2] = {"bare views", "program"};
  for (auto _ : State) {
    for (int Round = 0; Round < Rounds; ++Round)
      for (int Turn = 0; Turn < 2; ++Turn) {
        const int Side = (Round + Turn) % 2;
        const TRun Run = RunChild(Side == 0 ? "--bare" : "--quorvane", Peer.Url());
        if (!Run.Error.isEmpty()) {
          ++Failed[Side];
          std::fprintf(stderr, "%s: %s\n", Names[Side], qPrintable(Run.Error));
          continue;
        }
        Pss[Side].push_back(Run.Pss);
        Uss[Side].push_back(Run.Uss);
        Cpu[Side].push_back(Run.Cpu);
        Playing[Side].push_back(Run.PlayingMs);
      }
    State.SetIterationTime(1);
  }
  const TBenchSpread PssS[2] = {BenchSpread(Pss[0]), BenchSpread(Pss[1])};
  const TBenchSpread UssS[2] = {BenchSpread(Uss[0]), BenchSpread(Uss[1])};
  const TBenchSpread CpuS[2] = {BenchSpread(Cpu[0]), BenchSpread(Cpu[1])};
  const char* const Keys[2] = {"bare", "program"};
  for (int Side = 0; Side < 2; ++Side) {
    const std::string K = Keys[Side];
    State.counters[K + "_pss_mib"] = PssS[Side].Median;
    State.counters[K + "_pss_min"] = PssS[Side].Min;
    State.counters[K + "_pss_max"] = PssS[Side].Max;
    State.counters[K + "_uss_mib"] = UssS[Side].Median;
    State.counters[K + "_cpu_share"] = CpuS[Side].Median;
    State.counters[K + "_cpu_min"] = CpuS[Side].Min;
    State.counters[K + "_cpu_max"] = CpuS[Side].Max;
    State.counters[K + "_failed_runs"] = Failed[Side];
  }
  State.counters["pss_ratio"] = PssS[1].Median / PssS[0].Median;
  State.counters["cpu_ratio"] = CpuS[1].Median / CpuS[0].Median;
  std::printf("\nFour videos playing, %d s each, %d runs per side taking turns, median [min - max]:\n", SettleSeconds,
              Rounds);
  for (int Side = 0; Side < 2; ++Side)
    std::printf("  %-10s PSS %s MiB, USS %s MiB, CPU %s of a core, all playing after %s ms, failed runs %d\n",
                Names[Side], qPrintable(BenchSpreadText(PssS[Side], 1)), qPrintable(BenchSpreadText(UssS[Side], 1)),
                qPrintable(BenchSpreadText(CpuS[Side], 3)),
                qPrintable(BenchSpreadText(BenchSpread(Playing[Side]), 0)), Failed[Side]);
  std::printf("  program / bare views: memory %.2fx, CPU %.2fx (medians)\n\n", PssS[1].Median / PssS[0].Median,
              CpuS[1].Median / CpuS[0].Median);
  if (Pss[0].empty() || Pss[1].empty()) State.SkipWithError("no complete run of one side");
}
BENCHMARK(BM_FourPlayingAgainstBareViews)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc > 2 && std::strcmp(Argv[1], "--quorvane") == 0) return RunQuorvane(Argc, Argv, QString::fromLocal8Bit(Argv[2]));
  if (Argc > 2 && std::strcmp(Argv[1], "--bare") == 0) return RunBare(Argc, Argv, QString::fromLocal8Bit(Argv[2]));

  for (int I = 1; I + 1 < Argc; ++I)
    if (std::strcmp(Argv[I], "--rounds") == 0) Rounds = std::max(1, std::atoi(Argv[I + 1]));
  QCoreApplication App(Argc, Argv);
  SelfPath = QCoreApplication::applicationFilePath();
  QTemporaryDir Files;
  FilesDir = Files.path();
  // The clip every player plays.
  if (!MakeBenchClip(Files.filePath(QStringLiteral("clip.webm")))) return 1;
  benchmark::Initialize(&Argc, Argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
