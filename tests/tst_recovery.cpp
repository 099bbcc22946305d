// Live cameras that freeze, end or go away come back by themselves: the
// whole program against the local peer's live cameras, and the recovery's
// rules alone over an hour of a source that does not come back.

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QSet>
#include <QToolButton>
#include <QtTest>

#include "CameraPicture.h"
#include "LocalPeer.h"
#include "ProgramFixture.h"
#include "TestSupport.h"
#include "app/MainFormUnit.h"
#include "bridge/WebViewUnit.h"
#include "players/RecoveryUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "settings/OptionsUnit.h"
#include "sources/HttpClientUnit.h"
#include "sources/MakerServerUnit.h"

class TestRecovery : public TPeerProgramFixture {
  Q_OBJECT

  // The peer's live segments here last a second (its default is 2 s): a
  // page plays out its buffer, and a reloaded one the frozen playlist, in
  // half the time. Its camera stream, the round its live cameras go, lasts
  // two minutes (its default is one).
  static constexpr int SegmentSeconds = 1;
  static constexpr int StreamSeconds = 120;
  // The waits here let every event run as it comes (QTest::qWait, QTRY_*):
  // QTest::qWaitFor runs one round of posted events every 10 ms, and the
  // web engine runs its own tasks in posted events, so a page starting to
  // play fell seconds behind, often past the wait for it.

  // A live camera's state at the peer, and a fault put on it.
  QJsonObject LiveCamera(const QString& Code) {
    return QJsonDocument::fromJson(GetStreamFrom(FPeer->Url("/__live/" + Code)).value_or(QByteArray())).object();
  }
  int PageReads(const QString& Code) { return LiveCamera(Code).value("pageRequests").toInt(); }
  void SetFault(const QString& Code, const QString& Fault) {
    QVERIFY(GetStreamFrom(FPeer->Url("/__live/" + Code + "/" + Fault)).has_value());
  }
  // Each player N of Cameras plays the live camera Cameras[N], its bars on
  // screen; the other players are cleared.
  void PlayLiveCameras(const QMap<int, QString>& Cameras) {
    for (int N = 1; N <= 4; ++N)
      if (!Cameras.contains(N)) Player(N)->Reset();
    const auto Url = [&](int N) { return FPeer->CameraServiceUrl() + "/embed/" + Cameras[N]; };
    for (const int N : Cameras.keys()) Load(N, Url(N));
    for (const int N : Cameras.keys()) {
      // Now and then, on a busy machine, the player hears nothing from a
      // camera page that plays (its web view gives the written page's own
      // data: address as the messages' source, not the camera's, and the
      // bridge drops them as a foreign page's): loaded once more then.
      QDeadlineTimer Deadline(10000);
      while (Player(N)->PlayerState() != TPlayerState::psPlaying && !Deadline.hasExpired()) QTest::qWait(50);
      if (Player(N)->PlayerState() != TPlayerState::psPlaying) Load(N, Url(N));
      QTRY_VERIFY_WITH_TIMEOUT(Player(N)->PlayerState() == TPlayerState::psPlaying, 30000);
      QTRY_VERIFY_WITH_TIMEOUT(ShowsBars(BarColours(Player(N)->WebBrowser()->Grab())), 10000);
    }
  }
  void PlayLiveCamera(const QString& Code) { PlayLiveCameras({{4, Code}}); }
  // Whether Holds(N) for each of Players, every one asked (a check may
  // also act on what it finds).
  template <class THolds>
  static bool Each(const QList<int>& Players, THolds Holds) {
    bool All = true;
    for (const int N : Players) All = Holds(N) && All;
    return All;
  }
  // Player N waits for a reload of its own ("Reconnecting in ..."), and no
  // look at the source (which reads in real time) is out: its clock may
  // move on, the countdown pass at a tenth of its time.
  bool ReloadWaits(int N) { return !Player(N)->RecoveryText().isEmpty() && !Player(N)->LookingAtSource(); }
  // The page stands (no more segments come) and nothing is being looked at.
  bool PageStands(int N) {
    return Player(N)->PlayerState() == TPlayerState::psBuffering && !Player(N)->LookingAtSource();
  }
  // Within TimeoutMs each cell of Players plays: its picture changes from
  // each grab to the next for 2 s (a few frames decoded at once and then a
  // still picture do not count), while the player says playing and the bars
  // are on screen. MovedAt gets the program's time at which each one had.
  bool CellsMove(const QList<int>& Players, int TimeoutMs = 15000, QHash<int, qint64>* MovedAt = nullptr) {
    QHash<int, int> Run;
    QHash<int, QImage> Before;
    for (const int N : Players) Before[N] = Player(N)->WebBrowser()->Grab();
    QDeadlineTimer Deadline(TimeoutMs);
    while (!Each(Players, [&](int N) { return Run.value(N) >= 4; })) {
      if (Deadline.hasExpired()) return false;
      QTest::qWait(500);
      for (const int N : Players) {
        if (Run.value(N) >= 4) continue;
        const QImage Now = Player(N)->WebBrowser()->Grab();
        const bool Moved =
            Player(N)->PlayerState() == TPlayerState::psPlaying && Now != Before[N] && ShowsBars(BarColours(Now));
        Before[N] = Now;
        Run[N] = Moved ? Run.value(N) + 1 : 0;
        if (Run[N] >= 4 && MovedAt != nullptr) (*MovedAt)[N] = Clock().NowMs();
      }
    }
    return true;
  }
  bool CellMoves(int N) { return CellsMove({N}); }

