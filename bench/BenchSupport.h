#pragma once
// What the benchmarks with a web view share: waiting while events run, the
// deferred-message queue served every 100 ms as the control window's tick
// does, and a shown host window with one web view filling it.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>
#include <cstring>
#include <functional>
#include <map>

#include "bridge/WebViewUnit.h"
#include "core/AppMessageUnit.h"
#include "core/DateTimeUnit.h"

// Runs events until Done holds or Ms have passed; whether Done holds.
inline bool WaitFor(const std::function<bool()>& Done, int Ms) {
  QElapsedTimer Clock;
  Clock.start();
  while (!Done() && Clock.elapsed() < Ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return Done();
}

// Runs the event loop, sleeping between events (unlike WaitFor's spin,
// which would take a core from the program under test), until Done holds or
// Ms have passed; whether Done holds.
inline bool WaitUntil(const std::function<bool()>& Done, int Ms) {
  QEventLoop Loop;
  QTimer Poll;
  QObject::connect(&Poll, &QTimer::timeout, &Loop, [&] {
    if (Done()) Loop.quit();
  });
  QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
  Poll.start(5);
  if (!Done()) Loop.exec();
  return Done();
}

// Runs events for Ms.
inline void Wait(int Ms) {
  QEventLoop Loop;
  QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
  Loop.exec();
}

// The process's deferred-message queue for the life of the object, served
// every 100 ms; OnTick runs before each serving.
class TBenchQueue {
 public:
  explicit TBenchQueue(std::function<void()> OnTick = nullptr) {
    AppMessageQueue = &FQueue;
    QObject::connect(&FTick, &QTimer::timeout, [this, OnTick = std::move(OnTick)] {
      if (OnTick) OnTick();
      ServeAppMessages(&FQueue, FParked, [] { return Now(); });
    });
    FTick.start(100);
  }
  ~TBenchQueue() {
    FTick.stop();
    AppMessageQueue = nullptr;
  }
  TAppMessageQueue& Queue() { return FQueue; }

 private:
  TAppMessageQueue FQueue;
  TAppMessageList FParked;
  QTimer FTick;
};

// A shown host window of Size with one web view filling it.
class TBenchBrowser {
 public:
  explicit TBenchBrowser(QSize Size) : FBrowser(&FHost) {
    FHost.resize(Size);
    FHost.show();
    FBrowser.SetParentWindow(&FHost);
    FBrowser.SetBounds(0, 0, Size.width(), Size.height());
    // Shown, so that its page draws frames as a page on screen does.
    FBrowser.SetVisible(true);
  }
  TEdgeBrowser& Browser() { return FBrowser; }
  // Shows Html as if it came from Base; whether it loaded within Ms.
  bool LoadHtml(const QString& Html, const QUrl& Base, int Ms = 30000) {
    bool Loaded = false;
    const auto Connection =
        QObject::connect(FBrowser.View(), &QWebEngineView::loadFinished, [&Loaded] { Loaded = true; });
    FBrowser.NavigateToString(Html, Base);
    const bool Done = WaitFor([&] { return Loaded; }, Ms);
    QObject::disconnect(Connection);
    return Done;
  }

 private:
  QWidget FHost;
  TEdgeBrowser FBrowser;
};

// What /proc says of each process now: its parent and the CPU ticks (user
// and system) it has used.
struct TProcStat {
  int Parent = 0;
  double Ticks = 0;
};
inline std::map<int, TProcStat> ReadProcStats() {
  std::map<int, TProcStat> Stats;
  for (const QString& Entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool Ok = false;
    const int Pid = Entry.toInt(&Ok);
    if (!Ok) continue;
    QFile Stat(QStringLiteral("/proc/%1/stat").arg(Pid));
    if (!Stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray Line = Stat.readAll();
    const QList<QByteArray> Fields = Line.mid(Line.lastIndexOf(')') + 2).split(' ');
    if (Fields.size() > 12) Stats[Pid] = {Fields[1].toInt(), Fields[11].toDouble() + Fields[12].toDouble()};
  }
  return Stats;
}

// Process Root and all its descendants in Stats, parents before children;
// Parents, when asked for, takes each one's parent.
inline QList<int> ProcessTreeOf(int Root, const std::map<int, TProcStat>& Stats,
                                std::map<int, int>* Parents = nullptr) {
  std::multimap<int, int> Children;
  for (const auto& [Pid, Stat] : Stats) Children.emplace(Stat.Parent, Pid);
  QList<int> Tree{Root};
  for (int I = 0; I < Tree.size(); ++I) {
    auto Range = Children.equal_range(Tree[I]);
    for (auto It = Range.first; It != Range.second; ++It) {
      Tree << It->second;
      if (Parents != nullptr) (*Parents)[It->second] = Tree[I];
    }
  }
  return Tree;
}

// The memory of process Root and its web processes (its descendants that
// are Chromium's, with a --type; others, such as a local peer the program
// started, are only named in Detail), in MiB: the sum of their proportional set sizes (PSS: each
// shared page split among the processes that map it) and of their unique set
// sizes (USS: the pages only that process maps, private clean and dirty).
// PSS rises when a process that shared pages ends, though nothing new was
// taken; USS does not. Own is Root's own share. Detail, when asked for, takes
// each process's "program 180.2/150.1, renderer #123 31.0/25.3, ..." (PSS/USS;
// the web process's --type, a renderer being what a zygote forked, with its
// id since renderers come and go; "not counted" before the others).
struct TTreeMemory {
  double Pss = 0, Uss = 0;
  double OwnPss = 0, OwnUss = 0;
  int Processes = 0;
};

inline TTreeMemory ProcessTreeMemory(int Root, QString* Detail = nullptr) {
  std::map<int, int> Parents;
  const QList<int> Tree = ProcessTreeOf(Root, ReadProcStats(), &Parents);
  std::map<int, QString> Types;
  for (int Pid : Tree) {
    QFile CommandLine(QStringLiteral("/proc/%1/cmdline").arg(Pid));
    if (CommandLine.open(QIODevice::ReadOnly))
      for (const QByteArray& Arg : CommandLine.readAll().split('\0'))
        if (Arg.startsWith("--type=")) Types[Pid] = QString::fromLatin1(Arg.mid(7));
  }
  TTreeMemory Memory;
  if (Detail != nullptr) Detail->clear();
  const auto Kib = [](const QByteArray& Line, const char* Key) {
    return Line.mid(int(std::strlen(Key))).trimmed().split(' ').value(0).toDouble();
  };
  for (int Pid : Tree) {
    QFile Rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(Pid));
    if (!Rollup.open(QIODevice::ReadOnly)) continue;
    double Pss = 0, Uss = 0;
    for (const QByteArray& Line : Rollup.readAll().split('\n'))
      if (Line.startsWith("Pss:")) Pss += Kib(Line, "Pss:");
      else if (Line.startsWith("Private_Clean:")) Uss += Kib(Line, "Private_Clean:");
      else if (Line.startsWith("Private_Dirty:")) Uss += Kib(Line, "Private_Dirty:");
    const bool Counted = Pid == Root || Types.count(Pid) > 0;
    if (Counted) {
      Memory.Pss += Pss / 1024.0;
      Memory.Uss += Uss / 1024.0;
      ++Memory.Processes;
    }
    if (Pid == Root) Memory.OwnPss = Pss / 1024.0, Memory.OwnUss = Uss / 1024.0;
    if (Detail == nullptr) continue;
    QString Type = Pid == Root         ? QStringLiteral("program")
                   : Types.count(Pid) > 0 ? Types[Pid]
                                          : QStringLiteral("not counted");
    if (Type == QLatin1String("renderer") ||
        (Type == QLatin1String("zygote") && Types.count(Parents[Pid]) && Types[Parents[Pid]] == Type))
      Type = QStringLiteral("renderer #%1").arg(Pid);
    if (!Counted) {
      QFile Name(QStringLiteral("/proc/%1/comm").arg(Pid));
      if (Name.open(QIODevice::ReadOnly))
        Type += QStringLiteral(" ") + QString::fromLocal8Bit(Name.readAll().trimmed());
    }
    if (!Detail->isEmpty()) *Detail += QStringLiteral(", ");
    *Detail += QStringLiteral("%1 %2/%3").arg(Type).arg(Pss / 1024.0, 0, 'f', 1).arg(Uss / 1024.0, 0, 'f', 1);
  }
  return Memory;
}

// The PSS of process Root and its descendants, in MiB (see ProcessTreeMemory).
inline double ProcessTreePssMiB(int Root) { return ProcessTreeMemory(Root).Pss; }

#include <QImage>
#include <algorithm>
#include <vector>

// The median of a set of figures with its smallest and largest; -1 each
// when there are none.
struct TBenchSpread {
  double Median = -1, Min = -1, Max = -1;
};

inline TBenchSpread BenchSpread(std::vector<double> Values) {
  if (Values.empty()) return {};
  std::sort(Values.begin(), Values.end());
  const size_t N = Values.size();
  return {N % 2 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2, Values.front(), Values.back()};
}

// "12.3 [10.1 - 15.2]": the median, then min - max.
inline QString BenchSpreadText(const TBenchSpread& S, int Decimals = 1) {
  return QStringLiteral("%1 [%2 - %3]")
      .arg(S.Median, 0, 'f', Decimals)
      .arg(S.Min, 0, 'f', Decimals)
      .arg(S.Max, 0, 'f', Decimals);
}

// Whether a picture (a video's web view) moves: each sample is compared,
// small, with the one before; moving once Runs samples in a row each
// changed in at least 10 of its 160 x 90 points.
class TMotionProbe {
 public:
  explicit TMotionProbe(int Runs = 2) : FRuns(Runs) {}
  void Sample(const QImage& Picture) {
    if (Picture.isNull()) {
      FRun = 0;
      return;
    }
    const QImage Small =
        Picture.scaled(160, 90, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_RGB32);
    int Changed = 0;
    if (FLast.size() == Small.size())
      for (int Y = 0; Y < Small.height(); ++Y) {
        const QRgb* A = reinterpret_cast<const QRgb*>(Small.constScanLine(Y));
        const QRgb* B = reinterpret_cast<const QRgb*>(FLast.constScanLine(Y));
        for (int X = 0; X < Small.width(); ++X)
          if (qAbs(qRed(A[X]) - qRed(B[X])) + qAbs(qGreen(A[X]) - qGreen(B[X])) + qAbs(qBlue(A[X]) - qBlue(B[X])) > 48)
            ++Changed;
      }
    FRun = Changed >= 10 ? FRun + 1 : 0;
    FLast = Small;
  }
  bool Moving() const { return FRun >= FRuns; }
  void Reset() {
    FRun = 0;
    FLast = QImage();
  }

 private:
  int FRuns;
  int FRun = 0;
  QImage FLast;
};

#include <QProcess>

// The clip the players' benchmarks play: 1280x720, 25 frames per second,
// 120 s of ffmpeg's moving test picture in VP8, copied to Path. Made once and
// kept in the temporary folder for later runs (encoding it takes minutes on
// a busy machine); whether Path holds it.
inline bool MakeBenchClip(const QString& Path) {
  const QString Kept = QDir::temp().filePath(QStringLiteral("quorvane_bench_clip_1280x720_120s.webm"));
  if (!QFile::exists(Kept)) {
    const QString Making = Kept + QStringLiteral(".part");
    if (QProcess::execute(QStringLiteral("ffmpeg"),
                          {"-y", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25:duration=120",
                           "-c:v", "libvpx", "-b:v", "1500k", "-deadline", "realtime", "-cpu-used", "8", "-f", "webm",
                           Making}) != 0 ||
        !QFile::rename(Making, Kept))
      return false;
  }
  QFile::remove(Path);
  return QFile::copy(Kept, Path);
}

#include <unistd.h>

// The CPU time, user and system, that process Root and all its descendants
// have used so far, in seconds (a process that ended meanwhile no longer
// counts: take both readings of a span over the same living processes).
inline double ProcessTreeCpuSeconds(int Root) {
  const std::map<int, TProcStat> Stats = ReadProcStats();
  double Sum = 0;
  for (int Pid : ProcessTreeOf(Root, Stats))
    if (const auto It = Stats.find(Pid); It != Stats.end()) Sum += It->second.Ticks;
  return Sum / double(sysconf(_SC_CLK_TCK));
}
