// Soak: four live cameras of the local peer in the four players of the whole
// program for a chosen time, while the peer, at random moments, puts one
// camera at a time into a fault for 20-60 s (its playlist freezes, it ends,
// or the camera answers 404) and then brings it back as a restarted source.
// Reported per fault kind: how soon the player noticed (it left "playing" or
// announced a reconnect), how soon its picture moved again, counted from the
// fault and from the source's return; reloads while no fault was active (the
// camera page read again at the peer); the program's memory with its web
// processes at start, after the warm-up and at the end; and whether it
// crashed. The program runs in a child process, so a crash ends only the
// child and is reported with what was measured until then.
//
// Run:
//   QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 build/bench/bench_soak [--minutes N] [--seed S]
// or with QUORVANE_SOAK_MINUTES / QUORVANE_SOAK_SEED in the environment
// (30 minutes by default); QUORVANE_SOAK_NO_FAULTS=1 runs the cameras without
// faults (the anchor for the memory figures); QUORVANE_SOAK_RELOAD_EVERY=S
// runs no faults but loads the cameras again by turns every S seconds after
// the warm-up, as a user would (what stays behind after a load; these loads
// count among the page reads outside faults); QUORVANE_SOAK_KINDS=freeze,end
// runs only the kinds named; QUORVANE_SOAK_TRACE=1 prints, every second of a
// fault, the faulted player's state and its page's video element and
// playlist as hls.js holds them, and every minute what each page holds (its
// script heap, buffered video, playlist); QUORVANE_SOAK_TRACE=pages prints
// only the latter. With QTWEBENGINE_CHROMIUM_FLAGS="--js-flags=--expose-gc"
// each page's garbage is collected before that line, so what still grows is
// held (a page left alone collects only now and then: its renderer grows by
// a few MiB a minute and falls back at each collection). The program's error log is left as
// soak-Error.log in the working folder. Never run by CI.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <unistd.h>
#include <vector>

#include "../tests/LocalPeer.h"
#include "BenchSupport.h"
#include "app/ApplicationUnit.h"
#include "app/MainFormUnit.h"
#include "app/ProgramUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "sources/HttpClientUnit.h"

namespace {

// The player's stall limit before it reloads (its default), and the margin
// the goal allows on top of it.
constexpr int StallSeconds = 20;
constexpr int GoalMarginSeconds = 10;
// After a fault ends, how long the player gets to play again before the
// fault counts as not recovered.
constexpr int RecoveryLimitSeconds = 120;
constexpr int TickMs = 500;
// A player plays once its picture has moved, with the player saying
// playing and no reconnect notice, in this many samples running (4 s): a
// frozen page that shows a few frames on the source's return and then stands
// again has not recovered.
constexpr int SteadySamples = 8;

void Say(const QString& Line) {
  std::printf("%s\n", qPrintable(Line));
  std::fflush(stdout);
}

// ------------------------------------------------------------- the program side

struct TCamera {
  int No = 0;
  QString Code;
  QImage Last;        // the previous sample, small
  int MovingRun = 0;  // samples in a row that differed from the one before
  int SteadyRun = 0;  // of them, samples in a row while the player said playing, without a notice
  qint64 PageRequests = 0;
  qint64 SegmentRequests = 0;
  int Reloads = 0;
};

struct TFault {
  QString Kind;
  int Camera = 0;
  double Start = 0, Ok = -1, Detected = -1, Recovered = -1, Fetching = -1;
  qint64 SegmentsAtOk = 0;
  bool Closed = false;
};

class TSoak : public QObject {
 public:
  TSoak(TProgram& Program, TLocalPeer& Peer, double Minutes, quint32 Seed)
      : FProgram(Program), FPeer(Peer), FTotal(Minutes * 60), FRandom(Seed) {
    FWarmUp = std::min(120.0, FTotal / 5);
    for (int N = 1; N <= 4; ++N) {
      FCameras[N - 1].No = N;
      FCameras[N - 1].Code = QStringLiteral("live%1").arg(N, 4, 10, QLatin1Char('0'));
    }
  }

