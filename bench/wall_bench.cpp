// The wall: the whole program with 9 and 16 cells playing live cameras of
// the local peer, each case next to its anchor, the same number of bare Qt
// WebEngine views (hls.js as the camera page loads it, in a window of the
// player window's cell area, each view at its cell's place and size, playing
// the same streams), the two taking turns in one run, each in a child
// process of its own (the peer runs in the parent, outside both measured
// trees). Per case:
// - wall9, wall16: 9 and 16 cells of the peer's 360p camera; CPU (the share
//   of one core, all the child's processes) over SettleSeconds and memory
//   (PSS and USS of the child and its web processes) at the end of them;
// - ladder: a 3x3 wall of the peer's ladder camera (360p, 720p, 1080p) against
//   nine bare views of the same master playlist; the same figures, with the
//   picture height each cell plays;
// - gap: the largest gap of a 10 ms main-thread timer while a 2x2 wall
//   starts and plays, the wall becomes 4x4 (twelve cells more start) and
//   then 3x3, each step waited out until every cell plays (and which step
//   it fell in); the anchor makes and drops its views the same way;
// - switch: a 3x3 wall of cameras A, then all nine loaded at once with
//   cameras B, then A again (Switches times): how long until every cell
//   plays its new camera.
// Each side counts only once every cell plays with a moving picture (the
// program's players say "playing", the bare views' videos run, and grabs of
// each web view move); the CPU cases check again after their span, and the
// gap and switch cases, which must not grab while they time, check after.
// A cell plays its camera when its page's video has shown 10 frames of that
// camera's stream and shows more.
// Run: QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 build/bench/bench_wall [--rounds N]
//      [--benchmark_filter=BM_Wall/ladder]

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

#include "../tests/LocalPeer.h"
#include "BenchSupport.h"
#include "app/ApplicationUnit.h"
#include "app/MainFormUnit.h"
#include "app/ProgramUnit.h"
#include "players/LayoutUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "resources/ResourceUnit.h"
#include "sources/HttpClientUnit.h"
#include "stores/LogUnit.h"

namespace {

constexpr int SettleSeconds = 20;
constexpr int PlayLimitMs = 90000;
constexpr int SampleMs = 250;
constexpr int Switches = 3;
const QSize WallArea(1280, 720);  // the player window's cells at its first size

int Rounds = 2;

void Say(const QString& Line) {
  std::printf("%s\n", qPrintable(Line));
  std::fflush(stdout);
}

// Camera code N (1..) of a set: the 360p rung alone, or the whole ladder.
QString CameraCode(int N, bool Ladder) {
  return QStringLiteral("ladder%1%2").arg(N, 2, 10, QLatin1Char('0')).arg(Ladder ? QString() : QStringLiteral("-360p"));
}

// What a page's video shows, as the probe script answers it.
struct TVideoNow {
  QString Stream;
  int Frames = 0, Height = 0;
  bool Running = false;
};

const char* const ProbeScript =
    "(function(){var v=document.querySelector('video');if(!v)return '';"
    "var q=v.getVideoPlaybackQuality?v.getVideoPlaybackQuality().totalVideoFrames:0;"
    "return (typeof ServerUrl!=='undefined'?ServerUrl:'')+'|'+q+'|'+v.videoHeight+'|'+(v.paused?0:1);})()";

// A wall either side shows: cells the program's or bare views, with how to
// look at them.
class TWallSide {
 public:
  virtual ~TWallSide() = default;
  // Shows Layout with cell First + I loading camera Codes[I] (the other
  // cells go on with what they play).
  virtual void Show(const QString& Layout, const QStringList& Codes, int First = 0) = 0;
  virtual int Count() const = 0;
  // Whether cell I's player says it plays (the program's state; a bare view
  // has none).
  virtual bool SaysPlaying(int I) const = 0;
  virtual QWebEngineView* View(int I) const = 0;
  virtual QImage Picture(int I) const = 0;

