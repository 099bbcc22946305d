// The picture upload against a real FTP server over explicit TLS on
// 127.0.0.1 (tests/peers/ftps_peer.py, certificates made at the start of the
// run): the transfer itself, what it refuses, the worker's loop and its end,
// and the control window's start-up choice.

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QProcess>
#include <QLabel>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "TestSupport.h"
#include "app/ApplicationUnit.h"
#include "ProgramFixture.h"
#include "app/MainFormUnit.h"
#include "app/CaptureUnit.h"
#include "app/TrayIconUnit.h"
#include "core/DateTimeUnit.h"
#include "settings/CipherUnit.h"
#include "settings/OptionsUnit.h"
#include "upload/UploadUnit.h"
#include "widgets/LogMemoUnit.h"
#include "widgets/WindowChromeUnit.h"

namespace {

const QString User = QStringLiteral("camera");
// Distinctive enough that finding it in a log or message means a leak and not a chance match.
const QString Password = QStringLiteral("Pw-7f3k9-secret");

// Only the folder of the configured path is used; the peer script is looked up beside that file.
QString PeerScript() { return QFileInfo(QStringLiteral(QUORVANE_PEER_SCRIPT)).dir().filePath("ftps_peer.py"); }

// bounded(256) yields 0 to 255, so all byte values can occur, line ends included, which a
// text-mode transfer could alter. Two calls practically never give the same bytes, so a comparison
// also tells which picture arrived.
QByteArray RandomBytes(int Size) {
  QByteArray Bytes(Size, Qt::Uninitialized);
  for (char& C : Bytes) C = char(QRandomGenerator::global()->bounded(256));
  return Bytes;
}


// One server for one test: explicit TLS with the given certificate, or no
// TLS at all; the user's folder is a fresh temporary folder. Its standard
// output tells what arrived: "CMD <VERB>" per command, "STORED <name> <size>".
class TFtpsPeer {
 public:
  // An aggregate, so START_PEER can fill it by position: certificate, key, stall, hold. Reordering
  // the fields would change the meaning of the calls.
  struct TConfig {
    QString Cert;  // empty: no TLS
    QString Key;
    // Below zero the option is left out. Zero is a real value and is passed on, unlike in
    // HoldFinalReply, where zero means off.
    qint64 StallAfter = -1;
    int HoldFinalReply = 0;  // seconds
  };
  // Blocks until the script has written its first line, which decides the outcome: PORT with a
  // number, or MISSING with what the machine lacks. If the script does not start or says nothing
  // in time, FPort stays 0 and Problem() answers for it.
  explicit TFtpsPeer(const TConfig& Config) {
    QStringList Args{PeerScript(), "--root", FRoot.path(), "--user", User, "--password", Password};
    if (Config.Cert.isEmpty()) Args << "--plain";
    else Args << "--cert" << Config.Cert << "--key" << Config.Key;
    if (Config.StallAfter >= 0) Args << "--stall-after" << QString::number(Config.StallAfter);
    if (Config.HoldFinalReply > 0) Args << "--hold-final-reply" << QString::number(Config.HoldFinalReply);
    // Only the error output goes through to the test's own; standard output stays here, because
    // Lines() reads the peer's record from it.
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start(QStringLiteral(QUORVANE_PYTHON), Args);
    if (!FProcess.waitForStarted(10000)) return;
    while (!FOut.contains('\n') && FProcess.waitForReadyRead(10000)) FOut += FProcess.readAllStandardOutput();
    // Skips the five characters of "PORT " and stops before the line end: for "PORT 40123\n" the
    // line end is at 10, so 10 - 5 = 5 digits are read.
    if (FOut.startsWith("PORT ")) FPort = FOut.mid(5, FOut.indexOf('\n') - 5).toInt();
    if (FOut.startsWith("MISSING ")) FProblem = SetUpMessage(QString::fromUtf8(FOut.mid(8).trimmed()));
  }
  // Killed and not asked to end, since it may be in the middle of a stall or a held reply. The
  // wait lets the process finish before the members go; FProcess is declared after FRoot and so is
  // destroyed before the folder is removed.
  ~TFtpsPeer() {
    FProcess.kill();
    FProcess.waitForFinished(5000);
  }
  int Port() const { return FPort; }
  // Gives a text whenever the port is 0, so that START_PEER has something to report even if the
  // script never spoke.
  QString Problem() const { return FProblem.isEmpty() && FPort == 0 ? QStringLiteral("no port") : FProblem; }
  QString Root(const QString& Path = QString()) const { return FRoot.filePath(Path); }
  // The commands' verbs so far, in order.
  QStringList Commands() {
    QStringList Verbs;
    for (const QString& L : Lines())
      if (L.startsWith("CMD ")) Verbs << L.mid(4);
    return Verbs;
  }
  int Stored() {
    int N = 0;
    // startsWith() is a bool and adds 0 or 1.
    for (const QString& L : Lines()) N += L.startsWith("STORED ");
    return N;
  }

