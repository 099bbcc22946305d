// The real control window, built offscreen: its shape, start-up on the first
// tick, the tick's failure handling, and the close sequence by its close
// button and by SIGTERM.

#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>
#include <sys/stat.h>
#include <csignal>
#include <stdexcept>

#include "TestSupport.h"
#include "core/AppMessageUnit.h"
#include "app/ApplicationUnit.h"
#include "ProgramFixture.h"
#include "app/MainFormUnit.h"
#include "app/TerminationSignalsUnit.h"
#include "widgets/WindowChromeUnit.h"
#include "widgets/WindowPlaceUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "settings/IniFileUnit.h"
#include "resources/ResourceUnit.h"
#include "stores/HistoryUnit.h"
#include "stores/TransformHistoryUnit.h"

namespace {

// It throws out of event(), so the exception passes through the application's delivery of the
// event. Events of other types go the usual way.
class TThrowingObject : public QObject {
 protected:
  bool event(QEvent* E) override {
    if (E->type() == QEvent::User) throw std::runtime_error("escaped a handler");
    return QObject::event(E);
  }
};

QString ErrorLog(const TTestAppDir& Dir) { return QString::fromUtf8(ReadAll(Dir.File("Error.log"))); }

}  // namespace

// The program parts, such as FForm and FPlayers, come from TTestProgram through Make and Free.
// QObject has to be the first base, as moc requires. A test that needs other settings frees the
// program made by init, changes them and makes it again.
class TestMainForm : public QObject, protected TTestProgram {
  Q_OBJECT

 private slots:
  // The directory comes first, as the program reads its settings from it while it is built.
  void init() {
    FDir = std::make_unique<TTestAppDir>();
    Make(TProgramWindows{false, false, false});
  }
  // The program goes before the directory that holds its files. Some tests have called Free
  // themselves, so Free has to bear a second call.
  void cleanup() {
    Free();
    FDir.reset();
  }

