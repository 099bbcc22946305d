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

// The memory of process Root and all its descendants (the program with its
// web processes): the sum of their proportional set sizes (PSS), in MiB.
// Detail, when given, takes each process's share: "program 180.2,
// renderer 31.0, ..." (the web process's --type).
inline double ProcessTreePssMiB(int Root, QString* Detail = nullptr) {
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
  double Kib = 0;
  if (Detail != nullptr) Detail->clear();
  for (int Pid : Tree) {
    QFile Rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(Pid));
    if (!Rollup.open(QIODevice::ReadOnly)) continue;
    double Own = 0;
    for (const QByteArray& Line : Rollup.readAll().split('\n'))
      if (Line.startsWith("Pss:")) Own += Line.mid(4).trimmed().split(' ').value(0).toDouble();
    Kib += Own;
    if (Detail == nullptr) continue;
    QFile CommandLine(QStringLiteral("/proc/%1/cmdline").arg(Pid));
    QString Type = Pid == Root ? QStringLiteral("program") : QStringLiteral("other");
    if (CommandLine.open(QIODevice::ReadOnly))
      for (const QByteArray& Arg : CommandLine.readAll().split('\0'))
        if (Arg.startsWith("--type=")) Type = QString::fromLatin1(Arg.mid(7));
    if (!Detail->isEmpty()) *Detail += QStringLiteral(", ");
    *Detail += QStringLiteral("%1 %2").arg(Type).arg(Own / 1024.0, 0, 'f', 1);
  }
  return Kib / 1024.0;
}