  // Asks each cell's page what its video shows; the answers come while
  // events run.
  void Probe() {
    FNow.resize(size_t(Count()));
    for (int I = 0; I < Count(); ++I) {
      QWebEngineView* V = View(I);
      if (V == nullptr) continue;
      QPointer<QWebEngineView> Guard(V);
      V->page()->runJavaScript(QString::fromLatin1(ProbeScript), [this, I, Guard](const QVariant& Answer) {
        if (Guard.isNull() || size_t(I) >= FNow.size()) return;
        const QStringList Parts = Answer.toString().split(QLatin1Char('|'));
        if (Parts.size() < 4) return;
        FNow[size_t(I)] = {Parts[0], Parts[1].toInt(), Parts[2].toInt(), Parts[3] == QLatin1String("1")};
      });
    }
  }
  const TVideoNow& Now(int I) const {
    static const TVideoNow None;
    return size_t(I) < FNow.size() ? FNow[size_t(I)] : None;
  }
  void Forget() { FNow.assign(size_t(Count()), TVideoNow()); }

 private:
  std::vector<TVideoNow> FNow;
};

class TProgramWall : public TWallSide {
 public:
  TProgramWall(TProgram& Program, QString CameraService) : FProgram(Program), FCameraService(std::move(CameraService)) {}
  void Show(const QString& Layout, const QStringList& Codes, int First) override {
    if (FProgram.Layout().Name != Layout) FProgram.SetLayout(*FindLayout(Layout));
    FCount = int(FProgram.Layout().Cells.size());
    for (int I = 0; I < Codes.size() && First + I < FCount; ++I)
      FProgram.Player(First + I + 1)->Load({FCameraService + QStringLiteral("/embed/") + Codes[I], TLoadOrigin::Menu});
    Forget();
  }
  int Count() const override { return FCount; }
  bool SaysPlaying(int I) const override {
    return FProgram.Player(I + 1) != nullptr && FProgram.Player(I + 1)->PlayerState() == TPlayerState::psPlaying;
  }
  QWebEngineView* View(int I) const override {
    TYoutubeCtrl* Player = FProgram.Player(I + 1);
    return Player != nullptr && Player->WebBrowser() != nullptr ? Player->WebBrowser()->View() : nullptr;
  }
  QImage Picture(int I) const override {
    TYoutubeCtrl* Player = FProgram.Player(I + 1);
    return Player != nullptr && Player->WebBrowser() != nullptr ? Player->WebBrowser()->Grab() : QImage();
  }

 private:
  TProgram& FProgram;
  QString FCameraService;
  int FCount = 0;
};

// Bare views in a window of the wall's area, each at its cell's rectangle,
// each page hls.js (the version the camera page loads, from the peer as
// its CDN) playing the stream in a video element that fills it.
class TBareWall : public TWallSide {
 public:
  TBareWall(QString PeerUrl, QString CameraService) : FPeerUrl(std::move(PeerUrl)), FCameraService(std::move(CameraService)) {
    const QRegularExpressionMatch Version =
        QRegularExpression(QStringLiteral("npm/hls\\.js@([0-9.]+)/")).match(LoadTextFromResource(QStringLiteral("RtspMe_Edge")));
    FHlsVersion = Version.captured(1);
    FWindow.resize(WallArea);
    FWindow.setStyleSheet(QStringLiteral("background:#000"));
    FWindow.show();
  }
  void Show(const QString& Layout, const QStringList& Codes, int First) override {
    const std::vector<QRect> Rects = CellRects(*FindLayout(Layout), WallArea);
    while (FViews.size() > Rects.size()) {
      delete FViews.back();
      FViews.pop_back();
    }
    while (FViews.size() < Rects.size()) {
      auto* View = new QWebEngineView(&FWindow);
      View->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
      View->show();
      FViews.push_back(View);
    }
    for (size_t I = 0; I < Rects.size(); ++I) FViews[I]->setGeometry(Rects[I]);
    for (int I = 0; I < Codes.size() && size_t(First + I) < FViews.size(); ++I)
      FViews[size_t(First + I)]->setHtml(Page(Codes[I]), QUrl(FPeerUrl + "/"));
    Forget();
  }
  int Count() const override { return int(FViews.size()); }
  bool SaysPlaying(int I) const override { return Now(I).Running; }
  QWebEngineView* View(int I) const override { return FViews[size_t(I)]; }
  QImage Picture(int I) const override { return FViews[size_t(I)]->grab().toImage(); }
  QString HlsVersion() const { return FHlsVersion; }