  void theWindowAsBuilt() {
    TMainForm& F = *FForm;
    QCOMPARE(F.windowTitle(), QStringLiteral("Video Control"));
    QVERIFY(F.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(F.TitleBarHeight, 26);
    // The window is frameless and draws its own title bar, so the bar counts in its size: 426 is
    // 26 for the bar and 400 for the rest.
    QCOMPARE(F.size(), QSize(640, 426));
    QCOMPARE(F.findChild<QToolButton*>("BtnWindowCapture")->toolTip(), QStringLiteral("capture Quorvane window"));
    QVERIFY(!NoImageBitmap.isNull());

    auto* Tabs = F.findChild<QTabWidget*>("TabControl1");
    QCOMPARE(Tabs->tabPosition(), QTabWidget::South);
    // The object names do not follow the order of the tabs: TabItem6 is second. Code that selects
    // a tab by index depends on this order, as titleBarAndLogTab does with 4 for the log.
    const QStringList Texts{"Video Control", "Map", "History", "Search", "Log", "Settings"};
    const QStringList Names{"TabItem1", "TabItem6", "TabItem2", "TabItem3", "TabItem4", "TabItem5"};
    QCOMPARE(Tabs->count(), 6);
    for (int I = 0; I < 6; ++I) {
      QCOMPARE(Tabs->tabText(I), Texts[I]);
      QCOMPARE(Tabs->widget(I)->objectName(), Names[I]);
    }
    QCOMPARE(Tabs->currentIndex(), 0);
    QVERIFY(AppMessageQueue != nullptr);
  }

  void startUpFinishesOnTheFirstTick() {
    QSignalSpy Started(FForm, &TMainForm::Started);
    FForm->show();
    // Started is awaited, not expected straight after show(), since start-up runs from the timer.
    QVERIFY(Started.wait(2000));
    QVERIFY(FForm->findChild<QPlainTextEdit*>("Memo1")->toPlainText().contains("Debug-TMainForm.OnShown-"));
    // Showing again does not start again: two more ticks start nothing.
    FForm->hide();
    FForm->show();
    // Two ticks are waited for because a second start would come with a tick, so an immediate
    // check would prove nothing.
    QSignalSpy Ticks(FForm->findChild<QTimer*>("Timer1"), &QTimer::timeout);
    QTRY_VERIFY(Ticks.count() >= 2);
    QCOMPARE(Started.count(), 1);
  }

  void startUpWarnsOfNothing() {
    // The form made by init was built before this was set, so it is freed and built again for its
    // warnings to count.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("null pixmap")));
    Free();
    Make(TProgramWindows{false, false, false});
    QSignalSpy Started(FForm, &TMainForm::Started);
    FForm->show();
    QVERIFY(Started.wait(2000));
  }

  void panelControlsStayPutWhateverTheTexts() {
    FForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(FForm));
    // The position is mapped to the window. pos() alone is relative to the parent, and would miss
    // a panel that moved with everything in it.
    const auto Where = [&](const QString& Name) {
      auto* W = FForm->findChild<QWidget*>(Name);
      return QRect(W->mapTo(FForm, QPoint(0, 0)), W->size());
    };
    // VideoID_2 is given the long text itself and must keep its size too; the others stand near
    // labels that change.
    const QStringList Watched{"BtnVideoLoad_1", "InitVolume_1", "VideoID_2", "BtnVideoLoad_2", "BtnMute_2",
                              "BtnVideoLoad_3", "BtnVolumeUp_4", "PlayerPanel_1", "PlayerPanel_2"};
    QMap<QString, QRect> Before;
    for (const QString& Name : Watched) Before[Name] = Where(Name);
    // Both columns start equally wide, so a later difference comes from the texts.
    QCOMPARE(Before["PlayerPanel_1"].width(), Before["PlayerPanel_2"].width());

    const QString Long = QString("A title that goes on and on ").repeated(8);
    FForm->findChild<QLabel*>("VideoTitle_1")->setText(Long);
    FForm->findChild<QLabel*>("VideoLocation_1")->setText(QString("Somewhere far away, ").repeated(6));
    FForm->findChild<QLabel*>("VideoTitle_4")->setText("Short");
    FForm->findChild<QLineEdit*>("VideoID_2")->setText(Long);
    // Layouts are recalculated from posted events. Without running the event loop, the old places
    // would be read and the test would pass whatever happened.
    QTest::qWait(50);
    for (const QString& Name : Watched) QVERIFY2(Where(Name) == Before[Name], qPrintable(Name));
  }

  void softwareRenderersAreKnown_data() {
    QTest::addColumn<QString>("Renderer");
    QTest::addColumn<bool>("Software");
    QTest::newRow("no OpenGL") << "" << true;
    // Drivers add versions and details to the name, so it has to be recognised inside a longer
    // text.
    QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
    QTest::newRow("softpipe") << "softpipe" << true;
    QTest::newRow("Windows-style software") << "Software Rasterizer" << true;
    QTest::newRow("a GPU") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << false;
    QTest::newRow("another GPU") << "NVIDIA GeForce RTX 3060/PCIe/SSE2" << false;
  }
  void softwareRenderersAreKnown() {
    QFETCH(QString, Renderer);
    QFETCH(bool, Software);
    QCOMPARE(IsSoftwareRenderer(Renderer), Software);
  }

  // The hint about the notification area only with one.
  void theTitleSaysWhereTheWindowHides_data() {
    QTest::addColumn<bool>("Tray");
    QTest::addColumn<QString>("Caption");
    QTest::newRow("with a tray") << true << "Quorvane - this app can be minimized to the Notification Area";
    QTest::newRow("without") << false << "Quorvane";
  }
  void theTitleSaysWhereTheWindowHides() {
    QFETCH(bool, Tray);
    QFETCH(QString, Caption);
    Free();
    // The caption is settled while the form is built, so the override has to be set between Free
    // and Make.
    SetTrayAvailableOverride(Tray);
    Make(TProgramWindows{false, false, false});
    // The override is taken back before the comparison, because a failing QCOMPARE leaves the
    // function at once and would pass it on to the tests that follow.
    SetTrayAvailableOverride(std::nullopt);
    QCOMPARE(FForm->findChild<QLabel*>("TitleBarCaption")->text(), Caption);
  }

