// Page-to-receiver messages through the injected call, the web channel and
// the bridge: the rate the page really offered next to the target, the rate
// received, latency (post to call, ticks of 100 ms included), and whether any
// message was lost or reordered; and what a flooding page
// costs: the time to get past one 10 MB message, and the main thread's time
// and the memory growth while a page posts 200,000 calls taking turns; and the
// main thread's longest stall (a 10 ms heartbeat) while a page repeats 10 MB
// messages, next to the same page sending nothing.
// Run: QT_QPA_PLATFORM=offscreen build/bench/bench_bridge

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/AppMessageUnit.h"
#include "bridge/BridgeCallsUnit.h"
#include "bridge/EdgeGateUnit.h"
#include "bridge/WebViewUnit.h"
#include "stores/LogUnit.h"

namespace {

class TCounter : public QObject, public TBridgeReceiver {
 public:
  std::vector<int> Order;
  std::vector<double> DelayMs;
  std::vector<double> SentMs;  // the page's clock when it posted each message
  void Tick(int Seq, double Sent) {
    Order.push_back(Seq);
    SentMs.push_back(Sent);
    DelayMs.push_back(double(QDateTime::currentMSecsSinceEpoch()) - Sent);
  }
  const TBridgeCallTable& BridgeCalls() const override {
    static const TBridgeCallTable Table{{BridgeCall("Tick", &TCounter::Tick)}};
    return Table;
  }
};

struct TSpread {
  double Median = -1, Min = -1, Max = -1;
};

TSpread Spread(std::vector<double> Values) {
  if (Values.empty()) return {};
  std::sort(Values.begin(), Values.end());
  const size_t N = Values.size();
  return {N % 2 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2, Values.front(), Values.back()};
}

void Counters(benchmark::State& State, const std::string& Name, const TSpread& S) {
  State.counters[Name] = S.Median;
  State.counters[Name + "_min"] = S.Min;
  State.counters[Name + "_max"] = S.Max;
}

// One run of Count distinct messages offered at about Rate per second, from
// a fresh gate on a loaded page.
struct TMessageRun {
  double Offered = 0;   // per second, from the page's own time stamps of the first and the last message sent
  double Received = 0;  // per second, from the first message sent to the last one received
  double Median = -1, P95 = -1, Lost = 0, Reordered = 0;
};

TMessageRun RunMessages(TEdgeBrowser& Browser, int Count, int Rate) {
  TCounter Counter;
  TEdgeGate Gate(&Counter, &Browser, QStringLiteral("delphi"), 0);
  // The page paces itself: each step posts every message due by its clock
  // (Rate per second since the first) and hands over to the next step
  // through a message port, which the throttling of a page's timers while it
  // is not on screen does not slow down. Each message carries the page's
  // clock (performance.timeOrigin + performance.now(), in ms with fractions)
  // when it was posted.
  Browser.ExecuteScript(QStringLiteral("(function () {"
                                       "  var count = %1, rate = %2, sent = 0, start = performance.now();"
                                       "  var next = new MessageChannel();"
                                       "  next.port1.onmessage = function () {"
                                       "    var due = Math.min(count, 1 + Math.floor((performance.now() - start) * rate / 1000));"
                                       "    for (; sent < due; sent++)"
                                       "      window.chrome.webview.postMessage('delphi:Tick(' + sent + ',' +"
                                       "          (performance.timeOrigin + performance.now()) + ')');"
                                       "    if (sent < count) next.port2.postMessage(0);"
                                       "  };"
                                       "  next.port2.postMessage(0);"
                                       "})();")
                            .arg(Count)
                            .arg(Rate));
  QElapsedTimer Clock;
  Clock.start();
  while (int(Counter.Order.size()) < Count && Clock.elapsed() < 60000) Wait(5);
  const double Ended = double(QDateTime::currentMSecsSinceEpoch());
  Wait(100);  // a straggler, had any gone missing, would still be counted as late rather than lost
  TMessageRun Run;
  Run.Lost = Count - double(Counter.Order.size());
  for (size_t I = 0; I < Counter.Order.size(); ++I)
    if (Counter.Order[I] != int(I)) ++Run.Reordered;
  // The time stamps of the messages that arrived: the first and the last
  // posted by the page.
  std::vector<double> Stamps;
  for (size_t I = 0; I < Counter.DelayMs.size(); ++I) Stamps.push_back(Counter.SentMs[I]);
  if (Stamps.size() > 1) {
    const auto [First, Last] = std::minmax_element(Stamps.begin(), Stamps.end());
    Run.Offered = (Stamps.size() - 1) / ((*Last - *First) / 1000.0);
    Run.Received = Counter.Order.size() / ((Ended - *First) / 1000.0);
  }
  std::vector<double> D = Counter.DelayMs;
  std::sort(D.begin(), D.end());
  Run.Median = D.empty() ? -1 : D[D.size() / 2];
  Run.P95 = D.empty() ? -1 : D[D.size() * 95 / 100];
  return Run;
}

// Count distinct messages offered at 10,000 and at 20,000 per second, the
// two rates taking turns, Runs runs each on the same page; reported per
// rate: what the page really offered (its own time stamps of the first and
// the last message sent) next to the target, what arrived per second, the
// delays, and any lost or reordered, as medians with min-max over the runs.
void BM_BridgeMessages(benchmark::State& State) {
  const int Count = int(State.range(0));
  const int Runs = int(State.range(1));
  const int Rates[] = {10000, 20000};
  TBenchQueue Queue;
  TBenchBrowser Page(QSize(200, 100));
  TEdgeBrowser& Browser = Page.Browser();
  if (!Page.LoadHtml(QStringLiteral("<html><body></body></html>"), QUrl(QStringLiteral("http://127.0.0.1:1/")))) {
    State.SkipWithError("the page did not load");
    return;
  }
  std::vector<TMessageRun> Done[2];
  for (auto _ : State) {
    QElapsedTimer Clock;
    Clock.start();
    for (int Run = 0; Run < Runs; ++Run)
      for (int Turn = 0; Turn < 2; ++Turn) {
        const int Which = (Run + Turn) % 2;
        Done[Which].push_back(RunMessages(Browser, Count, Rates[Which]));
      }
    State.SetIterationTime(Clock.elapsed() / 1000.0);
  }
  std::printf("\nPage messages, %d per run, %d runs per rate taking turns (median [min - max]):\n", Count, Runs);
  for (int Which = 0; Which < 2; ++Which) {
    const auto Of = [&](double TMessageRun::*Field) {
      std::vector<double> Values;
      for (const TMessageRun& Run : Done[Which]) Values.push_back(Run.*Field);
      return Spread(Values);
    };
    const std::string Prefix = "at" + std::to_string(Rates[Which] / 1000) + "k_";
    const TSpread Offered = Of(&TMessageRun::Offered);
    const TSpread Received = Of(&TMessageRun::Received);
    const TSpread Median = Of(&TMessageRun::Median);
    const TSpread P95 = Of(&TMessageRun::P95);
    const TSpread Lost = Of(&TMessageRun::Lost);
    const TSpread Reordered = Of(&TMessageRun::Reordered);
    Counters(State, Prefix + "offered_per_s", Offered);
    Counters(State, Prefix + "received_per_s", Received);
    Counters(State, Prefix + "median_delay_ms", Median);
    Counters(State, Prefix + "p95_delay_ms", P95);
    State.counters[Prefix + "lost_max"] = Lost.Max;
    State.counters[Prefix + "reordered_max"] = Reordered.Max;
    std::printf("  target %5d/s: offered %7.0f/s [%.0f - %.0f], received %7.0f/s [%.0f - %.0f], "
                "delay median %.1f ms [%.1f - %.1f], p95 %.1f ms [%.1f - %.1f], lost at most %.0f, "
                "reordered at most %.0f\n",
                Rates[Which], Offered.Median, Offered.Min, Offered.Max, Received.Median, Received.Min, Received.Max,
                Median.Median, Median.Min, Median.Max, P95.Median, P95.Min, P95.Max, Lost.Max, Reordered.Max);
  }
  std::printf("\n");
}
// 20,000 messages a run, 5 runs at each rate.
BENCHMARK(BM_BridgeMessages)->Args({20000, 5})->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The resident memory of this process in KB, from /proc.
double ResidentKB() {
  QFile Status(QStringLiteral("/proc/self/status"));
  if (!Status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& Line : Status.readAll().split('\n'))
    if (Line.startsWith("VmRSS:")) return Line.mid(6).trimmed().split(' ').value(0).toDouble();
  return -1;
}

// A page that floods its bridge: Script runs in the page, which then answers
// "return=done"; the tick serves the queue meanwhile.
void BM_BridgeFlood(benchmark::State& State, const QString& Script) {
  QTemporaryDir Dir;
  AppDir = Dir.path();
  int PeakWaiting = 0;
  TBenchQueue Queue([&] { PeakWaiting = std::max(PeakWaiting, AppMessageQueue->Count()); });
  TBenchBrowser Page(QSize(200, 100));
  TEdgeBrowser& Browser = Page.Browser();
  if (!Page.LoadHtml(QStringLiteral("<html><body></body></html>"), QUrl(QStringLiteral("http://127.0.0.1:1/")))) {
    State.SkipWithError("the page did not load");
    return;
  }

  double Calls = 0, GrowthKB = 0, PageDrops = 0;
  for (auto _ : State) {
    TCounter Counter;
    TEdgeGate Gate(&Counter, &Browser, QStringLiteral("delphi"), 0);
    const double Before = ResidentKB();
    bool Done = false;
    // A page that posts more than its relay keeps loses its answer too: the
    // run then ends a second after the last string or word of drops came.
    qint64 Drops = 0;
    QElapsedTimer Clock, Quiet;
    QObject Listener;
    QObject::connect(&Browser, &TEdgeBrowser::WebMessageReceived, &Listener, [&] { Quiet.start(); });
    QObject::connect(&Browser, &TEdgeBrowser::WebMessagesDropped, &Listener, [&](qint64 Count) {
      Drops += Count;
      Quiet.start();
    });
    Clock.start();
    Quiet.start();
    Gate.CallScript(Script + QStringLiteral("window.chrome.webview.postMessage('delphi:return=done');"),
                    [&](const QString&) { Done = true; });
    while (!Done && !(Drops > 0 && Quiet.elapsed() >= 1000) && Clock.elapsed() < 120000) Wait(5);
    State.SetIterationTime((Clock.elapsed() - (Done ? 0 : Quiet.elapsed())) / 1000.0);
    PageDrops = double(Drops);
    GrowthKB = ResidentKB() - Before;
    Wait(250);  // the last ticks
    Calls = double(Counter.Order.size());
  }
  State.counters["calls"] = Calls;
  State.counters["page_drops"] = PageDrops;  // strings the page's relay dropped unsent
  State.counters["peak_waiting"] = PeakWaiting;
  State.counters["rss_growth_kb"] = GrowthKB;
  State.counters["error_log_bytes"] = double(QFile(Dir.filePath(QStringLiteral("Error.log"))).size());
}
// One message of 10 MB ("1,1,1,..."), then the answer.
BENCHMARK_CAPTURE(BM_BridgeFlood, one_10MB_message,
                  QStringLiteral("window.chrome.webview.postMessage("
                                 "  'delphi:Tick(' + '1,'.repeat(5 * 1024 * 1024) + ')');"))
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// 200,000 calls taking turns, posted as fast as the page can.
BENCHMARK_CAPTURE(BM_BridgeFlood, calls_taking_turns,
                  QStringLiteral("for (var i = 0; i < 200000; i++)"
                                 "  window.chrome.webview.postMessage('delphi:Tick(' + (i % 2) + ',0)');"))
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The main thread's longest stall while a page posts: a 10 ms heartbeat runs
// on the main thread from the start until the page's answer has arrived. For
// about 3 s the page calls Send (a function body: one attempt, true when a
// message went out) once per step, counting the messages it sent and its
// steps, then answers "return=" + both; the bridge's tick runs meanwhile.
// The steps follow each other through a message port, which the page's
// timers' throttling (the view is not on screen) does not slow down.
void BM_BridgeBusyGap(benchmark::State& State, const QString& Send) {
  QTemporaryDir Dir;
  AppDir = Dir.path();
  TBenchQueue Queue;
  TBenchBrowser Page(QSize(200, 100));
  TEdgeBrowser& Browser = Page.Browser();
  if (!Page.LoadHtml(QStringLiteral("<html><body></body></html>"), QUrl(QStringLiteral("http://127.0.0.1:1/")))) {
    State.SkipWithError("the page did not load");
    return;
  }

  double LongestMs = 0, Beats = 0, Sent = -1, Steps = -1, Calls = 0, Seconds = 0, RefusalWords = 0;
  for (auto _ : State) {
    TCounter Counter;
    TEdgeGate Gate(&Counter, &Browser, QStringLiteral("delphi"), 0);
    QElapsedTimer Beat;
    qint64 Longest = 0;
    int BeatCount = 0;
    QTimer Heart;
    Heart.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Heart, &QTimer::timeout, [&] {
      Longest = std::max(Longest, Beat.restart());
      ++BeatCount;
    });
    int Refusals = 0;  // the web view's words of strings refused in the page
    QObject::connect(&Browser, &TEdgeBrowser::WebMessageRefused, &Heart, [&] { ++Refusals; });
    bool Done = false;
    QElapsedTimer Clock;
    Clock.start();
    Beat.start();
    Heart.start(10);
    Gate.CallScript(QStringLiteral("(function () {"
                                   "  var sent = 0, steps = 0, end = Date.now() + 3000;"
                                   "  var big = 'delphi:Tick(' + '1,'.repeat(5 * 1024 * 1024) + ')';"
                                   "  var send = function () { %1 };"
                                   "  var next = new MessageChannel();"
                                   "  next.port1.onmessage = function () {"
                                   "    if (Date.now() >= end) {"
                                   "      window.chrome.webview.postMessage('delphi:return=' + sent + ',' + steps);"
                                   "      return;"
                                   "    }"
                                   "    steps++;"
                                   "    if (send()) sent++;"
                                   "    next.port2.postMessage(0);"
                                   "  };"
                                   "  next.port2.postMessage(0);"
                                   "})();")
                        .arg(Send),
                    [&](const QString& Result) {
                      Sent = Result.section(QLatin1Char(','), 0, 0).toDouble();
                      Steps = Result.section(QLatin1Char(','), 1, 1).toDouble();
                      Done = true;
                    });
    while (!Done && Clock.elapsed() < 180000) Wait(5);
    Wait(250);  // the last ticks
    Heart.stop();
    Seconds = Clock.elapsed() / 1000.0;
    State.SetIterationTime(Seconds);
    LongestMs = double(Longest);
    Beats = BeatCount;
    Calls = double(Counter.Order.size());
    RefusalWords = Refusals;
    if (!Done) State.SkipWithError("the page never answered");
  }
  State.counters["longest_gap_ms"] = LongestMs;
  State.counters["heartbeats"] = Beats;
  State.counters["sent"] = Sent;  // counted by the page
  State.counters["page_steps"] = Steps;
  State.counters["calls"] = Calls;
  State.counters["refusal_words"] = RefusalWords;
  State.counters["error_log_entries"] =
      double(QString::fromUtf8([&] {
               QFile Log(QDir(AppDir).filePath(QStringLiteral("Error.log")));
               return Log.open(QIODevice::ReadOnly) ? Log.readAll() : QByteArray();
             }())
                 .count(QStringLiteral("TEdgeGate.WebMessageReceived")));
}
// The anchor: the same page loop, sending nothing.
BENCHMARK_CAPTURE(BM_BridgeBusyGap, page_sends_nothing, QStringLiteral("return false;"))
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// 10 MB messages through the page call, one after another.
BENCHMARK_CAPTURE(BM_BridgeBusyGap, repeated_10MB_messages,
                  QStringLiteral("window.chrome.webview.postMessage(big); return true;"))
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
// 10 MB messages around the page call: straight into the channel's transport
// when the page can reach it, else into the relay's event.
BENCHMARK_CAPTURE(BM_BridgeBusyGap, repeated_10MB_around_the_page_call,
                  QStringLiteral("if (typeof qt === 'object' && qt.webChannelTransport) {"
                                 "  qt.webChannelTransport.send(JSON.stringify("
                                 "      {type: 6, object: 'quorvaneHost', method: 'post', args: ['', big]}));"
                                 "  return true;"
                                 "}"
                                 "window.dispatchEvent(new CustomEvent('quorvane-post', {detail: big}));"
                                 "return true;"))
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int Argc, char** Argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication App(Argc, Argv);
  benchmark::Initialize(&Argc, Argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