 private:
  QString Page(const QString& Code) const {
    return QStringLiteral(
               "<!DOCTYPE html><html><head><meta charset='utf-8'><script src='%1/npm/hls.js@%2/dist/hls.min.js'>"
               "</script><style>body{margin:0;background:#000}video{position:absolute;top:0;left:0;width:100%;"
               "height:100%}</style></head><body><video id='video' muted autoplay playsinline></video><script>"
               "var ServerUrl='%3/hls/%4/index.m3u8?token=abc&e=1';var video=document.getElementById('video');"
               "var hls=new Hls({backBufferLength:30,enableWorker:false});hls.loadSource(ServerUrl);"
               "hls.attachMedia(video);hls.on(Hls.Events.MANIFEST_PARSED,function(){var p=video.play();"
               "if(p&&p.catch)p.catch(function(){});});hls.on(Hls.Events.ERROR,function(e,d){if(!d.fatal)return;"
               "if(d.type===Hls.ErrorTypes.NETWORK_ERROR)hls.startLoad();"
               "else if(d.type===Hls.ErrorTypes.MEDIA_ERROR)hls.recoverMediaError();});</script></body></html>")
        .arg(FPeerUrl, FHlsVersion, FCameraService, Code);
  }

  QString FPeerUrl, FCameraService, FHlsVersion;
  QWidget FWindow;
  std::vector<QWebEngineView*> FViews;
};

// Whether every cell plays its camera Codes[I] (when given), judged from the
// probes alone: the page's stream is that camera's, its video runs and has
// shown at least 10 frames, more than at the probe before. Probes go out
// every SampleMs however often it is asked; once all play, it stays so.
class TPlayWatch {
 public:
  explicit TPlayWatch(TWallSide& Side, QStringList Codes = {}) : FSide(Side), FCodes(std::move(Codes)) {}
  bool AllPlay() {
    if (FAll) return true;
    if (FClock.isValid() && FClock.elapsed() < SampleMs) return false;
    FClock.start();
    FLast.resize(size_t(FSide.Count()), -1);
    bool All = FSide.Count() > 0;
    for (int I = 0; I < FSide.Count(); ++I) {
      const TVideoNow& Now = FSide.Now(I);
      const bool Own = I >= FCodes.size() || Now.Stream.contains(QStringLiteral("/") + FCodes[I] + QStringLiteral("/"));
      const bool Plays = Own && Now.Running && Now.Frames >= 10 && FLast[size_t(I)] >= 0 &&
                         Now.Frames > FLast[size_t(I)] && FSide.SaysPlaying(I);
      FLast[size_t(I)] = Own ? Now.Frames : -1;
      All = All && Plays;
    }
    // The answers to these come before the next look.
    FSide.Probe();
    return FAll = All;
  }

