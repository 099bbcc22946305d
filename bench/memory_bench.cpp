// Memory and CPU of the whole program (all its processes) with four players
// each playing a 1280x720 clip, after 30 s, next to four bare Qt WebEngine
// views playing the same clip. Memory is the sum of the proportional set size
// (PSS) of the process and its descendants; CPU is the share of one core used
// during those 30 s.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_memory

#include <QApplication>
#include <QDir>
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
#include <map>
#include <unistd.h>

#include "../tests/LocalPeer.h"
#include "app/ApplicationUnit.h"
#include "app/MainFormUnit.h"
#include "BenchSupport.h"
#include "app/ProgramUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "stores/LogUnit.h"

namespace {

constexpr int SettleSeconds = 30;

// The process and all its descendants.
QList<int> ProcessTree(int Root) {
  std::multimap<int, int> Children;
  for (const QString& Entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool Ok = false;
    const int Pid = Entry.toInt(&Ok);
    if (!Ok) continue;
    QFile Stat(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!Stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray Line = Stat.readAll();
    const QList<QByteArray> Fields = Line.mid(Line.lastIndexOf(')') + 2).split(' ');
    if (Fields.size() > 1) Children.emplace(Fields[1].toInt(), Pid);
  }
  QList<int> Tree{Root};
  for (int I = 0; I < Tree.size(); ++I) {
    auto Range = Children.equal_range(Tree[I]);
    for (auto It = Range.first; It != Range.second; ++It) Tree << It->second;
  }
  return Tree;
}

double PssMiB(const QList<int>& Tree) {
  double Kib = 0;
  for (int Pid : Tree) {
    QFile Rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(Pid));
    if (!Rollup.open(QIODevice::ReadOnly)) continue;
    for (const QByteArray& Line : Rollup.readAll().split('\n'))
      if (Line.startsWith("Pss:")) Kib += Line.mid(4).trimmed().split(' ').value(0).toDouble();
  }
  return Kib / 1024.0;
}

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

// Lets the players run, then prints "pss <MiB> cpu <share>".
void Measure() {
  const QList<int> Before = ProcessTree(int(getpid()));
  const double Start = CpuTicks(Before);
  Wait(SettleSeconds * 1000);
  const QList<int> Tree = ProcessTree(int(getpid()));
  const double Cpu = (CpuTicks(Tree) - Start) / double(sysconf(_SC_CLK_TCK)) / SettleSeconds;
  std::printf("pss %.1f cpu %.3f\n", PssMiB(Tree), Cpu);
  std::fflush(stdout);
}

int RunQuorvane(int Argc, char** Argv, const QString& Files) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  TApplication App(Argc, Argv);
  TLocalPeer Peer(Files);
  QTemporaryDir Dir;
  AppDir = Dir.path();
  QFile Ini(Dir.filePath(QStringLiteral("Quorvane.ini")));
  Ini.open(QIODevice::WriteOnly);
  Ini.write(QStringLiteral("[Endpoints]\r\nVideoSite=%1\r\nShortLinks=%1\r\nCdn=%1\r\n").arg(Peer.Url()).toUtf8());
  Ini.close();
  TProgram Program(TProgramWindows{true, false, false});
  TMainForm& Form = *Program.MainForm();
  Form.show();
  Wait(1500);
  for (int N = 1; N <= 4; ++N) {
    Form.findChild<QLineEdit*>(QStringLiteral("VideoID_%1").arg(N))->setText(QStringLiteral("spacedAAAAA"));
    Form.findChild<QToolButton*>(QStringLiteral("BtnVideoLoad_%1").arg(N))->click();
  }
  Wait(8000);  // the players start 4 s after their page
  Measure();
  AppClosing = true;
  return 0;
}

int RunBare(int Argc, char** Argv, const QString& Files) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication App(Argc, Argv);
  TLocalPeer Peer(Files);
  QWidget Window;
  Window.resize(1280, 720);
  auto* Grid = new QVBoxLayout(&Window);
  for (int N = 0; N < 4; ++N) {
    auto* View = new QWebEngineView(&Window);
    View->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    Grid->addWidget(View);
    View->setHtml(QStringLiteral("<body style='margin:0;background:#000'><video src='/clips/spacedAAAAA.webm' "
                                 "autoplay loop style='width:100%;height:100%'></video></body>"),
                  QUrl(Peer.Url(QStringLiteral("/"))));
  }
  Window.show();
  Wait(9500);
  Measure();
  return 0;
}

QString SelfPath;
QString FilesDir;

void RunChild(benchmark::State& State, const char* Mode) {
  for (auto _ : State) {
    QProcess Child;
    Child.start(SelfPath, {QString::fromLatin1(Mode), FilesDir});
    Child.waitForFinished(180000);
    const QList<QByteArray> Out = Child.readAllStandardOutput().trimmed().split(' ');
    if (Out.size() < 4) {
      State.SkipWithError("the child did not report");
      return;
    }
    State.counters["pss_mib"] = Out[1].toDouble();
    State.counters["cpu_share"] = Out[3].toDouble();
  }
}

void BM_BareWebViews(benchmark::State& State) { RunChild(State, "--bare"); }
void BM_Quorvane(benchmark::State& State) { RunChild(State, "--quorvane"); }
BENCHMARK(BM_BareWebViews)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Quorvane)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc > 2 && std::strcmp(Argv[1], "--quorvane") == 0) return RunQuorvane(Argc, Argv, QString::fromLocal8Bit(Argv[2]));
  if (Argc > 2 && std::strcmp(Argv[1], "--bare") == 0) return RunBare(Argc, Argv, QString::fromLocal8Bit(Argv[2]));

  QCoreApplication App(Argc, Argv);
  SelfPath = QCoreApplication::applicationFilePath();
  QTemporaryDir Files;
  FilesDir = Files.path();
  // The clip every player plays: 1280x720.
  if (QProcess::execute(QStringLiteral("ffmpeg"),
                        {"-y", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25:duration=60",
                         "-c:v", "libvpx", "-b:v", "1500k", "-deadline", "realtime", "-cpu-used", "8",
                         Files.filePath(QStringLiteral("clip.webm"))}) != 0)
    return 1;
  benchmark::Initialize(&Argc, Argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
