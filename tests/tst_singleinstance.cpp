// One running copy per program folder: the built program started as real
// processes, each program folder holding its own copy of the program file
// (the program keeps its files beside itself), the message the copies
// exchange, the texts that may reach a player, and the claim of a folder
// against the locks and servers a start can meet (a stand-in server,
// tests/peers/instance_peer.py, answering or running as another user).

#include <sys/stat.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLockFile>
#include <QProcess>
#include <QtTest>
#include <memory>
#include <optional>

#include "ProgramMain.h"
#include "TestSupport.h"
#include "app/SingleInstanceUnit.h"
#include "players/PlayerInputUnit.h"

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
  std::unique_ptr<QProcess> Start(const QString& Address) const { return Start(QStringList{Address}); }
  std::unique_ptr<QProcess> Start(const QStringList& Arguments) const {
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
    Process->start(File(QStringLiteral("quorvane")), Arguments);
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

// Sets (or, with no value, removes) an environment variable for the life of
// the object.
class TScopedEnv {
 public:
  TScopedEnv(const char* Name, const std::optional<QByteArray>& Value) : FName(Name) {
    if (qEnvironmentVariableIsSet(Name)) FSaved = qgetenv(Name);
    if (Value)
      qputenv(Name, *Value);
    else
      qunsetenv(Name);
  }
  ~TScopedEnv() {
    if (FSaved)
      qputenv(FName, *FSaved);
    else
      qunsetenv(FName);
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  const char* FName;
  std::optional<QByteArray> FSaved;
};

// How often Text is in the log file Name of the program folder Dir.
int LogCount(const TTestAppDir& Dir, const QString& Name, const QString& Text) {
  return int(QString::fromUtf8(ReadAll(Dir.File(Name))).count(Text));
}

// The process number in the lock file at Path (0 when it cannot be read).
qint64 LockHolder(const QString& Path) {
  qint64 Pid = 0;
  QString Host, Program;
  return QLockFile(Path).getLockInfo(&Pid, &Host, &Program) ? Pid : 0;
}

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

  // --layout chooses the wall's layout: the first start's own, and a later
  // start's for the running copy, which keeps it for the next run.
  void aLaterStartChoosesTheLayout() {
    TProgramCopy Copy;
    QVERIFY(Copy.Ready());
    auto First = Copy.Start(QStringList{"--layout", "2x3", Played("first")});
    QTRY_VERIFY_WITH_TIMEOUT(Copy.Plays(1, Played("first")), 90000);
    QVERIFY(QString::fromUtf8(ReadAll(Copy.File("Info.log"))).contains("layout 2x3 (6 cells)"));
    auto Second = Copy.Start(QStringList{"--layout=3X3"});
    QVERIFY(Second->waitForFinished(20000));
    QCOMPARE(Second->exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(QString::fromUtf8(ReadAll(Copy.File("Info.log"))).contains("layout 3x3 (9 cells)"), 10000);
    auto Third = Copy.Start(QStringList{"--layout", "9x9", Played("third")});
    QVERIFY(Third->waitForFinished(20000));
    QTRY_VERIFY_WITH_TIMEOUT(Copy.Plays(2, Played("third")), 10000);
    Stop(*First);
    QVERIFY(QString::fromUtf8(ReadAll(Copy.File("Quorvane.ini"))).contains("Layout=3x3"));
  }

  void theCommandLineNamesALayout_data() {
    QTest::addColumn<QStringList>("Arguments");
    QTest::addColumn<QString>("Layout");
    QTest::addColumn<QString>("Address");
    QTest::newRow("none") << QStringList{"quorvane", "dQw4w9WgXcQ"} << QString() << "dQw4w9WgXcQ";
    QTest::newRow("option and value") << QStringList{"quorvane", "--layout", "3x3"} << "3x3" << QString();
    QTest::newRow("with an equals sign, upper case") << QStringList{"quorvane", "--layout=1+7", "dQw4w9WgXcQ"} << "1+7"
                                                     << "dQw4w9WgXcQ";
    QTest::newRow("unknown layout") << QStringList{"quorvane", "--layout", "9x9", "dQw4w9WgXcQ"} << QString()
                                    << "dQw4w9WgXcQ";
    QTest::newRow("no value") << QStringList{"quorvane", "--layout"} << QString() << QString();
  }
  void theCommandLineNamesALayout() {
    QFETCH(QStringList, Arguments);
    QFETCH(QString, Layout);
    QFETCH(QString, Address);
    TTestAppDir Dir;
    QCOMPARE(CommandLineLayout(Arguments), Layout);
    QCOMPARE(CommandLineAddress(Arguments), Address);
    // What a later start sends carries both, and the kind without a layout stays as it was.
    const std::optional<TInstanceRequest> Request = ParseInstanceRequest(InstanceMessage(Address, Layout));
    QVERIFY(Request.has_value());
    QCOMPARE(Request->Address, Address);
    QCOMPARE(Request->Layout, Layout);
    QCOMPARE(InstanceMessage(Address, Layout).startsWith("quorvane-1\n"), Layout.isEmpty());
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
    QTest::newRow("header alone") << QByteArray("quorvane-1\n") << false << false;
    QTest::newRow("not UTF-8") << QByteArray("quorvane-1\n\xff\xfe\n") << false << false;
    QTest::newRow("with a layout") << InstanceMessage("dQw4w9WgXcQ", "3x3") << true << true;
    QTest::newRow("a layout, no address") << QByteArray("quorvane-2\n\n3x3\n") << true << false;
    QTest::newRow("a layout's empty line") << QByteArray("quorvane-2\nabc\n\n") << false << false;
    QTest::newRow("a layout's three lines") << QByteArray("quorvane-2\nabc\n3x3\nmore\n") << false << false;
    QTest::newRow("a layout too long") << InstanceMessage("abc", QString(17, QLatin1Char('x'))) << false << false;
  }
  void theMessageCarriesOnlyAnAddress() {
    QFETCH(QByteArray, Message);
    QFETCH(bool, Parsed);
    QFETCH(bool, Playable);
    const std::optional<QString> Address = ParseInstanceMessage(Message);
    QCOMPARE(Address.has_value(), Parsed);
    QCOMPARE(Address.has_value() && IsAcceptableAddress(*Address), Playable);
  }

  // The rule decides on what a player opens: a video by a plain ID, or a
  // web address; Opens is the page a plain page's text opens.
  void aPlayerIsGivenOnlyWhatItOpensSafely_data() {
    QTest::addColumn<QString>("Text");
    QTest::addColumn<bool>("Accepted");
    QTest::addColumn<QString>("Opens");
    const QString None;
    QTest::newRow("video ID") << "dQw4w9WgXcQ" << true << None;
    QTest::newRow("watch URL") << "https://www.youtube.com/watch?v=dQw4w9WgXcQ" << true
                               << "https://www.youtube.com/watch?v=dQw4w9WgXcQ";
    QTest::newRow("camera page, no scheme") << "rtsp.me/embed/abc123/" << true << "http://rtsp.me/embed/abc123/";
    QTest::newRow("host and port") << "localhost:8080/x" << true << "http://localhost:8080/x";
    QTest::newRow("address and port") << "127.0.0.1:9/x" << true << "http://127.0.0.1:9/x";
    QTest::newRow("dotted host and port") << "cam.lan:81/live" << true << "http://cam.lan:81/live";
    QTest::newRow("upper-case web address") << "HTTPS://EXAMPLE.COM/x" << true << "https://example.com/x";
    QTest::newRow("page as data") << "data:text/html,<script>alert(1)</script>" << false << None;
    QTest::newRow("script reading a local server") << "javascript:fetch(\"http://localhost:8080/x\")" << false << None;
    QTest::newRow("script after a digit") << "javascript:0||alert(1)" << false << None;
    QTest::newRow("script of another kind") << "vbscript:1" << false << None;
    QTest::newRow("drive path") << "C:\\Windows" << false << None;
    QTest::newRow("upper-case script") << "JAVASCRIPT:0||ALERT(1)" << false << None;
    QTest::newRow("upper-case data") << "DATA:text/html,x" << false << None;
    QTest::newRow("leading junk") << "%20javascript:alert(1)" << false << None;
    QTest::newRow("leading control character") << "\x01javascript:alert(1)" << false << None;
    QTest::newRow("trailing junk") << "javascript:0//localhost:8080/x" << false << None;
    QTest::newRow("trailing space") << "javascript:alert(1) " << false << None;
    QTest::newRow("percent-encoded colon") << "javascript%3Aalert(1)" << false << None;
    QTest::newRow("percent-encoded colon, lower case") << "javascript%3a0||alert(1)" << false << None;
    QTest::newRow("line separator inside") << QStringLiteral("localhost:8080/x\u2028javascript:alert(1)") << false
                                           << None;
    QTest::newRow("paragraph separator inside") << QStringLiteral("https://example.com/\u2029x") << false << None;
    QTest::newRow("web scheme, no host") << "https:example.com" << false << None;
    QTest::newRow("eleven characters, no plain ID") << "javascript:" << false << None;
    QTest::newRow("file server") << "ftp.example.com" << false << None;
    QTest::newRow("network path") << "//server/share" << false << None;
  }
  void aPlayerIsGivenOnlyWhatItOpensSafely() {
    QFETCH(QString, Text);
    QFETCH(bool, Accepted);
    QFETCH(QString, Opens);
    TTestAppDir Dir;
    QCOMPARE(IsAcceptableAddress(Text), Accepted);
    // The same from a later start's message and from the command line.
    const std::optional<QString> Address = ParseInstanceMessage(InstanceMessage(Text));
    QVERIFY(Address.has_value());
    QCOMPARE(IsAcceptableAddress(*Address), Accepted);
    QCOMPARE(CommandLineAddress({QStringLiteral("quorvane"), Text}), Accepted ? Text : QString());
    if (!Opens.isEmpty()) QCOMPARE(WebPageAddress(Text).toString(), Opens);
  }

  void theServerNameIsInAFolderOnlyTheUserEnters() {
    QTemporaryDir Program, Temp, Runtime;
    QVERIFY(Program.isValid() && Temp.isValid() && Runtime.isValid());
    {
      TScopedEnv Private("XDG_RUNTIME_DIR", Runtime.path().toLocal8Bit());
      QVERIFY(InstanceServerName(Program.path()).startsWith(Runtime.path() + QLatin1Char('/')));
    }
    TScopedEnv NoRuntime("XDG_RUNTIME_DIR", std::nullopt);
    TScopedEnv OwnTemp("TMPDIR", Temp.path().toLocal8Bit());
    // Not the shared temporary folder itself, but a folder of the user's
    // own in it.
    const QString Name = InstanceServerName(Program.path());
    const QString Folder = QFileInfo(Name).path();
    QVERIFY2(Folder.startsWith(Temp.path() + QStringLiteral("/runtime-")), qPrintable(Name));
    struct stat Info {};
    QCOMPARE(::stat(QFile::encodeName(Folder).constData(), &Info), 0);
    QCOMPARE(Info.st_uid, ::geteuid());
    QCOMPARE(Info.st_mode & 07777, mode_t(0700));

    // A folder others may enter is not used, nor any other instead: the
    // copy runs unreachable and says so once; a later start says at once
    // that it cannot reach it.
    QCOMPARE(::chmod(QFile::encodeName(Folder).constData(), 0755), 0);
    QCOMPARE(InstanceServerName(Program.path()), QString());
    TTestAppDir Dir;
    TSingleInstance First(Dir.Path());
    QCOMPARE(First.Claim(QString()), TSingleInstance::TRole::rRunning);
    QCOMPARE(LogCount(Dir, QStringLiteral("Error.log"), QStringLiteral("later starts cannot reach this copy")), 1);
    TSingleInstance Later(Dir.Path());
    QCOMPARE(Later.Claim(Played("later")), TSingleInstance::TRole::rFailed);
    QCOMPARE(LogCount(Dir, QStringLiteral("Error.log"), QStringLiteral("but does not answer: no private")), 1);
  }

  // A stand-in server at the folder's name, the lock held by a live copy:
  // it gets the message only when it runs as the same user.
  void aServerOfAnotherUserIsNotUsed_data() {
    QTest::addColumn<int>("Uid");
    QTest::addColumn<bool>("Used");
    QTest::newRow("same user") << -1 << true;
    QTest::newRow("another user") << 65534 << false;
  }
  void aServerOfAnotherUserIsNotUsed() {
    QFETCH(int, Uid);
    QFETCH(bool, Used);
    if (Uid >= 0 && ::geteuid() != 0) QSKIP("only root can run the stand-in server as another user");
    QUORVANE_REQUIRE_SETUP(TSetUpPart::Python);
    TTestAppDir Dir;
    const QString Lock = Dir.File(QStringLiteral("Quorvane.lock"));
    QLockFile Holder(Lock);
    QVERIFY(Holder.tryLock(0));
    const QString Name = InstanceServerName(Dir.Path());
    QVERIFY(!Name.isEmpty());

    QProcess Peer;
    QStringList Args{QFileInfo(QStringLiteral(QUORVANE_PEER_SCRIPT)).dir().filePath(QStringLiteral("instance_peer.py")),
                     QStringLiteral("--socket"), Name};
    if (Uid >= 0) Args << QStringLiteral("--uid") << QString::number(Uid);
    Peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Peer.start(QStringLiteral(QUORVANE_PYTHON), Args);
    QByteArray Said;
    const auto Hear = [&] { return Said += Peer.readAllStandardOutput(); };
    QTRY_VERIFY_WITH_TIMEOUT(Hear().contains("READY\n"), 10000);

    // A private token travels in such an address.
    const QString Address = Played(QStringLiteral("live?token=s3cret"));
    TSingleInstance Later(Dir.Path());
    QCOMPARE(Later.Claim(Address), Used ? TSingleInstance::TRole::rHandedOver : TSingleInstance::TRole::rFailed);
    const QByteArray Got = "GOT " + InstanceMessage(Address).toHex() + '\n';
    QTRY_VERIFY_WITH_TIMEOUT(Hear().contains(Used ? Got : QByteArray("NOTHING\n")), 10000);
    QVERIFY(!Said.contains("GOT") || Used);
    if (!Used) QCOMPARE(LogCount(Dir, QStringLiteral("Error.log"), QStringLiteral("runs as another user")), 1);
    // The live copy keeps its lock either way.
    QVERIFY(Holder.isLocked());
    QCOMPARE(LockHolder(Lock), QCoreApplication::applicationPid());
    Peer.kill();
    Peer.waitForFinished(5000);
    QLocalServer::removeServer(Name);
  }

  // What a start finds in the folder's lock when no copy answers: one no
  // live copy can hold is taken over (with one line in the log, unless
  // QLockFile itself saw its holder dead); a live copy's is not.
  void aLockNoLiveCopyHoldsIsTakenOver_data() {
    QTest::addColumn<QByteArray>("Lock");
    QTest::addColumn<bool>("Old");
    QTest::addColumn<bool>("Live");
    QTest::addColumn<bool>("Taken");
    QTest::addColumn<bool>("Said");
    QProcess Ended;
    qint64 EndedPid = 0;
    connect(&Ended, &QProcess::started, [&] { EndedPid = Ended.processId(); });
    Ended.start(QStringLiteral("/bin/true"), {});
    Ended.waitForFinished(10000);
    const QByteArray Here = QSysInfo::machineHostName().toUtf8();
    QTest::newRow("empty, from a power cut") << QByteArray() << true << false << true << true;
    QTest::newRow("garbage") << QByteArray("\x7f\xff not a lock\n") << true << false << true << true;
    QTest::newRow("another host's") << QByteArray("4242\nquorvane\nanother-host\n") << false << false << true << true;
    const QByteArray Dead = QByteArray::number(EndedPid) + "\nquorvane\n" + Here + '\n';
    QTest::newRow("dead process") << Dead << false << false << true << false;
    QTest::newRow("live copy, not answering") << QByteArray() << false << true << false << false;
  }
  void aLockNoLiveCopyHoldsIsTakenOver() {
    QFETCH(QByteArray, Lock);
    QFETCH(bool, Old);
    QFETCH(bool, Live);
    QFETCH(bool, Taken);
    QFETCH(bool, Said);
    TTestAppDir Dir;
    const QString Path = Dir.File(QStringLiteral("Quorvane.lock"));
    QLockFile Holder(Path);
    if (Live) {
      QVERIFY(Holder.tryLock(0));
    } else {
      WriteFile(Path, Lock);
      QFile File(Path);
      QVERIFY(File.open(QIODevice::Append));
      if (Old) QVERIFY(File.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    }
    TSingleInstance Later(Dir.Path());
    QCOMPARE(Later.Claim(QString()), Taken ? TSingleInstance::TRole::rRunning : TSingleInstance::TRole::rFailed);
    QCOMPARE(LockHolder(Path) == QCoreApplication::applicationPid(), Taken || Live);
    QCOMPARE(LogCount(Dir, QStringLiteral("Info.log"), QStringLiteral("took over the lock")), Said ? 1 : 0);
    QCOMPARE(QLockFile(Path).tryLock(0), false);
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