  void clampingToTheScreens_data() {
    QTest::addColumn<QRect>("Window");
    QTest::addColumn<QList<QRect>>("Screens");
    QTest::addColumn<QRect>("Placed");
    // Screens are given as available areas, so a panel shows as a lower height: 1040 of 1080.
    const QList<QRect> Fhd{QRect(0, 0, 1920, 1080)};
    const QList<QRect> Panel{QRect(0, 0, 1920, 1040)};  // a 40-pixel panel at the bottom
    const QList<QRect> Two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const QSize Control(640, 426);
    QTest::newRow("inside stays") << QRect(QPoint(100, 50), Control) << Fhd << QRect(QPoint(100, 50), Control);
    // 1106 is a grid of 1080 and the bar of 26. The window is cut to 1040 high and keeps its
    // width, since clamping does not care for 16:9 as ScaleToFit does.
    QTest::newRow("FHD above a panel is cut to the available height")
        << QRect(0, 0, 1920, 1106) << Panel << QRect(0, 0, 1920, 1040);
    QTest::newRow("4k on FHD, from a bigger screen's place")
        << QRect(200, 300, 3840, 2186) << Fhd << QRect(0, 0, 1920, 1080);
    // The window would reach down to 1476, so its bottom is brought to the screen's: 1080 - 426 =
    // 654. The x stays.
    QTest::newRow("saved lower on a bigger screen: only the bar showed")
        << QRect(QPoint(100, 1050), Control) << Fhd << QRect(QPoint(100, 654), Control);
    // It reaches 220 pixels past the right edge at 1920, but 420 of its 640 still show, so it may
    // stay.
    QTest::newRow("a little over the right edge stays")
        << QRect(QPoint(1500, 100), Control) << Fhd << QRect(QPoint(1500, 100), Control);
    QTest::newRow("title bar above the top comes down")
        << QRect(QPoint(100, -40), Control) << Fhd << QRect(QPoint(100, 0), Control);
    QTest::newRow("half on each of two screens stays")
        << QRect(QPoint(1600, 100), Control) << Two << QRect(QPoint(1600, 100), Control);
    // The second screen is only 1024 high, so the limit comes from that one and not from the
    // taller first: 1024 - 426 = 598.
    QTest::newRow("below the smaller second screen")
        << QRect(QPoint(2000, 900), Control) << Two << QRect(QPoint(2000, 598), Control);
    // The nearest screen ends at 1920 + 1280 = 3200, and 3200 - 640 = 2560. The y already fits and
    // is kept.
    QTest::newRow("from a screen that is gone, to the nearest")
        << QRect(QPoint(5000, 300), Control) << Two << QRect(QPoint(2560, 300), Control);
    // With no screen to measure against, the window is returned as it came.
    QTest::newRow("no screen known") << QRect(QPoint(5000, 3000), Control) << QList<QRect>()
                                     << QRect(QPoint(5000, 3000), Control);
  }
  void clampingToTheScreens() {
    QFETCH(QRect, Window);
    QFETCH(QList<QRect>, Screens);
    QFETCH(QRect, Placed);
    QCOMPARE(ClampToScreens(Window, Screens, 26), Placed);
  }

  // The player window's grid keeps 16:9 when the screen is smaller.
  void thePlayerSizeFitsItsScreen_data() {
    QTest::addColumn<QSize>("Wanted");
    QTest::addColumn<QSize>("Available");
    QTest::addColumn<QSize>("Size");
    QTest::newRow("HD fits") << QSize(1280, 746) << QSize(1920, 1040) << QSize(1280, 746);
    // The bar keeps its 26 pixels and only the grid shrinks: 1040 - 26 = 1014 high gives 1014 * 16
    // / 9 = 1802 wide, rounded down.
    QTest::newRow("FHD above a panel") << QSize(1920, 1106) << QSize(1920, 1040) << QSize(1802, 1040);
    // Here the width is what binds: 1280 gives a grid of 720, and with the bar 746.
    QTest::newRow("4k on a narrow screen") << QSize(3840, 2186) << QSize(1280, 1024) << QSize(1280, 746);
  }
  void thePlayerSizeFitsItsScreen() {
    QFETCH(QSize, Wanted);
    QFETCH(QSize, Available);
    QFETCH(QSize, Size);
    QCOMPARE(ScaleToFit(Wanted, Available, 26), Size);
  }

