// The settings page of the real control window: menu bar, editors, the
// Apply / Cancel / Default states, guarded editors and the colour picker.

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include "TestSupport.h"
#include "app/ApplicationUnit.h"
#include "ProgramFixture.h"
#include "app/MainFormUnit.h"
#include "widgets/ColorComboExUnit.h"
#include "widgets/ColorDialogFormUnit.h"
#include "widgets/ColorQuadUnit.h"
#include "widgets/ColorTrackBarUnit.h"
#include "widgets/GuardedControlsUnit.h"
#include "settings/IniFileUnit.h"
#include "widgets/OptionsPageUnit.h"
#include "widgets/OptionsRowUnit.h"
#include "settings/OptionsUnit.h"
#include "widgets/ScrollBoxUnit.h"

namespace {

// Delivers one wheel event straight to Target's centre, whether or not it has focus or lies under
// the mouse. 120 is Qt's unit for one wheel notch, so 3 steps make a delta of 360; a negative
// count turns the wheel towards the user. sendEvent is synchronous, so the caller can check the
// result on the next line.
void SendWheel(QWidget* Target, int Steps) {
  const QPointF At(Target->width() / 2.0, Target->height() / 2.0);
  QWheelEvent Event(At, Target->mapToGlobal(At), QPoint(), QPoint(0, 120 * Steps), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(Target, &Event);
}

}  // namespace

// Each slot builds its own program with Open, works the page through widgets looked up by object
// name, and checks both the live Options and the saved file. QtTest runs cleanup after every test,
// also a failed one, so no state passes between tests. Open, Find and the other helpers stay
// outside the slots section, or QtTest could take them for tests.
class TestSettingsPage : public QObject, protected TTestProgram {
  Q_OBJECT

  // Builds the control window over a settings file holding IniText.
  void Open(const QByteArray& IniText = QByteArray()) {
    FDir = std::make_unique<TTestAppDir>();
    // With empty text no settings file is written here, and the tests then expect the default
    // values. Otherwise F closes at the end of this block, so the text is on disk before Make
    // runs.
    if (!IniText.isEmpty()) {
      QFile F(FDir->File("Quorvane.ini"));
      QVERIFY(F.open(QIODevice::WriteOnly));
      F.write(IniText);
    }
    Make(TProgramWindows{false, true, false});
    FPicker = ColorDialogForm;
    FForm->show();
    FForm->activateWindow();
    // Keyboard focus needs an active window; without this wait the typed keys and focus checks
    // would depend on timing.
    QVERIFY(QTest::qWaitForWindowActive(FForm));
    FForm->findChild<QTabWidget*>("TabControl1")->setCurrentIndex(5);
  }
  template <class T>
  T* Find(const QString& Name) {
    // Searches the whole widget tree and gives null when no child has both this name and this
    // type. Most callers dereference the result at once; the end of the FTP test relies on the
    // null.
    return FForm->findChild<T*>(Name);
  }
  // click() does nothing on a disabled button, so a pending edit must be applied or cancelled
  // before the page is changed.
  void ShowPage(const QString& Caption) { Find<QToolButton>("MenuButton_" + Caption)->click(); }
  QPushButton* Apply() { return Find<QPushButton>("Button1"); }
  QPushButton* Cancel() { return Find<QPushButton>("Button2"); }
  QPushButton* Default() { return Find<QPushButton>("Button3"); }
  bool MenuEnabled() { return Find<QWidget>("HorzScrollBox1")->isEnabled(); }
  QString SavedIni() { return QString::fromUtf8(ReadAll(FDir->File("Quorvane.ini"))); }
  // Ctrl+A selects the old text, so the first key replaces it. No Enter or focus change follows:
  // the editor has to take the value from the keystrokes alone.
  void TypeInto(QWidget* Editor, const QString& Text) {
    Editor->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Editor, Text);
  }

 private slots:
  void cleanup() {
    // The borrowed pointer goes first, then the program, and the folder last, so that it still
    // exists while Free runs.
    FPicker = nullptr;
    Free();
    FDir.reset();
  }

