// The tray icon and the windows' visibility with the real control and player
// windows offscreen (the tray reported present, then absent), the program
// folder, and an installed copy of the program started from its prefix.

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QtTest>
#include <unistd.h>

#include "TestSupport.h"
#include "app/ApplicationUnit.h"
#include "ProgramFixture.h"
#include "app/MainFormUnit.h"
#include "widgets/TitleBarUnit.h"
#include "app/TrayIconUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "settings/IniFileUnit.h"
#include "settings/OptionsUnit.h"
#include "widgets/WindowChromeUnit.h"

namespace {

// Takes the first top-level action with this tag, or null if none has it. The tests call trigger()
// on the result directly, so they pass tags that theIconAndItsMenu finds in the menu; mtNone leads
// to the separator.
QAction* MenuItem(const TProgram& Program, TMenuTag Tag) {
  for (QAction* Item : Program.TrayIcon()->Menu()->actions())
    if (TTrayIconWin::Tag(Item) == Tag) return Item;
  return nullptr;
}

// isVisible() stays true for a minimised window, so the minimised state has to be ruled out
// separately.
bool OnScreen(const QWidget& W) { return W.isVisible() && !W.isMinimized(); }

// The cast gives QCOMPARE two ints: it wants both sides of one type, and the expected counts are
// int literals.
int Count(const QString& Text, const QString& Part) { return int(Text.count(Part)); }

}  // namespace

// Makes TMenuTag known to the meta-type system, which addColumn<TMenuTag>() and QFETCH need. The
// macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(TMenuTag)

class TestTray : public QObject, protected TTestProgram {
  Q_OBJECT

 private slots:
  // Set before the first init(), so that the first program is already built with a tray reported,
  // whatever the offscreen platform itself would answer.
  void initTestCase() { SetTrayAvailableOverride(true); }
  void cleanupTestCase() { SetTrayAvailableOverride(std::nullopt); }

  // The folder comes before the program, because the logs and Quorvane.ini that the tests read
  // through FDir belong to the running program.
  void init() {
    FDir = std::make_unique<TTestAppDir>();
    Make(TProgramWindows{true, false, false});
  }
  // Takes things down in reverse: the program goes while its folder still exists. The override is
  // set back here and not at the end of withoutATrayNothingHidesForGood, because a failed check
  // leaves a test early while cleanup() still runs.
  void cleanup() {
    Free();
    FDir.reset();
    SetTrayAvailableOverride(true);
  }

  void theIconAndItsMenu() {
    TTrayIconWin* Icon = FProgram->TrayIcon();
    QVERIFY(Icon != nullptr);
    QVERIFY(Icon->Visible());
    QCOMPARE(Icon->Icon()->toolTip(), QStringLiteral("Quorvane player"));
    QVERIFY(!Icon->Icon()->icon().isNull());
    QCOMPARE(Icon->Icon()->contextMenu(), Icon->Menu());

    const QList<QAction*> Items = Icon->Menu()->actions();
    const QStringList Texts{"Show / Hide the player window", "Show / Hide the video control window",
                            "Show / Hide all windows", "", "Quit"};
    const QList<TMenuTag> Tags{TMenuTag::mtPlayer, TMenuTag::mtController, TMenuTag::mtAll, TMenuTag::mtNone,
                               TMenuTag::mtQuit};
    QCOMPARE(Items.size(), 5);
    for (int I = 0; I < 5; ++I) {
      QCOMPARE(Items[I]->text(), Texts[I]);
      QCOMPARE(TTrayIconWin::Tag(Items[I]), Tags[I]);
      QCOMPARE(Items[I]->isSeparator(), I == 3);
      // The names count positions with the separator included: Item0, Item1, Item2, then Item4 for
      // Quit. The separator's own name is not checked.
      if (I != 3) QCOMPARE(Items[I]->objectName(), QStringLiteral("Item%1").arg(I));
    }

    // Off the taskbar, still borderless; the player window too once shown.
    QCOMPARE(FForm->windowType(), Qt::Tool);
    // windowType() masks the hint bits away, so it cannot show whether the window is borderless;
    // the hint is looked up in the full flags.
    QVERIFY(FForm->windowFlags() & Qt::FramelessWindowHint);
    FPlayers->SetFormVisible(true);
    QCOMPARE(FPlayers->windowType(), Qt::Tool);
    QVERIFY(FPlayers->windowFlags() & Qt::FramelessWindowHint);
    // HideAppOnTaskbar reports a window it cannot handle in this file, so a failed change of
    // window type would show here.
    QVERIFY(!QFile::exists(FDir->File("Error.log")));
  }