 private:
  // Fetches what has arrived without waiting, so it can be called again and again from a QTRY
  // macro. FOut is never emptied; the opening PORT line stays in it and matches neither prefix the
  // callers look for.
  QStringList Lines() {
    FProcess.waitForReadyRead(0);
    FOut += FProcess.readAllStandardOutput();
    return QString::fromUtf8(FOut).split('\n', Qt::SkipEmptyParts);
  }
  QTemporaryDir FRoot;
  QProcess FProcess;
  QByteArray FOut;
  int FPort = 0;
  QString FProblem;
};

// A macro because QFAIL returns from the function it stands in: here that ends the test itself. It
// declares the peer as a local, which stops the server when the test function returns.
#define START_PEER(Name, ...)                                  \
  TFtpsPeer Name(TFtpsPeer::TConfig{__VA_ARGS__});             \
  if (Name.Port() == 0) QFAIL(qPrintable(Name.Problem()))

int CountOf(const QString& Text, const QString& Part) { return int(Text.count(Part)); }

}  // namespace

// The tests reach the upload at three levels. The transfer tests hand a job straight to UploadFile
// and judge the exception it throws. The worker tests fill Options, start a TFTPClass and raise
// the global UploadRequest. The last two build the whole program from an ini file and call the
// RequestUpload hook. In each case the peer's output tells what really reached the server.
class TestUpload : public QObject {
  Q_OBJECT

  // Certificates of this run: the server's for 127.0.0.1, an unrelated one
  // for 127.0.0.1, and one for another host name.
  QTemporaryDir FCerts;
  QString Cert(const QString& Name) const { return FCerts.filePath(Name + ".pem"); }
  QString Key(const QString& Name) const { return FCerts.filePath(Name + ".key"); }

  std::unique_ptr<TTestAppDir> FDir;
  std::unique_ptr<QPlainTextEdit> FMemo;

  // A job that succeeds as it stands once the peer is up; tests spoil single fields of it. The
  // server's certificate is self-signed, so it serves as its own CA file. An empty folder means
  // the login folder.
  TFtpJob Job(int Port, const QString& Folder = QString()) const {
    TFtpJob J;
    J.Host = QStringLiteral("127.0.0.1");
    J.Port = Port;
    J.UserName = User;
    J.Password = Password;
    J.DestFolder = Folder;
    J.DestFilename = QStringLiteral("cam.jpg");
    J.SrcFilename = FDir->File("Quorvane.jpg");
    J.CAFile = Cert("server");
    return J;
  }
  // Settings for the worker: everything on, the server at Port.
  void ConfigureWorker(int Port) {
    // IsDebug is one of the worker's conditions, not just a matter of logging;
    // requestWaitsForTheConditions shows that without it no request is served.
    Options->NonUI()->SetIsDebug(true);
    Options->FTP()->SetEnabled(true);
    Options->FTP()->SetUserName(User);
    Options->FTP()->SetPassword(Password);
    Options->FTP()->SetHost(QStringLiteral("127.0.0.1"));
    Options->FTP()->SetPort(Port);
    Options->FTP()->SetDestFolder(QString());
    Options->FTP()->SetDestFilename(QStringLiteral("cam.jpg"));
    Options->FTP()->SetCAFile(Cert("server"));
  }
  // Read from disk at each call, so a waiting macro sees entries as they are added.
  QString ErrorLog() const { return QString::fromUtf8(ReadAll(FDir->File("Error.log"))); }

