// One running copy per program folder: the built program started as real
// processes, each program folder holding its own copy of the program file
// (the program keeps its files beside itself), and the message the copies
// exchange.

#include <QProcess>
#include <QtTest>
#include <memory>

#include "TestSupport.h"
#include "app/SingleInstanceUnit.h"

namespace {
// Every address of the settings file points at a closed local port, so
// nothing leaves the machine; the camera service is another host than the
// addresses the tests play.
const QByteArray TestIni = QByteArrayLiteral(
    "[General]\r\nBackupDesktop=0\r\n"
    "[Endpoints]\r\nVideoSite=http://127.0.0.2:9\r\nShortLinks=http://127.0.0.2:9\r\n"
    "CameraService=http://localhost:9\r\nCameraList=http://127.0.0.2:9\r\nCdn=http://127.0.0.2:9\r\n"
    "MapTiles=http://127.0.0.2:9\r\nMapImagery=http://127.0.0.2:9\r\nGeocoder=http://127.0.0.2:9\r\n");

QString Played(const QString& Name) { return QStringLiteral("http://127.0.0.1:9/") + Name; }

// A program folder with its own copy of the program and its settings.
class TProgramCopy {
 public:
  TProgramCopy() {
    const QString Exe = FDir.filePath(QStringLiteral("quorvane"));
    FReady = QFile::copy(QStringLiteral(QUORVANE_EXE), Exe) &&
             QFile::setPermissions(Exe, QFile::permissions(Exe) | QFileDevice::ExeOwner);
    QFile Ini(FDir.filePath(QStringLiteral("Quorvane.ini")));
    FReady = FReady && Ini.open(QIODevice::WriteOnly) && Ini.write(TestIni) == TestIni.size();
  }
  bool Ready() const { return FReady; }
  QString File(const QString& Name) const { return FDir.filePath(Name); }