  // A first start: beside the control window where a screen has room.
  void aFirstPlaceBesideTheControlWindow_data() {
    QTest::addColumn<QSize>("Size");
    QTest::addColumn<QRect>("Control");
    QTest::addColumn<QList<QRect>>("Screens");
    QTest::addColumn<QPoint>("Placed");  // (-1, -1): no room
    const QList<QRect> Fhd{QRect(0, 0, 1920, 1080)};
    const QSize Hd(1280, 746);
    // An exact fit counts as room: 640 + 1280 = 1920.
    QTest::newRow("right of it") << Hd << QRect(0, 0, 640, 426) << Fhd << QPoint(640, 0);
    // Only 80 pixels are left to the right. Below, 426 + 560 = 986 fits, and x goes from 1200 back
    // to 1920 - 960 = 960 so that the right edge stays on the screen.
    QTest::newRow("below it, slid left") << QSize(960, 560) << QRect(1200, 0, 640, 426) << Fhd << QPoint(960, 426);
    // There is nothing to the right and only 254 below. To the left are exactly 1280, and y goes
    // up from 400 to 1080 - 746 = 334.
    QTest::newRow("left of it, slid up") << Hd << QRect(1280, 400, 640, 426) << Fhd << QPoint(0, 334);
    QTest::newRow("on the screen below")
        << Hd << QRect(0, 0, 1920, 1080) << QList<QRect>{QRect(0, 0, 1920, 1080), QRect(0, 1080, 1920, 1080)}
        << QPoint(0, 1080);
    // Neither the 1280 pixels to the right nor the 654 below can hold 1802x1040.
    QTest::newRow("no room") << QSize(1802, 1040) << QRect(0, 0, 640, 426) << Fhd << QPoint(-1, -1);
  }
  void aFirstPlaceBesideTheControlWindow() {
    QFETCH(QSize, Size);
    QFETCH(QRect, Control);
    QFETCH(QList<QRect>, Screens);
    QFETCH(QPoint, Placed);
    QCOMPARE(PlaceBeside(Size, Control, Screens).value_or(QPoint(-1, -1)), Placed);
  }

  // A restored window that must come onto the screen keeps clear of the
  // other window where the screen has room; one that may stay, stays.
  void aRestoredWindowMovedOnKeepsClear_data() {
    QTest::addColumn<QRect>("Window");
    QTest::addColumn<QRect>("Placed");
    const QSize Hd(1280, 746);
    // Only 20 pixels would show at the right edge. The window is not just pushed back, which would
    // cover the control window, but put beside it at x = 640.
    QTest::newRow("off the right edge, room beside") << QRect(QPoint(1900, 0), Hd) << QRect(QPoint(640, 0), Hd);
    QTest::newRow("far below, room beside") << QRect(QPoint(640, 3000), Hd) << QRect(QPoint(640, 0), Hd);
    // Lying over the control window is no reason to move a window that is wholly on the screen.
    QTest::newRow("on the screen, covering: stays") << QRect(QPoint(200, 50), Hd) << QRect(QPoint(200, 50), Hd);
    // At 1802 wide it fits nowhere beside, so it is only clamped: y becomes 1080 - 1040 = 40 and x
    // stays 100.
    QTest::newRow("no room beside: onto the screen")
        << QRect(QPoint(100, 2000), QSize(1802, 1040)) << QRect(QPoint(100, 40), QSize(1802, 1040));
  }
  void aRestoredWindowMovedOnKeepsClear() {
    QFETCH(QRect, Window);
    QFETCH(QRect, Placed);
    const QList<QRect> Fhd{QRect(0, 0, 1920, 1080)};
    QCOMPARE(RestoredPlace(Window, QRect(0, 0, 640, 426), Fhd, 26), Placed);
  }