 private slots:
  void initTestCase() {
    MakePeer(false, {QStringLiteral("--segment-seconds"), QString::number(SegmentSeconds),
                     QStringLiteral("--stream-seconds"), QString::number(StreamSeconds)});
    if (QTest::currentTestFailed()) return;
    // The peer makes its camera stream with ffmpeg on first use: once, here.
    (void)GetStreamFrom(FPeer->Url("/embed/cam00001"));
    QTRY_VERIFY_WITH_TIMEOUT(GetStreamFrom(FPeer->Url("/hls/cam00001/index.m3u8")).has_value(), 150000);
    Start();
  }
  void cleanupTestCase() { StopWithPeer(); }

  // The rules alone, an hour of one-second ticks the way the controller
  // feeds them, for a camera whose playlist and page disagree: after each
  // load the page plays 3 s and ends, fails at once as gone, or shows one
  // frame and stands, all while the playlist answers live and moves; or the
  // page fails with a stream error while each look finds the playlist gone
  // and live by turns. None of these comes back, and none may be reloaded
  // more than the backoff allows: also when each look, reading the camera
  // page, gets a new timeline (another address, a sequence made up anew),
  // and sees the playlist grow where it reads it twice.
  void aSourceThePageCannotPlayKeepsTheBackoff_data() {
    QTest::addColumn<QString>("Page");
    QTest::addColumn<bool>("Flapping");
    QTest::addColumn<int>("Stall");
    QTest::addColumn<bool>("Timelines");
    for (const bool Timelines : {false, true})
      for (const int Stall : {20, 5}) {
        const char* Kind = Timelines ? ", new timelines" : "";
        QTest::addRow("plays 3 s then ends, stall %d s%s", Stall, Kind) << "ends" << false << Stall << Timelines;
        QTest::addRow("fails at once with a live playlist, stall %d s%s", Stall, Kind)
            << "gone" << false << Stall << Timelines;
        QTest::addRow("one frame then stands, stall %d s%s", Stall, Kind) << "stands" << false << Stall << Timelines;
        QTest::addRow("a look that flaps live and gone, stall %d s%s", Stall, Kind)
            << "fails" << true << Stall << Timelines;
      }
  }
  void aSourceThePageCannotPlayKeepsTheBackoff() {
    QFETCH(QString, Page);
    QFETCH(bool, Flapping);
    QFETCH(int, Stall);
    QFETCH(bool, Timelines);
    constexpr int Hour = 3600;
    TStreamRecovery R;
    int LoadedAt = 0, Looks = 0, Reloads = 0;
    qint64 Mark = 0;
    R.Loaded(0);
    for (int T = 0; T <= Hour; ++T) {
      const qint64 Ms = qint64(T) * 1000;
      const int Since = T - LoadedAt;
      if (Page == "gone" && Since == 1) R.Failed(Ms, QStringLiteral("Camera offline"), true);
      if (Page == "fails" && Since == 1) R.Failed(Ms, QStringLiteral("Stream could not be played"));
      if ((Page == "ends" || Page == "stands") && Since == 1) R.State(Ms, TPlayerState::psPlaying);
      if ((Page == "ends" && Since >= 1 && Since <= 3) || (Page == "stands" && Since == 1)) R.Progress(Ms, ++Mark);
      if (Page == "ends" && Since == 4) {
        R.State(Ms, TPlayerState::psEnded);
        R.Failed(Ms, QStringLiteral("Stream ended"), true);
      }
      if (R.ReloadDue(Ms, Stall)) {
        ++Reloads;
        R.Loaded(Ms);
        LoadedAt = T;
      } else if (R.ProbeDue(Ms)) {
        const bool Twice = R.ProbeWantsGrowth();
        R.ProbeStarted(Ms);
        TPlaylistLook Look;
        Look.Answered = !Flapping || Looks % 2 == 1;
        Look.Sequence = Timelines ? (Looks * 37) % 11 : 100 + T / 2;
        if (Timelines) Look.Address = QString::number(Looks);
        Look.Grew = Timelines && Twice && Look.Answered;
        ++Looks;
        R.ProbeAnswered(Ms, Look);
      }
    }
    // The plain backoff's hour: waits of 5 s, 10 s, ... and then 300 s back
    // to back (16 reloads). A look may cut a wait short only when the
    // reload before it was not such an early one, so at most every other
    // reload is early, each early one between two backed-off ones: at most
    // twice the plain count, one more for an early reload first, and one
    // for a stall's first reload, which is at once. And the backoff still
    // runs: at least one reload for each longest wait and the try before it.
    int Plain = 0;
    for (int Waited = 0; Waited + TStreamRecovery::DelaySeconds(Plain + 1) <= Hour;)
      Waited += TStreamRecovery::DelaySeconds(++Plain);
    QCOMPARE(R.Reloads(), Reloads);
    QVERIFY2(Reloads <= 2 * Plain + 2, qPrintable(QStringLiteral("%1 reloads in the hour").arg(Reloads)));
    QVERIFY2(Reloads >= Hour / (TStreamRecovery::LongestDelaySeconds + Stall + 5),
             qPrintable(QStringLiteral("%1 reloads in the hour").arg(Reloads)));
  }

