// The keys and the wheel: over a player's cell in the player window (play
// and pause, mute, solo, fill, volume) with what the page answers, the
// control window's shortcuts, and typing that stays typing (in the program's
// text boxes and in the pages the user browses).

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWheelEvent>
#include <QtTest>
#include <memory>

#include "LocalPeer.h"
#include "ProgramFixture.h"
#include "TestSupport.h"
#include "app/MainFormUnit.h"
#include "players/PlayerKeysUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "sources/MakerServerUnit.h"

// Counts the key presses, releases and wheel turns an object gets.
class TEventCount : public QObject {
 public:
  // A key click adds 2, its press and its release, while a wheel turn adds 1. Tests set it back to
  // 0 before the stretch they want to measure.
  int Count = 0;

 protected:
  // Returning false lets the event go on to the watched widget, so counting doesn't change what
  // the test observes.
  bool eventFilter(QObject*, QEvent* Event) override {
    const QEvent::Type T = Event->type();
    if (T == QEvent::KeyPress || T == QEvent::KeyRelease || T == QEvent::Wheel) ++Count;
    return false;
  }
};

class TestKeys : public TPeerProgramFixture {
  Q_OBJECT

  QWidget* Cell(int N) { return FPlayers->GetBase(N - 1); }
  // Player N plays the video that embeds (loaded when it does not already).
  void Playing(int N) {
    if (Player(N)->VideoType() != TVideoType::bsInIFrame || Player(N)->PlayerState() != TPlayerState::psPlaying) {
      Find<QLineEdit>(QStringLiteral("VideoID_%1").arg(N))->setText("spacedAAAAA");
      Find<QToolButton>(QStringLiteral("BtnVideoLoad_%1").arg(N))->click();
    }
    QTRY_VERIFY_WITH_TIMEOUT(Player(N)->PlayerState() == TPlayerState::psPlaying, 30000);
    // The page takes commands once the first state is in.
    QTRY_VERIFY_WITH_TIMEOUT(!FPlayers->NoticeVisible(N), 10000);
  }
  // The pointer over player N's cell; the widget that gets its keys and wheel.
  QWidget* PointAt(int N) {
    QWidget* C = Cell(N);
    const QPoint Centre = C->rect().center();
    QCursor::setPos(C->mapToGlobal(Centre));
    QWidget* Under = C->childAt(Centre);
    return Under != nullptr ? Under : C;
  }
  void Key(int N, Qt::Key K) { QTest::keyClick(PointAt(N), K); }
  void Wheel(int N, int Angle) {
    QWidget* Target = PointAt(N);
    const QPointF Local = Target->rect().center();
    QWheelEvent E(Local, Target->mapToGlobal(Local), QPoint(), QPoint(0, Angle), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(Target, &E);
  }
  // The value of Script in player N's page as text; empty without an answer
  // within 5 s.
  QString Ask(int N, const QString& Script) {
    auto Answer = std::make_shared<QString>();
    Player(N)->WebBrowser()->View()->page()->runJavaScript(
        Script, [Answer](const QVariant& Value) { *Answer = Value.toString(); });
    (void)QTest::qWaitFor([&] { return !Answer->isEmpty(); }, 5000);
    return *Answer;
  }
  // The keyboard focus in player N's web view, in the active player window.
  void FocusPage(int N) {
    FPlayers->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FPlayers));
    Player(N)->WebBrowser()->View()->setFocus();
    QTRY_VERIFY(QApplication::focusWidget() != nullptr && Cell(N)->isAncestorOf(QApplication::focusWidget()));
  }
  // Sets player N's mute (through its button) and waits for the page's answer.
  void SetMuted(int N, bool Muted) {
    if (Player(N)->Muted() != Muted) Find<QToolButton>(QStringLiteral("BtnMute_%1").arg(N))->click();
    QTest::qWait(500);
    QCOMPARE(Player(N)->Muted(), Muted);
  }

 private slots:
  void initTestCase() {
    MakePeer(true);
    // A failed check inside MakePeer leaves only MakePeer, so the failure has to be asked for here
    // before the program starts.
    if (QTest::currentTestFailed()) return;
    Start();
  }
  void cleanupTestCase() { StopWithPeer(); }

  void keyTable_data() {
    QTest::addColumn<int>("Key");
    QTest::addColumn<int>("Modifiers");
    QTest::addColumn<int>("Action");
    const int None = int(Qt::NoModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << None << int(TKeyAction::PlayPause);
    QTest::newRow("M") << int(Qt::Key_M) << None << int(TKeyAction::Mute);
    QTest::newRow("S") << int(Qt::Key_S) << None << int(TKeyAction::Solo);
    QTest::newRow("F") << int(Qt::Key_F) << None << int(TKeyAction::Fill);
    QTest::newRow("Esc") << int(Qt::Key_Escape) << None << int(TKeyAction::Unfill);
    QTest::newRow("R") << int(Qt::Key_R) << None << int(TKeyAction::Reload);
    QTest::newRow("Up") << int(Qt::Key_Up) << None << int(TKeyAction::VolumeUp);
    // The keypad flag must not count as a modifier: an arrow key carrying it still changes the
    // volume, whereas Ctrl, Alt and Shift below turn a known key into no action.
    QTest::newRow("keypad Down") << int(Qt::Key_Down) << int(Qt::KeypadModifier) << int(TKeyAction::VolumeDown);
    QTest::newRow("Ctrl+F is not ours") << int(Qt::Key_F) << int(Qt::ControlModifier) << int(TKeyAction::None);
    QTest::newRow("Alt+1 is not ours") << int(Qt::Key_1) << int(Qt::AltModifier) << int(TKeyAction::None);
    QTest::newRow("Shift+M is not ours") << int(Qt::Key_M) << int(Qt::ShiftModifier) << int(TKeyAction::None);
    QTest::newRow("A is not ours") << int(Qt::Key_A) << None << int(TKeyAction::None);
  }
  void keyTable() {
    QFETCH(int, Key);
    QFETCH(int, Modifiers);
    QFETCH(int, Action);
    QCOMPARE(int(KeyAction(Key, Qt::KeyboardModifiers(Modifiers))), Action);
  }

  void keysAndWheelOverACellReachThePlayer() {
    Playing(1);
    TYoutubeCtrl* P = Player(1);
    // The web view's widget counts the keys and turns that reach it (and so
    // the page): ours never do, others still do.
    TEventCount Seen;
    PointAt(1)->installEventFilter(&Seen);
    Key(1, Qt::Key_A);
    // Press and release make 2. This shows that the counter sits on the widget that gets the
    // input, without which the 0 expected further down would prove nothing.
    QCOMPARE(Seen.Count, 2);
    Seen.Count = 0;
    Key(1, Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(P->PlayerState(), TPlayerState::psPaused, 10000);
    Key(1, Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(P->PlayerState(), TPlayerState::psPlaying, 10000);

    SetMuted(1, false);
    Key(1, Qt::Key_M);
    QTest::qWait(500);  // the page's answer
    QVERIFY(P->Muted());
    QVERIFY(Find<QToolButton>("BtnMute_1")->isChecked());
    Key(1, Qt::Key_M);
    QTest::qWait(500);
    QVERIFY(!P->Muted());

    // Starting from 50 keeps the steps clear of both ends: one notch up gives 60, two notches down
    // give 40, and the Up key adds 10 to reach 50 again.
    P->SetVolume(50);
    Wheel(1, 120);
    QCOMPARE(P->Volume(), 60);
    QCOMPARE(Find<QFrame>("FrameState_1")->toolTip(), QStringLiteral("Playing Volume:60/100"));
    Wheel(1, -240);
    QCOMPARE(P->Volume(), 40);
    Key(1, Qt::Key_Up);
    QCOMPARE(P->Volume(), 50);
    // Covers everything since the reset: both spaces, both M keys, the wheel turns and Up.
    QCOMPARE(Seen.Count, 0);

    // R loads the same content again.
    Key(1, Qt::Key_R);
    QTRY_VERIFY_WITH_TIMEOUT(FPlayers->NoticeVisible(1), 10000);
    QCOMPARE(P->VideoUrl(), QStringLiteral("spacedAAAAA"));
    Playing(1);
  }

  void soloAndBack() {
    Playing(1);
    Playing(2);
    // Players 1 and 2 start out opposite, so solo has to flip both, and the second S has to
    // restore each one's own state; merely unmuting everybody would fail on player 2. Players 3
    // and 4 are expected to come in unmuted.
    SetMuted(1, false);
    SetMuted(2, true);
    Key(2, Qt::Key_S);
    QTest::qWait(500);
    QVERIFY(Player(1)->Muted());
    QVERIFY(!Player(2)->Muted());
    QVERIFY(Player(3)->Muted());
    QVERIFY(Player(4)->Muted());
    Key(2, Qt::Key_S);
    QTest::qWait(500);
    QVERIFY(!Player(1)->Muted());
    QVERIFY(Player(2)->Muted());
    QVERIFY(!Player(3)->Muted());
    QVERIFY(!Player(4)->Muted());
    SetMuted(2, false);
  }

  void fillAndBack_data() {
    QTest::addColumn<int>("Back");
    QTest::newRow("F again") << int(Qt::Key_F);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
  }
  void fillAndBack() {
    QFETCH(int, Back);
    Playing(2);
    const QRect Before = Cell(2)->geometry();
    const QSize Grid = Cell(2)->parentWidget()->size();
    QVERIFY(Before.width() < Grid.width() / 2 + 1);
    Key(2, Qt::Key_F);
    QCOMPARE(FPlayers->FilledCell(), 2);
    QTRY_COMPARE(Cell(2)->size(), Grid);
    QVERIFY(!Cell(1)->isVisible());
    QVERIFY(!Cell(4)->isVisible());
    QTRY_COMPARE(Player(2)->WebBrowser()->View()->size(), Grid);
    Key(2, Qt::Key(Back));
    QCOMPARE(FPlayers->FilledCell(), 0);
    QTRY_COMPARE(Cell(2)->geometry(), Before);
    QVERIFY(Cell(1)->isVisible());
    QTRY_COMPARE(Player(2)->WebBrowser()->View()->size(), Before.size());
  }

  // While one player fills the window, the other players' notices and
  // failure texts stay out of its picture; they come back with their cells.
  void hiddenCellsKeepTheirTextsToThemselves() {
    Playing(2);
    FPlayers->ShowFailure(3, "Camera offline");
    FPlayers->PrepareResetPlayer(4);
    QLabel* Failure = FPlayers->FailureLabel(3);
    // isVisibleTo asks whether the label would show if the window did, so the answer depends on
    // the hiding under test and not on the window's own state.
    QVERIFY(Failure->isVisibleTo(FPlayers));
    Key(2, Qt::Key_F);
    QCOMPARE(FPlayers->FilledCell(), 2);
    QVERIFY(!Failure->isVisibleTo(FPlayers));
    QVERIFY(!FPlayers->NoticeLabel(4)->isVisibleTo(FPlayers));
    QVERIFY(FPlayers->NoticeVisible(4));  // still up, only out of sight
    Key(2, Qt::Key_Escape);
    QCOMPARE(FPlayers->FilledCell(), 0);
    QVERIFY(Failure->isVisibleTo(FPlayers));
    QVERIFY(FPlayers->NoticeLabel(4)->isVisibleTo(FPlayers));
    // The label's geometry is in its parent's coordinates, so the cell's rectangle is mapped into
    // the player window before the two are compared.
    const QRect Cell3(Cell(3)->mapTo(FPlayers, QPoint(0, 0)), Cell(3)->size());
    QVERIFY(Cell3.contains(Failure->geometry()));
    FPlayers->HideFailure(3);
    FPlayers->HidePopup(4);
  }

  // A page the user browses keeps every key while it has the focus, though
  // the pointer rests over another player.
  void typingInABrowsedPageStaysInIt_data() {
    QTest::addColumn<QString>("Address");
    QTest::addColumn<int>("Type");
    QTest::newRow("own address") << "/files/own.html" << int(TVideoType::bsDirect);
    QTest::newRow("site's page") << "/watch?v=notEmbedAAA" << int(TVideoType::bsInNoneIFrame);
  }
  void typingInABrowsedPageStaysInIt() {
    QFETCH(QString, Address);
    QFETCH(int, Type);
    WriteFile(FDir->File("files/own.html"), "<!DOCTYPE html><html><body><p>A page of the user's own</p></body></html>");
    // Player 2 paused, so that it stays as it is unless a key reaches it.
    Playing(2);
    Find<QToolButton>("BtnPause_2")->click();
    QTRY_COMPARE_WITH_TIMEOUT(Player(2)->PlayerState(), TPlayerState::psPaused, 10000);
    SetMuted(2, false);
    const auto Back = qScopeGuard([this] {
      FPlayers->SetFilledCell(0);
      Player(1)->Reset();
    });
    Load(1, FPeer->Url(Address));
    QCOMPARE(int(Player(1)->VideoType()), Type);
    // A text field of the page (as the site's search box), focused.
    QTRY_COMPARE_WITH_TIMEOUT(Ask(1, "location.pathname + location.search + ' ' + document.readyState"),
                              Address + " complete", 20000);
    QCOMPARE(Ask(1, "(function () { const F = document.createElement('input'); F.id = 'field';"
                    " document.body.prepend(F); return 'made'; })()"),
             QStringLiteral("made"));
    FocusPage(1);
    QCOMPARE(Ask(1, "document.getElementById('field').focus(), document.activeElement.id"), QStringLiteral("field"));
    PointAt(2);

    QTest::keyClicks(QApplication::focusWidget(), "x sm frz");
    QTRY_COMPARE_WITH_TIMEOUT(Ask(1, "document.getElementById('field').value"), QStringLiteral("x sm frz"), 5000);
    QTest::qWait(500);  // what a page would answer to a command
    QCOMPARE(FPlayers->FilledCell(), 0);
    QVERIFY(!FPlayers->NoticeVisible(2));  // no reload
    QCOMPARE(Player(2)->PlayerState(), TPlayerState::psPaused);
    for (int N = 1; N <= 4; ++N) QVERIFY2(!Player(N)->Muted(), qPrintable(QString::number(N)));
  }

  // The program's own player page is not browsed: while it has the focus,
  // the keys still go to the player under the pointer.
  void keysFromThePlayerPageFollowThePointer() {
    Playing(3);
    Playing(4);
    SetMuted(4, false);
    FocusPage(3);
    PointAt(4);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_M);
    QTest::qWait(500);
    QVERIFY(Player(4)->Muted());
    QVERIFY(!Player(3)->Muted());
    SetMuted(4, false);
  }

  // The control window has the focus (as it usually has): keys still reach
  // the cell under the pointer, unless a text box takes them.
  void keysReachTheCellWhileTheControlWindowHasTheFocus() {
    Playing(2);
    SetMuted(2, false);
    // Side by side, as a user keeps them.
    const QPoint Was = FForm->pos();
    FForm->move(FPlayers->frameGeometry().right() + 40, FPlayers->y());
    QTRY_VERIFY(!FForm->frameGeometry().intersects(FPlayers->frameGeometry()));
    FForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(FForm));
    auto* Button = Find<QToolButton>("BtnPlay_1");
    Button->setFocus();
    PointAt(2);
    QCOMPARE(QApplication::widgetAt(QCursor::pos())->window(), static_cast<QWidget*>(FPlayers));
    QTest::keyClick(Button, Qt::Key_M);
    QTest::qWait(500);
    QVERIFY(Player(2)->Muted());
    QTest::keyClick(Button, Qt::Key_M);
    QTest::qWait(500);
    QVERIFY(!Player(2)->Muted());
    // Typing in the control window's box stays typing.
    auto* Box = Find<QLineEdit>("VideoID_3");
    Box->setFocus();
    Box->clear();
    QTest::keyClicks(Box, "m");
    QTest::qWait(500);
    QCOMPARE(Box->text(), QStringLiteral("m"));
    QVERIFY(!Player(2)->Muted());
    Box->clear();
    // With the pointer over the control window the key is the window's own.
    QCursor::setPos(Button->mapToGlobal(Button->rect().center()));
    Button->setFocus();
    QTest::keyClick(Button, Qt::Key_M);
    QTest::qWait(500);
    QVERIFY(!Player(2)->Muted());
    FForm->move(Was);
  }

  void typingASpaceInTheIdBoxDoesNotPause() {
    Playing(1);
    // With the pointer over the cell, a space typed in the box would pause the player if the
    // pointer alone decided where keys go.
    PointAt(1);
    auto* Box = Find<QLineEdit>("VideoID_1");
    Box->setFocus();
    Box->setText("abc");
    QTest::keyClick(Box, Qt::Key_Space);
    // Nothing is expected to happen, so there is no state to wait for; the fixed second gives a
    // wrongly sent pause time to show.
    QTest::qWait(1000);
    QCOMPARE(Box->text(), QStringLiteral("abc "));
    QCOMPARE(Player(1)->PlayerState(), TPlayerState::psPlaying);
  }

  void shortcutsOfTheControlWindow_data() {
    QTest::addColumn<int>("Key");
    QTest::addColumn<int>("Modifiers");
    QTest::addColumn<QString>("Box");
    QTest::addColumn<int>("Tab");
    QTest::newRow("Alt+2") << int(Qt::Key_2) << int(Qt::AltModifier) << "VideoID_2" << 0;
    QTest::newRow("Alt+4") << int(Qt::Key_4) << int(Qt::AltModifier) << "VideoID_4" << 0;
    QTest::newRow("Ctrl+F") << int(Qt::Key_F) << int(Qt::ControlModifier) << "Edit1" << 3;
  }
  void shortcutsOfTheControlWindow() {
    QFETCH(int, Key);
    QFETCH(int, Modifiers);
    QFETCH(QString, Box);
    QFETCH(int, Tab);
    auto* Tabs = Find<QTabWidget>("TabControl1");
    // Rows that should end on tab 0 begin on 4 and the others on 0, so the shortcut must really
    // switch the tab.
    Tabs->setCurrentIndex(Tab == 0 ? 4 : 0);  // start elsewhere
    FForm->activateWindow();
    // Qt matches window shortcuts against the active window, so the key has to wait for
    // activation.
    QVERIFY(QTest::qWaitForWindowActive(FForm));
    QWidget* From = QApplication::focusWidget();
    QTest::keyClick(From != nullptr ? From : FForm, Qt::Key(Key), Qt::KeyboardModifiers(Modifiers));
    QTRY_COMPARE(QApplication::focusWidget(), Find<QLineEdit>(Box));
    QCOMPARE(Tabs->currentIndex(), Tab);
  }

  void theKeysListOpensFromTheControlWindow() {
    Find<QToolButton>("BtnKeys")->click();
    auto* List = FForm->findChild<QWidget*>("KeysList");
    QVERIFY(List != nullptr);
    QVERIFY(List->isVisible());
    // Not modal, so the control window stays usable while the list is open.
    QVERIFY(!List->isModal());
    const QString Text = List->findChild<QLabel*>("KeysText")->text();
    QVERIFY(Text.contains("Space"));
    QVERIFY(Text.contains("Ctrl+F"));
    List->hide();
  }
};

QUORVANE_TEST_MAIN(TestKeys)
#include "tst_keys.moc"