  // Starts the program of this folder with Address on its command line.
  std::unique_ptr<QProcess> Start(const QString& Address) const {
    auto Process = std::make_unique<QProcess>();
    QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
    Env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    // The user's own data and cache folders stay out of it.
    for (const char* Var : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
      Env.insert(QString::fromLatin1(Var), FDir.filePath(QStringLiteral("home")));
    Process->setProcessEnvironment(Env);
    Process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Process->setStandardOutputFile(QProcess::nullDevice());
    Process->start(File(QStringLiteral("quorvane")), {Address});
    return Process;
  }
  // Whether the program has logged that a player was given Address.
  bool Plays(int Player, const QString& Address) const {
    return QString::fromUtf8(ReadAll(File(QStringLiteral("Info.log"))))
        .contains(QStringLiteral("Player %1: %2").arg(Player).arg(Address));
  }

 private:
  QTemporaryDir FDir;
  bool FReady = false;
};

// Ends a program the way the desktop does (SIGTERM), so it saves its state.
void Stop(QProcess& Process) {
  Process.terminate();
  QVERIFY(Process.waitForFinished(60000));
}
}  // namespace

class TSingleInstanceTest : public QObject {
  Q_OBJECT
 private slots:
  void secondStartHandsItsAddressToTheRunningCopy() {
    TProgramCopy Copy;
    QVERIFY(Copy.Ready());
    auto First = Copy.Start(Played("first"));
    QTRY_VERIFY_WITH_TIMEOUT(Copy.Plays(1, Played("first")), 90000);

    QElapsedTimer Took;
    Took.start();
    auto Second = Copy.Start(Played("second"));
    QVERIFY(Second->waitForFinished(20000));
    QCOMPARE(Second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(Second->exitCode(), 0);
    QVERIFY2(Took.elapsed() < 15000, qPrintable(QString::number(Took.elapsed())));
    // Player 1 plays, so the next player without content takes it.
    QTRY_VERIFY_WITH_TIMEOUT(Copy.Plays(2, Played("second")), 10000);
    QCOMPARE(First->state(), QProcess::Running);

    Stop(*First);
    QCOMPARE(First->exitCode(), 0);
  }

  void anotherFolderRunsBesideIt() {
    TProgramCopy One, Other;
    QVERIFY(One.Ready() && Other.Ready());
    auto First = One.Start(Played("one"));
    QTRY_VERIFY_WITH_TIMEOUT(One.Plays(1, Played("one")), 90000);
    auto Second = Other.Start(Played("other"));
    QTRY_VERIFY_WITH_TIMEOUT(Other.Plays(1, Played("other")), 90000);
    QTest::qWait(1000);
    QCOMPARE(Second->state(), QProcess::Running);
    QCOMPARE(First->state(), QProcess::Running);
    QVERIFY(!One.Plays(2, Played("other")));
    Stop(*Second);
    Stop(*First);
  }

  void aCrashedCopysLockIsTakenOver() {
    TProgramCopy Copy;
    QVERIFY(Copy.Ready());
    auto Crashed = Copy.Start(Played("before"));
    QTRY_VERIFY_WITH_TIMEOUT(Copy.Plays(1, Played("before")), 90000);
    Crashed->kill();
    QVERIFY(Crashed->waitForFinished(10000));
    QVERIFY(QFile::exists(Copy.File(QStringLiteral("Quorvane.lock"))));

    auto Next = Copy.Start(Played("after"));
    QTRY_VERIFY_WITH_TIMEOUT(Copy.Plays(1, Played("after")), 90000);
    QCOMPARE(Next->state(), QProcess::Running);
    Stop(*Next);
  }

  void theMessageCarriesOnlyAnAddress_data() {
    QTest::addColumn<QByteArray>("Message");
    QTest::addColumn<bool>("Parsed");
    QTest::addColumn<bool>("Playable");
    QTest::newRow("video ID") << InstanceMessage("dQw4w9WgXcQ") << true << true;
    QTest::newRow("ID starting with a dash") << InstanceMessage("-bc4w9WgXcQ") << true << true;
    QTest::newRow("https URL") << InstanceMessage("https://www.youtube.com/watch?v=dQw4w9WgXcQ") << true << true;
    QTest::newRow("host and port") << InstanceMessage("localhost:8080/cam") << true << true;
    QTest::newRow("no address") << InstanceMessage(QString()) << true << false;
    QTest::newRow("absolute path") << InstanceMessage("/etc/passwd") << true << false;
    QTest::newRow("home path") << InstanceMessage("~/notes.html") << true << false;
    QTest::newRow("file URL") << InstanceMessage("file:///etc/passwd") << true << false;
    QTest::newRow("script URL") << InstanceMessage("javascript:alert(1)") << true << false;
    QTest::newRow("control character") << InstanceMessage(QStringLiteral("abc\tdef")) << true << false;
    QTest::newRow("too long") << InstanceMessage(QString(InstanceAddressLimit + 1, QLatin1Char('a'))) << false << false;
    QTest::newRow("other version") << QByteArray("quorvane-2\nabc\n") << false << false;
    QTest::newRow("two lines") << QByteArray("quorvane-1\nabc\nopen /etc\n") << false << false;
    QTest::newRow("unfinished") << QByteArray("quorvane-1\nabc") << false << false;
    QTest::newRow("not UTF-8") << QByteArray("quorvane-1\n\xff\xfe\n") << false << false;
  }
  void theMessageCarriesOnlyAnAddress() {
    QFETCH(QByteArray, Message);
    QFETCH(bool, Parsed);
    QFETCH(bool, Playable);
    const std::optional<QString> Address = ParseInstanceMessage(Message);
    QCOMPARE(Address.has_value(), Parsed);
    QCOMPARE(Address.has_value() && IsAcceptableAddress(*Address), Playable);
  }

  void foldersNeverShareAServerName() {
    QTemporaryDir A, B;
    QVERIFY(InstanceServerName(A.path()) != InstanceServerName(B.path()));
    QCOMPARE(InstanceServerName(A.path() + QStringLiteral("/")), InstanceServerName(A.path()));
    QVERIFY(InstanceServerName(A.path()).toLocal8Bit().size() <= 100);
  }
};

QUORVANE_TEST_MAIN(TSingleInstanceTest)
#include "tst_singleinstance.moc"