  void menuBarFollowsDebugMode_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("no IsDebug") << QByteArray() << QStringList{"General", "Connection"};
    QTest::newRow("IsDebug=0") << QByteArray("[NonUI]\r\nIsDebug=0\r\n") << QStringList{"General", "Connection"};
    QTest::newRow("IsDebug=1") << QByteArray("[NonUI]\r\nIsDebug=1\r\n")
                               << QStringList{"General", "Connection", "FTP"};
  }
  void menuBarFollowsDebugMode() {
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, buttons);
    Open(ini);
    QStringList Texts;
    for (QToolButton* B : FForm->OptionsPage()->MenuButtons()) {
      Texts << B->text();
      QCOMPARE(B->width(), 72);
      QCOMPARE(B->toolTip(), QStringLiteral("Scroll with a mouse wheel"));
    }
    QCOMPARE(Texts, buttons);
    // Start: empty page, nothing to apply.
    QVERIFY(Find<TVertScrollBox>("VertScrollBox1")->Content()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
    QVERIFY(!Apply()->isEnabled());
    QVERIFY(!Cancel()->isEnabled());
    QVERIFY(MenuEnabled());
  }

  void editCancelAndApply() {
    Open();
    ShowPage("General");
    auto* Rate = Find<TNumberBoxEx>("Editor_FrameRate");
    QCOMPARE(Rate->value(), 15.0);
    QCOMPARE(Rate->toolTip(), QStringLiteral("初期値: 15"));
    QCOMPARE(Find<QLabel>("Caption_FrameRate")->palette().color(QPalette::WindowText), QColor(Qt::black));

    TypeInto(Rate, "20");
    QCOMPARE(Rate->value(), 20.0);
    QVERIFY(Apply()->isEnabled());
    QVERIFY(Cancel()->isEnabled());
    // A pending edit locks the menu, so the page can't be switched away from under it.
    QVERIFY(!MenuEnabled());

    Cancel()->click();
    // Rate is still the same widget: Cancel puts the old value back into the editor.
    QCOMPARE(Rate->value(), 15.0);
    QVERIFY(!Apply()->isEnabled());
    QVERIFY(!Cancel()->isEnabled());
    QVERIFY(MenuEnabled());

    TypeInto(Rate, "20");
    Apply()->click();
    QCOMPARE(Options->General()->FrameRate(), 20);
    // The line breaks on both sides pin the whole line, so neither a longer key ending in
    // FrameRate nor a value such as 200 would match.
    QVERIFY(SavedIni().contains("\r\nFrameRate=20\r\n"));
    QVERIFY(MenuEnabled());
    // Reopened, the changed value has a blue caption.
    ShowPage("General");
    QCOMPARE(Find<QLabel>("Caption_FrameRate")->palette().color(QPalette::WindowText), QColor(Qt::blue));
  }

  void defaultThenApplyStoresTheShownSectionOnly() {
    // All three values differ from their defaults. ConnectTimeout belongs to the section not
    // shown; had Default reached it too, 20000 would be saved in place of 5000.
    Open("[General]\r\nFrameRate=20\r\nShowLocalTime=1\r\n[BasicConnection]\r\nConnectTimeout=5000\r\n");
    ShowPage("General");
    auto* Clock = Find<QCheckBox>("Editor_ShowLocalTime");
    QCOMPARE(Clock->text(), QStringLiteral("Yes"));
    Default()->click();
    QCOMPARE(Clock->text(), QStringLiteral("No"));
    QCOMPARE(Find<TNumberBoxEx>("Editor_FrameRate")->value(), 15.0);
    QCOMPARE(Options->General()->FrameRate(), 20);  // not applied yet
    QVERIFY(Apply()->isEnabled());
    // Unlike a typed edit, Default leaves the menu usable while Apply waits.
    QVERIFY(MenuEnabled());
    Apply()->click();
    QCOMPARE(Options->General()->FrameRate(), 15);
    const QString Saved = SavedIni();
    QVERIFY(Saved.contains("\r\nFrameRate=15\r\n"));
    QVERIFY(Saved.contains("\r\nShowLocalTime=0\r\n"));
    QVERIFY(Saved.contains("\r\nConnectTimeout=5000\r\n"));
    QVERIFY(!Saved.contains("Caption="));
  }

  void aStrayWheelChangesNothing() {
    Open();
    ShowPage("Connection");
    auto* Timeout = Find<TNumberBoxEx>("Editor_ConnectTimeout");
    // One notch is worth 1000 here, so an accepted wheel would give 23000.
    SendWheel(Timeout, 3);
    QCOMPARE(Timeout->value(), 20000.0);
    QVERIFY(!Apply()->isEnabled());
    // A click first, and the wheel is the user's.
    QTest::mouseClick(Timeout, Qt::LeftButton, {}, QPoint(5, Timeout->height() / 2));
    SendWheel(Timeout, 1);
    QCOMPARE(Timeout->value(), 21000.0);
    QVERIFY(Apply()->isEnabled());
    // Programmatic changes to an inactive box are undone.
    Timeout->clearFocus();
    // Lets the event loop run, so anything queued by the loss of focus is done before setValue.
    QTest::qWait(10);
    Timeout->setValue(5000);
    // The box returns to the user's last value, 21000, not to the default of 20000.
    QCOMPARE(Timeout->value(), 21000.0);
  }

  void listBoxesReportRealChoicesOnly() {
    Open();
    ShowPage("General");
    auto* Size = Find<TComboBoxEx>("Editor_WindowSize");
    QCOMPARE(Size->count(), 3);
    QCOMPARE(Size->itemText(2), QStringLiteral("4k (3840x2160)"));
    QCOMPARE(Find<TComboBoxEx>("Editor_ClockPosition")->currentText(), QStringLiteral("Center"));
    // One notch towards the user would move an ordinary combo box on to entry 1.
    SendWheel(Size, -1);
    QCOMPARE(Size->currentIndex(), 0);
    QVERIFY(!Apply()->isEnabled());
    // With the list open, a change of index counts as the user's choice, even when made from code.
    Size->showPopup();
    Size->setCurrentIndex(0);  // the same entry again
    QVERIFY(!Apply()->isEnabled());
    Size->setCurrentIndex(1);
    Size->hidePopup();
    QVERIFY(Apply()->isEnabled());
    Apply()->click();
    QCOMPARE(Options->General()->WindowSize(), 1);
  }

  void textEditorsAndDebugPage() {
    Open("[NonUI]\r\nIsDebug=1\r\n");
    ShowPage("FTP");
    // Without an upload in this run, the upload line says so.
    QCOMPARE(Find<QLabel>("UploadStatus")->text(), QStringLiteral("No upload yet"));
    auto* Port = Find<TNumberBoxEx>("Editor_Port");
    QCOMPARE(Port->toolTip(), QStringLiteral("初期値: 21"));
    QCOMPARE(Port->minimum(), 1.0);
    QCOMPARE(Port->maximum(), 65535.0);
    auto* Password = Find<QLineEdit>("Editor_Password");
    QCOMPARE(Password->echoMode(), QLineEdit::Password);
    TypeInto(Password, "p");
    QVERIFY(Apply()->isEnabled());  // at the first keystroke
    // Typed without selecting first, so it extends "p" to "pw,1".
    QTest::keyClicks(Password, "w,1");
    Apply()->click();
    QCOMPARE(Options->FTP()->Password(), QStringLiteral("pw,1"));
    // The password must not appear in the file as plain text.
    QVERIFY(!SavedIni().contains("pw,1"));
    // Port was looked up before the first Apply, so applying must keep the page's editors alive.
    // The digits pass through 2, 21 and 212 on the way.
    TypeInto(Port, "2121");  // a four-digit port is taken whole
    Apply()->click();
    QCOMPARE(Options->FTP()->Port(), 2121);
    ShowPage("General");
    QCOMPARE(Find<TNumberBoxEx>("Editor_RtspMeResetInterval")->toolTip(), QStringLiteral("初期値: 30"));
    // Changing the page removes the old page's widgets from the tree; hiding them would not be
    // enough.
    QVERIFY(Find<QLabel>("UploadStatus") == nullptr);
  }

  void colourPicker() {
    Open();
    ShowPage("General");
    auto* Selector = Find<TColorComboEx>("Editor_TitleBarColor");
    Selector->GlyphOnClick();
    QVERIFY(FPicker->IsShown());
    QVERIFY(Find<QWidget>("PopupBase")->isVisible());
    const auto Box = [this](const char* Name) { return Find<QLineEdit>(QString::fromLatin1(Name)); };
    // The colour is alpha, red, green, blue: FF9CBBF3 splits into FF = 255, 9C = 156, BB = 187 and
    // F3 = 243.
    QCOMPARE(Box("RedBox")->text(), QStringLiteral("156"));
    QCOMPARE(Box("GreenBox")->text(), QStringLiteral("187"));
    QCOMPARE(Box("BlueBox")->text(), QStringLiteral("243"));
    QCOMPARE(Box("AlphaBox")->text(), QStringLiteral("255"));
    QCOMPARE(Box("ColorCodeBox")->text(), QStringLiteral("FF9CBBF3"));
    QVERIFY(!FPicker->Dirty());

    // Rectangle5 switches the four channel boxes to hexadecimal and Rectangle4 back to decimal.
    // The entries below need decimal: "16" has to become 0x10, not 0x16.
    QTest::mouseClick(Find<QLabel>("Rectangle5"), Qt::LeftButton);
    QCOMPARE(Box("RedBox")->text(), QStringLiteral("9C"));
    QCOMPARE(Box("GreenBox")->text(), QStringLiteral("BB"));
    QCOMPARE(Box("BlueBox")->text(), QStringLiteral("F3"));
    QCOMPARE(Box("AlphaBox")->text(), QStringLiteral("FF"));
    QTest::mouseClick(Find<QLabel>("Rectangle4"), Qt::LeftButton);

    // 300 is no byte: the box gets the current red back.
    Box("RedBox")->setText("300");
    // setText doesn't emit editingFinished, so the signal is raised by hand to have the entry
    // taken.
    emit Box("RedBox")->editingFinished();
    QCOMPARE(Box("RedBox")->text(), QStringLiteral("156"));
    QCOMPARE(FPicker->Color(), 0xFF9CBBF3u);

    Box("RedBox")->setText("16");
    emit Box("RedBox")->editingFinished();
    QCOMPARE(FPicker->Color(), 0xFF10BBF3u);
    QVERIFY(FPicker->Dirty());
    // "Original" brings the opening colour back, clean.
    QTest::mouseClick(Find<QWidget>("ColorBox1"), Qt::LeftButton);
    QCOMPARE(FPicker->Color(), 0xFF9CBBF3u);
    QVERIFY(!FPicker->Dirty());

    // Cancel leaves the selector alone.
    Find<TColorTrackBar>("GreenTrack")->SetValue(0);
    Find<QToolButton>("BtnCancel")->click();
    QVERIFY(!FPicker->IsShown());
    QVERIFY(!Find<QWidget>("PopupBase")->isVisible());
    QCOMPARE(Selector->Color(), 0xFF9CBBF3u);
    QVERIFY(!Apply()->isEnabled());

    // Apply hands the colour to the selector, which reports an edit.
    Selector->GlyphOnClick();
    Find<TColorTrackBar>("GreenTrack")->SetValue(0);
    Find<TFloatTrackBar>("AlphaTrack")->SetValue(0.5);
    Find<QToolButton>("BtnApply")->click();
    // Alpha 0.5 * 255 = 127.5 is rounded up to 128 = 0x80; green is 00, while red 9C and blue F3
    // stay.
    QCOMPARE(Selector->Color(), 0x809C00F3u);
    QVERIFY(Apply()->isEnabled());
    Apply()->click();
    QCOMPARE(Options->General()->TitleBarColor(), 0x809C00F3u);
  }

  void aFailedApplyReachesTheApplicationHandler() {
    Open();
    ShowPage("General");
    // A directory now takes the file's name, so opening it for writing fails. This needs Open()
    // without text: over an existing file mkpath would fail instead.
    QDir().mkpath(FDir->File("Quorvane.ini"));  // the file can no longer be written
    TypeInto(Find<TNumberBoxEx>("Editor_FrameRate"), "25");
    // A simulated click travels through the application's event delivery, where the error is
    // handled and logged; click() would run the handler directly from the test.
    QTest::mouseClick(Apply(), Qt::LeftButton);
    // The option in memory takes the new value although saving fails.
    QCOMPARE(Options->General()->FrameRate(), 25);
    QVERIFY(ReadAll(FDir->File("Error.log")).contains("TApplication:cannot write"));
  }

  void windowPositionComesBack() {
    Open("[NonUI]\r\nMainFormLeft=150\r\nMainFormTop=120\r\n");
    QCOMPARE(FForm->pos(), QPoint(150, 120));
    FForm->move(300, 200);
    FForm->close();
    TMemIniFile Saved(FDir->File("Quorvane.ini"));
    // The fallback 0 differs from the expected 300, so a missing key fails the test too.
    QCOMPARE(Saved.ReadInteger("NonUI", "MainFormLeft", 0), 300);
    QCOMPARE(Saved.ReadInteger("NonUI", "MainFormTop", 0), 200);
    // Closing also writes settings that were neither in the opening text nor changed, here the
    // default colour as $ and eight hex digits.
    QCOMPARE(Saved.ReadString("General", "TitleBarColor", ""), QStringLiteral("$FF9CBBF3"));
  }

 private:
  std::unique_ptr<TTestAppDir> FDir;
  TColorDialogForm* FPicker = nullptr;  // the program's colour picker
};

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
QUORVANE_TEST_MAIN(TestSettingsPage)
#include "tst_settingspage.moc"