  // For mtAll the control window alone decides: both windows take the opposite of its state. Shown
  // and hidden gives both hidden, hidden and shown gives both shown; the player window's own state
  // has no say. The other two tags flip their own window and leave the other as it was.
  void theMenuShowsAndHides_data() {
    QTest::addColumn<bool>("Control");
    QTest::addColumn<bool>("Player");
    QTest::addColumn<TMenuTag>("Tag");
    QTest::addColumn<bool>("ControlAfter");
    QTest::addColumn<bool>("PlayerAfter");
    QTest::newRow("player: hide") << true << true << TMenuTag::mtPlayer << true << false;
    QTest::newRow("player: show") << true << false << TMenuTag::mtPlayer << true << true;
    QTest::newRow("control: hide") << true << true << TMenuTag::mtController << false << true;
    QTest::newRow("control: show") << false << false << TMenuTag::mtController << true << false;
    QTest::newRow("all: control shown, player hidden: both hidden")
        << true << false << TMenuTag::mtAll << false << false;
    QTest::newRow("all: control hidden, player shown: both shown") << false << true << TMenuTag::mtAll << true << true;
    QTest::newRow("all: both shown") << true << true << TMenuTag::mtAll << false << false;
    QTest::newRow("all: both hidden") << false << false << TMenuTag::mtAll << true << true;
    QTest::newRow("separator: nothing") << true << false << TMenuTag::mtNone << true << false;
  }
  void theMenuShowsAndHides() {
    QFETCH(bool, Control);
    QFETCH(bool, Player);
    QFETCH(TMenuTag, Tag);
    QFETCH(bool, ControlAfter);
    QFETCH(bool, PlayerAfter);
    FForm->setVisible(Control);
    FPlayers->SetFormVisible(Player);
    // The checks follow without any wait, so the item has to do its work within trigger().
    MenuItem(*FProgram, Tag)->trigger();
    QCOMPARE(OnScreen(*FForm), ControlAfter);
    QCOMPARE(OnScreen(*FPlayers), PlayerAfter);
    // Some rows end with no window on screen; that must not count as closing the program.
    QVERIFY(!AppClosing);
  }

  // The second press does not restore the starting state. The first hides the control window, the
  // only one shown; the second finds it hidden and shows both, so the player window ends up
  // visible although it began hidden.
  void allTwiceBringsBothBack() {
    FForm->show();
    FPlayers->SetFormVisible(false);
    MenuItem(*FProgram, TMenuTag::mtAll)->trigger();
    QVERIFY(!OnScreen(*FForm) && !OnScreen(*FPlayers));
    MenuItem(*FProgram, TMenuTag::mtAll)->trigger();
    QVERIFY(OnScreen(*FForm) && OnScreen(*FPlayers));
  }