  // Loads the cameras and waits until all four play with a moving picture.
  bool Begin() {
    for (TCamera& Cam : FCameras) {
      FProgram.Player(Cam.No)->LoadAndPlay(FPeer.CameraServiceUrl() + QStringLiteral("/embed/") + Cam.Code);
      TYoutubeCtrl* Ctrl = FProgram.Player(Cam.No);
      connect(Ctrl, &TYoutubeCtrl::StateChanged, this, [this, No = Cam.No](TPlayerState State) {
        if (State != TPlayerState::psPlaying) Noticed(No);
      });
    }
    FClock.start();
    bool AllPlaying = false, Retried = false;
    while (!AllPlaying && FClock.elapsed() < 120000) {
      Wait(TickMs);
      Sample();
      AllPlaying = std::all_of(FCameras.begin(), FCameras.end(), [this](const TCamera& Cam) { return Playing(Cam); });
      if (!AllPlaying && !Retried && FClock.elapsed() > 60000) {
        // A stream now and then does not start: loaded once more, as a user would.
        Retried = true;
        for (const TCamera& Cam : FCameras)
          if (!Playing(Cam)) {
            std::fprintf(stderr, "%s did not play within 60 s: loaded again\n", qPrintable(Cam.Code));
            FProgram.Player(Cam.No)->LoadAndPlay(FPeer.CameraServiceUrl() + QStringLiteral("/embed/") + Cam.Code);
          }
      }
    }
    if (!AllPlaying) {
      for (const TCamera& Cam : FCameras) {
        const TYoutubeCtrl* Ctrl = FProgram.Player(Cam.No);
        const QJsonObject State = LiveState(Cam.Code);
        std::fprintf(stderr, "%s: state %s, picture moving %d samples, failure \"%s\", page reads %lld, segments %lld\n",
                     qPrintable(Cam.Code), qPrintable(PlayerStateName(Ctrl->PlayerState())), Cam.MovingRun,
                     qPrintable(Ctrl->LoadFailure()), State.value(QStringLiteral("pageRequests")).toInteger(),
                     State.value(QStringLiteral("segmentRequests")).toInteger());
        if (qEnvironmentVariableIsSet("QUORVANE_SOAK_PICTURES")) Cam.Last.save(QStringLiteral("%1/%2.png").arg(qEnvironmentVariable("QUORVANE_SOAK_PICTURES"), Cam.Code));
      }
      return false;
    }
    std::fprintf(stderr, "all four cameras play after %.1f s\n", FClock.elapsed() / 1000.0);
    ReadPeer(false);
    for (TCamera& Cam : FCameras) Cam.Reloads = FProgram.Player(Cam.No)->Reloads();
    FClock.restart();
    SayMemory(QStringLiteral("start"));
    return true;
  }

  void Run() {
    FNextFault = FWarmUp + Uniform(10, 30);
    // The memory anchor: the same run without faults.
    if (qEnvironmentVariableIntValue("QUORVANE_SOAK_NO_FAULTS") == 1) FNextFault = FTotal + 1;
    // What stays behind after a load: no faults, the cameras loaded again
    // by turns every so many seconds, as a user would.
    if (FReloadEvery > 0) FNextFault = FTotal + 1;
    QEventLoop Loop;
    QTimer Tick;
    connect(&Tick, &QTimer::timeout, this, [&] {
      Step();
      if (Now() >= FTotal) Loop.quit();
    });
    Tick.start(TickMs);
    Loop.exec();
    if (FFault) CloseFault();
    SayMemory(QStringLiteral("end"));
    // The memory swings by tens of MiB from one moment to the next (what the
    // web processes share, their collections), so growth is also read from
    // the minute samples: the median of the first and of the last few, and
    // the slope of a straight line through all of them, per hour.
    if (FMinutes.size() >= 6) {
      const long Part = long(std::min<size_t>(10, FMinutes.size() / 3));
      QString Line = QStringLiteral("MEMTREND %1").arg(Part);
      for (double TMinute::*Field : {&TMinute::Pss, &TMinute::Uss, &TMinute::OwnUss}) {
        std::vector<double> Early, Late;
        for (long I = 0; I < Part; ++I) {
          Early.push_back(FMinutes[size_t(I)].*Field);
          Late.push_back(FMinutes[FMinutes.size() - size_t(Part - I)].*Field);
        }
        double MeanX = 0, MeanY = 0;
        for (const TMinute& M : FMinutes) MeanX += M.Minute, MeanY += M.*Field;
        MeanX /= double(FMinutes.size());
        MeanY /= double(FMinutes.size());
        double Sxy = 0, Sxx = 0;
        for (const TMinute& M : FMinutes) {
          Sxy += (M.Minute - MeanX) * (M.*Field - MeanY);
          Sxx += (M.Minute - MeanX) * (M.Minute - MeanX);
        }
        Line += QStringLiteral(" %1 %2 %3")
                    .arg(BenchSpread(Early).Median, 0, 'f', 1)
                    .arg(BenchSpread(Late).Median, 0, 'f', 1)
                    .arg(Sxx > 0 ? Sxy / Sxx * 60 : 0.0, 0, 'f', 1);
      }
      Say(Line);
    }
    Say(QStringLiteral("RELOADS %1 %2 %3 %4 %5")
            .arg(FFalsePage)
            .arg(FFaultPage)
            .arg(FFalseCtrl)
            .arg(FFaultCtrl)
            .arg(FStillOutside, 0, 'f', 1));
  }