 private slots:
  void initTestCase() {
    QUORVANE_REQUIRE_SETUP(TSetUpPart::Python);
    // "unrelated" carries the right host name, so using it as CA file can fail on trust only.
    // "otherhost" differs in the name, so trusting it leaves just the name to fail.
    for (const auto& [Name, Host] : {std::pair{"server", "127.0.0.1"}, std::pair{"unrelated", "127.0.0.1"},
                                     std::pair{"otherhost", "other.example"}}) {
      QProcess Make;
      Make.setProcessChannelMode(QProcess::ForwardedChannels);
      Make.start(QStringLiteral(QUORVANE_PYTHON), {PeerScript(), "make-cert", "--name", Host, "--cert",
                                                   Cert(Name), "--key", Key(Name)});
      QVERIFY(Make.waitForFinished(30000));
      // A failure here ends the whole run before any test function, which is wanted: without the
      // certificates nearly all of them would fail for the same reason.
      if (Make.exitCode() != 0 || !QFile::exists(Cert(Name)))
        QFAIL(qPrintable(SetUpMessage("python3-openssl (a certificate could not be made)")));
    }
  }

  void init() {
    // A global flag that a worker acts on. It is lowered both before and after each test, so no
    // request left over starts an upload in the next one.
    UploadRequest = false;
    FDir = std::make_unique<TTestAppDir>();
    FMemo = std::make_unique<QPlainTextEdit>();
    SetLogMemo(FMemo.get());
    Options = new TOptions;
    WriteFile(FDir->File("Quorvane.jpg"), RandomBytes(300 * 1024));
  }
  void cleanup() {
    // May already be null if a program test stopped between deleting its options and making new
    // ones; deleting null does nothing.
    delete Options;
    Options = nullptr;
    // The log must let go of the memo before the memo is destroyed, or a later entry would go to a
    // dead widget.
    SetLogMemo(nullptr);
    FMemo.reset();
    FDir.reset();
    UploadRequest = false;
    SetTrayAvailableOverride(std::nullopt);
  }

  // ------------------------------------------------------------ the transfer

  void uploadReplacesTheFile_data() {
    QTest::addColumn<QString>("Folder");
    QTest::addColumn<QString>("OnServer");
    QTest::newRow("the login folder") << QString() << "cam.jpg";
    QTest::newRow("a folder") << "north" << "north/cam.jpg";
    QTest::newRow("a folder's folder") << "cams/north" << "cams/north/cam.jpg";
    QTest::newRow("from the top") << "/cams/north" << "cams/north/cam.jpg";
    QTest::newRow("odd characters") << "a b;type=a#%" << "a b;type=a#%/cam.jpg";
  }
  void uploadReplacesTheFile() {
    QFETCH(QString, Folder);
    QFETCH(QString, OnServer);
    START_PEER(Peer, Cert("server"), Key("server"));
    // The old file has 2 MiB and the new one 300 KiB. If the upload wrote over the start without
    // cutting the rest, the old tail would remain and the comparison would fail.
    WriteFile(Peer.Root(OnServer), QByteArray(2 * 1024 * 1024, 'x'));  // an older, larger picture
    UploadFile(Job(Peer.Port(), Folder), TFtpLimits(), AppClosing);
    QCOMPARE(ReadAll(Peer.Root(OnServer)), ReadAll(FDir->File("Quorvane.jpg")));

    // Login only after TLS; the data connection protected; binary.
    const QStringList Verbs = Peer.Commands();
    QCOMPARE(Verbs.first(), QStringLiteral("AUTH"));
    QVERIFY(Verbs.indexOf("PROT") < Verbs.indexOf("STOR"));
    QVERIFY(Verbs.contains("TYPE"));
    // One CWD for "cams/north" as well: the path goes to the server whole and not level by level.
    QCOMPARE(Verbs.count("CWD"), Folder.isEmpty() ? 0 : 1);
    // APPE would add the picture to the end of the old file.
    QVERIFY(!Verbs.contains("APPE"));
  }

