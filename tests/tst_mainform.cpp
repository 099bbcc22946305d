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
#include <csignal>
#include <stdexcept>

#include "TestSupport.h"
#include "core/AppMessageUnit.h"
#include "app/ApplicationUnit.h"
#include "ProgramFixture.h"
#include "app/MainFormUnit.h"
#include "app/TerminationSignalsUnit.h"
#include "widgets/WindowPlaceUnit.h"
#include "settings/IniFileUnit.h"
#include "resources/ResourceUnit.h"

namespace {

class TThrowingObject : public QObject {
 protected:
  bool event(QEvent* E) override {
    if (E->type() == QEvent::User) throw std::runtime_error("escaped a handler");
    return QObject::event(E);
  }
};

QString ErrorLog(const TTestAppDir& Dir) { return QString::fromUtf8(ReadAll(Dir.File("Error.log"))); }

}  // namespace

class TestMainForm : public QObject, protected TTestProgram {
  Q_OBJECT

 private slots:
  void init() {
    FDir = std::make_unique<TTestAppDir>();
    Make(TProgramWindows{false, false, false});
  }
  void cleanup() {
    Free();
    FDir.reset();
  }

  void theWindowAsBuilt() {
    TMainForm& F = *FForm;
    QCOMPARE(F.windowTitle(), QStringLiteral("Video Control"));
    QVERIFY(F.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(F.TitleBarHeight, 26);
    QCOMPARE(F.size(), QSize(640, 426));
    QCOMPARE(F.findChild<QLabel*>("TitleBarCaption")->text(),
             QStringLiteral("Quorvane - this app can be minimized to the Notification Area"));
    QCOMPARE(F.findChild<QToolButton*>("BtnWindowCapture")->toolTip(), QStringLiteral("capture Quorvane window"));
    QVERIFY(!NoImageBitmap.isNull());

    auto* Tabs = F.findChild<QTabWidget*>("TabControl1");
    QCOMPARE(Tabs->tabPosition(), QTabWidget::South);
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
    QVERIFY(Started.wait(2000));
    QVERIFY(FForm->findChild<QPlainTextEdit*>("Memo1")->toPlainText().contains("Debug-TMainForm.OnShown-"));
    // Showing again does not start again: two more ticks start nothing.
    FForm->hide();
    FForm->show();
    QSignalSpy Ticks(FForm->findChild<QTimer*>("Timer1"), &QTimer::timeout);
    QTRY_VERIFY(Ticks.count() >= 2);
    QCOMPARE(Started.count(), 1);
  }

  void startUpWarnsOfNothing() {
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
    const auto Where = [&](const QString& Name) {
      auto* W = FForm->findChild<QWidget*>(Name);
      return QRect(W->mapTo(FForm, QPoint(0, 0)), W->size());
    };
    const QStringList Watched{"BtnVideoLoad_1", "InitVolume_1", "VideoID_2", "BtnVideoLoad_2", "BtnMute_2",
                              "BtnVideoLoad_3", "BtnVolumeUp_4", "PlayerPanel_1", "PlayerPanel_2"};
    QMap<QString, QRect> Before;
    for (const QString& Name : Watched) Before[Name] = Where(Name);
    QCOMPARE(Before["PlayerPanel_1"].width(), Before["PlayerPanel_2"].width());

    const QString Long = QString("A title that goes on and on ").repeated(8);
    FForm->findChild<QLabel*>("VideoTitle_1")->setText(Long);
    FForm->findChild<QLabel*>("VideoLocation_1")->setText(QString("Somewhere far away, ").repeated(6));
    FForm->findChild<QLabel*>("VideoTitle_4")->setText("Short");
    FForm->findChild<QLineEdit*>("VideoID_2")->setText(Long);
    QTest::qWait(50);
    for (const QString& Name : Watched) QVERIFY2(Where(Name) == Before[Name], qPrintable(Name));
  }

  void softwareRenderersAreKnown_data() {
    QTest::addColumn<QString>("Renderer");
    QTest::addColumn<bool>("Software");
    QTest::newRow("no OpenGL") << "" << true;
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

  void placingOnTheScreen_data() {
    QTest::addColumn<QPoint>("Wanted");
    QTest::addColumn<QSize>("Size");
    QTest::addColumn<QList<QRect>>("Screens");
    QTest::addColumn<QPoint>("Placed");
    const QList<QRect> Wuxga{QRect(0, 0, 1920, 1200)};
    const QList<QRect> Two{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    const QSize Fhd(1920, 1106), Control(640, 426);
    QTest::newRow("inside stays") << QPoint(100, 50) << Control << Wuxga << QPoint(100, 50);
    QTest::newRow("FHD at its default hides its buttons") << QPoint(200, 200) << Fhd << Wuxga << QPoint(0, 200);
    QTest::newRow("wider than the screen keeps the buttons")
        << QPoint(0, 0) << QSize(3840, 2186) << Wuxga << QPoint(1920 - 3840, 0);
    QTest::newRow("above the top") << QPoint(100, -40) << Control << Wuxga << QPoint(100, 0);
    QTest::newRow("below the bottom, only the bar counts") << QPoint(100, 1190) << Control << Wuxga << QPoint(100, 1174);
    QTest::newRow("left of the screen") << QPoint(-700, 10) << Control << Wuxga << QPoint(0, 10);
    QTest::newRow("on the second screen stays") << QPoint(2000, 100) << Control << Two << QPoint(2000, 100);
    QTest::newRow("across both, mostly on the second") << QPoint(1800, 100) << Control << Two << QPoint(1920, 100);
    QTest::newRow("from a screen that is gone") << QPoint(5000, 3000) << Control << Two << QPoint(2560, 998);
    QTest::newRow("below the smaller screen") << QPoint(2000, 1050) << Control << Two << QPoint(2000, 998);
    QTest::newRow("no screen known") << QPoint(5000, 3000) << Control << QList<QRect>() << QPoint(5000, 3000);
  }
  void placingOnTheScreen() {
    QFETCH(QPoint, Wanted);
    QFETCH(QSize, Size);
    QFETCH(QList<QRect>, Screens);
    QFETCH(QPoint, Placed);
    QCOMPARE(PlaceTitleBarOnScreen(Wanted, Size, 26, Screens), Placed);
  }

  void aRestoredWindowComesOnScreenAndKeepsItsStoredPlace() {
    const auto Restart = [&](const QPoint& Stored) {
      Free();
      TMemIniFile Ini(FDir->File("Quorvane.ini"));
      Ini.WriteInteger("NonUI", "MainFormLeft", Stored.x());
      Ini.WriteInteger("NonUI", "MainFormTop", Stored.y());
      Ini.UpdateFile();
      Make(TProgramWindows{false, false, false});
    };
    const auto StoredNow = [&] {
      TMemIniFile Ini(FDir->File("Quorvane.ini"));
      return QPoint(Ini.ReadInteger("NonUI", "MainFormLeft", 0), Ini.ReadInteger("NonUI", "MainFormTop", 0));
    };
    Restart(QPoint(9000, -500));
    const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect Bar(FForm->pos(), QSize(FForm->width(), FForm->TitleBarHeight));
    QVERIFY2(Screen.contains(Bar), qPrintable(QString("%1,%2").arg(FForm->x()).arg(FForm->y())));
    FForm->show();
    FForm->close();
    QCOMPARE(StoredNow(), QPoint(9000, -500));  // not moved by the user: kept

    Restart(QPoint(9000, -500));
    FForm->show();
    FForm->move(Screen.topLeft() + QPoint(12, 34));  // the user drags it
    FForm->close();
    QCOMPARE(StoredNow(), Screen.topLeft() + QPoint(12, 34));
  }

  void delayedMessagesWaitTheirTime() {
    QObject Target;
    QElapsedTimer Clock;
    qint64 CalledAfter = -1;
    Clock.start();
    QVERIFY(PostAppMessage(QString(), TAppReciever(&Target, [&](PAppMessage) { CalledAfter = Clock.elapsed(); }), 1));
    QTRY_VERIFY_WITH_TIMEOUT(CalledAfter >= 0, 5000);
    QVERIFY2(CalledAfter >= 1000, qPrintable(QString::number(CalledAfter)));
  }

  void aFailingTickIsLoggedAndTheTimerGoesOn() {
    QObject Target;
    bool LaterCalled = false;
    PostAppMessage(QString(), TAppReciever(&Target, [](PAppMessage) { throw std::runtime_error("receiver failed"); }));
    PostAppMessage(QString(), TAppReciever(&Target, [&](PAppMessage) { LaterCalled = true; }));
    QTRY_VERIFY(LaterCalled);
    QVERIFY(ErrorLog(*FDir).contains("TMainForm.Timer1Timer:receiver failed\r\n"));
    QVERIFY(FForm->findChild<QTimer*>("Timer1")->isActive());
  }

  void failuresEscapingHandlersAreLogged() {
    TThrowingObject Thrower;
    QEvent Event(QEvent::User);
    QCoreApplication::sendEvent(&Thrower, &Event);
    QVERIFY(ErrorLog(*FDir).contains("TApplication:escaped a handler\r\n"));
  }

  void titleBarAndLogTab() {
    auto* Tabs = FForm->findChild<QTabWidget*>("TabControl1");
    auto* Caption = FForm->findChild<QLabel*>("TitleBarCaption");
    Tabs->setCurrentIndex(4);
    QCOMPARE(Caption->text(), QStringLiteral("Log"));
    Tabs->setCurrentIndex(0);
    QCOMPARE(Caption->text(), QStringLiteral("Video Control"));

    LogDebug(QStringLiteral("something"));
    auto* Memo = FForm->findChild<QPlainTextEdit*>("Memo1");
    QVERIFY(!Memo->toPlainText().isEmpty());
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
    PostAppMessage(QString(), TAppReciever(&Target, [&](PAppMessage) { Called = true; }), 30);
    QTRY_COMPARE(AppMessageQueue->Count(), 0);  // parked now
    FForm->findChild<QToolButton*>("BtnClose")->click();
    QCOMPARE(Closed.count(), 1);
    QVERIFY(AppClosing);
    QVERIFY(!FForm->isVisible());

    PostAppMessage(QString(), TAppReciever(&Target, [&](PAppMessage) { Called = true; }));
    Free();  // frees queued and parked messages without calling them
    QVERIFY(AppMessageQueue == nullptr);
    QVERIFY(!PostAppMessage(QString(), TAppReciever(&Target, [&](PAppMessage) { Called = true; })));
    QTest::qWait(200);
    QVERIFY(!Called);
  }

  void sigtermClosesLikeTheCloseButton() {
    QSignalSpy Closed(FForm, &TMainForm::Closed);
    FForm->show();
    FForm->hide();  // minimised to the notification area
    InstallTerminationSignals(FForm);
    ::raise(SIGTERM);
    QVERIFY(Closed.wait(2000));
    QVERIFY(AppClosing);
  }

 private:
  std::unique_ptr<TTestAppDir> FDir;
};

QUORVANE_TEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
