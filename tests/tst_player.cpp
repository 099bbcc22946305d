// One player on its own: made with a stand-in cell, a clock and a message
// queue of the test's, no control window and no program object, it loads a
// video and a camera from the local peer and shows them in its cell.

#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <memory>

#include "CameraPicture.h"
#include "LocalPeer.h"
#include "TestSupport.h"
#include "bridge/EdgeGateUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "settings/OptionsUnit.h"
#include "sources/MakerServerUnit.h"
#include "sources/NetSettingsUnit.h"
#include "stores/HistoryUnit.h"

namespace {

// A cell that remembers what the player showed in it.
class TStandInCell : public TPlayerCell {
 public:
  TStandInCell() {
    FHost.resize(480, 270);
    FHost.show();
  }
  QWidget* Host() const override { return const_cast<QWidget*>(&FHost); }
  void ShowNotice(TCellNotice Notice) override {
    FNoticeUp = true;
    Notices << Notice;
  }
  void HideNotice() override { FNoticeUp = false; }
  void ShowFailure(const QString& Text) override { Failure = Text; }
  void HideFailure() override { Failure.clear(); }
  void ShowNote(const QString& Text) override { Note = Text; }
  bool Drawn() const override { return true; }
  bool NoticeUp() const { return FNoticeUp; }

  QList<TCellNotice> Notices;
  QString Failure;
  QString Note;

 private:
  QWidget FHost;
  bool FNoticeUp = false;
};

}  // namespace

class TestPlayer : public QObject {
  Q_OBJECT

  // Player 2 made anew with the test's cell, clock, queue and history.
  void MakePlayer() {
    FPlayer.reset();
    FCell = std::make_unique<TStandInCell>();
    TPlayerInputs Inputs;
    Inputs.PlayerNo = 2;
    Inputs.Cell = FCell.get();
    Inputs.History = FHistory.get();
    Inputs.Clock = &FClock;
    Inputs.Post = [this](const QString& Text, const TAppReciever& Reciever, int DelaySecond, quint64 Serial) {
      auto Message = std::make_unique<TAppMessage>();
      Message->Text = Text;
      Message->Reciever = Reciever;
      Message->DelaySecond = DelaySecond;
      Message->Serial = Serial;
      FQueue.Push(std::move(Message));
      return true;
    };
    Inputs.NetSettings = [] { return CurrentNetSettings(); };
    FPlayer = std::make_unique<TYoutubeCtrl>(std::move(Inputs));
  }
  // Waits for Done; while the player only waits for a deferred step of its
  // load (its notice up, no lookup out, the player page's bridge there) the
  // clock moves on a second at a time.
  template <class TDone>
  bool WaitLoading(TDone Done, int TimeoutMs) {
    return QTest::qWaitFor(
        [&] {
          if (Done()) return true;
          const bool BridgeThere = FPlayer->VideoType() != TVideoType::bsInIFrame ||
                                   (FPlayer->Gate() != nullptr && FPlayer->Gate()->Loaded());
          if (FCell->NoticeUp() && !FPlayer->LookingUp() && BridgeThere) FClock.Advance(1000);
          QTest::qWait(100);
          return Done();
        },
        TimeoutMs);
  }
  bool Playing() const { return FPlayer->PlayerState() == TPlayerState::psPlaying; }

 private slots:
  void initTestCase() {
    QUORVANE_REQUIRE_SETUP(TSetUpPart::Ffmpeg);
    FDir = std::make_unique<TTestAppDir>();
    const QString Files = FDir->File("files");
    QDir().mkpath(Files);
    QCOMPARE(QProcess::execute(
                 "ffmpeg", {"-y", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=15:duration=6",
                            "-c:v", "libvpx", "-b:v", "300k", Files + "/clip.webm"}),
             0);
    QImage Picture(480, 360, QImage::Format_RGB32);
    Picture.fill(Qt::darkCyan);
    QVERIFY(Picture.save(Files + "/thumb480x360.png"));
    QVERIFY(Picture.save(Files + "/poster.png"));
    FPeer = std::make_unique<TLocalPeer>(Files);
    QVERIFY(FPeer->IsRunning());
    WriteFile(FDir->File("Quorvane.ini"), FPeer->PlayerEndpointsIni());
    Options = new TOptions;
    FHistory = std::make_unique<THistory>();
    FPump.setInterval(100);
    connect(&FPump, &QTimer::timeout, this, [this] {
      try {
        ServeAppMessages(&FQueue, FParked, [this] { return FClock.Now(); });
      } catch (...) {
      }
    });
    FPump.start();
  }
  void cleanupTestCase() {
    FPlayer.reset();
    FPump.stop();
    FQueue.Clear();
    FParked.Clear();
    FHistory.reset();
    StopMakerServer();
    delete Options;
    Options = nullptr;
    FPeer.reset();
    FDir.reset();
  }
  void init() { MakePlayer(); }