  // Each row breaks one thing and leaves the rest valid, so the reason found can only be the
  // intended one. LoginSent marks how far the exchange may get: the four TLS and certificate rows
  // must end before user name or password leave the client, the last two fail after the login was
  // sent.
  void refusedUploads_data() {
    QTest::addColumn<QString>("ServerCert");  // empty: a server without TLS
    QTest::addColumn<QString>("CAFile");      // a name of this run's certificates, or "" for the system's
    QTest::addColumn<QString>("Secret");
    QTest::addColumn<QString>("Folder");
    QTest::addColumn<bool>("LoginSent");
    QTest::addColumn<QString>("Reason");  // in the log
    QTest::addColumn<QString>("Said");    // to the user
    QTest::newRow("server without TLS") << "" << "server" << Password << "" << false << "SSL"
                                        << "server offers no TLS";
    // The same certificate serves as CA file, so it is trusted and only its host name is wrong.
    QTest::newRow("certificate for another host") << "otherhost" << "otherhost" << Password << "" << false
                                                  << "host name" << "certificate is for another server";
    QTest::newRow("self-signed, system store") << "server" << "" << Password << "" << false << "certificate"
                                               << "certificate not trusted";
    QTest::newRow("CA file of another certificate") << "server" << "unrelated" << Password << "" << false
                                                    << "certificate" << "certificate not trusted";
    QTest::newRow("wrong password") << "server" << "server" << "not-" + Password << "" << true << "530"
                                    << "login refused (530)";
    QTest::newRow("refused directory change") << "server" << "server" << Password << "missing" << true
                                              << "change to the given directory" << "folder refused (550)";
  }
  void refusedUploads() {
    QFETCH(QString, ServerCert);
    QFETCH(QString, CAFile);
    QFETCH(QString, Secret);
    QFETCH(QString, Folder);
    QFETCH(bool, LoginSent);
    QFETCH(QString, Reason);
    QFETCH(QString, Said);
    // With no certificate the key's path names no real file, but the peer starts in plain mode
    // then and does not look at the key.
    START_PEER(Peer, ServerCert.isEmpty() ? QString() : Cert(ServerCert), Key(ServerCert));
    TFtpJob J = Job(Peer.Port(), Folder);
    J.Password = Secret;
    // An empty CA file leaves the decision to the system's store, which does not know a
    // certificate made minutes ago.
    J.CAFile = CAFile.isEmpty() ? QString() : Cert(CAFile);
    QString Message;
    QString Short;
    try {
      UploadFile(J, TFtpLimits(), AppClosing);
    } catch (const TFtpError& E) {
      Message = QString::fromUtf8(E.what());
      Short = E.Reason();
    }
    // Also catches an upload that went through: without an exception Message stays empty and
    // contains no reason.
    QVERIFY2(Message.contains(Reason), qPrintable(Message));
    QCOMPARE(Short, Said);
    // Secret is the row's own password, so the wrong one must not show up in the message either.
    QVERIFY(!Message.contains(Secret));
    QVERIFY(Message.contains(QStringLiteral("127.0.0.1:%1").arg(Peer.Port())));
    const QStringList Verbs = Peer.Commands();
    QCOMPARE(Verbs.contains("PASS"), LoginSent);
    QCOMPARE(Verbs.contains("USER"), LoginSent);
    QVERIFY(!Verbs.contains("STOR"));
  }

  void nobodyListening() {
    QTcpServer Closed;
    QVERIFY(Closed.listen(QHostAddress::LocalHost));
    // Listening briefly makes the system hand out a free port. Once closed, that port refuses
    // connections, so the failure comes at once and needs no time-out.
    const int Port = Closed.serverPort();
    Closed.close();
    try {
      UploadFile(Job(Port), TFtpLimits(), AppClosing);
      QFAIL("uploaded to nobody");
    } catch (const TFtpError& E) {
      QCOMPARE(E.Reason(), QStringLiteral("cannot connect"));
    }
  }

  void nothingSentWithoutThePicture() {
    START_PEER(Peer, Cert("server"), Key("server"));
    QFile::remove(FDir->File("Quorvane.jpg"));
    QVERIFY_THROWS_EXCEPTION(TFtpError, UploadFile(Job(Peer.Port()), TFtpLimits(), AppClosing));
    // Not even AUTH was sent: a picture that cannot be read is noticed before the server hears a
    // command.
    QVERIFY(Peer.Commands().isEmpty());
  }