  // The real player window in "FHD" on this (smaller) screen: whole on it,
  // its grid still 16:9, whether a place was stored or not.
  void thePlayerWindowStaysOnTheScreen_data() {
    QTest::addColumn<bool>("Stored");
    QTest::newRow("stored far off") << true;
    QTest::newRow("nothing stored") << false;
  }
  void thePlayerWindowStaysOnTheScreen() {
    QFETCH(bool, Stored);
    Free();
    QFile::remove(FDir->File("Quorvane.ini"));  // as on a first start
    {
      TMemIniFile Ini(FDir->File("Quorvane.ini"));
      Ini.WriteInteger("General", "WindowSize", 1);
      if (Stored) {
        Ini.WriteInteger("NonUI", "YoutubeFormLeft", 9000);
        Ini.WriteInteger("NonUI", "YoutubeFormTop", 7000);
      }
      // UpdateFile puts the values on disk, and it must happen before Make, since the new program
      // reads them as it is built.
      Ini.UpdateFile();
    }
    // The first flag asks for the player window; without it FPlayers could not be used below.
    Make(TProgramWindows{true, false, false});
    FPlayers->SetFormVisible(true);
    const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY2(Screen.contains(FPlayers->frameGeometry()),
             qPrintable(QString("%1,%2 %3x%4").arg(FPlayers->x()).arg(FPlayers->y()).arg(FPlayers->width())
                            .arg(FPlayers->height())));
    // This shows that the window was really scaled down, so the test needs a screen smaller than
    // Full HD.
    QVERIFY(FPlayers->width() < 1920);
    // The title bar is not part of the grid and is taken off the height. Whole pixels make the
    // ratio slightly inexact, as 1802 / 1014 = 1.7771 against 1.7778, hence the tolerance.
    const double Grid = double(FPlayers->width()) / (FPlayers->height() - FPlayers->TitleBarHeight);
    QVERIFY2(std::abs(Grid - 16.0 / 9) < 0.01, qPrintable(QString::number(Grid)));
    // Closing stores the place as read, or where it was put the first time.
    const QPoint Shown = FPlayers->pos();
    FForm->close();
    TMemIniFile Ini(FDir->File("Quorvane.ini"));
    // With a stored place, the values read at the start are written back although the window was
    // shown elsewhere. A larger screen can then have it back at 9000, 7000.
    QCOMPARE(QPoint(Ini.ReadInteger("NonUI", "YoutubeFormLeft", 0), Ini.ReadInteger("NonUI", "YoutubeFormTop", 0)),
             Stored ? QPoint(9000, 7000) : Shown);
  }

  void aRestoredWindowComesOnScreenAndKeepsItsStoredPlace() {
    // The settings are changed while no program lives, after Free and before Make, so the new
    // program starts from these values.
    const auto Restart = [&](const QPoint& Stored) {
      Free();
      TMemIniFile Ini(FDir->File("Quorvane.ini"));
      Ini.WriteInteger("NonUI", "MainFormLeft", Stored.x());
      Ini.WriteInteger("NonUI", "MainFormTop", Stored.y());
      Ini.UpdateFile();
      Make(TProgramWindows{false, false, false});
    };
    // Opens the file anew each time, to see what the close wrote and not values held in memory.
    const auto StoredNow = [&] {
      TMemIniFile Ini(FDir->File("Quorvane.ini"));
      return QPoint(Ini.ReadInteger("NonUI", "MainFormLeft", 0), Ini.ReadInteger("NonUI", "MainFormTop", 0));
    };
    Restart(QPoint(9000, -500));
    const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Only the title bar is required to be on the screen, as it is what the user drags the window
    // by.
    const QRect Bar(FForm->pos(), QSize(FForm->width(), FForm->TitleBarHeight));
    QVERIFY2(Screen.contains(Bar), qPrintable(QString("%1,%2").arg(FForm->x()).arg(FForm->y())));
    FForm->show();
    FForm->close();
    QCOMPARE(StoredNow(), QPoint(9000, -500));  // not moved by the user: kept

    Restart(QPoint(9000, -500));
    FForm->show();
    // The move comes after show(), so the window differs from where the program placed it and the
    // new position is what gets stored.
    FForm->move(Screen.topLeft() + QPoint(12, 34));  // the user drags it
    FForm->close();
    QCOMPARE(StoredNow(), Screen.topLeft() + QPoint(12, 34));
  }