  void aClickBringsBackTheControlWindowOnly_data() {
    // The reason travels as an int and is cast back in the test, which spares registering Qt's
    // enum as a meta-type.
    QTest::addColumn<int>("Reason");
    QTest::addColumn<bool>("Control");
    QTest::newRow("click, control shown") << int(QSystemTrayIcon::Trigger) << true;
    QTest::newRow("click, control hidden") << int(QSystemTrayIcon::Trigger) << false;
    QTest::newRow("double click, control shown") << int(QSystemTrayIcon::DoubleClick) << true;
    QTest::newRow("double click, control hidden") << int(QSystemTrayIcon::DoubleClick) << false;
  }
  void aClickBringsBackTheControlWindowOnly() {
    QFETCH(int, Reason);
    QFETCH(bool, Control);
    FForm->setVisible(Control);
    FPlayers->SetFormVisible(false);
    // Emitting the icon's signal by hand takes the place of a real click, which the offscreen
    // platform has no tray to deliver.
    emit FProgram->TrayIcon()->Icon()->activated(QSystemTrayIcon::ActivationReason(Reason));
    QVERIFY(OnScreen(*FForm));
    QVERIFY(!OnScreen(*FPlayers));
    // The second activation tells "show" from "toggle": a toggle would pass the rows that start
    // hidden and then hide the window here.
    emit FProgram->TrayIcon()->Icon()->activated(QSystemTrayIcon::ActivationReason(Reason));
    QVERIFY(OnScreen(*FForm));
  }

  void minimiseButtonsHideTheirWindow() {
    FForm->show();
    FPlayers->SetFormVisible(true);
    FForm->findChild<QToolButton*>("BtnMinimize")->click();
    QVERIFY(FForm->isHidden());
    FPlayers->findChild<QToolButton*>("BtnMinimize")->click();
    QVERIFY(FPlayers->isHidden());
    // Hidden and minimised are separate states in Qt. A window hidden while minimised would come
    // back minimised, so the button must hide it without touching that state.
    QVERIFY(!FForm->isMinimized() && !FPlayers->isMinimized());
    QVERIFY(!AppClosing);
  }

  void hidingThePlayerWindowClosesItsClock_data() {
    QTest::addColumn<bool>("ByMenu");
    QTest::newRow("tray menu") << true;
    QTest::newRow("minimise button") << false;
  }
  void hidingThePlayerWindowClosesItsClock() {
    QFETCH(bool, ByMenu);
    Options->General()->SetShowLocalTime(true);
    FPlayers->SetFormVisible(true);
    QWidget* Clock = FPlayers->ClockBox();
    // The clock may appear some time after the window does, so this waits; without a visible clock
    // the later check for a hidden one would prove nothing.
    QTRY_VERIFY(!Clock->isHidden());

    if (ByMenu)
      MenuItem(*FProgram, TMenuTag::mtPlayer)->trigger();
    else
      FPlayers->findChild<QToolButton*>("BtnMinimize")->click();
    QVERIFY(!FPlayers->FormVisible());
    QVERIFY(Clock->isHidden());  // at once, not on the clock's next tick

    MenuItem(*FProgram, TMenuTag::mtPlayer)->trigger();
    QVERIFY(FPlayers->FormVisible());
    // Coming back may take a moment, unlike going away, but no longer than two seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!Clock->isHidden(), 2000);
  }

  void quitRunsTheCloseButtonsSequence_data() {
    QTest::addColumn<bool>("ByQuit");
    QTest::newRow("close button") << false;
    QTest::newRow("Quit") << true;
  }
  void quitRunsTheCloseButtonsSequence() {
    QFETCH(bool, ByQuit);
    // Counts the signal over the whole test. Exactly one is expected on either path, so a sequence
    // that ran twice would fail as well.
    QSignalSpy Closed(FForm, &TMainForm::Closed);
    FForm->show();
    FPlayers->SetFormVisible(true);
    // An offset from the corner of the usable area makes a position the window would hardly have
    // by itself, so finding it in the ini file shows that this move was saved.
    const QPoint Moved = QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(21, 43);
    FForm->move(Moved);
    FForm->hide();  // Quit comes from the tray while the window is hidden
    if (ByQuit)
      MenuItem(*FProgram, TMenuTag::mtQuit)->trigger();
    else
      FForm->findChild<QToolButton*>("BtnClose")->click();
    QCOMPARE(Closed.count(), 1);
    QVERIFY(AppClosing);
    QVERIFY(!FForm->isVisible());
    // Opened only after the close, so it reads what the sequence wrote to disk. A missing entry
    // yields -1, which cannot equal the position moved to.
    TMemIniFile Ini(FDir->File("Quorvane.ini"));
    QCOMPARE(QPoint(Ini.ReadInteger("NonUI", "MainFormLeft", -1), Ini.ReadInteger("NonUI", "MainFormTop", -1)), Moved);
  }