  // A live camera that freezes, ends or goes away for a while comes back by
  // itself: the player reads the camera page again (fresh stream tokens),
  // says meanwhile that it reconnects, and its cell moves again. The three
  // cameras play at once, on players 2 to 4, each step for all.
  void aLiveCameraComesBackByItself() {
    struct TCase {
      QString Code, Fault;
      // What the cell and the panel say meanwhile, above "Reconnecting in
      // ..." (empty: the first reload is at once, nothing said).
      QString Reason;
      int Reads = 0;
    };
    // The picture freezes, the stream ends, the camera is gone for a while.
    QMap<int, TCase> Cases{{2, {"livefreeze", "freeze", QString()}},
                           {3, {"liveend", "end", "Stream ended"}},
                           {4, {"livegone", "gone?s=12", "not found"}}};
    const QList<int> Players = Cases.keys();
    QMap<int, QString> Codes;
    for (const int N : Players) Codes[N] = Cases[N].Code;
    Options->General()->SetStallSeconds(6);
    PlayLiveCameras(Codes);
    if (QTest::currentTestFailed()) return;
    QVERIFY(CellsMove(Players));
    for (const int N : Players) {
      Cases[N].Reads = PageReads(Cases[N].Code);
      SetFault(Cases[N].Code, Cases[N].Fault);
    }
    for (const int N : Players) {
      if (Cases[N].Reason.isEmpty()) continue;
      const QLabel* Cell = YoutubeVideoForm->FailureLabel(N);
      QTRY_VERIFY2_WITH_TIMEOUT(Cell->text().contains("\nReconnecting in"), qPrintable(Cases[N].Code), 60000);
      QVERIFY2(Cell->text().section('\n', 0, 0).contains(Cases[N].Reason), qPrintable(Cell->text()));
      const QString Panel = Find<QLabel>(QStringLiteral("LoadFailure_%1").arg(N))->text();
      QVERIFY2(
          Panel.contains(" - Reconnecting in") && Panel.section(" - Reconnecting in", 0, 0).contains(Cases[N].Reason),
          qPrintable(Panel));
    }
    // The stall limit runs once the page stands (buffering: the frozen
    // playlist gives it nothing more), the backoff while a reload waits; the
    // clock moves on while every player waits so. A source that froze or
    // ended is back once its page has been read again.
    QSet<int> Reread;
    const auto AllReread = [&] {
      for (const int N : Players) {
        if (Reread.contains(N) || PageReads(Cases[N].Code) <= Cases[N].Reads) continue;
        Reread << N;
        if (!Cases[N].Fault.startsWith("gone")) SetFault(Cases[N].Code, "ok");
      }
      return Reread.size() == Players.size();
    };
    QVERIFY(WaitSkipping(
        AllReread, [&] { return Each(Players, [&](int N) { return ReloadWaits(N) || PageStands(N); }); }, 60000));
    for (const int N : Players) QVERIFY2(Player(N)->Reloads() >= 1, qPrintable(Cases[N].Code));
    QVERIFY(WaitSkipping(
        [&] { return Each(Players, [&](int N) { return Player(N)->PlayerState() == TPlayerState::psPlaying; }); },
        [&] { return Each(Players, [&](int N) { return ReloadWaits(N); }); }, 90000));
    QVERIFY(CellsMove(Players));
    for (const int N : Players)
      QTRY_VERIFY2_WITH_TIMEOUT(!YoutubeVideoForm->FailureLabel(N)->isVisibleTo(YoutubeVideoForm),
                                qPrintable(Cases[N].Code), 10000);
    for (const int N : Players) Player(N)->Reset();
    Options->General()->SetStallSeconds(20);
  }