  // The picture has gone whole and the server holds back its final answer:
  // a cancel while the client waits for that answer ends the upload within
  // about a second, not when the answer or the read time-out comes.
  void cancelWhileWaitingForTheLastAnswer() {
    // The -1 keeps the stall off and only fills its place; the 30 seconds of holding are far above
    // the two allowed below, so a client that sat the answer out would fail.
    START_PEER(Peer, Cert("server"), Key("server"), -1, 30);
    WriteFile(FDir->File("Quorvane.jpg"), RandomBytes(22 * 1024));
    std::atomic<bool> Cancelled{false};
    QString Message;
    // UploadFile blocks, so it needs a thread of its own while this one watches the peer and sets
    // the flag. Message is written there and read here only after wait() has returned, so it needs
    // no lock.
    std::unique_ptr<QThread> Upload(QThread::create([&] {
      try {
        UploadFile(Job(Peer.Port()), TFtpLimits(), Cancelled);
      } catch (const TFtpError& E) {
        Message = QString::fromUtf8(E.what());
      }
    }));
    Upload->start();
    // The peer reports the file as stored before it gives the final answer, which makes this the
    // sign that all data has arrived.
    QTRY_COMPARE_WITH_TIMEOUT(Peer.Stored(), 1, 10000);
    QTest::qWait(300);  // the client is in its wait for "226" now
    QElapsedTimer Clock;
    Clock.start();
    Cancelled = true;
    QVERIFY(Upload->wait(10000));
    QVERIFY2(Clock.elapsed() < 2000, qPrintable(QString::number(Clock.elapsed())));
    QCOMPARE(Message, QStringLiteral("cancelled"));
  }

  void stallEndsAtTheReadTimeOut() {
    START_PEER(Peer, Cert("server"), Key("server"), 64 * 1024);
    // The peer stops reading after 64 KiB. With 16 MiB to send, the client cannot hide the rest in
    // socket buffers and has to wait in the middle of the transfer.
    WriteFile(FDir->File("Quorvane.jpg"), RandomBytes(16 * 1024 * 1024));
    TFtpLimits Limits;
    Limits.ReadTimeoutMs = 2000;
    QElapsedTimer Clock;
    Clock.start();
    QString Message;
    QString Short;
    try {
      UploadFile(Job(Peer.Port()), Limits, AppClosing);
    } catch (const TFtpError& E) {
      Message = QString::fromUtf8(E.what());
      Short = E.Reason();
    }
    QVERIFY2(Message.contains("Timeout", Qt::CaseInsensitive), qPrintable(Message));
    // The seconds in the text follow the limit set above: 2000 ms is told as 2 s.
    QCOMPARE(Short, QStringLiteral("server did not answer (2 s)"));
    // Generous for a slow machine, yet well below the 60 seconds of the default time-out, so it
    // shows that the given limit was used.
    QVERIFY(Clock.elapsed() < 20000);
  }

  // -------------------------------------------------------------- the worker

  void workerUploadsEachRequestOnce() {
    START_PEER(Peer, Cert("server"), Key("server"));
    ConfigureWorker(Peer.Port());
    QVERIFY(QFile::copy(Cert("server"), FDir->File("ca.pem")));
    Options->FTP()->SetCAFile(QStringLiteral("ca.pem"));  // a bare name is in the program's folder
    TFTPClass Worker;
    Worker.Start();
    for (int N = 1; N <= 2; ++N) {
      // New contents and another length in each round, so the file of round one cannot pass for
      // that of round two.
      WriteFile(FDir->File("Quorvane.jpg"), RandomBytes(200 * 1024 + N));
      UploadRequest = true;
      // The waiting macros also serve this thread's events. The worker calls into the main thread
      // at each round, so a plain sleep here would hold it up.
      QTRY_COMPARE_WITH_TIMEOUT(Peer.Stored(), N, 10000);
      QTRY_COMPARE(CountOf(FMemo->toPlainText(), "Debug-Image uploaded-cam.jpg"), N);
      QCOMPARE(ReadAll(Peer.Root("cam.jpg")), ReadAll(FDir->File("Quorvane.jpg")));
    }
    QVERIFY(!UploadRequest);
    // Three poll intervals give the worker time to take up a request again if it had not cleared
    // it.
    QTest::qWait(3 * TFTPClass::PollIntervalMs);
    QCOMPARE(Peer.Stored(), 2);
    // The success entry is the memo's only.
    QVERIFY(!QFile::exists(FDir->File("Info.log")));
    QVERIFY(!QFile::exists(FDir->File("Error.log")));
  }