 private:
  // The memory now, and each process's share on the error channel.
  // PSS and USS of the whole tree, then the program's own.
  TTreeMemory SayMemory(const QString& When) {
    QString Detail;
    const TTreeMemory M = ProcessTreeMemory(int(getpid()), &Detail);
    Say(QStringLiteral("MEM %1 %2 %3 %4 %5")
            .arg(When)
            .arg(M.Pss, 0, 'f', 1)
            .arg(M.Uss, 0, 'f', 1)
            .arg(M.OwnPss, 0, 'f', 1)
            .arg(M.OwnUss, 0, 'f', 1));
    std::fprintf(stderr, "[%6.1f] memory at %s (PSS/USS MiB): all %.1f/%.1f in %d processes: %s\n", Now(),
                 qPrintable(When), M.Pss, M.Uss, M.Processes, qPrintable(Detail));
    return M;
  }

  double Now() const { return FClock.elapsed() / 1000.0; }
  double Uniform(double Low, double High) { return std::uniform_real_distribution<double>(Low, High)(FRandom); }

  QJsonObject LiveState(const QString& Code, const QString& Mode = QString()) {
    const QString Path = QStringLiteral("/__live/") + Code + (Mode.isEmpty() ? QString() : QStringLiteral("/") + Mode);
    const std::optional<QByteArray> Body = GetStreamFrom(FPeer.Url(Path));
    return Body ? QJsonDocument::fromJson(*Body).object() : QJsonObject();
  }

  bool Playing(const TCamera& Cam) const { return Cam.SteadyRun >= SteadySamples; }