 private:
  TWallSide& FSide;
  QStringList FCodes;
  std::vector<int> FLast;
  QElapsedTimer FClock;
  bool FAll = false;
};

// Waits up to Ms until every cell plays with a moving picture (grabbed);
// the time it took in ms, or -1.
double WaitUntilMoving(TWallSide& Side, int Ms) {
  std::vector<TMotionProbe> Probes(size_t(Side.Count()));
  std::vector<bool> Moving(size_t(Side.Count()), false);
  QElapsedTimer Clock;
  Clock.start();
  while (Clock.elapsed() < Ms) {
    Side.Probe();
    Wait(SampleMs);
    bool All = true;
    for (int I = 0; I < Side.Count(); ++I) {
      if (Moving[size_t(I)]) continue;
      if (!Side.SaysPlaying(I)) {
        Probes[size_t(I)].Reset();
        All = false;
        continue;
      }
      Probes[size_t(I)].Sample(Side.Picture(I));
      Moving[size_t(I)] = Probes[size_t(I)].Moving();
      All = All && Moving[size_t(I)];
    }
    if (All) return double(Clock.elapsed());
  }
  return -1;
}

// The picture heights the cells play, "360x9" or "360x7 1080x2".
QString Heights(TWallSide& Side) {
  Side.Probe();
  Wait(500);
  std::map<int, int> Count;
  for (int I = 0; I < Side.Count(); ++I) ++Count[Side.Now(I).Height];
  QStringList Out;
  for (const auto& [Height, N] : Count) Out << QStringLiteral("%1x%2").arg(Height).arg(N);
  return Out.join(QLatin1Char('_'));
}

// A 10 ms timer on the main thread and its longest gap, with the step it
// ended in.
class TGapWatch {
 public:
  TGapWatch() {
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(10);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      const qint64 Now = FClock.nsecsElapsed();
      const double Gap = double(Now - FLast) / 1e6;
      FLast = Now;
      if (Gap > FLongest) FLongest = Gap, FLongestStep = FStep;
    });
  }
  void Start(const QString& Step) {
    FStep = Step;
    FClock.start();
    FLast = 0;
    FTimer.start();
  }
  void Step(const QString& Step) { FStep = Step; }
  void Stop() { FTimer.stop(); }
  double Longest() const { return FLongest; }
  QString LongestStep() const { return FLongestStep; }

 private:
  QTimer FTimer;
  QElapsedTimer FClock;
  qint64 FLast = 0;
  double FLongest = 0;
  QString FStep, FLongestStep;
};

// Codes First..First+Count-1 of the 360p camera (or the ladder).
QStringList Codes(int First, int Count, bool Ladder = false) {
  QStringList Out;
  for (int N = First; N < First + Count; ++N) Out << CameraCode(N, Ladder);
  return Out;
}