  void requestWaitsForTheConditions_data() {
    // An index into the Switch array of the test; the rows and the array have to keep the same
    // order.
    QTest::addColumn<int>("Off");
    QTest::newRow("IsDebug off") << 0;
    QTest::newRow("Enabled off") << 1;
    QTest::newRow("no user name") << 2;
    QTest::newRow("no password") << 3;
  }
  void requestWaitsForTheConditions() {
    QFETCH(int, Off);
    START_PEER(Peer, Cert("server"), Key("server"));
    ConfigureWorker(Peer.Port());
    const std::function<void(bool)> Switch[] = {
        [](bool On) { Options->NonUI()->SetIsDebug(On); },
        [](bool On) { Options->FTP()->SetEnabled(On); },
        [](bool On) { Options->FTP()->SetUserName(On ? User : QString()); },
        [](bool On) { Options->FTP()->SetPassword(On ? Password : QString()); },
    };
    Switch[Off](false);
    TFTPClass Worker;
    Worker.Start();
    UploadRequest = true;
    QTest::qWait(4 * TFTPClass::PollIntervalMs);
    // The request is kept and not dropped while a condition is missing; it is the same one that is
    // served further down.
    QVERIFY(UploadRequest);
    QVERIFY(!Worker.Enabled());
    QVERIFY(Peer.Commands().isEmpty());

    // Turning the setting back on is enough: UploadRequest is not raised again, so the worker must
    // look at its conditions anew at each poll.
    Switch[Off](true);
    QTRY_COMPARE_WITH_TIMEOUT(Peer.Stored(), 1, 10000);
    QVERIFY(!UploadRequest);
    QVERIFY(Worker.Enabled());
  }

  void failureLogsOnceAndIsNotRetried() {
    START_PEER(Peer, Cert("server"), Key("server"));
    ConfigureWorker(Peer.Port());
    // The peer's folder is empty at the start, so this directory change is refused after a
    // successful login.
    Options->FTP()->SetDestFolder(QStringLiteral("missing"));
    TFTPClass Worker;
    Worker.Start();
    UploadRequest = true;
    QTRY_COMPARE_WITH_TIMEOUT(CountOf(ErrorLog(), "TFTPClass.UploadToSite:"), 1, 10000);
    QTest::qWait(4 * TFTPClass::PollIntervalMs);
    QCOMPARE(CountOf(ErrorLog(), "TFTPClass.UploadToSite:"), 1);
    // One PASS means one login and so one attempt; counting only log entries would miss a silent
    // retry.
    QCOMPARE(Peer.Commands().count("PASS"), 1);
    QCOMPARE(Peer.Stored(), 0);
    QVERIFY(!ErrorLog().contains(Password));
    QVERIFY(!FMemo->toPlainText().contains(Password));
    QVERIFY(!FMemo->toPlainText().contains("Image uploaded"));
  }

  // The worker waits for the main thread four times a second; the main
  // thread here is busy and then destroys it: the wait is dropped.
  void destroyedWhileWaitingForTheMainThread() {
    auto Worker = std::make_unique<TFTPClass>();
    Worker->Start();
    // Longer than the quarter of a second between two calls, so at least one is waiting by now.
    QThread::msleep(300);  // no events served: the worker's call is pending
    QElapsedTimer Clock;
    Clock.start();
    // The destructor waits for the thread while the thread waits for this one. Unless the pending
    // call is given up, neither can go on.
    Worker.reset();
    QVERIFY(Clock.elapsed() < 2000);
  }

