// The four players end to end, in the real control window and player window
// offscreen, against the local peers: a video that embeds, one that does
// not, a plain page and a live camera; states on the gauge, the ending rule,
// volume, persistence and the staggered auto start.

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QToolButton>
#include <QtTest>

#include "LocalPeer.h"
#include "ProgramFixture.h"
#include "TestSupport.h"
#include "app/ApplicationUnit.h"
#include "app/MainFormUnit.h"
#include "bridge/EdgeGateUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "settings/IniFileUnit.h"
#include "settings/OptionsUnit.h"
#include "sources/MakerServerUnit.h"
#include "stores/HistoryUnit.h"

class TestPlayerWindow : public TProgramFixture {
  Q_OBJECT

  TYoutubeCtrl* Player(int N) { return FForm->GetYoutubeCtrl(N); }
  void Load(int N, const QString& Text) {
    Find<QLineEdit>(QStringLiteral("VideoID_%1").arg(N))->setText(Text);
    Find<QToolButton>(QStringLiteral("BtnVideoLoad_%1").arg(N))->click();
  }
  QColor Gauge(int N) {
    return Find<QFrame>(QStringLiteral("GaugeState_%1").arg(N))->palette().color(QPalette::Window);
  }
  // Asks the player's page a question through a bridge of the test's own.
  QString AskPage(int N, const QString& Expression) {
    TEdgeGate Probe(FForm.get(), Player(N)->WebBrowser(), "delphi", 0);
    QString Answer;
    Probe.CallScript("window.chrome.webview.postMessage('delphi:return=' + (" + Expression + "));",
                     [&](const QString& R) { Answer = R; });
    (void)QTest::qWaitFor([&] { return !Answer.isEmpty(); }, 5000);
    return Answer;
  }

 private slots:
  void initTestCase() {
    FDir = std::make_unique<TTestAppDir>();
    const QString Files = FDir->File("files");
    QDir().mkpath(Files + "/hls");
    QCOMPARE(QProcess::execute("ffmpeg", {"-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                          "testsrc=size=320x180:rate=15:duration=6", "-c:v", "libvpx", "-b:v", "300k",
                                          Files + "/clip.webm"}),
             0);
    QCOMPARE(QProcess::execute("ffmpeg", {"-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                          "testsrc=size=320x180:rate=15:duration=30", "-c:v", "libx264", "-pix_fmt",
                                          "yuv420p", "-profile:v", "baseline", "-g", "15", "-f", "hls", "-hls_time", "2",
                                          "-hls_list_size", "0", "-hls_segment_filename", Files + "/hls/seg%d.ts",
                                          Files + "/hls/index.m3u8"}),
             0);
    QImage Picture(480, 360, QImage::Format_RGB32);
    Picture.fill(Qt::darkCyan);
    QVERIFY(Picture.save(Files + "/thumb480x360.png"));
    QVERIFY(Picture.save(Files + "/poster.png"));
    FPeer = std::make_unique<TLocalPeer>(Files);
    QVERIFY(FPeer->IsRunning());
    QFile Ini(FDir->File("Quorvane.ini"));
    QVERIFY(Ini.open(QIODevice::WriteOnly));
    Ini.write(QStringLiteral("[Endpoints]\r\nVideoSite=%1\r\nShortLinks=%1\r\nCdn=%1\r\nCameraService=%2\r\n")
                  .arg(FPeer->Url(), FPeer->Url().replace("127.0.0.1", "localhost"))
                  .toUtf8());
    Ini.close();
    Start();
  }
  void cleanupTestCase() {
    Stop();
    StopMakerServer();
    FPeer.reset();
    FDir.reset();
  }

