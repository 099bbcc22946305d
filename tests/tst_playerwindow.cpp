// The four players end to end, in the real control window and player window
// offscreen, against the local peers: a video that embeds, one that does
// not, a plain page and a live camera; states on the gauge, the ending rule,
// volume, persistence and the staggered auto start.

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

#include "LocalPeer.h"
#include "ProgramFixture.h"
#include "TestSupport.h"
#include "CameraPicture.h"
#include "app/ApplicationUnit.h"
#include "app/MainFormUnit.h"
#include "bridge/EdgeGateUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "settings/IniFileUnit.h"
#include "settings/OptionsUnit.h"
#include "sources/HttpClientUnit.h"
#include "sources/LookupUnit.h"
#include "sources/MakerServerUnit.h"
#include "sources/NetSettingsUnit.h"
#include "stores/HistoryUnit.h"

class TestPlayerWindow : public TPeerProgramFixture {
  Q_OBJECT

  QColor Gauge(int N) {
    return Find<QFrame>(QStringLiteral("GaugeState_%1").arg(N))->palette().color(QPalette::Window);
  }
  // Asks the player's page a question through a bridge of the test's own.
  QString AskPage(int N, const QString& Expression) {
    TEdgeGate Probe(FForm, Player(N)->WebBrowser(), "delphi", 0);
    QString Answer;
    Probe.CallScript("window.chrome.webview.postMessage('delphi:return=' + (" + Expression + "));",
                     [&](const QString& R) { Answer = R; });
    (void)QTest::qWaitFor([&] { return !Answer.isEmpty(); }, 5000);
    return Answer;
  }
  // The players wait on nothing real: no lookup runs, each player page of
  // the site has run its script (it keeps a load asked for before the
  // site's player is there), and no live stream plays or starts (a camera
  // page once shown, the site's player once its load step has run: the
  // watch counts a picture that moves in real time) unless it waits for a
  // reload. Their deferred steps (the 4 s load, a staggered restore) only
  // wait then, and the program's clock may move on.
  bool LoadsOnlyWait() {
    for (int N = 1; N <= 4; ++N) {
      TYoutubeCtrl* P = Player(N);
      if (P == nullptr || P->LookingUp()) return false;
      if (P->VideoType() == TVideoType::bsInIFrame && (P->Gate() == nullptr || !P->Gate()->Loaded())) return false;
      const bool Runs = P->VideoType() == TVideoType::bsRtsp || !YoutubeVideoForm->NoticeVisible(N);
      if (P->LiveContent() && Runs && P->RecoveryText().isEmpty()) return false;
    }
    return true;
  }
  // Waits (at most TimeoutMs) for Done while the loads' waits pass quickly.
  template <class TDone>
  bool WaitLoading(TDone Done, int TimeoutMs) {
    return WaitSkipping(
        Done, [&] { return LoadsOnlyWait(); }, TimeoutMs);
  }

 private slots:
  void initTestCase() {
    MakePeer(true);
    if (QTest::currentTestFailed()) return;
    Start();
  }
  void cleanupTestCase() { StopWithPeer(); }

