// The real control window, built offscreen: its shape, start-up on the first
// tick, the tick's failure handling, and the close sequence by its close
// button and by SIGTERM.

#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>
#include <csignal>
#include <stdexcept>

#include "TestSupport.h"
#include "app/AppMessageUnit.h"
#include "app/ApplicationUnit.h"
#include "app/MainFormUnit.h"
#include "app/TerminationSignalsUnit.h"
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

class TestMainForm : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    AppClosing = false;
    FDir = std::make_unique<TTestAppDir>();
    FForm = std::make_unique<TMainForm>();
  }
  void cleanup() {
    FForm.reset();
    FDir.reset();
    AppClosing = false;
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
    QSignalSpy Started(FForm.get(), &TMainForm::Started);
    FForm->show();
    QVERIFY(Started.wait(2000));
    QVERIFY(FForm->findChild<QPlainTextEdit*>("Memo1")->toPlainText().contains("Debug-TMainForm.OnShown-"));
    // Showing again does not start again.
    FForm->hide();
    FForm->show();
    QTest::qWait(300);
    QCOMPARE(Started.count(), 1);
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
    QVERIFY(FForm->isHidden());
    QVERIFY(!AppClosing);
  }

  void closeButtonRunsTheCloseSequence() {
    QSignalSpy Closed(FForm.get(), &TMainForm::Closed);
    FForm->show();
    QObject Target;
    bool Called = false;
    PostAppMessage(QString(), TAppReciever(&Target, [&](PAppMessage) { Called = true; }), 30);
    QTest::qWait(250);  // parked now
    FForm->findChild<QToolButton*>("BtnClose")->click();
    QCOMPARE(Closed.count(), 1);
    QVERIFY(AppClosing);
    QVERIFY(!FForm->isVisible());

    PostAppMessage(QString(), TAppReciever(&Target, [&](PAppMessage) { Called = true; }));
    FForm.reset();  // frees queued and parked messages without calling them
    QVERIFY(AppMessageQueue == nullptr);
    QVERIFY(!PostAppMessage(QString(), TAppReciever(&Target, [&](PAppMessage) { Called = true; })));
    QTest::qWait(200);
    QVERIFY(!Called);
  }

  void sigtermClosesLikeTheCloseButton() {
    QSignalSpy Closed(FForm.get(), &TMainForm::Closed);
    FForm->show();
    FForm->hide();  // minimised to the notification area
    InstallTerminationSignals(FForm.get());
    ::raise(SIGTERM);
    QVERIFY(Closed.wait(2000));
    QVERIFY(AppClosing);
  }

 private:
  std::unique_ptr<TTestAppDir> FDir;
  std::unique_ptr<TMainForm> FForm;
};

int main(int argc, char** argv) {
  TApplication App(argc, argv);
  TestMainForm Test;
  return QTest::qExec(&Test, argc, argv);
}
#include "tst_mainform.moc"