  // A camera gone long enough for the waits to grow is looked at meanwhile
  // and taken back soon after it returns, not when the wait is over.
  void aReturningCameraDoesNotWaitOutTheBackoff() {
    PlayLiveCamera("livelong");
    if (QTest::currentTestFailed()) return;
    SetFault("livelong", "gone");
    // Attempts 1-3 fail after 5, 10 and 20 s (passing 5 s at a step);
    // attempt 4 waits 40 s.
    QVERIFY(WaitSkipping([&] { return Player(4)->RecoveryText().contains("(attempt 4)"); },
                         [&] { return ReloadWaits(4); }, 90000, 5000));
    const int Reloads = Player(4)->Reloads();
    // Within 28 s of the program's time: the wait for the next look passes
    // at twice its pace (so the one-second tick sees the time it meant to
    // within a second), the reload and the page's start in real time.
    SetFault("livelong", "ok");
    const qint64 Back = Clock().NowMs();
    QVERIFY(WaitSkipping([&] { return Player(4)->PlayerState() == TPlayerState::psPlaying; },
                         [&] { return ReloadWaits(4); }, 40000, 100, 100));
    QVERIFY2(Clock().NowMs() - Back < 28000, qPrintable(QString::number(Clock().NowMs() - Back)));
    QCOMPARE(Player(4)->Reloads(), Reloads + 1);
    QVERIFY(CellMoves(4));
    Player(4)->Reset();
  }

