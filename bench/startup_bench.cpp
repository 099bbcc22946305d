// Start-up time of the whole program as a user meets it: from process start
// to the control window shown, to the end of OnShown, and to all four
// players playing the pages the settings restored (each player's state
// "playing" and its picture moving), with the player window and the
// program's renderer choice. The anchor, taking turns with it in the same
// run: a bare Qt window with four web views playing the same clip, timed to
// shown and to all four videos playing with moving pictures.
//
// Every run starts a fresh process (this program in a child mode) and times
// the lines it prints; the local peer (tests/peers) serves both, started once
// by the parent. Reported: medians with min-max over the runs.
// The program starts its restored players one after another (4 s apart,
// the first 8 s after start-up), so "all playing" includes those waits.
// Run: build/bench/bench_startup [--rounds N]

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "../tests/LocalPeer.h"
#include "BenchSupport.h"
#include "app/ApplicationUnit.h"
#include "app/MainFormUnit.h"
#include "app/ProgramUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "stores/LogUnit.h"

extern char** environ;

namespace {

constexpr int PlayLimitMs = 60000;  // a child that does not get all four playing by then fails
constexpr int SampleMs = 200;
const char* const VideoId = "spacedAAAAA";

std::string SelfPath;
int Rounds = 3;

void Say(const QString& Line) {
  std::printf("%s\n", qPrintable(Line));
  std::fflush(stdout);
}

// Child: the whole program as RunProgram starts it (the shared GL context,
// the renderer choice), with the player window, its settings restoring four
// players to the peer's clip.
int RunQuorvaneChild(int Argc, char** Argv, const QString& PeerUrl) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  TApplication App(Argc, Argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QTemporaryDir Dir;
  AppDir = Dir.path();
  QFile Ini(Dir.filePath(QStringLiteral("Quorvane.ini")));
  Ini.open(QIODevice::WriteOnly);
  QByteArray Settings = QStringLiteral("[Endpoints]\r\nVideoSite=%1\r\nShortLinks=%1\r\nCdn=%1\r\n"
                                       "[General]\r\nBackupDesktop=1\r\n[NonUI]\r\n")
                            .arg(PeerUrl)
                            .toUtf8();
  for (int N = 1; N <= 4; ++N) Settings += QStringLiteral("Player%1_VideoID=%2\r\n").arg(N).arg(VideoId).toUtf8();
  Ini.write(Settings);
  Ini.close();
  ChooseSceneGraphBackend();

  TProgram Program;
  TMainForm& Form = *Program.MainForm();
  std::map<int, TMotionProbe> Probes;
  std::map<int, bool> Playing;
  QTimer Sampler;
  QObject::connect(&Sampler, &QTimer::timeout, [&] {
    if (!Program.Player(1)) return;
    for (int N = 1; N <= 4; ++N) {
      if (Playing[N]) continue;
      TYoutubeCtrl* Ctrl = Program.Player(N);
      if (Ctrl == nullptr || Ctrl->PlayerState() != TPlayerState::psPlaying || Ctrl->WebBrowser() == nullptr) {
        Probes[N].Reset();
        continue;
      }
      Probes[N].Sample(Ctrl->WebBrowser()->Grab());
      if (!Probes[N].Moving()) continue;
      Playing[N] = true;
      Say(QStringLiteral("playing %1").arg(N));
    }
    if (Playing[1] && Playing[2] && Playing[3] && Playing[4]) {
      Say(QStringLiteral("all"));
      AppClosing = true;
      QCoreApplication::exit(0);
    }
  });
  QObject::connect(&Form, &TMainForm::Started, [&] {
    Say(QStringLiteral("started"));
    Sampler.start(SampleMs);
  });
  Form.show();
  QTimer::singleShot(0, [] { Say(QStringLiteral("shown")); });
  QTimer::singleShot(PlayLimitMs, [] { QCoreApplication::exit(1); });
  const int Rc = QApplication::exec();
  Form.close();
  return Rc;
}

// Child: a bare window with four web views, each playing the peer's clip.
int RunBareChild(int Argc, char** Argv, const QString& PeerUrl) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication App(Argc, Argv);
  QWidget Window;
  Window.resize(1280, 720);
  auto* Layout = new QVBoxLayout(&Window);
  QWebEngineView* Views[4];
  for (auto*& View : Views) {
    View = new QWebEngineView(&Window);
    View->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    Layout->addWidget(View);
    View->setHtml(QStringLiteral("<body style='margin:0;background:#000'><video src='/clips/%1.webm' "
                                 "autoplay loop style='width:100%;height:100%'></video></body>")
                      .arg(VideoId),
                  QUrl(PeerUrl + QStringLiteral("/")));
  }
  Window.show();
  QTimer::singleShot(0, [] { Say(QStringLiteral("shown")); });
  TMotionProbe Probes[4];
  bool Playing[4] = {};
  bool Running[4] = {};
  QTimer Sampler;
  QObject::connect(&Sampler, &QTimer::timeout, [&] {
    for (int I = 0; I < 4; ++I) {
      if (Playing[I]) continue;
      Views[I]->page()->runJavaScript(
          QStringLiteral("(function(){var v=document.querySelector('video');"
                         "return !!v && !v.paused && v.currentTime > 0;})()"),
          [&Running, I](const QVariant& Result) { Running[I] = Result.toBool(); });
      if (!Running[I]) {
        Probes[I].Reset();
        continue;
      }
      Probes[I].Sample(Views[I]->grab().toImage());
      if (!Probes[I].Moving()) continue;
      Playing[I] = true;
      Say(QStringLiteral("playing %1").arg(I + 1));
    }
    if (Playing[0] && Playing[1] && Playing[2] && Playing[3]) {
      Say(QStringLiteral("all"));
      QCoreApplication::exit(0);
    }
  });
  Sampler.start(SampleMs);
  QTimer::singleShot(PlayLimitMs, [] { QCoreApplication::exit(1); });
  return QApplication::exec();
}