  void aVideoThatEmbedsPlaysOnThePlayerPage() {
    Load(2, "spacedAAAAA");
    QVERIFY(YoutubeVideoForm->NoticeVisible(2));
    QCOMPARE(YoutubeVideoForm->NoticeLabel(2)->text(), QStringLiteral("preparing Youtube video ..."));
    QCOMPARE(Player(2)->VideoType(), TVideoType::bsInIFrame);
    QCOMPARE(Find<QLabel>("VideoTitle_2")->text(), QStringLiteral("Spaced details"));
    QVERIFY(Find<QWidget>("EmbedPanel_2")->isVisibleTo(FForm.get()));
    QTRY_VERIFY_WITH_TIMEOUT(Player(2)->PlayerState() == TPlayerState::psPlaying, 20000);
    QVERIFY(!YoutubeVideoForm->NoticeVisible(2));
    QCOMPARE(Gauge(2), QColor::fromRgba(0xFF00CC00));
    QCOMPARE(Find<QFrame>("FrameState_2")->toolTip(), QStringLiteral("Playing Volume:50/100"));
    QVERIFY(History->GetRec("spacedAAAAA") != nullptr);
    QCOMPARE(Find<QListWidget>("ListView1")->count(), History->Count());

    // Pause and play go through the page.
    Find<QToolButton>("BtnPause_2")->click();
    QTRY_VERIFY_WITH_TIMEOUT(Player(2)->PlayerState() == TPlayerState::psPaused, 10000);
    Find<QToolButton>("BtnPlay_2")->click();
    QTRY_VERIFY_WITH_TIMEOUT(Player(2)->PlayerState() == TPlayerState::psPlaying, 10000);
    Find<QToolButton>("BtnMute_2")->click();
    QTRY_VERIFY_WITH_TIMEOUT(Player(2)->Muted(), 5000);
  }

  void volumeRules() {
    TYoutubeCtrl* P = Player(2);
    P->SetVolume(95);
    Find<QToolButton>("BtnVolumeUp_2")->click();
    QCOMPARE(P->Volume(), 95);
    P->SetVolume(90);
    Find<QToolButton>("BtnVolumeUp_2")->click();
    QCOMPARE(P->Volume(), 100);
    P->SetVolume(0);
    Find<QToolButton>("BtnVolumeDown_2")->click();
    QCOMPARE(P->Volume(), 0);
    P->SetVolume(50);
  }

  void anEndingBlanksThePlayerUnlessANewStateComes() {
    TYoutubeCtrl* P = Player(2);
    P->PlayerStateChanged(0);
    QTest::qWait(1000);
    P->PlayerStateChanged(1);
    QTest::qWait(4000);
    QCOMPARE(P->VideoType(), TVideoType::bsInIFrame);
    P->PlayerStateChanged(0);
    QTRY_COMPARE_WITH_TIMEOUT(P->VideoType(), TVideoType::bsNone, 6000);
    QCOMPARE(Gauge(2), QColor(Qt::white));
  }

  void aVideoThatDoesNotEmbedPlaysOnTheSitesPage() {
    Load(1, FPeer->Url("/watch?v=notEmbedAAA"));
    QCOMPARE(Player(1)->VideoType(), TVideoType::bsInNoneIFrame);
    QCOMPARE(Player(1)->VideoUrl(), QStringLiteral("notEmbedAAA"));
    QTRY_COMPARE_WITH_TIMEOUT(AskPage(1, "document.getElementsByClassName('video-stream html5-main-video').length"),
                              QStringLiteral("1"), 20000);
    Find<QToolButton>("BtnPause_1")->click();
    QCOMPARE(Player(1)->PlayerState(), TPlayerState::psPaused);
    QTRY_COMPARE_WITH_TIMEOUT(AskPage(1, "document.getElementsByClassName('video-stream html5-main-video')[0].paused"),
                              QStringLiteral("true"), 5000);
    Find<QToolButton>("BtnMute_1")->click();
    QTRY_COMPARE_WITH_TIMEOUT(AskPage(1, "document.getElementsByClassName('video-stream html5-main-video')[0].muted"),
                              QStringLiteral("true"), 5000);
    Player(1)->SetVolume(30);
    QTRY_COMPARE_WITH_TIMEOUT(AskPage(1, "document.getElementsByClassName('video-stream html5-main-video')[0].volume"),
                              QStringLiteral("0.3"), 5000);
    QVERIFY(History->GetRec("notEmbedAAA") != nullptr);
  }