  // A frozen source that returns while its reloaded page stands: the
  // playlist has moved far ahead (the freeze's length and half a minute
  // more), and the page's position runs on over the hole with no new
  // picture. The player goes by the picture and takes the source back
  // within the stall limit and a look, not when the position has crossed
  // the hole (some 40 s on): within 25 s. Also when the service starts a
  // new timeline at every page read, so that each look (which reads the
  // page) finds a playlist whose sequence has begun anew: then within 30 s,
  // as a look reads the playlist twice to see it grow. The two cameras play
  // at once, on players 4 and 3, each step for both.
  void aSourceBackFarAheadIsTakenByThePicture() {
    struct TCamera {
      QString Code;
      int WithinMs;
      int Reads = 0;
    };
    QMap<int, TCamera> Cameras{{4, {"liveahead", 25000}}, {3, {"livesession", 30000}}};
    const QList<int> Players = Cameras.keys();
    QMap<int, QString> Codes;
    for (const int N : Players) Codes[N] = Cameras[N].Code;
    PlayLiveCameras(Codes);
    if (QTest::currentTestFailed()) return;
    QVERIFY(CellsMove(Players));
    // The peer's live cameras go round its camera stream's segments, with a
    // discontinuity where a round ends; a return past the next round's end
    // would be one the page starts anew at. The freeze below (the page's
    // buffer played out, the stall limit, which passes in program time, the
    // reload playing out the frozen playlist) is about 10 s long, and at
    // most 28 s (FreezeMost segments) on a slow machine, and the source
    // comes back Ahead segments further on: it starts where the return's
    // window is still in the same round.
    constexpr int FreezeMost = 28 / SegmentSeconds, Ahead = 30 / SegmentSeconds;
    const QByteArray List = GetStreamFrom(FPeer->Url("/hls/cam00001/index.m3u8")).value_or(QByteArray());
    const int Round = int(List.count(".ts\n"));
    QCOMPARE(Round * SegmentSeconds, StreamSeconds);
    const auto InRound = [&](int N) {
      const int Sequence = LiveCamera(Cameras[N].Code).value("mediaSequence").toInt();
      return (Sequence + 3) % Round + FreezeMost + Ahead + 3 < Round;
    };
    QTRY_VERIFY_WITH_TIMEOUT(Each(Players, InRound), Round * SegmentSeconds * 1000 + 10000);
    for (const int N : Players) {
      Cameras[N].Reads = PageReads(Cameras[N].Code);
      SetFault(Cameras[N].Code, "freeze");
    }
    // The stall limit passes while every page stands and none is reloaded
    // yet; the one reloaded second waits the rest of its limit in real time.
    const auto Reloaded = [&](int N) { return PageReads(Cameras[N].Code) > Cameras[N].Reads; };
    QVERIFY(WaitSkipping([&] { return Each(Players, Reloaded); },
                         [&] { return Each(Players, [&](int N) { return !Reloaded(N) && PageStands(N); }); }, 60000));
    // Each reloaded page plays out what the frozen playlist holds (the
    // player says playing, the picture is on screen) and stands.
    QHash<int, int> Step;
    const auto PlayedOut = [&](int N) {
      const TPlayerState State = Player(N)->PlayerState();
      if (Step[N] == 0 && State == TPlayerState::psPlaying && ShowsBars(BarColours(Player(N)->WebBrowser()->Grab())))
        Step[N] = 1;
      else if (Step[N] == 1 && State == TPlayerState::psBuffering)
        Step[N] = 2;
      return Step[N] == 2;
    };
    QTRY_VERIFY_WITH_TIMEOUT(Each(Players, PlayedOut), 40000);
    // Within the bound of program time, which from here on runs at its own
    // pace: the page takes in what the source sends again, the look reads
    // it twice a few seconds apart, so no wait here is the program's alone.
    for (const int N : Players) SetFault(Cameras[N].Code, QStringLiteral("ok?ahead=%1").arg(Ahead));
    const qint64 Back = Clock().NowMs();
    QHash<int, qint64> MovedAt;
    QVERIFY(CellsMove(Players, 45000, &MovedAt));
    for (const int N : Players)
      QVERIFY2(MovedAt[N] - Back < Cameras[N].WithinMs,
               qPrintable(QStringLiteral("%1: %2 ms").arg(Cameras[N].Code).arg(MovedAt[N] - Back)));
    for (const int N : Players) Player(N)->Reset();
  }