  void endsDuringAnUpload_data() {
    QTest::addColumn<bool>("ByClosing");
    QTest::newRow("the program closes") << true;
    QTest::newRow("the worker is freed") << false;
  }
  void endsDuringAnUpload() {
    QFETCH(bool, ByClosing);
    // The peer stalls in a picture far larger than it accepts, so the upload is sure to be under
    // way when the end comes.
    START_PEER(Peer, Cert("server"), Key("server"), 64 * 1024);
    WriteFile(FDir->File("Quorvane.jpg"), RandomBytes(16 * 1024 * 1024));
    ConfigureWorker(Peer.Port());
    auto Worker = std::make_unique<TFTPClass>();
    Worker->Start();  // the 60-second read time-out
    UploadRequest = true;
    QTRY_VERIFY_WITH_TIMEOUT(Peer.Commands().contains("STOR"), 10000);
    QTest::qWait(200);
    QElapsedTimer Clock;
    Clock.start();
    if (ByClosing) {
      AppClosing = true;
      // The worker object still exists here, so this shows that the flag alone ends the thread,
      // without help from the destructor.
      QVERIFY(Worker->wait(5000));
    }
    Worker.reset();
    QVERIFY(Clock.elapsed() < 5000);
    QCOMPARE(Peer.Stored(), 0);
    AppClosing = false;
    // Being stopped is not an upload error and leaves no entry.
    QVERIFY(!QFile::exists(FDir->File("Error.log")));
  }

  // ------------------------------------------------------- the control window

  void workerOnlyWhenConfiguredAtStart_data() {
    QTest::addColumn<bool>("AutoSave");
    QTest::addColumn<QString>("StartUser");
    QTest::addColumn<QString>("StartPassword");
    QTest::addColumn<bool>("Worker");
    QTest::newRow("configured") << true << User << Password << true;
    QTest::newRow("no user name") << true << "" << Password << false;
    QTest::newRow("no password") << true << User << "" << false;
    QTest::newRow("no periodic save") << false << User << Password << false;
  }
  void workerOnlyWhenConfiguredAtStart() {
    QFETCH(bool, AutoSave);
    QFETCH(QString, StartUser);
    QFETCH(QString, StartPassword);
    QFETCH(bool, Worker);
    START_PEER(Peer, Cert("server"), Key("server"));
    // The program under test makes its own options from the ini file written below, so those of
    // init() have to go first.
    delete Options;
    Options = nullptr;
    // The password is stored encrypted, and an empty one stays empty so that it reads as missing.
    // The last arg() fills its three places in one pass, so a percent sign in one value is not
    // taken for a place of the next.
    WriteFile(FDir->File("Quorvane.ini"),
              QStringLiteral("[NonUI]\r\nIsDebug=1\r\nAutoSaveJpg=%1\r\n[FTP]\r\nEnabled=1\r\nUserName=%2\r\n"
                             "Password=%3\r\nHost=127.0.0.1\r\nDestFilename=cam.jpg\r\nCAFile=%4\r\n")
                  .arg(int(AutoSave))
                  .arg(StartUser, StartPassword.isEmpty() ? QString() : Encrypt(StartPassword), Cert("server"))
                  .toUtf8());
    // Cleared so that a hook found later was set by this program and not by an earlier one.
    RequestUpload = nullptr;
    {
      TTestProgram Program;
      Program.Make(TProgramWindows{false, false, false});
      TMainForm& Form = *Program.FForm;
      QVERIFY(Options != nullptr);
      Options->FTP()->SetPort(Peer.Port());  // above the settings page's range
      QCOMPARE(Form.findChild<TFTPClass*>() != nullptr, Worker);
      QCOMPARE(bool(RequestUpload), Worker);
      if (Worker) {
        // The hook the picture save calls reaches the server.
        RequestUpload();
        QTRY_COMPARE_WITH_TIMEOUT(Peer.Stored(), 1, 10000);
        QCOMPARE(ReadAll(Peer.Root("cam.jpg")), ReadAll(FDir->File("Quorvane.jpg")));
      } else {
        // Set later, the settings make no worker in this run.
        Options->FTP()->SetUserName(User);
        Options->FTP()->SetPassword(Password);
        QTest::qWait(3 * TFTPClass::PollIntervalMs);
        QVERIFY(Form.findChild<TFTPClass*>() == nullptr);
        QVERIFY(Peer.Commands().isEmpty());
      }
      Form.close();
    }
    // Checked after the program is gone: a hook left in place would call into a destroyed worker.
    QVERIFY(!RequestUpload);
    Options = new TOptions;  // for cleanup
  }