  void withoutATrayNothingHidesForGood() {
    // init() has already built a program with a tray. It is freed and built anew so that the
    // start-up itself meets the changed answer.
    Free();
    // The flag is global to the process, so the second program must begin with it down, whatever
    // the end of the first left in it.
    AppClosing = false;
    SetTrayAvailableOverride(false);
    Make(TProgramWindows{true, false, false});
    QVERIFY(!TTitleBar::MinimizeHides());
    QVERIFY(!FProgram->TrayIcon()->Visible());
    QCOMPARE(Count(QString::fromUtf8(ReadAll(FDir->File("Info.log"))), "no notification area"), 1);

    FForm->show();
    FPlayers->SetFormVisible(true);
    // With no icon there is no menu to bring a hidden window back, so the windows stay ordinary
    // ones and the minimise buttons below really minimise.
    QCOMPARE(FForm->windowType(), Qt::Window);  // keep their taskbar entries
    QCOMPARE(FPlayers->windowType(), Qt::Window);
    FForm->findChild<QToolButton*>("BtnMinimize")->click();
    FPlayers->findChild<QToolButton*>("BtnMinimize")->click();
    QVERIFY(FForm->isMinimized() && !FForm->isHidden());
    QVERIFY(FPlayers->isMinimized() && !FPlayers->isHidden());
    // Still one entry after both windows were shown and minimised: the notice belongs to the start
    // and is not repeated per window.
    QCOMPARE(Count(QString::fromUtf8(ReadAll(FDir->File("Info.log"))), "no notification area"), 1);
  }

  void aWindowThatCannotLeaveTheTaskbarIsLogged() {
    HideAppOnTaskbar(nullptr);
    // A widget with a parent and no window flag is not a top-level window. With the null pointer
    // before it, that makes two refused calls and so two entries.
    QWidget Child(FForm);
    HideAppOnTaskbar(&Child);
    const QString Errors = QString::fromUtf8(ReadAll(FDir->File("Error.log")));
    QCOMPARE(Count(Errors, "HideAppOnTaskbar:no top-level window\r\n"), 2);
  }