  void delayedMessagesWaitTheirTime() {
    QObject Target;
    QElapsedTimer Clock;
    // -1 means not yet called; 0 would not do, as it is a time the clock can give.
    qint64 CalledAfter = -1;
    Clock.start();
    // The last argument is the delay in seconds: 1 must give at least 1000 milliseconds. The
    // longer timeout below only leaves slow machines their time.
    QVERIFY(PostAppMessage(QString(), TAppReciever(&Target, [&](PAppMessage) { CalledAfter = Clock.elapsed(); }), 1));
    QTRY_VERIFY_WITH_TIMEOUT(CalledAfter >= 0, 5000);
    QVERIFY2(CalledAfter >= 1000, qPrintable(QString::number(CalledAfter)));
  }

  void aFailingTickIsLoggedAndTheTimerGoesOn() {
    QObject Target;
    bool LaterCalled = false;
    // The failing message is posted first, so when the second has been called the first has been
    // dealt with and its log entry can be checked.
    PostAppMessage(QString(), TAppReciever(&Target, [](PAppMessage) { throw std::runtime_error("receiver failed"); }));
    PostAppMessage(QString(), TAppReciever(&Target, [&](PAppMessage) { LaterCalled = true; }));
    QTRY_VERIFY(LaterCalled);
    QVERIFY(ErrorLog(*FDir).contains("TMainForm.Timer1Timer:receiver failed\r\n"));
    QVERIFY(FForm->findChild<QTimer*>("Timer1")->isActive());
  }

  void failuresEscapingHandlersAreLogged() {
    TThrowingObject Thrower;
    QEvent Event(QEvent::User);
    // sendEvent delivers before it returns, so the entry is in the log on the next line. An
    // exception that nobody caught on the way would come out of this call.
    QCoreApplication::sendEvent(&Thrower, &Event);
    QVERIFY(ErrorLog(*FDir).contains("TApplication:escaped a handler\r\n"));
  }

  void titleBarAndLogTab() {
    auto* Tabs = FForm->findChild<QTabWidget*>("TabControl1");
    auto* Caption = FForm->findChild<QLabel*>("TitleBarCaption");
    Tabs->setCurrentIndex(4);
    QCOMPARE(Caption->text(), QStringLiteral("Log"));
    // Coming back to the first tab shows the tab's own text, not the caption the window had when
    // it was built.
    Tabs->setCurrentIndex(0);
    QCOMPARE(Caption->text(), QStringLiteral("Video Control"));

    LogDebug(QStringLiteral("something"));
    auto* Memo = FForm->findChild<QPlainTextEdit*>("Memo1");
    QVERIFY(!Memo->toPlainText().isEmpty());
    // Empties the log view, which is why it was first checked to hold something.
    FForm->findChild<QToolButton*>("SpeedButton2")->click();
    QVERIFY(Memo->toPlainText().isEmpty());

    FForm->show();
    FForm->findChild<QToolButton*>("BtnMinimize")->click();
    // Offscreen there is no tray to come back from: minimised, not hidden.
    QVERIFY(FForm->isMinimized() && !FForm->isHidden());
    QVERIFY(!AppClosing);
  }