  void aPlainAddressOpensAsAPage() {
    Load(3, FPeer->Url("/files/poster.png"));
    QCOMPARE(Player(3)->VideoType(), TVideoType::bsDirect);
    QVERIFY(!Find<QWidget>("Layout19")->isEnabled());
    QVERIFY(!Find<QToolButton>("BtnStop_3")->isEnabled());  // reset from the video menu instead
    Player(3)->Reset();
    QCOMPARE(Player(3)->VideoType(), TVideoType::bsNone);
  }

  void aCameraPlaysItsStream() {
    // The other players rest, so that the stream starts on a quiet machine.
    for (int N = 1; N <= 3; ++N) Player(N)->Reset();
    const QString Camera = FPeer->Url("/embed/cam00001").replace("127.0.0.1", "localhost");
    // A stream may buffer now and then: what counts is that it reports playing.
    QList<TPlayerState> States;
    connect(Player(4), &TYoutubeCtrl::StateChanged, this, [&](TPlayerState S) { States << S; });
    Load(4, Camera);
    QCOMPARE(Player(4)->VideoType(), TVideoType::bsRtsp);
    if (!QTest::qWaitFor([&] { return States.contains(TPlayerState::psPlaying); }, 30000)) {
      // Now and then the stream does not start in a full test run; the
      // program's answer is its reload, which the test does here once.
      QStringList Seen;
      for (TPlayerState S : States) Seen << PlayerStateName(S);
      qWarning() << "camera did not start; states" << Seen << "peer requests"
                 << FPeer->Requests().filter(QRegularExpression("hls|npm|embed"));
      Load(4, Camera);
    }
    QTRY_VERIFY_WITH_TIMEOUT(States.contains(TPlayerState::psPlaying), 30000);
    QCOMPARE(Player(4)->RtspMePosterUrl(), FPeer->Url("/files/poster.png").replace("127.0.0.1", "localhost"));
    QCOMPARE(Find<QFrame>("FrameState_4")->toolTip(), PlayerStateName(Player(4)->PlayerState()) + " Volume:50/100");
    QVERIFY(Player(4)->ResetTimer()->isActive());  // the scheduled reload is armed

    // The eighth ending in a row leaves the stream paused.
    Player(4)->Gate()->CallScript(
        "for (var i = 0; i < 8; i++) document.getElementById('video').dispatchEvent(new Event('ended'));");
    QTRY_VERIFY_WITH_TIMEOUT(Player(4)->PlayerState() == TPlayerState::psPaused, 5000);
    QTest::qWait(4500);
    QCOMPARE(Player(4)->VideoType(), TVideoType::bsRtsp);  // not blanked: a new state came
  }

  void playersComeBackAfterARestart() {
    Load(1, "compactAAAA");
    QCOMPARE(Player(1)->VideoUrl(), QStringLiteral("compactAAAA"));
    const QString Camera = Player(4)->VideoUrl();
    QVERIFY(Camera.contains("/embed/cam00001"));
    Stop();
    TMemIniFile Saved(FDir->File("Quorvane.ini"));
    QCOMPARE(Saved.ReadString("NonUI", "Player1_VideoID", ""), QStringLiteral("compactAAAA"));
    QCOMPARE(Saved.ReadString("NonUI", "Player4_VideoID", ""), Camera);
    QVERIFY(History == nullptr);
    QVERIFY(ReadAll(FDir->File("History.dat")).contains("spacedAAAAA,"));

    Start();
    QCOMPARE(YoutubeVideoForm->NoticeLabel(1)->text(), QStringLiteral("preparing auto start ..."));
    QVERIFY(YoutubeVideoForm->NoticeVisible(4));
    QVERIFY(History->GetRec("spacedAAAAA") != nullptr);
    QElapsedTimer Clock;
    Clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(Player(1)->VideoUrl() == "compactAAAA", 12000);
    QVERIFY2(Clock.elapsed() > 7000, qPrintable(QString::number(Clock.elapsed())));
    QVERIFY(Player(2)->VideoUrl().isEmpty() || Player(2)->VideoUrl() == "spacedAAAAA");
  }

 private:
  std::unique_ptr<TTestAppDir> FDir;
  std::unique_ptr<TLocalPeer> FPeer;
};

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  TApplication App(argc, argv);
  TestPlayerWindow Test;
  return QTest::qExec(&Test, argc, argv);
}
#include "tst_playerwindow.moc"