  void aVideoPlaysInThePlayersCell() {
    QStringList Addresses, Titles;
    connect(FPlayer.get(), &TYoutubeCtrl::AddressChanged, this, [&](const QString& A) { Addresses << A; });
    connect(FPlayer.get(), &TYoutubeCtrl::TitleChanged, this, [&](const QString& T) { Titles << T; });
    FPlayer->Load({"spacedAAAAA", TLoadOrigin::Typed});
    QVERIFY(WaitLoading([&] { return Playing(); }, 30000));
    QCOMPARE(FPlayer->VideoType(), TVideoType::bsInIFrame);
    QVERIFY(FCell->Notices.contains(TCellNotice::VideoSite));
    QVERIFY(!FCell->NoticeUp());
    // The player announced what the panel's box and title would show.
    QCOMPARE(Addresses.last(), QStringLiteral("spacedAAAAA"));
    QCOMPARE(Titles.last(), QStringLiteral("Spaced details"));
    QVERIFY(FHistory->GetRec("spacedAAAAA") != nullptr);
    // The web view covers the stand-in cell.
    QCOMPARE(FPlayer->WebBrowser()->View()->parentWidget(), FCell->Host());
    FPlayer->StepVolume(10);
    QCOMPARE(FCell->Note, QStringLiteral("Volume 60"));
  }

  void aCameraPlaysInThePlayersCellAfterOneRead() {
    const QString Camera = FPeer->CameraServiceUrl() + "/embed/cam00001";
    FPeer->ResetRequests();
    FPlayer->Load({Camera, TLoadOrigin::Menu});
    // One load reads the camera page once and its poster once.
    QTRY_COMPARE_WITH_TIMEOUT(FPeer->ProgramRequests().filter("/files/poster.png").size(), 1, 15000);
    QCOMPARE(FPeer->ProgramRequests().filter("/embed/cam00001").size(), 1);
    // Now and then a first stream does not start (a page that starts does
    // so within a few seconds): loaded once more, as the reload key does.
    if (!WaitLoading([&] { return Playing(); }, 20000)) FPlayer->Load({Camera, TLoadOrigin::Key});
    QVERIFY(WaitLoading([&] { return Playing(); }, 30000));
    QCOMPARE(FPlayer->VideoType(), TVideoType::bsRtsp);
    QVERIFY(!FCell->NoticeUp());
    QTRY_VERIFY_WITH_TIMEOUT(ShowsBars(BarColours(FPlayer->WebBrowser()->Grab())), 10000);
  }

  void aFailedLoadShowsInTheCell() {
    QString Panel;
    connect(FPlayer.get(), &TYoutubeCtrl::FailureChanged, this, [&](const QString& Text) { Panel = Text; });
    FPlayer->Load({FPeer->CameraServiceUrl() + "/embed/novideo1", TLoadOrigin::Typed});
    QTRY_VERIFY_WITH_TIMEOUT(!FCell->Failure.isEmpty(), 15000);
    QVERIFY(FCell->Failure.startsWith(FPlayer->LoadFailure()));
    QVERIFY(Panel.startsWith(FPlayer->LoadFailure()));
    FPlayer->Reset();
    QVERIFY(FCell->Failure.isEmpty());
    QVERIFY(Panel.isEmpty());
  }

 private:
  std::unique_ptr<TTestAppDir> FDir;
  std::unique_ptr<TLocalPeer> FPeer;
  std::unique_ptr<THistory> FHistory;
  TProgramClock FClock;
  TAppMessageQueue FQueue;
  TAppMessageList FParked;
  QTimer FPump;
  std::unique_ptr<TStandInCell> FCell;
  std::unique_ptr<TYoutubeCtrl> FPlayer;
};

// The web views share one GL context with the windows, as in the program.
int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication App(argc, argv);
  TestPlayer Test;
  return QTest::qExec(&Test, argc, argv);
}
#include "tst_player.moc"
