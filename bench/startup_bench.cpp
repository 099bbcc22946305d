// Start-up time: from process start to the control window shown and to the
// end of OnShown, next to a bare Qt window holding one web view.
//
// Every iteration starts a fresh process (this program in a child mode) and
// times the lines it prints. Run: build/bench/bench_startup

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "app/ApplicationUnit.h"
#include "app/MainFormUnit.h"
#include "app/ProgramUnit.h"
#include "stores/LogUnit.h"

extern char** environ;

namespace {

std::string SelfPath;

void Say(const char* Line) {
  std::printf("%s\n", Line);
  std::fflush(stdout);
}

// Child: the real control window, with no network configured.
int RunQuorvaneChild(int Argc, char** Argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  TApplication App(Argc, Argv);
  QTemporaryDir Dir;
  AppDir = Dir.path();
  TProgram Program(TProgramWindows{false, false, false});
  TMainForm& Form = *Program.MainForm();
  QObject::connect(&Form, &TMainForm::Started, [] {
    Say("started");
    QCoreApplication::exit(0);
  });
  Form.show();
  QTimer::singleShot(0, [] { Say("shown"); });
  return QApplication::exec();
}

// Child: a bare window with one web view.
int RunBareChild(int Argc, char** Argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication App(Argc, Argv);
  QWidget Window;
  Window.resize(640, 426);
  auto* Layout = new QVBoxLayout(&Window);
  auto* View = new QWebEngineView(&Window);
  Layout->addWidget(View);
  View->setUrl(QUrl(QStringLiteral("about:blank")));
  Window.show();
  QTimer::singleShot(0, [] {
    Say("shown");
    QCoreApplication::exit(0);
  });
  return QApplication::exec();
}

struct TTimes {
  double ShownMs = -1;
  double StartedMs = -1;
};

TTimes TimeChild(const char* Mode) {
  int Pipe[2];
  if (::pipe(Pipe) != 0) return {};
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
  std::string Arg = std::string("--child=") + Mode;
  char* Args[] = {const_cast<char*>(SelfPath.c_str()), const_cast<char*>(Arg.c_str()), nullptr};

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
    const double Ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
    Pending.append(Buffer, size_t(N));
    size_t End = 0;
    while ((End = Pending.find('\n')) != std::string::npos) {
      const std::string Line = Pending.substr(0, End);
      Pending.erase(0, End + 1);
      if (Line == "shown") Times.ShownMs = Ms;
      if (Line == "started") Times.StartedMs = Ms;
    }
  }
  ::close(Pipe[0]);
  int Status = 0;
  ::waitpid(Pid, &Status, 0);
  return Times;
}

void Report(benchmark::State& State, double Sum, double Count, const char* Name) {
  State.counters[Name] = benchmark::Counter(Count > 0 ? Sum / Count : -1);
}

void BM_QuorvaneStartup(benchmark::State& State) {
  double Shown = 0, Started = 0, Runs = 0;
  for (auto _ : State) {
    const TTimes T = TimeChild("quorvane");
    if (T.StartedMs < 0) {
      State.SkipWithError("the child did not finish start-up");
      break;
    }
    State.SetIterationTime(T.StartedMs / 1000.0);
    Shown += T.ShownMs;
    Started += T.StartedMs;
    Runs += 1;
  }
  Report(State, Shown, Runs, "shown_ms");
  Report(State, Started, Runs, "onshown_ms");
}

void BM_BareWebViewWindow(benchmark::State& State) {
  double Shown = 0, Runs = 0;
  for (auto _ : State) {
    const TTimes T = TimeChild("bare");
    if (T.ShownMs < 0) {
      State.SkipWithError("the child did not show its window");
      break;
    }
    State.SetIterationTime(T.ShownMs / 1000.0);
    Shown += T.ShownMs;
    Runs += 1;
  }
  Report(State, Shown, Runs, "shown_ms");
}

BENCHMARK(BM_BareWebViewWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_QuorvaneStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc > 1 && std::strcmp(Argv[1], "--child=quorvane") == 0) return RunQuorvaneChild(Argc, Argv);
  if (Argc > 1 && std::strcmp(Argv[1], "--child=bare") == 0) return RunBareChild(Argc, Argv);

  char Path[4096];
  const ssize_t Len = ::readlink("/proc/self/exe", Path, sizeof Path - 1);
  SelfPath = Len > 0 ? std::string(Path, size_t(Len)) : std::string(Argv[0]);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);

  benchmark::Initialize(&Argc, Argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
