#pragma once
// The whole program offscreen for end-to-end tests: the program object with
// its windows, started until start-up (OnShown) has run and closed the way
// the user closes it. Test classes derive from it; their program's main()
// is QUORVANE_TEST_MAIN (ProgramMain.h).

#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "LocalPeer.h"
#include "ProgramMain.h"
#include "TestSupport.h"
#include "app/MainFormUnit.h"
#include "app/MapTabCtrlUnit.h"
#include "app/PlayMenuUnit.h"
#include "app/ProgramUnit.h"
#include "app/SearchCtrlUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "sources/MakerServerUnit.h"
#include "stores/LogUnit.h"

// A program made for one test: FForm is its control window and FPlayers its
// player window (nullptr when left out). Freeing it clears AppClosing again.
class TTestProgram {
 public:
  void Make(TProgramWindows Windows = {}) {
    Free();
    FProgram = std::make_unique<TProgram>(Windows);
    FForm = FProgram->MainForm();
    FPlayers = FProgram->PlayerWindow();
  }
  void Free() {
    FProgram.reset();
    FForm = nullptr;
    FPlayers = nullptr;
    AppClosing = false;
  }

  // The program's clock: every wait of the program counts in it.
  TProgramClock& Clock() const { return FProgram->Clock(); }

  // The program's services a test looks at.
  bool Searching() const { return FProgram->Search()->Searching(); }
  TAniIndicatorCtrl* AniIndicatorCtrl() const { return FProgram->Search()->IndicatorCtrl(); }
  const QString& ListviewVideoID() const { return FProgram->PlayMenu()->Entry(); }
  TMapCtrl* MapCtrl() const { return FProgram->MapTab()->MapCtrl(); }

  // First made, last gone: it clears AppClosing after the program has gone.
  TClosingReset FClosing;
  std::unique_ptr<TProgram> FProgram;
  TMainForm* FForm = nullptr;
  TYoutubeVideoForm* FPlayers = nullptr;
};

class TProgramFixture : public QObject, protected TTestProgram {
 protected:
  void Start() {
    Make();
    QSignalSpy Started(FForm, &TMainForm::Started);
    FForm->show();
    QVERIFY(Started.wait(10000));
    // Start-up goes on beside the event loop until the camera list is in.
    QTRY_VERIFY_WITH_TIMEOUT(!FProgram->CamListPending(), 60000);
  }
  void Stop() {
    if (FForm) FForm->close();
    Free();
  }
  template <class T>
  T* Find(const QString& Name) {
    return FForm->findChild<T*>(Name);
  }

  // Waits at most TimeoutMs of real time for Done. Each PauseMs of real
  // time in which Skip holds moves the program's clock on by StepMs, so a
  // wait of the program (a backoff, the stall limit) passes in a fraction
  // of its time while pages load and play for real in between. A playing
  // page whose clock jumps looks stalled: Skip only where the program is
  // meant to be waiting.
  template <class TDone, class TSkip>
  bool WaitSkipping(TDone Done, TSkip Skip, int TimeoutMs, int StepMs = 1000, int PauseMs = 100) {
    QDeadlineTimer Deadline(TimeoutMs);
    while (!Done()) {
      if (Deadline.hasExpired()) return false;
      if (Skip()) Clock().Advance(StepMs);
      QTest::qWait(PauseMs);
    }
    return true;
  }
  // Lets Ms of program time pass in steps of StepMs with PauseMs of real
  // time before each and after the last, in which events run (so what was
  // posted before is parked by the time the first step comes).
  void PassProgramTime(qint64 Ms, int StepMs = 1000, int PauseMs = 100) {
    for (qint64 Passed = 0; Passed < Ms; Passed += StepMs) {
      QTest::qWait(PauseMs);
      Clock().Advance(std::min<qint64>(StepMs, Ms - Passed));
    }
    QTest::qWait(PauseMs);
  }
};

// The whole program against the local peer: its program folder (FDir), the
// peer (FPeer) with the files its pages serve, and the players.
class TPeerProgramFixture : public TProgramFixture {
 protected:
  // Makes the folder and the peer's files (a poster and a thumbnail, with
  // Clip also a 6 s test clip), starts the peer (with PeerOptions, see
  // TLocalPeer) and points the program at it.
  void MakePeer(bool Clip, const QStringList& PeerOptions = {}) {
    FDir = std::make_unique<TTestAppDir>();
    const QString Files = FDir->File("files");
    QDir().mkpath(Files);
    if (Clip)
      QCOMPARE(QProcess::execute("ffmpeg", {"-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                            "testsrc=size=320x180:rate=15:duration=6", "-c:v", "libvpx", "-b:v",
                                            "300k", Files + "/clip.webm"}),
               0);
    QImage Picture(480, 360, QImage::Format_RGB32);
    Picture.fill(Qt::darkCyan);
    QVERIFY(Picture.save(Files + "/thumb480x360.png"));
    QVERIFY(Picture.save(Files + "/poster.png"));
    FPeer = std::make_unique<TLocalPeer>(Files, PeerOptions);
    QVERIFY(FPeer->IsRunning());
    WriteFile(FDir->File("Quorvane.ini"), FPeer->PlayerEndpointsIni());
  }
  void StopWithPeer() {
    Stop();
    StopMakerServer();
    FPeer.reset();
    FDir.reset();
  }

  TYoutubeCtrl* Player(int N) { return FForm->GetYoutubeCtrl(N); }
  // Loads Text into player N as the user does and waits for its lookups.
  void Load(int N, const QString& Text) {
    Find<QLineEdit>(QStringLiteral("VideoID_%1").arg(N))->setText(Text);
    Find<QToolButton>(QStringLiteral("BtnVideoLoad_%1").arg(N))->click();
    QTRY_VERIFY_WITH_TIMEOUT(!Player(N)->LookingUp(), 45000);
  }

  std::unique_ptr<TTestAppDir> FDir;
  std::unique_ptr<TLocalPeer> FPeer;
};