  void aVideoThatEmbedsPlaysOnThePlayerPage() {
    Load(2, "spacedAAAAA");
    QVERIFY(YoutubeVideoForm->NoticeVisible(2));
    QCOMPARE(YoutubeVideoForm->NoticeLabel(2)->text(), QStringLiteral("preparing Youtube video ..."));
    QCOMPARE(Player(2)->VideoType(), TVideoType::bsInIFrame);
    QCOMPARE(Find<QLabel>("VideoTitle_2")->text(), QStringLiteral("Spaced details"));
    QVERIFY(Find<QWidget>("EmbedPanel_2")->isVisibleTo(FForm));
    QVERIFY(WaitLoading([&] { return Player(2)->PlayerState() == TPlayerState::psPlaying; }, 20000));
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

  // A volume step shows for a moment in the cell and the panel (also at an
  // end of the range), and a reload of the same content keeps the sound the
  // player had; other content starts at the start volume.
  void volumeStepsShowAndReloadsKeepTheSound() {
    Player(2)->Reset();  // what a case before left has no say
    Load(2, "spacedAAAAA");
    QVERIFY(WaitLoading([&] { return Player(2)->PlayerState() == TPlayerState::psPlaying; }, 20000));
    QLabel* Cell = YoutubeVideoForm->CellNoteLabel(2);
    auto* Panel = Find<QLabel>("VolumeNote_2");
    Find<QToolButton>("BtnVolumeUp_2")->click();
    Find<QToolButton>("BtnVolumeUp_2")->click();
    QCOMPARE(Player(2)->Volume(), 70);
    QVERIFY(Cell->isVisible());
    QCOMPARE(Cell->text(), QStringLiteral("Volume 70"));
    QVERIFY(QRect(YoutubeVideoForm->GetBase(1)->mapTo(YoutubeVideoForm, QPoint()), YoutubeVideoForm->GetBase(1)->size())
                .contains(Cell->geometry()));
    QVERIFY(Panel->isVisible());
    QCOMPARE(Panel->text(), QStringLiteral("Volume 70"));
    QTRY_VERIFY_WITH_TIMEOUT(!Cell->isVisible() && !Panel->isVisible(), 5000);
    for (int K = 0; K < 4; ++K) Find<QToolButton>("BtnVolumeUp_2")->click();
    QCOMPARE(Cell->text(), QStringLiteral("Volume 100"));
    Find<QToolButton>("BtnVolumeDown_2")->click();
    Find<QToolButton>("BtnMute_2")->click();
    QTRY_VERIFY_WITH_TIMEOUT(Player(2)->Muted(), 5000);

    Player(2)->LoadAndPlay(Player(2)->VideoUrl());
    QTRY_VERIFY_WITH_TIMEOUT(!Player(2)->LookingUp() && Player(2)->VideoType() == TVideoType::bsInIFrame, 20000);
    QCOMPARE(Player(2)->Volume(), 90);
    QVERIFY(Player(2)->Muted());
    QVERIFY(Find<QToolButton>("BtnMute_2")->isChecked());
    QCOMPARE(Find<QFrame>("FrameState_2")->toolTip().endsWith(QStringLiteral("Volume:90/100")), true);

    Find<QSpinBox>("InitVolume_2")->setValue(30);
    Load(2, "compactAAAA");
    QCOMPARE(Player(2)->Volume(), 30);
    QVERIFY(!Player(2)->Muted());
    Find<QSpinBox>("InitVolume_2")->setValue(50);
    Player(2)->Reset();
  }

  void anEndingBlanksThePlayerUnlessANewStateComes() {
    TYoutubeCtrl* P = Player(2);
    // A video on the player page, as the first case leaves it (loaded here
    // when missing, so that the case also runs alone).
    if (P->VideoType() != TVideoType::bsInIFrame) {
      Load(2, "spacedAAAAA");
      QVERIFY(WaitLoading([&] { return P->PlayerState() == TPlayerState::psPlaying; }, 20000));
    }
    // The 4 s pass in program time.
    P->PlayerStateChanged(0);
    PassProgramTime(1000);
    P->PlayerStateChanged(1);
    PassProgramTime(4000);
    QCOMPARE(P->VideoType(), TVideoType::bsInIFrame);
    P->PlayerStateChanged(0);
    const qint64 Ended = Clock().NowMs();
    QVERIFY(WaitSkipping([&] { return P->VideoType() == TVideoType::bsNone; }, [] { return true; }, 6000));
    QVERIFY2(Clock().NowMs() - Ended >= 4000, qPrintable(QString::number(Clock().NowMs() - Ended)));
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

  // A load that fails says why, in the cell and in the panel, until the next
  // load; the error log has one entry for it and no box opens.
  void aFailedLoadSaysWhy_data() {
    QTest::addColumn<QString>("Input");  // a video ID, or "camera:" and a camera code
    QTest::addColumn<QString>("Text");
    QTest::newRow("video site hangs") << "hangingVid1" << "Video site did not answer (1 s)";
    QTest::newRow("no such video") << "missingVid1" << "Video not found (404)";
    QTest::newRow("video site fails") << "serverFail1" << "Video site answered 500";
    QTest::newRow("video site sends garbage") << "garbageAns1" << "Video site's answer could not be read";
    QTest::newRow("the player fails") << "failing002A" << "Player error 2";
    QTest::newRow("camera site hangs") << "camera:hang0001" << "Camera site did not answer (1 s)";
    QTest::newRow("no such camera") << "camera:zz000001" << "Camera not found (404)";
    QTest::newRow("camera page is garbage") << "camera:garbage01" << "Camera page could not be read";
    QTest::newRow("camera offline") << "camera:novideo01" << "Camera offline";
    QTest::newRow("camera page without a stream") << "camera:novar0001" << "Stream not found";
    QTest::newRow("the stream is gone") << "camera:gone0001" << "Stream not found";
  }
  void aFailedLoadSaysWhy() {
    QFETCH(QString, Input);
    QFETCH(QString, Text);
    const QString Typed =
        Input.startsWith("camera:") ? FPeer->CameraServiceUrl() + "/embed/" + Input.mid(7) : Input;
    const int ReadTimeout = Options->Connection()->ReadTimeout();
    Options->Connection()->SetReadTimeout(1000);
    const auto Entries = [&] { return QString::fromUtf8(ReadAll(FDir->File("Error.log"))).count(Text); };
    const int Before = Entries();
    Load(1, Typed);
    Options->Connection()->SetReadTimeout(ReadTimeout);
    QLabel* Cell = YoutubeVideoForm->FailureLabel(1);
    QVERIFY(WaitLoading([&] { return Cell->isVisibleTo(YoutubeVideoForm); }, 30000));
    // A camera's failure goes on with the wait for its reload.
    QCOMPARE(Cell->text().section('\n', 0, 0), Text);
    QVERIFY(YoutubeVideoForm->GetBase(0)->geometry().contains(Cell->geometry().center()));
    auto* Panel = Find<QLabel>("LoadFailure_1");
    QVERIFY(Panel->isVisibleTo(FForm));
    QCOMPARE(Panel->text().section(QStringLiteral(" - "), 0, 0), Text);
    // The whole text shows in the panel, wrapped where it must be.
    QTRY_VERIFY_WITH_TIMEOUT(Panel->fontMetrics()
                                     .boundingRect(QRect(0, 0, Panel->contentsRect().width(), 10000),
                                                   Qt::TextWordWrap, Panel->text())
                                     .height() <= Panel->contentsRect().height(),
                             2000);
    QCOMPARE(Panel->toolTip(), Panel->text());
    QTRY_COMPARE_WITH_TIMEOUT(Entries(), Before + 1, 5000);
    QTest::qWait(2500);  // a page that keeps failing adds nothing
    QCOMPARE(Entries(), Before + 1);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // The next load clears it.
    Load(1, "spacedAAAAA");
    QVERIFY(!Cell->isVisibleTo(YoutubeVideoForm));
    QVERIFY(!Panel->isVisibleTo(FForm));
    Player(1)->Reset();
  }

  // An address from outside (a second start) with every player busy goes
  // to player 1, and its cell and the log say what it replaced.
  void anAddressFromOutsideSaysWhatItReplaced() {
    for (int N = 1; N <= 4; ++N) Load(N, FPeer->Url(QStringLiteral("/files/poster.png?cell=%1").arg(N)));
    QCOMPARE(FProgram->OpenAddress(FPeer->Url("/files/poster.png?cell=new")), 1);
    QLabel* Note = YoutubeVideoForm->CellNoteLabel(1);
    QVERIFY(Note->isVisible());
    QCOMPARE(Note->text(), QStringLiteral("Replaced ") + FPeer->Url("/files/poster.png?cell=1"));
    QVERIFY(QString::fromUtf8(ReadAll(FDir->File("Info.log")))
                .contains(QStringLiteral("(every player was busy; it replaced %1)").arg(FPeer->Url("/files/poster.png?cell=1"))));
    // A free player takes the next one without a word.
    Player(3)->Reset();
    QCOMPARE(FProgram->OpenAddress(FPeer->Url("/files/poster.png?cell=free")), 3);
    QVERIFY(!YoutubeVideoForm->CellNoteLabel(3)->isVisible());
    for (int N = 1; N <= 4; ++N) Player(N)->Reset();
  }

  // A site whose player script is garbage: the embedded player never comes,
  // and the cell says so instead of staying black.
  void aPlayerThatNeverComesSaysSo() {
    const QString Site = Options->Endpoints()->VideoSite();
    Options->Endpoints()->SetVideoSite(FPeer->Url("/brokenplayer"));
    CurrentNetSettings();
    Load(1, "spacedAAAAA");
    QCOMPARE(Player(1)->VideoType(), TVideoType::bsInIFrame);
    // The 4 s load and the player's 20 s pass in program time; the player
    // says it did not start that long after its load step (read here up to
    // a moment later), not before.
    QVERIFY(WaitLoading([&] { return !YoutubeVideoForm->NoticeVisible(1); }, 20000));
    const qint64 Asked = Clock().NowMs();
    QVERIFY(
        WaitLoading([&] { return YoutubeVideoForm->FailureLabel(1)->text() == "Video player did not start"; }, 40000));
    QVERIFY2(Clock().NowMs() - Asked >= 19000, qPrintable(QString::number(Clock().NowMs() - Asked)));
    QVERIFY(YoutubeVideoForm->FailureLabel(1)->isVisibleTo(YoutubeVideoForm));
    QCOMPARE(Find<QLabel>("LoadFailure_1")->text(), QStringLiteral("Video player did not start"));
    Options->Endpoints()->SetVideoSite(Site);
    CurrentNetSettings();
    Player(1)->Reset();
  }

  // Four players looking up against a site that does not answer: the window
  // keeps its 10 ms heartbeat (the bound is generous against CI noise; the
  // benchmark measures it), and each says so in the end.
  void lookupsDoNotHoldTheWindow() {
    const int ReadTimeout = Options->Connection()->ReadTimeout();
    Options->Connection()->SetReadTimeout(3000);
    QElapsedTimer Beat;
    qint64 Longest = 0;
    QTimer Heart;
    Heart.setInterval(10);
    connect(&Heart, &QTimer::timeout, [&] { Longest = std::max(Longest, Beat.restart()); });
    Beat.start();
    Heart.start();
    for (int N = 1; N <= 4; ++N) {
      Find<QLineEdit>(QStringLiteral("VideoID_%1").arg(N))->setText(N % 2 ? "hangingVid1" : FPeer->CameraServiceUrl() + "/embed/hang0001?s=6");
      Find<QToolButton>(QStringLiteral("BtnVideoLoad_%1").arg(N))->click();
    }
    for (int N = 1; N <= 4; ++N) QVERIFY(Player(N)->LookingUp());
    QTRY_VERIFY_WITH_TIMEOUT(!Player(1)->LookingUp() && !Player(2)->LookingUp() && !Player(3)->LookingUp() &&
                                 !Player(4)->LookingUp(),
                             20000);
    Heart.stop();
    Options->Connection()->SetReadTimeout(ReadTimeout);
    QVERIFY2(Longest < 1000, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(Longest)));
    QCOMPARE(Player(1)->LoadFailure(), QStringLiteral("Video site did not answer (3 s)"));
    QCOMPARE(Player(2)->LoadFailure(), QStringLiteral("Camera site did not answer (3 s)"));
    for (int N = 1; N <= 4; ++N) Player(N)->Reset();
  }

  // A newer load or a reset drops the answer of a lookup still running: it
  // never shows on what the player shows by then.
  void aNewerLoadOrAResetSupersedesALookup() {
    const int ReadTimeout = Options->Connection()->ReadTimeout();
    Options->Connection()->SetReadTimeout(2000);
    // A newer load.
    Find<QLineEdit>("VideoID_1")->setText("hangingVid1");
    Find<QToolButton>("BtnVideoLoad_1")->click();
    QVERIFY(Player(1)->LookingUp());
    Load(1, "spacedAAAAA");
    QCOMPARE(Find<QLabel>("VideoTitle_1")->text(), QStringLiteral("Spaced details"));
    // A reset, with its notice.
    Player(2)->DirectAccessTo("hangingVid1");
    YoutubeVideoForm->PrepareAutoStart(2);
    QTRY_VERIFY_WITH_TIMEOUT(Player(2)->LookingUp(), 5000);
    QVERIFY(YoutubeVideoForm->NoticeVisible(2));
    Find<QToolButton>("BtnStop_2")->click();
    QVERIFY(!Player(2)->LookingUp());
    QVERIFY(!YoutubeVideoForm->NoticeVisible(2));
    QTest::qWait(3000);  // past the time-out of the dropped lookups
    Options->Connection()->SetReadTimeout(ReadTimeout);
    QCOMPARE(Player(1)->LoadFailure(), QString());
    QCOMPARE(Player(1)->VideoUrl(), QStringLiteral("spacedAAAAA"));
    QCOMPARE(Player(1)->VideoType(), TVideoType::bsInIFrame);
    QCOMPARE(Player(2)->LoadFailure(), QString());
    QCOMPARE(Player(2)->VideoType(), TVideoType::bsNone);
    QVERIFY(!YoutubeVideoForm->FailureLabel(1)->isVisibleTo(YoutubeVideoForm));
    QVERIFY(!YoutubeVideoForm->FailureLabel(2)->isVisibleTo(YoutubeVideoForm));
    Player(1)->Reset();
  }

  // The same video loaded again within the 4 s starts once, 4 s after its
  // own page was asked for: the first load's deferred start must not run
  // into the newer page (its record may be freed and the newer one made at
  // the same address, so the rounds are repeated).
  // In program time: the wait passes quickly once the newer page has run
  // its script.
  void aReplacedLoadOfTheSameVideoStartsOnItsOwnTime() {
    const QString Check = QStringLiteral("/embed_check/spacedAAAAA");
    for (int Round = 0; Round < 4; ++Round) {
      Load(1, "spacedAAAAA");
      QTest::qWait(1500);
      FPeer->ResetRequests();
      Load(1, "spacedAAAAA");  // back once the newer page has been asked for
      const qint64 Since = Clock().NowMs();
      (void)WaitLoading([&] { return !FPeer->Requests().filter(Check).isEmpty(); }, 15000);
      const qint64 Started = Clock().NowMs() - Since;
      QVERIFY2(Started >= 3300 && Started < 15000,
               qPrintable(QStringLiteral("round %1: started %2 ms after its page").arg(Round).arg(Started)));
      QTest::qWait(1500);
      QCOMPARE(FPeer->Requests().filter(Check).size(), 1);
    }
    QTRY_VERIFY_WITH_TIMEOUT(Player(1)->PlayerState() == TPlayerState::psPlaying, 20000);
    Player(1)->Reset();
  }

  // The stand-in player refuses some videos only once they play embedded.
  void aRefusalAtPlayTimeGoesOnOnTheSitesPage_data() {
    QTest::addColumn<QString>("Video");
    QTest::addColumn<int>("Code");
    QTest::addColumn<bool>("OnSitePage");
    QTest::newRow("150: not embeddable") << "refused150A" << 150 << true;
    QTest::newRow("101: refused by its owner") << "refused101A" << 101 << true;
    QTest::newRow("2: another error resets") << "failing002A" << 2 << false;
  }
  void aRefusalAtPlayTimeGoesOnOnTheSitesPage() {
    QFETCH(QString, Video);
    QFETCH(int, Code);
    QFETCH(bool, OnSitePage);
    auto* Memo = FForm->findChild<QPlainTextEdit*>("Memo1");
    Memo->clear();
    Load(1, Video);
    QCOMPARE(Player(1)->VideoType(), TVideoType::bsInIFrame);
    const QString Entry = QStringLiteral("Player-1: Error(%1)").arg(Code);
    QVERIFY(WaitLoading([&] { return Memo->toPlainText().contains(Entry); }, 20000));
    QCOMPARE(Memo->toPlainText().count(Entry), 1);
    QVERIFY(History->GetRec(Video) != nullptr);
    if (!OnSitePage) {
      QCOMPARE(Player(1)->VideoType(), TVideoType::bsNone);
      return;
    }
    QCOMPARE(Player(1)->VideoType(), TVideoType::bsInNoneIFrame);
    QCOMPARE(Player(1)->VideoUrl(), Video);
    QVERIFY(!Find<QWidget>("EmbedPanel_1")->isVisibleTo(FForm));
    QTRY_COMPARE_WITH_TIMEOUT(AskPage(1, "document.getElementsByClassName('video-stream html5-main-video').length"),
                              QStringLiteral("1"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(AskPage(1, "location.pathname + location.search"), "/watch?v=" + Video, 5000);
    Player(1)->Reset();
  }

  void aPlainAddressOpensAsAPage() {
    Load(3, FPeer->Url("/files/poster.png"));
    QCOMPARE(Player(3)->VideoType(), TVideoType::bsDirect);
    QVERIFY(!Find<QWidget>("Layout19")->isEnabled());
    QVERIFY(!Find<QToolButton>("BtnStop_3")->isEnabled());  // reset from the video menu instead
    Player(3)->Reset();
    QCOMPARE(Player(3)->VideoType(), TVideoType::bsNone);
    // A script or data address is not opened, and says why.
    for (const QString& Text : {QStringLiteral("javascript:document.title='opened'"),
                               QStringLiteral("data:text/html,<title>opened</title>")}) {
      Load(3, Text);
      QCOMPARE(Player(3)->VideoType(), TVideoType::bsNone);
      QCOMPARE(Player(3)->LoadFailure(), QStringLiteral("Not a web address"));
      QTest::qWait(300);
      QVERIFY(Player(3)->WebBrowser()->View()->title() != QStringLiteral("opened"));
      QVERIFY(Player(3)->WebBrowser()->View()->url().scheme().startsWith(QStringLiteral("http")));
    }
    Player(3)->Reset();
  }

  void copiesFollowThePageType() {
    QClipboard* Clipboard = QGuiApplication::clipboard();
    // A page of the user's own: its address as typed, no title.
    const QString Page = FPeer->Url("/files/poster.png");
    Load(3, Page);
    Clipboard->setText("before");
    Player(3)->CopyVideoTitle();
    QCOMPARE(Clipboard->text(), QStringLiteral("before"));
    Player(3)->CopyVideoUrl();
    QCOMPARE(Clipboard->text(), Page);
    Player(3)->Reset();
    // A video of the site: its watch address and its title.
    Load(3, FPeer->Url("/watch?v=notEmbedAAA"));
    QCOMPARE(Player(3)->VideoType(), TVideoType::bsInNoneIFrame);
    Player(3)->CopyVideoUrl();
    QCOMPARE(Clipboard->text(), CurrentNetSettings().VideoSite + "/watch?v=notEmbedAAA");
    const QString Title = Find<QLabel>("VideoTitle_3")->text();
    QVERIFY(!Title.isEmpty());
    Player(3)->CopyVideoTitle();
    QCOMPARE(Clipboard->text(), Title);
    Player(3)->Reset();
  }

  void enterInTheBoxLoads() {
    auto* Box = Find<QLineEdit>("VideoID_3");
    Box->clear();
    QTest::keyClick(Box, Qt::Key_Return);  // nothing to load
    QCOMPARE(Player(3)->VideoType(), TVideoType::bsNone);
    Box->setText(FPeer->Url("/files/poster.png"));
    QTest::keyClick(Box, Qt::Key_Enter);
    QCOMPARE(Player(3)->VideoType(), TVideoType::bsDirect);
    Player(3)->Reset();
  }

  // A notice opened before a load (the auto start's, a scheduled reset's)
  // is closed whichever way the load ends.
  void noticesCloseOnEveryWayALoadEnds_data() {
    QTest::addColumn<QString>("Text");
    QTest::newRow("plain page") << FPeer->Url("/files/poster.png");
    QTest::newRow("video that embeds") << QStringLiteral("compactAAAA");
    QTest::newRow("video that does not embed") << QStringLiteral("notEmbedAAA");
    QTest::newRow("unknown video") << QStringLiteral("unknownAAAA");
    QTest::newRow("no such camera") << FPeer->CameraServiceUrl() + "/embed/nothing1";
    QTest::newRow("camera page without a video") << FPeer->CameraServiceUrl() + "/embed/novideo1";
    QTest::newRow("blank text") << QStringLiteral("   ");
  }
  void noticesCloseOnEveryWayALoadEnds() {
    QFETCH(QString, Text);
    YoutubeVideoForm->PrepareAutoStart(3);
    QVERIFY(YoutubeVideoForm->NoticeVisible(3));
    Player(3)->DirectAccessTo(Text);
    QVERIFY(WaitLoading([&] { return !YoutubeVideoForm->NoticeVisible(3); }, 15000));
    Player(3)->Reset();
  }

  void aCameraPlaysItsStream() {
    // The other players rest, so that the stream starts on a quiet machine.
    for (int N = 1; N <= 3; ++N) Player(N)->Reset();
    const QString Camera = FPeer->CameraServiceUrl() + "/embed/cam00001";
    // A stream may buffer now and then: what counts is that it reports playing.
    QList<TPlayerState> States;
    QObject Listening;  // the connection ends with this test
    connect(Player(4), &TYoutubeCtrl::StateChanged, &Listening, [&](TPlayerState S) { States << S; });
    FPeer->ResetRequests();
    Load(4, Camera);
    QCOMPARE(Player(4)->VideoType(), TVideoType::bsRtsp);
    // One load reads the camera page once and its poster once.
    QTRY_COMPARE_WITH_TIMEOUT(FPeer->ProgramRequests().filter("/files/poster.png").size(), 1, 10000);
    QCOMPARE(FPeer->ProgramRequests().filter("/embed/cam00001").size(), 1);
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
    // The picture itself shows in the cell, not only the reported states.
    QList<QColor> Seen;
    QTRY_VERIFY2_WITH_TIMEOUT(ShowsBars(Seen = BarColours(Player(4)->WebBrowser()->Grab())),
                              qPrintable(QDebug::toString(Seen)), 10000);
    QCOMPARE(Player(4)->RtspMePosterUrl(), FPeer->CameraServiceUrl() + "/files/poster.png");
    QCOMPARE(Find<QFrame>("FrameState_4")->toolTip(), PlayerStateName(Player(4)->PlayerState()) + " Volume:50/100");
    QVERIFY(Player(4)->ResetTimer()->isActive());  // the scheduled reload is armed

    // The eighth ending in a row leaves the stream paused.
    Player(4)->Gate()->CallScript(
        "for (var i = 0; i < 8; i++) document.getElementById('video').dispatchEvent(new Event('ended'));");
    QTRY_VERIFY_WITH_TIMEOUT(Player(4)->PlayerState() == TPlayerState::psPaused, 5000);
    PassProgramTime(4500);
    QCOMPARE(Player(4)->VideoType(), TVideoType::bsRtsp);  // not blanked: a new state came
  }

  void playersComeBackAfterARestart() {
    // What the cases before leave behind, made here when missing so that
    // the case also runs alone: a video in the history, a camera in player 4.
    if (History->GetRec("spacedAAAAA") == nullptr) {
      auto Rec = std::make_unique<TVideoRec>();
      Rec->ID = "spacedAAAAA";
      Rec->Title = "Spaced details";
      Rec->DateTime = Now();
      History->Add(std::move(Rec));
    }
    if (!Player(4)->VideoUrl().contains("/embed/cam00001")) Load(4, FPeer->CameraServiceUrl() + "/embed/cam00001");
    Load(1, "compactAAAA");
    QCOMPARE(Player(1)->VideoUrl(), QStringLiteral("compactAAAA"));
    Load(3, FPeer->Url("/files/poster.png"));
    const QString Camera = Player(4)->VideoUrl();
    QVERIFY(Camera.contains("/embed/cam00001"));
    // The volume each player has when the program closes is kept.
    Find<QToolButton>("BtnVolumeUp_1")->click();
    Find<QToolButton>("BtnVolumeUp_1")->click();
    Find<QToolButton>("BtnVolumeDown_4")->click();
    QCOMPARE(Player(1)->Volume(), 70);
    Stop();
    TMemIniFile Saved(FDir->File("Quorvane.ini"));
    QCOMPARE(Saved.ReadString("NonUI", "Player1_VideoID", ""), QStringLiteral("compactAAAA"));
    QCOMPARE(Saved.ReadInteger("NonUI", "Player1_Volume", 0), 70);
    QCOMPARE(Saved.ReadInteger("NonUI", "Player4_Volume", 0), 40);
    QCOMPARE(Saved.ReadString("NonUI", "Player4_VideoID", ""), Camera);
    QVERIFY(History == nullptr);
    QVERIFY(ReadAll(FDir->File("History.dat")).contains("spacedAAAAA,"));

    Start();
    QCOMPARE(YoutubeVideoForm->NoticeLabel(1)->text(), QStringLiteral("preparing auto start ..."));
    QVERIFY(YoutubeVideoForm->NoticeVisible(4));
    QVERIFY(History->GetRec("spacedAAAAA") != nullptr);
    // The staggered restore in program time, which moves on while the
    // players' loads only wait.
    const qint64 Started = Clock().NowMs();
    QVERIFY(WaitLoading([&] { return Player(1)->VideoUrl() == "compactAAAA"; }, 12000));
    QVERIFY2(Clock().NowMs() - Started > 7000, qPrintable(QString::number(Clock().NowMs() - Started)));
    QVERIFY(Player(2)->VideoUrl().isEmpty() || Player(2)->VideoUrl() == "spacedAAAAA");
    // The plain page restored in player 3 (16 s after start) closes its notice.
    QVERIFY(YoutubeVideoForm->NoticeVisible(3));
    QVERIFY(WaitLoading([&] { return Player(3)->VideoType() == TVideoType::bsDirect; }, 15000));
    QVERIFY(!YoutubeVideoForm->NoticeVisible(3));
  }

  // Closing does not wait for a server: lookups that would hang for 20 s end
  // with it (last, as it closes the program).
  void closingEndsEveryLookup() {
    Options->Connection()->SetReadTimeout(20000);
    for (int N = 1; N <= 4; ++N) {
      Find<QLineEdit>(QStringLiteral("VideoID_%1").arg(N))->setText(FPeer->CameraServiceUrl() + "/embed/hang0001?s=25");
      Find<QToolButton>(QStringLiteral("BtnVideoLoad_%1").arg(N))->click();
    }
    QTRY_COMPARE_WITH_TIMEOUT(RunningLookups(), 4, 5000);
    QTest::qWait(300);  // each waits on the server by now
    QElapsedTimer Clock;
    Clock.start();
    Stop();
    QCOMPARE(RunningLookups(), 0);
    QVERIFY2(Clock.elapsed() < 5000, qPrintable(QString::number(Clock.elapsed())));
  }
};

QUORVANE_TEST_MAIN(TestPlayerWindow)
#include "tst_playerwindow.moc"
