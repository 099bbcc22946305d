// Live cameras that freeze, end or go away come back by themselves: the
// whole program against the local peer's live cameras, and the recovery's
// rules alone over an hour of a source that does not come back.

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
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

  // A live camera's state at the peer, and a fault put on it.
  QJsonObject LiveCamera(const QString& Code) {
    return QJsonDocument::fromJson(GetStreamFrom(FPeer->Url("/__live/" + Code)).value_or(QByteArray())).object();
  }
  int PageReads(const QString& Code) { return LiveCamera(Code).value("pageRequests").toInt(); }
  void SetFault(const QString& Code, const QString& Fault) {
    QVERIFY(GetStreamFrom(FPeer->Url("/__live/" + Code + "/" + Fault)).has_value());
  }
  // Waits at most TimeoutMs for Done, handling every event meanwhile.
  // QTest::qWaitFor handles one round of posted events every 10 ms, and the
  // web engine runs its own tasks in posted events: a page's start fell
  // seconds behind, often past the wait for it.
  template <class TDone>
  bool WaitUntil(TDone Done, int TimeoutMs) {
    QDeadlineTimer Deadline(TimeoutMs);
    while (!Done()) {
      if (Deadline.hasExpired()) return false;
      QTest::qWait(50);
    }
    return true;
  }
  // Player 4 plays the live camera Code, its bars on screen.
  void PlayLiveCamera(const QString& Code) {
    for (int N = 1; N <= 3; ++N) Player(N)->Reset();
    Load(4, FPeer->CameraServiceUrl() + "/embed/" + Code);
    QTRY_VERIFY_WITH_TIMEOUT(Player(4)->PlayerState() == TPlayerState::psPlaying, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(ShowsBars(BarColours(Player(4)->WebBrowser()->Grab())), 10000);
  }
  // Player 4 waits for a reload of its own ("Reconnecting in ..."), and no
  // look at the source (which reads in real time) is out: its clock may
  // move on, the countdown pass at a tenth of its time.
  bool ReloadWaits() { return !Player(4)->RecoveryText().isEmpty() && !Player(4)->LookingAtSource(); }
  // The page stands (no more segments come) and nothing is being looked at.
  bool PageStands() { return Player(4)->PlayerState() == TPlayerState::psBuffering && !Player(4)->LookingAtSource(); }
  // Within 15 s the cell plays: its picture changes from each grab to the
  // next for 2 s (a few frames decoded at once and then a still picture do
  // not count), while the player says playing and the bars are on screen.
  bool CellMoves(int N) {
    int Run = 0;
    QImage Before = Player(N)->WebBrowser()->Grab();
    return WaitUntil(
        [&] {
          QTest::qWait(500);
          const QImage Now = Player(N)->WebBrowser()->Grab();
          const bool Moved = Player(N)->PlayerState() == TPlayerState::psPlaying && Now != Before &&
                             ShowsBars(BarColours(Now));
          Before = Now;
          Run = Moved ? Run + 1 : 0;
          return Run >= 4;
        },
        15000);
  }

 private slots:
  void initTestCase() {
    MakePeer(false);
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
  // says meanwhile that it reconnects, and its cell moves again.
  void aLiveCameraComesBackByItself_data() {
    QTest::addColumn<QString>("Code");
    QTest::addColumn<QString>("Fault");
    // What the cell and the panel say meanwhile, above "Reconnecting in ..."
    // (empty: the first reload is at once, nothing said).
    QTest::addColumn<QString>("Reason");
    QTest::newRow("the picture freezes") << "livefreeze" << "freeze" << QString();
    QTest::newRow("the stream ends") << "liveend" << "end" << "Stream ended";
    QTest::newRow("the camera is gone for a while") << "livegone" << "gone?s=12" << "not found";
  }
  void aLiveCameraComesBackByItself() {
    QFETCH(QString, Code);
    QFETCH(QString, Fault);
    QFETCH(QString, Reason);
    Options->General()->SetStallSeconds(6);
    PlayLiveCamera(Code);
    if (QTest::currentTestFailed()) return;
    QVERIFY(CellMoves(4));
    const int Reads = PageReads(Code);
    SetFault(Code, Fault);
    if (!Reason.isEmpty()) {
      const QLabel* Cell = YoutubeVideoForm->FailureLabel(4);
      QTRY_VERIFY_WITH_TIMEOUT(Cell->text().contains("\nReconnecting in"), 60000);
      QVERIFY2(Cell->text().section('\n', 0, 0).contains(Reason), qPrintable(Cell->text()));
      const QString Panel = Find<QLabel>("LoadFailure_4")->text();
      QVERIFY2(Panel.contains(" - Reconnecting in") && Panel.section(" - Reconnecting in", 0, 0).contains(Reason),
               qPrintable(Panel));
    }
    // The stall limit runs once the page stands (buffering: the frozen
    // playlist gives it nothing more), the backoff while a reload waits.
    QVERIFY(
        WaitSkipping([&] { return PageReads(Code) > Reads; }, [&] { return ReloadWaits() || PageStands(); }, 60000));
    QVERIFY(Player(4)->Reloads() >= 1);
    if (!Fault.startsWith("gone")) SetFault(Code, "ok");
    QVERIFY(WaitSkipping([&] { return Player(4)->PlayerState() == TPlayerState::psPlaying; },
                         [&] { return ReloadWaits(); }, 90000));
    QVERIFY(CellMoves(4));
    QTRY_VERIFY_WITH_TIMEOUT(!YoutubeVideoForm->FailureLabel(4)->isVisibleTo(YoutubeVideoForm), 10000);
    Player(4)->Reset();
    Options->General()->SetStallSeconds(20);
  }

  // A camera gone long enough for the waits to grow is looked at meanwhile
  // and taken back soon after it returns, not when the wait is over.
  void aReturningCameraDoesNotWaitOutTheBackoff() {
    PlayLiveCamera("livelong");
    if (QTest::currentTestFailed()) return;
    SetFault("livelong", "gone");
    // Attempts 1-3 fail after 5, 10 and 20 s; attempt 4 waits 40 s.
    QVERIFY(WaitSkipping([&] { return Player(4)->RecoveryText().contains("(attempt 4)"); },
                         [&] { return ReloadWaits(); }, 90000));
    const int Reloads = Player(4)->Reloads();
    // Within 28 s of the program's time: the wait for the next look passes
    // at twice its pace (so the one-second tick sees the time it meant to
    // within a second), the reload and the page's start in real time.
    SetFault("livelong", "ok");
    const qint64 Back = Clock().NowMs();
    QVERIFY(WaitSkipping([&] { return Player(4)->PlayerState() == TPlayerState::psPlaying; },
                         [&] { return ReloadWaits(); }, 40000, 100, 100));
    QVERIFY2(Clock().NowMs() - Back < 28000, qPrintable(QString::number(Clock().NowMs() - Back)));
    QCOMPARE(Player(4)->Reloads(), Reloads + 1);
    QVERIFY(CellMoves(4));
    Player(4)->Reset();
  }

  // A frozen source that returns while its reloaded page stands: the
  // playlist has moved far ahead, and the page's position runs on over the
  // hole with no new picture. The player goes by the picture and takes the
  // source back within the stall limit and a look, not when the position
  // has crossed the hole. Also when the service starts a new timeline at
  // every page read, so that each look (which reads the page) finds a
  // playlist whose sequence has begun anew: then within 30 s, as a look
  // reads the playlist twice to see it grow.
  void aSourceBackFarAheadIsTakenByThePicture_data() {
    QTest::addColumn<QString>("Code");
    QTest::addColumn<int>("WithinMs");
    QTest::newRow("one timeline") << "liveahead" << 25000;
    QTest::newRow("a new timeline at every page read") << "livesession" << 30000;
  }
  void aSourceBackFarAheadIsTakenByThePicture() {
    QFETCH(QString, Code);
    QFETCH(int, WithinMs);
    PlayLiveCamera(Code);
    if (QTest::currentTestFailed()) return;
    QVERIFY(CellMoves(4));
    // The peer's live cameras go round its camera stream's segments, with a
    // discontinuity where a round ends; a return past the next round's end
    // would be one the page starts anew at. The freeze below (the page's
    // buffer played out, the stall limit, which passes in program time, the
    // reload playing out the frozen playlist) is about 7 segments long, and
    // at most FreezeMost on a slow machine: it starts where the return's
    // window is still in the same round.
    constexpr int FreezeMost = 14;
    const QByteArray List = GetStreamFrom(FPeer->Url("/hls/cam00001/index.m3u8")).value_or(QByteArray());
    const int Round = int(List.count(".ts\n"));
    QVERIFY(Round >= 30);
    const auto Sequence = [&] { return LiveCamera(Code).value("mediaSequence").toInt(); };
    QTRY_VERIFY_WITH_TIMEOUT((Sequence() + 3) % Round + FreezeMost + 3 < Round, 2 * Round * 1000 + 10000);
    const int Reads = PageReads(Code);
    SetFault(Code, "freeze");
    QVERIFY(WaitSkipping([&] { return PageReads(Code) > Reads; }, [&] { return PageStands(); }, 60000));
    // The reloaded page plays out what the frozen playlist holds and stands.
    QTRY_VERIFY_WITH_TIMEOUT(Player(4)->PlayerState() == TPlayerState::psPlaying, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(Player(4)->PlayerState() == TPlayerState::psBuffering, 20000);
    // Within the bound of program time, which from here on runs at its own
    // pace: the page takes in what the source sends again, the look reads
    // it twice a few seconds apart, so no wait here is the program's alone.
    SetFault(Code, "ok");
    const qint64 Back = Clock().NowMs();
    QVERIFY(WaitUntil([&] { return CellMoves(4); }, 45000));
    QVERIFY2(Clock().NowMs() - Back < WithinMs, qPrintable(QString::number(Clock().NowMs() - Back)));
    Player(4)->Reset();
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
