// Page-to-receiver messages through the injected call, the web channel and
// the bridge: throughput, latency (post to call, ticks of 100 ms included),
// and whether any message was lost or reordered.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_bridge

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebEngineView>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

#include "app/AppMessageUnit.h"
#include "bridge/BridgeCallsUnit.h"
#include "bridge/EdgeGateUnit.h"
#include "bridge/WebViewUnit.h"

namespace {

class TCounter : public QObject, public TBridgeReceiver {
 public:
  std::vector<int> Order;
  std::vector<double> DelayMs;
  void Tick(int Seq, double SentMs) {
    Order.push_back(Seq);
    DelayMs.push_back(double(QDateTime::currentMSecsSinceEpoch()) - SentMs);
  }
  const TBridgeCallTable& BridgeCalls() const override {
    static const TBridgeCallTable Table{{BridgeCall("Tick", &TCounter::Tick)}};
    return Table;
  }
};

void Wait(int Ms) {
  QEventLoop Loop;
  QTimer::singleShot(Ms, &Loop, &QEventLoop::quit);
  Loop.exec();
}

// Posts Count distinct messages at about Rate per second.
void BM_BridgeMessages(benchmark::State& State) {
  const int Count = int(State.range(0));
  const int Rate = int(State.range(1));
  TAppMessageQueue Queue;
  TAppMessageList Parked;
  AppMessageQueue = &Queue;
  QTimer Tick;
  QObject::connect(&Tick, &QTimer::timeout, [&] { ServeAppMessages(&Queue, Parked, [] { return Now(); }); });
  Tick.start(100);

  QWidget Host;
  Host.resize(200, 100);
  Host.show();
  TEdgeBrowser Browser(&Host);
  Browser.SetParentWindow(&Host);
  Browser.SetBounds(0, 0, 200, 100);
  bool Loaded = false;
  QObject::connect(Browser.View(), &QWebEngineView::loadFinished, [&] { Loaded = true; });
  Browser.NavigateToString(QStringLiteral("<html><body></body></html>"), QUrl(QStringLiteral("http://127.0.0.1:1/")));
  while (!Loaded) Wait(20);

  double Lost = 0, Reordered = 0, PerSecond = 0, Median = 0, P95 = 0;
  for (auto _ : State) {
    TCounter Counter;
    TEdgeGate Gate(&Counter, &Browser, QStringLiteral("delphi"), 0);
    // A burst every 4 ms, driven from here: the page's own timers are
    // throttled while it is not on screen.
    const int PerBurst = std::max(1, Rate / 250);
    int Sent = 0;
    QTimer Burst;
    QObject::connect(&Burst, &QTimer::timeout, [&] {
      const int N = std::min(PerBurst, Count - Sent);
      Browser.ExecuteScript(QStringLiteral("for (var i = %1; i < %2; i++)"
                                           "  window.chrome.webview.postMessage('delphi:Tick(' + i + ',' + Date.now() + ')');")
                                .arg(Sent)
                                .arg(Sent + N));
      Sent += N;
      if (Sent >= Count) Burst.stop();
    });
    Burst.start(4);
    QElapsedTimer Clock;
    Clock.start();
    while (int(Counter.Order.size()) < Count && Clock.elapsed() < 60000) Wait(5);
    const double Seconds = Clock.elapsed() / 1000.0;
    State.SetIterationTime(Seconds);
    Lost = Count - double(Counter.Order.size());
    Reordered = 0;
    for (size_t I = 0; I < Counter.Order.size(); ++I)
      if (Counter.Order[I] != int(I)) ++Reordered;
    PerSecond = Counter.Order.size() / Seconds;
    std::vector<double> D = Counter.DelayMs;
    std::sort(D.begin(), D.end());
    Median = D.empty() ? -1 : D[D.size() / 2];
    P95 = D.empty() ? -1 : D[D.size() * 95 / 100];
  }
  State.counters["received_per_s"] = PerSecond;
  State.counters["median_delay_ms"] = Median;
  State.counters["p95_delay_ms"] = P95;
  State.counters["lost"] = Lost;
  State.counters["reordered"] = Reordered;
  AppMessageQueue = nullptr;
}
// 20,000 messages offered at 10,000 and at 20,000 per second.
BENCHMARK(BM_BridgeMessages)->Args({20000, 10000})->Args({20000, 20000})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int Argc, char** Argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication App(Argc, Argv);
  benchmark::Initialize(&Argc, Argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