// One case on one side; prints "result key value ..." or "error <why>".
int RunCase(TWallSide& Side, const QString& Case) {
  if (Case == QLatin1String("wall9") || Case == QLatin1String("wall16") || Case == QLatin1String("ladder")) {
    const bool Ladder = Case == QLatin1String("ladder");
    const int Count = Case == QLatin1String("wall16") ? 16 : 9;
    Side.Show(Count == 16 ? QStringLiteral("4x4") : QStringLiteral("3x3"), Codes(1, Count, Ladder));
    const double PlayingMs = WaitUntilMoving(Side, PlayLimitMs);
    if (PlayingMs < 0) return Say(QStringLiteral("error not every cell played with a moving picture")), 3;
    // The ladder's cells settle on their variant first (the bare views climb
    // to the top one as their bandwidth estimate grows).
    if (Ladder) Wait(8000);
    const QString HeightsBefore = Heights(Side);
    const double Start = ProcessTreeCpuSeconds(int(getpid()));
    Wait(SettleSeconds * 1000);
    const double Cpu = (ProcessTreeCpuSeconds(int(getpid())) - Start) / SettleSeconds;
    QString Detail;
    const TTreeMemory Memory = ProcessTreeMemory(int(getpid()), &Detail);
    Say(QStringLiteral("detail memory (PSS/USS MiB): ") + Detail);
    const QString HeightsAfter = Heights(Side);
    const bool Still = WaitUntilMoving(Side, 15000) >= 0;
    if (!Still) return Say(QStringLiteral("error a cell stopped or its picture stood still after the span")), 3;
    Say(QStringLiteral("result playing_ms %1 cpu %2 pss %3 uss %4 heights_before %5 heights_after %6")
            .arg(PlayingMs, 0, 'f', 0)
            .arg(Cpu, 0, 'f', 3)
            .arg(Memory.Pss, 0, 'f', 1)
            .arg(Memory.Uss, 0, 'f', 1)
            .arg(HeightsBefore, HeightsAfter));
    return 0;
  }
  if (Case == QLatin1String("gap")) {
    TGapWatch Gaps;
    const auto Step = [&](const QString& Name, const QString& Layout, const QStringList& Load, int First) {
      Gaps.Step(Name);
      Side.Show(Layout, Load, First);
      TPlayWatch Watch(Side);
      QElapsedTimer Clock;
      Clock.start();
      // Sleeping between probes: the timer must see the program's own gaps.
      const bool Played = WaitUntil([&] { return Watch.AllPlay(); }, PlayLimitMs);
      Say(QStringLiteral("step %1 %2 ms").arg(Name).arg(Clock.elapsed()));
      return Played;
    };
    Gaps.Start(QStringLiteral("2x2"));
    if (!Step(QStringLiteral("2x2"), QStringLiteral("2x2"), Codes(1, 4), 0))
      return Say(QStringLiteral("error the 2x2 wall did not play")), 3;
    if (!Step(QStringLiteral("4x4"), QStringLiteral("4x4"), Codes(5, 12), 4))
      return Say(QStringLiteral("error the 4x4 wall did not play")), 3;
    Wait(3000);
    if (!Step(QStringLiteral("3x3"), QStringLiteral("3x3"), {}, 0))
      return Say(QStringLiteral("error the 3x3 wall did not play")), 3;
    Wait(3000);
    Gaps.Stop();
    if (WaitUntilMoving(Side, 15000) < 0) return Say(QStringLiteral("error a cell's picture stood still at the end")), 3;
    Say(QStringLiteral("result gap_ms %1 gap_step %2").arg(Gaps.Longest(), 0, 'f', 1).arg(Gaps.LongestStep()));
    return 0;
  }
  if (Case == QLatin1String("switch")) {
    const QStringList A = Codes(1, 9), B = Codes(11, 9);
    Side.Show(QStringLiteral("3x3"), A);
    if (WaitUntilMoving(Side, PlayLimitMs) < 0) return Say(QStringLiteral("error the first wall did not play")), 3;
    QStringList Times;
    double Longest = 0;
    for (int I = 0; I < Switches; ++I) {
      const QStringList& Next = I % 2 == 0 ? B : A;
      QElapsedTimer Clock;
      Clock.start();
      Side.Show(QStringLiteral("3x3"), Next);
      TPlayWatch Watch(Side, Next);
      if (!WaitUntil([&] { return Watch.AllPlay(); }, PlayLimitMs))
        return Say(QStringLiteral("error switch %1: not every cell played its new camera").arg(I + 1)), 3;
      const double Ms = double(Clock.elapsed());
      Longest = std::max(Longest, Ms);
      Times << QString::number(Ms, 'f', 0);
      if (WaitUntilMoving(Side, 15000) < 0) return Say(QStringLiteral("error switch %1: a picture stood still").arg(I + 1)), 3;
    }
    Say(QStringLiteral("result switch_ms %1 switch_all %2").arg(Longest, 0, 'f', 0).arg(Times.join(QLatin1Char('_'))));
    return 0;
  }
  Say(QStringLiteral("error no case ") + Case);
  return 2;
}