  // What the user sees of the uploads: the FTP settings page's line and the
  // tray icon's tooltip, nothing before the first; a failure says why, and
  // the next save's upload, once it works, says OK.
  void lastUploadIsShown_data() {
    QTest::addColumn<bool>("WrongPassword");
    QTest::newRow("upload works") << false;
    QTest::newRow("login refused") << true;
  }
  void lastUploadIsShown() {
    QFETCH(bool, WrongPassword);
    START_PEER(Peer, Cert("server"), Key("server"));
    delete Options;
    Options = nullptr;
    WriteFile(FDir->File("Quorvane.ini"),
              QStringLiteral("[NonUI]\r\nIsDebug=1\r\nAutoSaveJpg=1\r\n[FTP]\r\nEnabled=1\r\nUserName=%1\r\n"
                             "Password=%2\r\nHost=127.0.0.1\r\nDestFilename=cam.jpg\r\nCAFile=%3\r\n")
                  .arg(User, Encrypt(WrongPassword ? "not-" + Password : Password), Cert("server"))
                  .toUtf8());
    SetTrayAvailableOverride(true);
    {
      TTestProgram Program;
      Program.Make(TProgramWindows{false, false, false});
      TMainForm& Form = *Program.FForm;
      Options->FTP()->SetPort(Peer.Port());
      // Opens the FTP page before the label is looked up on it.
      Form.findChild<QToolButton*>("MenuButton_FTP")->click();
      auto* Line = Form.findChild<QLabel*>("UploadStatus");
      QVERIFY(Line != nullptr);
      QSystemTrayIcon* Tray = Program.FProgram->TrayIcon()->Icon();
      QCOMPARE(Line->text(), QStringLiteral("No upload yet"));
      QCOMPARE(Tray->toolTip(), QStringLiteral("Quorvane player"));

      // Three pairs of digits, such as 12:34:56, with the separator of the current settings. It is
      // escaped because one like "." would otherwise match any character.
      const QString Time = QStringLiteral("\\d\\d%1\\d\\d%1\\d\\d").arg(QRegularExpression::escape(TimeSeparator()));
      // Waits for the page's line and then compares the tooltip without waiting, so both must
      // change together. The pattern is anchored at both ends, so "OK" with anything after it does
      // not pass.
      const auto Shows = [&](const QString& Outcome) {
        const QRegularExpression Text(QStringLiteral("^Last upload ") + Time + QLatin1Char(' ') +
                                      QRegularExpression::escape(Outcome) + QLatin1Char('$'));
        QTRY_VERIFY2_WITH_TIMEOUT(Text.match(Line->text()).hasMatch(), qPrintable(Line->text()), 10000);
        QCOMPARE(Tray->toolTip(), QStringLiteral("Quorvane player\n") + Line->text());
      };
      RequestUpload();
      if (WrongPassword) {
        Shows(QStringLiteral("failed: login refused (530)"));
        QCOMPARE(Peer.Stored(), 0);
        // Not retried: the next save's upload sends the newest picture.
        QTest::qWait(3 * TFTPClass::PollIntervalMs);
        QCOMPARE(Peer.Commands().count("PASS"), 1);
        // The running worker must take up the corrected password with the next request; no restart
        // is needed.
        Options->FTP()->SetPassword(Password);
        WriteFile(FDir->File("Quorvane.jpg"), RandomBytes(100 * 1024));
        RequestUpload();
      }
      Shows(QStringLiteral("OK"));
      // One in both rows, since the refused attempt stored nothing.
      QTRY_COMPARE(Peer.Stored(), 1);
      QCOMPARE(ReadAll(Peer.Root("cam.jpg")), ReadAll(FDir->File("Quorvane.jpg")));
      Form.close();
    }
    Options = new TOptions;  // for cleanup
  }
};

QUORVANE_TEST_MAIN(TestUpload)
#include "tst_upload.moc"