  void closeButtonRunsTheCloseSequence() {
    QSignalSpy Closed(FForm, &TMainForm::Closed);
    FForm->show();
    QObject Target;
    bool Called = false;
    // The delay of 30 seconds keeps this message waiting for the whole test, so it is still
    // undelivered when the program is freed.
    PostAppMessage(QString(), TAppReciever(&Target, [&](PAppMessage) { Called = true; }), 30);
    // A tick takes the message out of the queue and sets it aside until its time, so a count of 0
    // does not mean that it was called.
    QTRY_COMPARE(AppMessageQueue->Count(), 0);  // parked now
    FForm->findChild<QToolButton*>("BtnClose")->click();
    // The close runs within the click, so no waiting is needed here.
    QCOMPARE(Closed.count(), 1);
    QVERIFY(AppClosing);
    QVERIFY(!FForm->isVisible());

    // The queue still exists between the close and Free, so this message is queued, unlike the one
    // after Free, for which PostAppMessage returns false.
    PostAppMessage(QString(), TAppReciever(&Target, [&](PAppMessage) { Called = true; }));
    Free();  // frees queued and parked messages without calling them
    QVERIFY(AppMessageQueue == nullptr);
    QVERIFY(!PostAppMessage(QString(), TAppReciever(&Target, [&](PAppMessage) { Called = true; })));
    // Gives a late delivery the time to show itself before Called is checked.
    QTest::qWait(200);
    QVERIFY(!Called);
  }

  // One close path saves, once; freeing the program afterwards writes no
  // file again (each save replaces its file, so a second one shows as a new
  // file in its place).
  void aCloseSavesOnceAndFreeingOnlyFrees() {
    QSignalSpy Started(FForm, &TMainForm::Started);
    FForm->show();
    // Start-up is complete before anything is added, so the records below go into the stores as a
    // running program has them.
    QVERIFY(Started.wait(2000));
    auto Video = std::make_unique<TVideoRec>();
    Video->ID = "savedOnce01";
    Video->DateTime = Now();
    // The stores take over the records, so Video and Camera are empty after these calls.
    History->Add(std::move(Video));
    auto Camera = std::make_unique<TRtSpMeData>();
    Camera->RtspMeID = "abcd1234";
    Camera->Angle = 90;
    TransformHistory->Add(std::move(Camera));
    FForm->findChild<QToolButton*>("BtnClose")->click();
    QVERIFY(AppClosing);
    const QStringList Files{"Quorvane.ini", "History.dat", "Transform.dat"};
    std::vector<ino_t> Saved;
    for (const QString& Name : Files) {
      // The word struct is needed because stat is also the name of the function.
      struct stat Info {};
      QCOMPARE(::stat(QFile::encodeName(FDir->File(Name)).constData(), &Info), 0);
      Saved.push_back(Info.st_ino);
    }
    Free();
    for (size_t I = 0; I < Saved.size(); ++I) {
      struct stat Info {};
      QCOMPARE(::stat(QFile::encodeName(FDir->File(Files[int(I)])).constData(), &Info), 0);
      // The inode number stays the same as long as the file is not replaced by a new one.
      QVERIFY2(Info.st_ino == Saved[I], qPrintable(Files[int(I)] + QStringLiteral(" was written again")));
    }
    // The numbers alone would not show that the close saved the new records, so the contents are
    // checked as well.
    QVERIFY(ReadAll(FDir->File("History.dat")).contains("savedOnce01"));
    QVERIFY(ReadAll(FDir->File("Transform.dat")).contains("abcd1234,90"));
  }

  void sigtermClosesLikeTheCloseButton() {
    QSignalSpy Closed(FForm, &TMainForm::Closed);
    FForm->show();
    FForm->hide();  // minimised to the notification area
    // Must come before the signal is raised, or the default action of SIGTERM would end the test
    // program.
    InstallTerminationSignals(FForm);
    ::raise(SIGTERM);
    // The close comes through the event loop, after raise() has returned, and therefore has to be
    // waited for.
    QVERIFY(Closed.wait(2000));
    QVERIFY(AppClosing);
  }

 private:
  std::unique_ptr<TTestAppDir> FDir;
};

QUORVANE_TEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