int RunChild(int Argc, char** Argv, bool Program, const QString& Case, const QString& PeerUrl) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  TApplication App(Argc, Argv);
  QApplication::setQuitOnLastWindowClosed(false);
  const QString CameraService = QString(PeerUrl).replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
  ChooseSceneGraphBackend();
  if (!Program) {
    TBareWall Bare(PeerUrl, CameraService);
    if (Bare.HlsVersion().isEmpty()) return Say(QStringLiteral("error the camera page names no hls.js")), 2;
    return RunCase(Bare, Case);
  }
  QTemporaryDir Dir;
  AppDir = Dir.path();
  QFile Ini(Dir.filePath(QStringLiteral("Quorvane.ini")));
  Ini.open(QIODevice::WriteOnly);
  Ini.write(QStringLiteral("[Endpoints]\r\nVideoSite=%1\r\nShortLinks=%1\r\nCdn=%1\r\nCameraService=%2\r\n")
                .arg(PeerUrl, CameraService)
                .toUtf8());
  Ini.close();
  int Rc = 0;
  {
    TProgram Quorvane;
    TMainForm& Form = *Quorvane.MainForm();
    bool Started = false;
    QObject::connect(&Form, &TMainForm::Started, [&Started] { Started = true; });
    Form.show();
    if (!WaitUntil([&] { return Started; }, 30000)) return Say(QStringLiteral("error the program did not start")), 2;
    WaitUntil([&] { return !Quorvane.CamListPending(); }, 30000);
    TProgramWall Wall(Quorvane, CameraService);
    Rc = RunCase(Wall, Case);
    const QString Errors = QString::fromUtf8(ReadAll(Dir.filePath(QStringLiteral("Error.log"))));
    if (!Errors.isEmpty()) std::fprintf(stderr, "the program's error log:\n%s\n", qPrintable(Errors));
    AppClosing = true;
    Form.close();
  }
  return Rc;
}

QString SelfPath;

using TResult = std::map<QString, QString>;

// A child's run of Case on one side: its "result" pairs, or "error" with why.
TResult RunSide(bool Program, const QString& Case, const QString& PeerUrl) {
  QProcess Child;
  Child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  Child.start(SelfPath, {QStringLiteral("--child"), Program ? QStringLiteral("program") : QStringLiteral("bare"), Case, PeerUrl});
  Child.waitForFinished(4 * PlayLimitMs + (SettleSeconds + 120) * 1000);
  if (Child.state() != QProcess::NotRunning) Child.kill(), Child.waitForFinished(10000);
  TResult Result;
  for (const QByteArray& Line : Child.readAllStandardOutput().split('\n')) {
    const QStringList Words = QString::fromUtf8(Line.trimmed()).split(QLatin1Char(' '));
    if (Words.value(0) == QLatin1String("error")) Result["error"] = Words.mid(1).join(QLatin1Char(' '));
    if (Words.value(0) == QLatin1String("step") || Words.value(0) == QLatin1String("detail")) std::printf("    %s: %s\n", Program ? "program" : "bare", Line.constData());
    if (Words.value(0) != QLatin1String("result")) continue;
    for (int I = 1; I + 1 < Words.size(); I += 2) Result[Words[I]] = Words[I + 1];
  }
  if (Result.empty()) Result["error"] = QStringLiteral("the child did not report");
  return Result;
}

QString PeerFiles;

// A goal: figure Key of the program at most Limit times the anchor's
// (Ratio), or at most Limit itself.
struct TGoal {
  QString Key;
  double Limit;
  bool Ratio;
};