  // The player's waits count in the program's time: with its clock moved
  // on, the countdown says so at once and the reload comes at the next
  // one-second tick.
  void theBackoffCountsInProgramTime() {
    for (int N = 1; N <= 3; ++N) Player(N)->Reset();
    SetFault("livewait", "gone");
    Load(4, FPeer->CameraServiceUrl() + "/embed/livewait");
    QTRY_VERIFY_WITH_TIMEOUT(Player(4)->RecoveryText().contains("(attempt 1)"), 10000);
    const auto Left = [&] { return Player(4)->RecoveryText().section(' ', 2, 2).toInt(); };
    const int Before = Left();
    Clock().Advance(3000);
    QVERIFY2(Left() <= Before - 3, qPrintable(Player(4)->RecoveryText()));
    const int Reads = PageReads("livewait");
    Clock().Advance(3000);
    QTRY_VERIFY_WITH_TIMEOUT(PageReads("livewait") > Reads, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(Player(4)->RecoveryText().contains("(attempt 2)"), 5000);
    Player(4)->Reset();
    SetFault("livewait", "ok");
  }

  // The scheduled reload (every RtspMeResetInterval minutes, the players
  // 30 s apart) comes after that much of the program's time: the cell says
  // so, and 4 s later the camera page is read again and plays. The stall
  // watch is off meanwhile, as the clock jumps over half an hour of a
  // picture that moves.
  void theScheduledReloadComesInProgramTime() {
    Options->General()->SetStallSeconds(0);
    PlayLiveCamera("livereset");
    if (QTest::currentTestFailed()) return;
    const int Reads = PageReads("livereset");
    Clock().Advance(qint64(Options->General()->RtspMeResetInterval()) * 60000 + 4 * 30000);
    QTRY_VERIFY_WITH_TIMEOUT(YoutubeVideoForm->NoticeVisible(4), 3000);
    QCOMPARE(YoutubeVideoForm->NoticeLabel(4)->text(), QStringLiteral("scheduled reset ..."));
    QCOMPARE(PageReads("livereset"), Reads);
    PassProgramTime(4000);
    QTRY_VERIFY_WITH_TIMEOUT(PageReads("livereset") > Reads, 5000);
    // The page shown, its deferred start (which closes the notice) 4 s on.
    QVERIFY(WaitSkipping([&] { return !YoutubeVideoForm->NoticeVisible(4); }, [&] { return !Player(4)->LookingUp(); },
                         10000));
    QTRY_VERIFY_WITH_TIMEOUT(Player(4)->PlayerState() == TPlayerState::psPlaying, 30000);
    QCOMPARE(Player(4)->Reloads(), 0);  // the schedule's, not a recovery's
    Player(4)->Reset();
    Options->General()->SetStallSeconds(20);
  }

  // A player the user paused is left alone, however long its stream stands.
  void aPausedLiveCameraIsLeftAlone() {
    Options->General()->SetStallSeconds(6);
    PlayLiveCamera("livepaused");
    if (QTest::currentTestFailed()) return;
    // The load's deferred start (4 s after the page) has run before the
    // user pauses.
    PassProgramTime(4000);
    Find<QToolButton>("BtnPause_4")->click();
    QTRY_VERIFY_WITH_TIMEOUT(Player(4)->PlayerState() == TPlayerState::psPaused, 10000);
    const int Reads = PageReads("livepaused");
    SetFault("livepaused", "freeze");
    // Past the stall limit, a look's time and the start limit.
    PassProgramTime(65000, 5000, 100);
    QCOMPARE(PageReads("livepaused"), Reads);
    QCOMPARE(Player(4)->Reloads(), 0);
    QVERIFY(Player(4)->PlayerState() != TPlayerState::psPlaying);
    SetFault("livepaused", "ok");
    Player(4)->Reset();
    Options->General()->SetStallSeconds(20);
  }
};

QUORVANE_TEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