  // Takes a small picture of every player's web view and notes whether it
  // moved since the last one (the stream's bottom rows change every frame).
  void Sample() {
    for (TCamera& Cam : FCameras) {
      TYoutubeCtrl* Ctrl = FProgram.Player(Cam.No);
      QImage Picture;
      if (Ctrl->WebBrowser() != nullptr) Picture = Ctrl->WebBrowser()->Grab();
      if (Picture.isNull() && YoutubeVideoForm != nullptr) Picture = YoutubeVideoForm->GetBase(Cam.No - 1)->grab().toImage();
      if (Picture.isNull()) {
        Cam.MovingRun = Cam.SteadyRun = 0;
        continue;
      }
      Picture = Picture.scaled(160, 90, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                    .convertToFormat(QImage::Format_RGB32);
      // Only the stream's moving rows at the bottom count: the page's busy
      // ring, drawn in the middle while the video waits, moves too.
      int Changed = 0;
      if (Cam.Last.size() == Picture.size()) {
        for (int Y = Picture.height() * 4 / 5; Y < Picture.height(); ++Y) {
          const QRgb* A = reinterpret_cast<const QRgb*>(Picture.constScanLine(Y));
          const QRgb* B = reinterpret_cast<const QRgb*>(Cam.Last.constScanLine(Y));
          for (int X = 0; X < Picture.width(); ++X)
            if (qAbs(qRed(A[X]) - qRed(B[X])) + qAbs(qGreen(A[X]) - qGreen(B[X])) + qAbs(qBlue(A[X]) - qBlue(B[X])) > 48)
              ++Changed;
        }
      }
      Cam.MovingRun = Changed >= 10 ? Cam.MovingRun + 1 : 0;
      const bool Steady = Cam.MovingRun > 0 && Ctrl->PlayerState() == TPlayerState::psPlaying &&
                          Ctrl->RecoveryText().isEmpty();
      Cam.SteadyRun = Steady ? Cam.SteadyRun + 1 : 0;
      Cam.Last = Picture;
    }
  }

  // One line on the faulted player: its state, the recovery's text, how
  // long its picture has moved, the peer's counts, and what its page's
  // video element and hls.js hold.
  void Trace(const TCamera& Cam) {
    TYoutubeCtrl* Ctrl = FProgram.Player(Cam.No);
    const QString Head = QStringLiteral("[%1] %2 trace: %3 \"%4\" moving %5, pages %6, segments %7")
                             .arg(Now(), 6, 'f', 1)
                             .arg(Cam.Code, PlayerStateName(Ctrl->PlayerState()), Ctrl->RecoveryText())
                             .arg(Cam.MovingRun)
                             .arg(Cam.PageRequests)
                             .arg(Cam.SegmentRequests);
    if (Ctrl->WebBrowser() == nullptr || Ctrl->WebBrowser()->View() == nullptr) {
      std::fprintf(stderr, "%s, no view\n", qPrintable(Head));
      return;
    }
    static const QString Script = QStringLiteral(
        "(function(){var v=document.getElementById('video');if(!v)return 'no video';"
        "var b=[];for(var i=0;i<v.buffered.length;i++)b.push(v.buffered.start(i).toFixed(1)+'-'+v.buffered.end(i).toFixed(1));"
        "var d=(typeof hls!=='undefined'&&hls&&hls.levels&&hls.levels[0])?hls.levels[0].details:null;"
        "return 'time '+v.currentTime.toFixed(1)+' ready '+v.readyState+(v.paused?' paused':'')+' buffered ['+b.join(' ')+']'"
        "+(d?' list '+d.startSN+'-'+d.endSN+(d.live?' live':' ended'):' no list')"
        "+(v.getVideoPlaybackQuality?' frames '+v.getVideoPlaybackQuality().totalVideoFrames:'');})()");
    Ctrl->WebBrowser()->View()->page()->runJavaScript(Script, [Head](const QVariant& Value) {
      std::fprintf(stderr, "%s, %s\n", qPrintable(Head), qPrintable(Value.toString()));
    });
  }

  // One line on a player's page: its script heap, what its video element
  // holds and what hls.js keeps of the playlist; first a full collection of
  // its garbage where the page may ask for one (gc exposed).
  void TracePage(const TCamera& Cam) {
    TYoutubeCtrl* Ctrl = FProgram.Player(Cam.No);
    if (Ctrl->WebBrowser() == nullptr || Ctrl->WebBrowser()->View() == nullptr) return;
    static const QString Script = QStringLiteral(
        "(function(){if(typeof gc==='function')gc();var m=performance.memory;var v=document.getElementById('video');"
        "var s='heap '+(m?(m.usedJSHeapSize/1048576).toFixed(1)+'/'+(m.totalJSHeapSize/1048576).toFixed(1):'?')+' MiB';"
        "if(v){var b=0;for(var i=0;i<v.buffered.length;i++)b+=v.buffered.end(i)-v.buffered.start(i);"
        "s+=', buffered '+b.toFixed(1)+' s in '+v.buffered.length;}"
        "var d=(typeof hls!=='undefined'&&hls&&hls.levels&&hls.levels[0])?hls.levels[0].details:null;"
        "if(d)s+=', fragments '+d.fragments.length;"
        "s+=', timing entries '+performance.getEntries().length+', nodes '+document.getElementsByTagName('*').length;"
        "return s;})()");
    const QString Head = QStringLiteral("[%1] %2 page").arg(Now(), 6, 'f', 1).arg(Cam.Code);
    Ctrl->WebBrowser()->View()->page()->runJavaScript(Script, [Head](const QVariant& Value) {
      std::fprintf(stderr, "%s: %s\n", qPrintable(Head), qPrintable(Value.toString()));
    });
  }

  // True while Cam is in a fault or still recovering from it.
  bool InFault(const TCamera& Cam) const { return FFault && FFault->Camera == Cam.No; }

  // Reads the peer's request counts and the controllers' reloads; what grew
  // outside a fault is a false reload.
  void ReadPeer(bool Count) {
    for (TCamera& Cam : FCameras) {
      const QJsonObject State = LiveState(Cam.Code);
      if (State.isEmpty()) continue;
      const qint64 Pages = State.value(QStringLiteral("pageRequests")).toInteger();
      Cam.SegmentRequests = State.value(QStringLiteral("segmentRequests")).toInteger();
      const int Reloads = FProgram.Player(Cam.No)->Reloads();
      if (Count) {
        const qint64 NewPages = Pages - Cam.PageRequests;
        const int NewReloads = std::max(0, Reloads - Cam.Reloads);
        if (InFault(Cam)) {
          FFaultPage += NewPages;
          FFaultCtrl += NewReloads;
        } else {
          FFalsePage += NewPages;
          FFalseCtrl += NewReloads;
          if (NewPages > 0 || NewReloads > 0)
            std::fprintf(stderr, "[%6.1f] %s: reload outside a fault (page reads %lld, reloads %d)\n", Now(),
                         qPrintable(Cam.Code), static_cast<long long>(NewPages), NewReloads);
        }
      }
      Cam.PageRequests = Pages;
      Cam.Reloads = Reloads;
    }
  }

  void Noticed(int No) {
    if (FFault && FFault->Camera == No && FFault->Detected < 0) FFault->Detected = Now();
  }

  void Step() {
    const double T = Now();
    Sample();
    if (++FTicks % 2 == 0) ReadPeer(true);
    for (const TCamera& Cam : FCameras) {
      if (InFault(Cam)) continue;
      if (Cam.MovingRun == 0 && T > 5) FStillOutside += TickMs / 1000.0;
    }
    if (!FWarmedUp && T >= FWarmUp) {
      FWarmedUp = true;
      SayMemory(QStringLiteral("warmup"));
    }
    if (T >= FNextMemory) {
      SayMemory(QStringLiteral("t%1").arg(qRound(T / 60)));
      FNextMemory += 600;
    }
    if (FWarmedUp && T >= FNextMinute) {
      const TTreeMemory M = SayMemory(QStringLiteral("minute"));
      FMinutes.push_back({T / 60, M.Pss, M.Uss, M.OwnUss});
      FNextMinute = T + 60;
      if (FTracePages)
        for (const TCamera& Cam : FCameras) TracePage(Cam);
    }
    if (FFault) {
      TFault& F = *FFault;
      const TCamera& Cam = FCameras[F.Camera - 1];
      if (FTrace && FTicks % 2 == 0) Trace(Cam);
      if (F.Detected < 0 && (FProgram.Player(Cam.No)->PlayerState() != TPlayerState::psPlaying ||
                             !FProgram.Player(Cam.No)->RecoveryText().isEmpty()))
        F.Detected = T;
      if (F.Ok < 0 && T >= FFaultEnd) {
        LiveState(Cam.Code, QStringLiteral("ok"));
        F.Ok = T;
        F.SegmentsAtOk = Cam.SegmentRequests;
        std::fprintf(stderr, "[%6.1f] %s: back\n", T, qPrintable(Cam.Code));
      } else if (F.Ok >= 0 && F.Fetching < 0 && Cam.SegmentRequests > F.SegmentsAtOk + 1) {
        F.Fetching = T;  // the player takes new segments again
      } else if (F.Ok >= 0 && F.Fetching >= 0 && Playing(Cam) &&
                 T - F.Fetching >= (SteadySamples - 1) * TickMs / 1000.0) {
        // The picture has moved steadily for the last samples, as long since
        // new segments came (a page that plays out what it held before and
        // then stands has not recovered): it moved again at the first of them.
        F.Recovered = std::max(F.Fetching - 1, T - (Cam.SteadyRun - 1) * TickMs / 1000.0);
        CloseFault();
      } else if (F.Ok >= 0 && T - F.Ok > RecoveryLimitSeconds) {
        CloseFault();
      }
      return;
    }
    if (FReloadEvery > 0 && FWarmedUp && T >= FNextReload) {
      const TCamera& Cam = FCameras[size_t(FUserLoads++ % 4)];
      FProgram.Player(Cam.No)->LoadAndPlay(FPeer.CameraServiceUrl() + QStringLiteral("/embed/") + Cam.Code);
      FNextReload = T + FReloadEvery;
    }
    if (T < FNextFault) return;
    const double Length = Uniform(20, 60);
    if (T + Length + 60 > FTotal) {
      FNextFault = FTotal + 1;  // no room for another fault and its recovery
      return;
    }
    if (FKinds.empty()) {
      FKinds = {QStringLiteral("freeze"), QStringLiteral("end"), QStringLiteral("gone")};
      if (qEnvironmentVariableIsSet("QUORVANE_SOAK_KINDS")) {
        const QStringList Only = qEnvironmentVariable("QUORVANE_SOAK_KINDS").split(QLatin1Char(','));
        FKinds.erase(std::remove_if(FKinds.begin(), FKinds.end(), [&](const QString& K) { return !Only.contains(K); }),
                     FKinds.end());
        if (FKinds.empty()) {
          // Said once: a misspelt kind would otherwise run freezes unannounced.
          if (!FKindsSaid) std::fprintf(stderr, "QUORVANE_SOAK_KINDS names no known kind (freeze, end, gone): freezes only\n");
          FKinds = {QStringLiteral("freeze")};
        }
        FKindsSaid = true;
      }
      std::shuffle(FKinds.begin(), FKinds.end(), FRandom);
    }
    FFault = std::make_unique<TFault>();
    FFault->Kind = FKinds.back();
    FKinds.pop_back();
    FFault->Camera = std::uniform_int_distribution<int>(1, 4)(FRandom);
    FFault->Start = T;
    FFaultEnd = T + Length;
    // "gone" is brought back by the peer itself after its seconds, "ok" ends
    // the other two; the bench says "ok" for every kind at the end anyway.
    const QString Mode = FFault->Kind == QLatin1String("gone")
                             ? QStringLiteral("gone?s=%1").arg(Length, 0, 'f', 1)
                             : FFault->Kind;
    LiveState(FCameras[FFault->Camera - 1].Code, Mode);
    std::fprintf(stderr, "[%6.1f] %s: %s for %.0f s\n", T, qPrintable(FCameras[FFault->Camera - 1].Code),
                 qPrintable(FFault->Kind), Length);
  }

  void CloseFault() {
    TFault& F = *FFault;
    Say(QStringLiteral("FAULT %1 %2 %3 %4 %5 %6")
            .arg(F.Kind)
            .arg(F.Camera)
            .arg(F.Start, 0, 'f', 1)
            .arg(F.Ok, 0, 'f', 1)
            .arg(F.Detected < 0 ? -1.0 : F.Detected - F.Start, 0, 'f', 1)
            .arg(F.Recovered < 0 ? -1.0 : F.Recovered - F.Start, 0, 'f', 1));
    std::fprintf(stderr, "[%6.1f] %s: %s\n", Now(), qPrintable(FCameras[F.Camera - 1].Code),
                 F.Recovered < 0 ? "NOT recovered" : qPrintable(QStringLiteral("playing again %1 s after it came back")
                                                                    .arg(F.Recovered - F.Ok, 0, 'f', 1)));
    FFault.reset();
    FNextFault = Now() + Uniform(15, 45);
  }

  TProgram& FProgram;
  TLocalPeer& FPeer;
  double FTotal;
  double FWarmUp;
  std::mt19937 FRandom;
  QElapsedTimer FClock;
  std::array<TCamera, 4> FCameras;
  std::vector<QString> FKinds;
  std::unique_ptr<TFault> FFault;
  double FFaultEnd = 0;
  double FNextFault = 0;
  bool FWarmedUp = false;
  double FNextMemory = 600;  // a sample every 10 minutes
  double FNextMinute = 0;    // and one every minute after the warm-up
  struct TMinute {
    double Minute, Pss, Uss, OwnUss;
  };
  std::vector<TMinute> FMinutes;
  qint64 FTicks = 0;
  qint64 FFalsePage = 0, FFaultPage = 0;
  qint64 FFalseCtrl = 0, FFaultCtrl = 0;
  double FStillOutside = 0;
  const bool FTrace = qEnvironmentVariable("QUORVANE_SOAK_TRACE") == QLatin1String("1");
  const bool FTracePages = FTrace || qEnvironmentVariable("QUORVANE_SOAK_TRACE") == QLatin1String("pages");
  bool FKindsSaid = false;
  const double FReloadEvery = qEnvironmentVariableIntValue("QUORVANE_SOAK_RELOAD_EVERY");
  double FNextReload = 0;
  int FUserLoads = 0;
};

int RunProgramSoak(int Argc, char** Argv, double Minutes, quint32 Seed, const QString& Files) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  TApplication App(Argc, Argv);
  QStandardPaths::setTestModeEnabled(true);
  TLocalPeer Peer(Files);
  if (!Peer.IsRunning()) {
    Say(QStringLiteral("ERROR the local peer did not start: ") + Peer.Problem());
    return 2;
  }
  QTemporaryDir Dir;
  AppDir = Dir.path();
  QFile Ini(Dir.filePath(QStringLiteral("Quorvane.ini")));
  Ini.open(QIODevice::WriteOnly);
  // The scheduled reload of camera pages is off: every reload seen is the
  // player's own doing.
  Ini.write(Peer.PlayerEndpointsIni() + "[General]\r\nRtspMeResetInterval=0\r\n");
  Ini.close();
  {
    TProgram Program;
    TMainForm& Form = *Program.MainForm();
    bool Started = false;
    QObject::connect(&Form, &TMainForm::Started, [&Started] { Started = true; });
    Form.show();
    if (!WaitFor([&] { return Started; }, 20000) || !WaitFor([&] { return !Program.CamListPending(); }, 60000)) {
      Say(QStringLiteral("ERROR the program did not start"));
      return 3;
    }
    TSoak Soak(Program, Peer, Minutes, Seed);
    if (!Soak.Begin()) {
      Say(QStringLiteral("ERROR the four cameras did not all play within 2 minutes"));
      return 4;
    }
    Soak.Run();
    Form.close();
  }
  // The program's error log goes with the temporary folder; a copy stays in
  // the working folder, to read what brought a late fault back.
  QFile::remove(QStringLiteral("soak-Error.log"));
  QFile::copy(Dir.filePath(QStringLiteral("Error.log")), QStringLiteral("soak-Error.log"));
  Say(QStringLiteral("DONE"));
  return 0;
}

// ------------------------------------------------------------- the report side

QString SelfPath;
QString FilesDir;
double Minutes = 30;
quint32 Seed = 0;

struct TKindFigures {
  std::vector<double> Detected, FromFault, FromOk;
  int Faults = 0, Missed = 0, Undetected = 0;
};

QString MedianMax(std::vector<double> Values) {
  if (Values.empty()) return QStringLiteral("-");
  const TBenchSpread S = BenchSpread(std::move(Values));
  return QStringLiteral("%1 / %2").arg(S.Median, 0, 'f', 1).arg(S.Max, 0, 'f', 1);
}

void BM_Soak(benchmark::State& State) {
  for (auto _ : State) {
    QProcess Child;
    Child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Child.start(SelfPath, {QStringLiteral("--soak-child"), QString::number(Minutes), QString::number(Seed), FilesDir});
    Child.waitForFinished(int((Minutes + 10) * 60000));
    const bool Crashed = Child.exitStatus() == QProcess::CrashExit || Child.state() != QProcess::NotRunning;
    if (Child.state() != QProcess::NotRunning) Child.kill(), Child.waitForFinished(10000);
    const QList<QByteArray> Lines = Child.readAllStandardOutput().split('\n');

    std::map<QString, TKindFigures> Kinds;
    // Each memory figure: the tree's PSS and USS, the program's own PSS and USS.
    std::map<QString, std::array<double, 4>> Memory;
    QStringList Samples;  // every 10 minutes
    std::array<std::array<double, 3>, 3> Trend{};  // tree PSS, tree USS, own USS: early, late, MiB per hour
    int TrendPart = 0;
    qint64 FalsePage = -1, FaultPage = -1, FalseCtrl = -1, FaultCtrl = -1;
    double StillOutside = 0;
    bool Done = false;
    QString Error;
    const double Goal = StallSeconds + GoalMarginSeconds;
    for (const QByteArray& Line : Lines) {
      const QList<QByteArray> F = Line.trimmed().split(' ');
      if (F.value(0) == "FAULT" && F.size() >= 7) {
        TKindFigures& K = Kinds[QString::fromLatin1(F[1])];
        ++K.Faults;
        const double Start = F[3].toDouble(), Ok = F[4].toDouble(), Detected = F[5].toDouble(),
                     Recovered = F[6].toDouble();
        if (Detected >= 0) K.Detected.push_back(Detected); else ++K.Undetected;
        if (Recovered >= 0) {
          K.FromFault.push_back(Recovered);
          K.FromOk.push_back(Recovered - (Ok - Start));
          if (Recovered - (Ok - Start) > Goal) ++K.Missed;
        } else {
          ++K.Missed;
        }
      } else if (F.value(0) == "MEM" && F.size() >= 6) {
        Memory[QString::fromLatin1(F[1])] = {F[2].toDouble(), F[3].toDouble(), F[4].toDouble(), F[5].toDouble()};
        if (F[1].startsWith('t'))
          Samples << QStringLiteral("%1 min %2/%3")
                         .arg(QString::fromLatin1(F[1].mid(1)), QString::fromLatin1(F[2]), QString::fromLatin1(F[3]));
      } else if (F.value(0) == "MEMTREND" && F.size() >= 11) {
        TrendPart = F[1].toInt();
        for (int K = 0; K < 3; ++K)
          for (int I = 0; I < 3; ++I) Trend[size_t(K)][size_t(I)] = F[2 + K * 3 + I].toDouble();
      } else if (F.value(0) == "RELOADS" && F.size() >= 6) {
        FalsePage = F[1].toLongLong();
        FaultPage = F[2].toLongLong();
        FalseCtrl = F[3].toLongLong();
        FaultCtrl = F[4].toLongLong();
        StillOutside = F[5].toDouble();
      } else if (F.value(0) == "DONE") {
        Done = true;
      } else if (F.value(0) == "ERROR") {
        Error = QString::fromUtf8(Line.trimmed().mid(6));
      }
    }

    std::printf("\nSoak: %.0f min, four live cameras, seed %u, player stall limit %d s (default)\n", Minutes, Seed,
                StallSeconds);
    std::printf("%-7s %6s %8s  %-22s %-24s %-24s %s\n", "kind", "faults", "missed", "detected after (s)",
                "recovered after fault", "recovered after return", "");
    std::printf("%-7s %6s %8s  %-22s %-24s %-24s\n", "", "", "", "median / max", "(s) median / max",
                "(s) median / max");
    int AllFaults = 0, AllMissed = 0;
    for (const auto& [Kind, K] : Kinds) {
      std::printf("%-7s %6d %8d  %-22s %-24s %-24s%s\n", qPrintable(Kind), K.Faults, K.Missed,
                  qPrintable(MedianMax(K.Detected)), qPrintable(MedianMax(K.FromFault)),
                  qPrintable(MedianMax(K.FromOk)),
                  K.Undetected ? qPrintable(QStringLiteral("  (%1 not noticed)").arg(K.Undetected)) : "");
      AllFaults += K.Faults;
      AllMissed += K.Missed;
    }
    std::printf("goal: every fault recovered within %.0f s (stall limit + %d s) of the source's return: %s\n", Goal,
                GoalMarginSeconds, AllFaults == 0 ? "no faults run" : AllMissed == 0 ? "met" : "MISSED");
    std::printf("false reloads (camera page read with no fault active): %s; player reloads outside faults: %s; "
                "goal none: %s\n",
                FalsePage < 0 ? "?" : qPrintable(QString::number(FalsePage)),
                FalseCtrl < 0 ? "?" : qPrintable(QString::number(FalseCtrl)),
                FalsePage == 0 && FalseCtrl <= 0 ? "met" : "MISSED");
    std::printf("reloads during faults: page reads %lld, player reloads %s; picture still outside faults: %.1f s\n",
                static_cast<long long>(FaultPage),
                FaultCtrl < 0 ? "?" : qPrintable(QString::number(FaultCtrl)), StillOutside);
    const auto Figure = [&Memory](const char* When, int K) {
      const auto It = Memory.find(QLatin1String(When));
      return It == Memory.end() ? 0.0 : It->second[size_t(K)];
    };
    const auto Percent = [](double From, double To) { return From > 0 && To > 0 ? (To - From) / From * 100 : NAN; };
    // The goal holds for the tree's PSS and USS; the program's own USS is told beside them.
    const char* Names[3] = {"PSS, program with its web processes", "USS, program with its web processes",
                            "USS, the program's own process"};
    const int Columns[3] = {0, 1, 3};
    bool GoalMet = true, GoalKnown = true;
    std::printf("memory (MiB)                           start  warm-up      end   end against warm-up\n");
    for (int K = 0; K < 3; ++K) {
      const double WarmUp = Figure("warmup", Columns[K]), End = Figure("end", Columns[K]);
      std::printf("  %-35s %7.1f  %7.1f  %7.1f   %+.1f %%\n", Names[K], Figure("start", Columns[K]), WarmUp, End,
                  Percent(WarmUp, End));
      if (TrendPart == 0 && K < 2) {
        GoalKnown = GoalKnown && !std::isnan(Percent(WarmUp, End));
        GoalMet = GoalMet && Percent(WarmUp, End) <= 10;
      }
    }
    if (TrendPart > 0) {
      std::printf("memory trend from a sample each minute after warm-up: the median of the first %d against the "
                  "last %d, and a straight line's slope\n",
                  TrendPart, TrendPart);
      for (int K = 0; K < 3; ++K) {
        const double Early = Trend[size_t(K)][0], Late = Trend[size_t(K)][1];
        std::printf("  %-35s %7.1f -> %7.1f MiB, %+.1f %%; %+.1f MiB per hour\n", Names[K], Early, Late,
                    Percent(Early, Late), Trend[size_t(K)][2]);
        if (K < 2) GoalMet = GoalMet && Percent(Early, Late) <= 10;
      }
      std::printf("memory goal, PSS and USS grow at most 10 %% by the minute trend: %s\n", GoalMet ? "met" : "MISSED");
    } else {
      std::printf("memory goal: too short a run for minute samples; PSS and USS end against warm-up at most 10 %%: "
                  "%s\n",
                  !GoalKnown ? "?" : GoalMet ? "met" : "MISSED");
    }
    if (!Samples.isEmpty())
      std::printf("memory every 10 minutes (PSS/USS MiB): %s\n", qPrintable(Samples.join(QStringLiteral(", "))));
    std::printf("crash: %s (goal none)\n",
                Crashed ? "YES" : !Done ? qPrintable(QStringLiteral("the run did not finish (exit %1) %2")
                                                         .arg(Child.exitCode())
                                                         .arg(Error))
                                        : "none");
    std::fflush(stdout);

    State.counters["faults"] = AllFaults;
    State.counters["not_recovered_in_goal"] = AllMissed;
    State.counters["false_reloads"] = double(FalsePage);
    State.counters["pss_warmup_mib"] = Figure("warmup", 0);
    State.counters["pss_end_mib"] = Figure("end", 0);
    State.counters["uss_warmup_mib"] = Figure("warmup", 1);
    State.counters["uss_end_mib"] = Figure("end", 1);
    if (TrendPart > 0) {
      State.counters["pss_trend_pct"] = Percent(Trend[0][0], Trend[0][1]);
      State.counters["uss_trend_pct"] = Percent(Trend[1][0], Trend[1][1]);
    }
    State.counters["crashed"] = Crashed || !Done ? 1 : 0;
    if (!Done) State.SkipWithError("the program's run did not finish");
  }
}
BENCHMARK(BM_Soak)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc > 4 && std::strcmp(Argv[1], "--soak-child") == 0)
    return RunProgramSoak(Argc, Argv, std::atof(Argv[2]), quint32(std::strtoul(Argv[3], nullptr, 10)),
                          QString::fromLocal8Bit(Argv[4]));

  QCoreApplication App(Argc, Argv);
  SelfPath = QCoreApplication::applicationFilePath();
  Seed = QRandomGenerator::global()->generate() % 100000;
  if (qEnvironmentVariableIsSet("QUORVANE_SOAK_MINUTES")) Minutes = qEnvironmentVariable("QUORVANE_SOAK_MINUTES").toDouble();
  if (qEnvironmentVariableIsSet("QUORVANE_SOAK_SEED")) Seed = qEnvironmentVariable("QUORVANE_SOAK_SEED").toUInt();
  // Our options, taken out before the benchmark library reads the rest.
  int Kept = 1;
  for (int I = 1; I < Argc; ++I) {
    if (std::strcmp(Argv[I], "--minutes") == 0 && I + 1 < Argc) {
      Minutes = std::atof(Argv[++I]);
    } else if (std::strcmp(Argv[I], "--seed") == 0 && I + 1 < Argc) {
      Seed = quint32(std::strtoul(Argv[++I], nullptr, 10));
    } else {
      Argv[Kept++] = Argv[I];
    }
  }
  Argc = Kept;
  if (!(Minutes > 0)) Minutes = 30;
  // The camera stream is made once into this folder by the peer (ffmpeg).
  QTemporaryDir Files;
  FilesDir = Files.path();
  QImage Poster(480, 360, QImage::Format_RGB32);
  Poster.fill(Qt::darkCyan);
  Poster.save(Files.filePath(QStringLiteral("poster.png")));
  benchmark::Initialize(&Argc, Argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
