#pragma once
// What the benchmarks with a web view share: waiting while events run, the
// deferred-message queue served every 100 ms as the control window's tick
// does, and a shown host window with one web view filling it.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>
#include <functional>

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