// Case against its anchor, Rounds runs of each taking turns, every figure
// reported and each goal judged on the medians.
void BM_Wall(benchmark::State& State, const QString& Case, std::vector<TGoal> Goals) {
  TLocalPeer Peer(PeerFiles);
  if (!Peer.IsRunning()) return State.SkipWithError("the local peer did not start");
  // The peer makes its ladder on first use: once, here.
  if (!GetStreamFrom(Peer.Url(QStringLiteral("/hls/ladder01/1080p-0.ts"))).has_value())
    return State.SkipWithError("the peer made no ladder stream");
  std::map<QString, std::vector<double>> Figures[2];
  std::map<QString, QStringList> Words[2];
  int Failed[2] = {};
  const char* const Names[2] = {"bare views", "program"};
  for (auto _ : State) {
    for (int Round = 0; Round < Rounds; ++Round)
      for (int Turn = 0; Turn < 2; ++Turn) {
        const int Side = (Round + Turn) % 2;
        const TResult Result = RunSide(Side == 1, Case, Peer.Url());
        if (Result.count("error")) {
          ++Failed[Side];
          std::fprintf(stderr, "%s, %s: %s\n", qPrintable(Case), Names[Side], qPrintable(Result.at("error")));
          continue;
        }
        for (const auto& [Key, Value] : Result) {
          bool Number = false;
          const double V = Value.toDouble(&Number);
          if (Number) Figures[Side][Key].push_back(V);
          else Words[Side][Key] << Value;
        }
      }
    State.SetIterationTime(1);
  }
  std::printf("\n%s, %d runs per side taking turns, median [min - max]:\n", qPrintable(Case), Rounds);
  for (int Side = 0; Side < 2; ++Side) {
    QStringList Line;
    for (const auto& [Key, Values] : Figures[Side]) Line << Key + QStringLiteral(" ") + BenchSpreadText(BenchSpread(Values), 3);
    for (const auto& [Key, Values] : Words[Side]) Line << Key + QStringLiteral(" ") + Values.join(QLatin1Char(','));
    std::printf("  %-10s %s; failed runs %d\n", Names[Side], qPrintable(Line.join(QStringLiteral(", "))), Failed[Side]);
    for (const auto& [Key, Values] : Figures[Side])
      State.counters[(Side ? "program_" : "bare_") + Key.toStdString()] = BenchSpread(Values).Median;
  }
  for (const TGoal& Goal : Goals) {
    const double Ours = BenchSpread(Figures[1][Goal.Key]).Median, Theirs = BenchSpread(Figures[0][Goal.Key]).Median;
    if (Ours < 0 || (Goal.Ratio && Theirs <= 0)) {
      std::printf("  %s: not measured on both sides\n", qPrintable(Goal.Key));
      continue;
    }
    const double Figure = Goal.Ratio ? Ours / Theirs : Ours;
    State.counters[Goal.Key.toStdString() + (Goal.Ratio ? "_ratio" : "")] = Figure;
    std::printf("  %s: program %.3f, anchor %.3f%s; goal at most %.2f%s: %s\n", qPrintable(Goal.Key), Ours, Theirs,
                Goal.Ratio ? qPrintable(QStringLiteral(", ratio %1").arg(Figure, 0, 'f', 2)) : "", Goal.Limit,
                Goal.Ratio ? "x the anchor's" : "", Figure <= Goal.Limit ? "met" : "NOT met");
  }
  std::printf("\n");
  std::fflush(stdout);
  if (Figures[0].empty() || Figures[1].empty()) State.SkipWithError("no complete run of one side");
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc > 4 && std::strcmp(Argv[1], "--child") == 0)
    return RunChild(Argc, Argv, std::strcmp(Argv[2], "program") == 0, QString::fromLocal8Bit(Argv[3]),
                    QString::fromLocal8Bit(Argv[4]));
  for (int I = 1; I + 1 < Argc; ++I)
    if (std::strcmp(Argv[I], "--rounds") == 0) Rounds = std::max(1, std::atoi(Argv[I + 1]));
  QCoreApplication App(Argc, Argv);
  SelfPath = QCoreApplication::applicationFilePath();
  // The peer's streams are kept for the run's cases.
  QTemporaryDir Files;
  PeerFiles = Files.path();
  benchmark::Initialize(&Argc, Argv);
  const auto Register = [](const char* Name, const QString& Case, std::vector<TGoal> Goals) {
    benchmark::RegisterBenchmark(Name, [Case, Goals](benchmark::State& State) { BM_Wall(State, Case, Goals); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
  };
  const QString Cpu = QStringLiteral("cpu"), Pss = QStringLiteral("pss");
  Register("BM_Wall/wall9", QStringLiteral("wall9"), {{Cpu, 1.05, true}, {Pss, 1.1, true}});
  Register("BM_Wall/wall16", QStringLiteral("wall16"), {{Cpu, 1.05, true}, {Pss, 1.1, true}});
  Register("BM_Wall/gap", QStringLiteral("gap"), {{QStringLiteral("gap_ms"), 100, false}});
  Register("BM_Wall/switch", QStringLiteral("switch"), {{QStringLiteral("switch_ms"), 10000, false}});
  Register("BM_Wall/ladder", QStringLiteral("ladder"), {{Cpu, 0.5, true}});
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