struct TTimes {
  double ShownMs = -1;
  double StartedMs = -1;
  double AllMs = -1;
  double FirstMs = -1;  // the first player playing
};

TTimes TimeChild(const char* Mode, const QString& PeerUrl) {
  int Pipe[2];
  if (::pipe(Pipe) != 0) return {};
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
  std::string Arg = std::string("--child=") + Mode;
  std::string Url = PeerUrl.toStdString();
  char* Args[] = {const_cast<char*>(SelfPath.c_str()), const_cast<char*>(Arg.c_str()), const_cast<char*>(Url.c_str()),
                  nullptr};

  const auto Start = std::chrono::steady_clock::now();
  pid_t Pid = 0;
  const int Rc = posix_spawn(&Pid, SelfPath.c_str(), &Actions, nullptr, Args, environ);
  posix_spawn_file_actions_destroy(&Actions);
  ::close(Pipe[1]);
  TTimes Times;
  if (Rc != 0) {
    ::close(Pipe[0]);
    return Times;
  }
  std::string Pending;
  char Buffer[256];
  ssize_t N = 0;
  while ((N = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0) {
    const double Ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
    Pending.append(Buffer, size_t(N));
    size_t End = 0;
    while ((End = Pending.find('\n')) != std::string::npos) {
      const std::string Line = Pending.substr(0, End);
      Pending.erase(0, End + 1);
      if (Line == "shown") Times.ShownMs = Ms;
      if (Line == "started") Times.StartedMs = Ms;
      if (Line.rfind("playing ", 0) == 0 && Times.FirstMs < 0) Times.FirstMs = Ms;
      if (Line == "all") Times.AllMs = Ms;
    }
  }
  ::close(Pipe[0]);
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  return Times;
}

QString FilesDir;

// The program and the bare window taking turns, Rounds runs each.
void BM_StartupUntilFourPlay(benchmark::State& State) {
  TLocalPeer Peer(FilesDir);
  if (!Peer.IsRunning()) {
    State.SkipWithError("the local peer did not start");
    return;
  }
  std::vector<double> QShown, QStarted, QFirst, QAll, BShown, BFirst, BAll;
  int Failed = 0;
  for (auto _ : State) {
    for (int Round = 0; Round < Rounds; ++Round)
      for (int Turn = 0; Turn < 2; ++Turn) {
        const bool Program = (Round + Turn) % 2 == 0;
        const TTimes T = TimeChild(Program ? "quorvane" : "bare", Peer.Url());
        if (T.AllMs < 0) {
          ++Failed;
          std::fprintf(stderr, "%s: not all four played within %d s\n", Program ? "program" : "bare window",
                       PlayLimitMs / 1000);
          continue;
        }
        if (Program) {
          QShown.push_back(T.ShownMs);
          QStarted.push_back(T.StartedMs);
          QFirst.push_back(T.FirstMs);
          QAll.push_back(T.AllMs);
        } else {
          BShown.push_back(T.ShownMs);
          BFirst.push_back(T.FirstMs);
          BAll.push_back(T.AllMs);
        }
      }
    State.SetIterationTime(BenchSpread(QAll).Median / 1000.0);
  }
  const auto Put = [&](const char* Name, const std::vector<double>& Values) {
    const TBenchSpread S = BenchSpread(Values);
    State.counters[std::string(Name) + "_ms"] = S.Median;
    State.counters[std::string(Name) + "_min"] = S.Min;
    State.counters[std::string(Name) + "_max"] = S.Max;
    return S;
  };
  const TBenchSpread QAllS = Put("program_all_playing", QAll);
  const TBenchSpread BAllS = Put("bare_all_playing", BAll);
  Put("program_shown", QShown);
  Put("program_onshown", QStarted);
  Put("program_first_playing", QFirst);
  Put("bare_shown", BShown);
  Put("bare_first_playing", BFirst);
  State.counters["failed_runs"] = Failed;
  std::printf("\nStart-up until four pages play, %d runs each taking turns, ms, median [min - max]:\n", Rounds);
  std::printf("  program:     shown %s, OnShown done %s, first playing %s, all four playing %s\n",
              qPrintable(BenchSpreadText(BenchSpread(QShown), 0)), qPrintable(BenchSpreadText(BenchSpread(QStarted), 0)),
              qPrintable(BenchSpreadText(BenchSpread(QFirst), 0)), qPrintable(BenchSpreadText(QAllS, 0)));
  std::printf("  bare window: shown %s, first playing %s, all four playing %s\n",
              qPrintable(BenchSpreadText(BenchSpread(BShown), 0)), qPrintable(BenchSpreadText(BenchSpread(BFirst), 0)),
              qPrintable(BenchSpreadText(BAllS, 0)));
  std::printf("  failed runs: %d\n\n", Failed);
  if (QAll.empty() || BAll.empty()) State.SkipWithError("no complete run of one side");
}
BENCHMARK(BM_StartupUntilFourPlay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc > 2 && std::strcmp(Argv[1], "--child=quorvane") == 0)
    return RunQuorvaneChild(Argc, Argv, QString::fromLocal8Bit(Argv[2]));
  if (Argc > 2 && std::strcmp(Argv[1], "--child=bare") == 0)
    return RunBareChild(Argc, Argv, QString::fromLocal8Bit(Argv[2]));

  for (int I = 1; I + 1 < Argc; ++I)
    if (std::strcmp(Argv[I], "--rounds") == 0) Rounds = std::max(1, std::atoi(Argv[I + 1]));
  char Path[4096];
  const ssize_t Len = ::readlink("/proc/self/exe", Path, sizeof Path - 1);
  SelfPath = Len > 0 ? std::string(Path, size_t(Len)) : std::string(Argv[0]);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);

  QCoreApplication App(Argc, Argv);
  QTemporaryDir Files;
  FilesDir = Files.path();
  // The clip every page plays.
  if (!MakeBenchClip(Files.filePath(QStringLiteral("clip.webm")))) return 1;
  benchmark::Initialize(&Argc, Argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