  void theProgramFolder_data() {
    QTest::addColumn<QString>("ProgramDir");
    QTest::addColumn<bool>("Beside");
    // The folders are members because this function returns before the first row runs. A local
    // QTemporaryDir would delete its folder at that point and leave the rows with dead paths.
    FWritable = std::make_unique<QTemporaryDir>();
    FReadOnly = std::make_unique<QTemporaryDir>();
    QFile::setPermissions(FReadOnly->path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                 QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    QTest::newRow("writable: beside the program") << FWritable->path() << true;
    // Root writes through the permission bits; nobody writes into /proc.
    QTest::newRow("read-only: the user's data folder") << (::geteuid() == 0 ? QStringLiteral("/proc") : FReadOnly->path())
                                                       << false;
    QTest::newRow("missing: the user's data folder") << FWritable->filePath("gone/bin") << false;
  }
  void theProgramFolder() {
    QFETCH(QString, ProgramDir);
    QFETCH(bool, Beside);
    const QString UserDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // Starting without the folder shows that ChooseAppDir creates it when it falls back to it, and
    // keeps files of earlier runs out of the count below.
    QDir(UserDir).removeRecursively();
    const QString Chosen = ChooseAppDir(ProgramDir);
    QCOMPARE(Chosen, Beside ? ProgramDir : UserDir);
    QVERIFY(QFileInfo(Chosen).isDir());
    // No probe file is left behind.
    QCOMPARE(QDir(Chosen).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 0);
  }

  void theInstalledProgramStartsFromItsPrefix() {
    const QString CMake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
    if (CMake.isEmpty()) QSKIP("cmake is not installed");
    // The test program is expected one level below the build folder's root; the cache file checked
    // next confirms that this is a build folder.
    const QString BuildDir = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
    QVERIFY2(QFile::exists(BuildDir + QStringLiteral("/CMakeCache.txt")), qPrintable(BuildDir));
    QTemporaryDir Prefix;
    QProcess Install;
    Install.start(CMake, {"--install", BuildDir, "--prefix", Prefix.path()});
    QVERIFY(Install.waitForFinished(120000));
    QVERIFY2(Install.exitCode() == 0, Install.readAllStandardError().constData());

    const QString Bin = Prefix.filePath("bin");
    const QString Program = Bin + QStringLiteral("/quorvane");
    QVERIFY(QFileInfo(Program).isExecutable());
    for (const int Side : {16, 24, 32, 48, 64, 128, 256})
      QVERIFY(QFile::exists(Prefix.filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/quorvane.png").arg(Side))));
    QVERIFY(QFile::exists(Prefix.filePath("share/icons/hicolor/scalable/apps/quorvane.svg")));
    const QString Entry = QString::fromUtf8(ReadAll(Prefix.filePath("share/applications/quorvane.desktop")));
    QVERIFY(Entry.startsWith("[Desktop Entry]\n"));
    QVERIFY(Entry.contains("\nType=Application\n"));
    // The prefix is a fresh temporary folder, so this path can be right only if it was put in
    // during the install.
    QVERIFY(Entry.contains("\nExec=\"" + Program + "\"\n"));  // quoted: a prefix may hold blanks
    QVERIFY(Entry.contains("\nIcon=quorvane\n"));

    // Nothing it might fetch leaves the machine; per-user files go to the
    // temporary folder.
    {
      // The program takes its own folder when it can write there, so its settings go beside the
      // binary. The block writes the file out and lets go of it before the program starts.
      TMemIniFile Ini(Bin + QStringLiteral("/Quorvane.ini"));
      for (const char* Key : {"VideoSite", "ShortLinks", "CameraService", "Cdn", "MapTiles", "MapImagery", "Geocoder"})
        Ini.WriteString("Endpoints", Key, "http://127.0.0.1:9");
      Ini.UpdateFile();
    }
    QProcess Run;
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert("QT_QPA_PLATFORM", "offscreen");
    // Chromium refuses to start as root with its sandbox on, and theProgramFolder_data shows that
    // these tests may run as root.
    Env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    Env.insert("XDG_CONFIG_HOME", Prefix.filePath("config"));
    Env.insert("XDG_DATA_HOME", Prefix.filePath("data"));
    Run.setProcessEnvironment(Env);
    Run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Run.start(Program, {});
    QVERIFY(Run.waitForStarted());
    const QString Info = Bin + QStringLiteral("/Info.log");
    QTRY_VERIFY_WITH_TIMEOUT(ReadAll(Info).contains("TApplication.RunProgram:program folder: " + Bin.toUtf8() + "\r\n"),
                             30000);
    QTest::qWait(1500);  // into the run loop
    Run.terminate();  // SIGTERM: the close sequence, as "Quit"
    QVERIFY(Run.waitForFinished(30000));
    // A process that SIGTERM simply ends is reported as CrashExit, so a normal exit shows that the
    // program handled the signal and left by itself.
    QCOMPARE(Run.exitStatus(), QProcess::NormalExit);
    QCOMPARE(Run.exitCode(), 0);
    TMemIniFile Ini(Bin + QStringLiteral("/Quorvane.ini"));
    // The ini file written above held only endpoints, so this key must come from the close
    // sequence.
    QVERIFY(Ini.ValueExists("NonUI", "MainFormLeft"));
  }

 private:
  std::unique_ptr<TTestAppDir> FDir;
  std::unique_ptr<QTemporaryDir> FWritable;
  std::unique_ptr<QTemporaryDir> FReadOnly;
};

QUORVANE_TEST_MAIN(TestTray)
#include "tst_tray.moc"
