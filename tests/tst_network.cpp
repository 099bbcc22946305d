// Network reads against the local peer: the HTTP client, text and picture
// fetches, thumbnails, video details, embeddability and camera pages, their
// limits (time-outs, deadline, body sizes) and how closing ends them; plus
// the small shared routines that go with them.

#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QWidget>
#include <QtTest>
#include <optional>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>
#include <unistd.h>

#include "LocalPeer.h"
#include "TestSupport.h"
#include "app/TerminationSignalsUnit.h"
#include "resources/ResourceUnit.h"
#include "settings/OptionsUnit.h"
#include "sources/CommonUnit.h"
#include "sources/HttpClientUnit.h"
#include "sources/JsonPathUnit.h"
#include "sources/LookupUnit.h"
#include "sources/NetSettingsUnit.h"
#include "sources/ThumbnailUnit.h"
#include "sources/VideoDetailsUnit.h"

namespace {

// These two go into the ini file and are set again before each test. Their sum, 4500 ms, is the
// deadline of a whole read, so changing either one moves the bounds that the time-out tests check.
constexpr int ReadTimeoutMs = 1500;
constexpr int ConnectTimeoutMs = 3000;
constexpr qint64 MiB = 1024 * 1024;

// 480 x 360: red above y = 45, green from 45 to 314, blue from 315.
QImage BandPicture() {
  QImage P(480, 360, QImage::Format_ARGB32);
  P.fill(Qt::green);
  QPainter G(&P);
  // A centred 16:9 window on 480 x 360 is 480 x 270, which leaves (360 - 270) / 2 = 45 rows above
  // and below. The bands fill just those rows, so red or blue in a thumbnail means that the crop
  // was off.
  G.fillRect(0, 0, 480, 45, Qt::red);
  G.fillRect(0, 315, 480, 45, Qt::blue);
  return P;
}

// The bounds leave room for small shifts in colour from scaling or from saving, while red, blue
// and black still fail.
bool IsGreen(QRgb C) { return qGreen(C) > 200 && qRed(C) < 60 && qBlue(C) < 60; }

// A window that notes its close.
class TClosingWindow : public QWidget {
 public:
  bool Closed = false;

 protected:
  void closeEvent(QCloseEvent* Event) override {
    Closed = true;
    Event->accept();
  }
};

// Runs Step on a thread of its own after Delay; joined when it goes.
class TLater {
 public:
  // Delay and Step are captured by value, so the thread does not depend on the constructor's
  // arguments after it returns.
  TLater(std::chrono::milliseconds Delay, std::function<void()> Step)
      : FThread([Delay, Step] {
          std::this_thread::sleep_for(Delay);
          Step();
        }) {}
  // A std::thread destroyed while still joinable ends the program. Joining here also means that a
  // block holding a TLater is not left before Step has run.
  ~TLater() { FThread.join(); }

 private:
  std::thread FThread;
};

}  // namespace

// One application directory, one peer and one Options object serve the whole run. What a test can
// change in them (time-outs, error log, request list) is put back by init, so tests do not depend
// on their order.
class TestNetwork : public QObject {
  Q_OBJECT

  QString ErrorLog() const { return QString::fromUtf8(ReadAll(FDir->File("Error.log"))); }

 private slots:
  // The order matters: the peer serves the files written first, the ini needs the address of the
  // running peer, and Options is created only once the ini is closed and so fully written.
  void initTestCase() {
    FDir = std::make_unique<TTestAppDir>();
    ImagesDir = FDir->File("Images");
    QDir().mkpath(ImagesDir);
    const QString Files = FDir->File("files");
    QDir().mkpath(Files);
    QVERIFY(BandPicture().save(Files + "/thumb480x360.png"));
    QImage Poster(640, 360, QImage::Format_RGB32);
    Poster.fill(Qt::yellow);
    QVERIFY(Poster.save(Files + "/poster.png"));
    QFile Garbage(Files + "/garbage.jpg");
    QVERIFY(Garbage.open(QIODevice::WriteOnly));
    // The name says JPEG, but 5000 equal bytes are no picture, so a fetch of this file succeeds
    // and only decoding can fail.
    Garbage.write(QByteArray(5000, '\x42'));
    Garbage.close();

    FPeer = std::make_unique<TLocalPeer>(Files);
    QVERIFY(FPeer->IsRunning());
    QFile Ini(FDir->File("Quorvane.ini"));
    QVERIFY(Ini.open(QIODevice::WriteOnly));
    // All three endpoints get the peer's address, since arg replaces each occurrence of %3. That
    // keeps lookups that build their own addresses on the local peer.
    Ini.write(QStringLiteral("[BasicConnection]\r\nReadTimeout=%1\r\nConnectTimeout=%2\r\n"
                             "[Endpoints]\r\nVideoSite=%3\r\nShortLinks=%3\r\nCameraService=%3\r\n")
                  .arg(ReadTimeoutMs)
                  .arg(ConnectTimeoutMs)
                  .arg(FPeer->Url())
                  .toUtf8());
    Ini.close();
    Options = new TOptions;
  }
  // Torn down in reverse: the peer stops before the directory it serves from goes.
  void cleanupTestCase() {
    delete Options;
    Options = nullptr;
    FPeer.reset();
    FDir.reset();
  }
  void init() {
    // On an optional that already holds a value, emplace destroys the old object before it builds
    // the new one, so the previous test's reset ends here and not at that test's own end.
    FCase.emplace();
    Options->Connection()->SetReadTimeout(ReadTimeoutMs);
    Options->Connection()->SetConnectionTimeout(ConnectTimeoutMs);
    // Tests check that the log is empty or holds a certain line, and compare the request list as a
    // whole, so leftovers of an earlier row would falsify both.
    QFile::remove(FDir->File("Error.log"));
    FPeer->ResetRequests();
  }

  // A lookup's result reaches its receiver on the main thread, and never a
  // receiver that has gone or a lookup that was cancelled.
  void lookupsHandBackOnTheMainThread_data() {
    QTest::addColumn<QString>("Case");
    QTest::addColumn<bool>("Delivered");
    QTest::newRow("kept") << "kept" << true;
    QTest::newRow("receiver gone") << "gone" << false;
    QTest::newRow("cancelled") << "cancelled" << false;
  }
  // The work waits for Release, so the receiver is destroyed or the lookup cancelled while the
  // work is surely unfinished. Without that gate the result could be handed over first, and the
  // rows "gone" and "cancelled" would depend on timing.
  void lookupsHandBackOnTheMainThread() {
    QFETCH(QString, Case);
    QFETCH(bool, Delivered);
    auto Receiver = std::make_unique<QObject>();
    const PLookupCancel Cancel = NewLookupCancel();
    std::atomic<bool> Release{false};
    bool Ran = false, OnMain = false;
    StartLookup(
        Receiver.get(), Cancel, "test.Lookup",
        [&Release] {
          while (!Release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        [&] {
          Ran = true;
          OnMain = QThread::currentThread() == qApp->thread();
        });
    if (Case == "gone") Receiver.reset();
    if (Case == "cancelled") *Cancel = true;
    Release = true;
    // First the worker has to finish, then the event loop has to turn. Only after both does Ran
    // being false show that the result was dropped and not merely late.
    QVERIFY(WaitForLookups(5000));
    QTest::qWait(50);  // the hand-over's turn in the event loop
    QCOMPARE(Ran, Delivered);
    // OnMain is set only inside the hand-over, so it stays false when nothing is delivered and can
    // be compared with the same flag.
    QCOMPARE(OnMain, Delivered);
  }

  // A receiver that goes without cancelling its lookup still ends it: nine
  // such lookups on a trickling server do not hold the pool of eight until
  // their deadline, and a lookup started after them runs at once.
  void lookupsOfGoneReceiversEnd() {
    // With the connect time-out of 3000 ms the deadline becomes 33 s, and the trickle of 100000
    // pieces, 100 ms apart, would last far longer. A pass within 10 s therefore comes from the
    // receivers' going, not from a time limit.
    Options->Connection()->SetReadTimeout(30000);  // a deadline far beyond the check below
    CurrentNetSettings();                           // what the lookup threads read
    const QString Trickle = FPeer->Url() + QStringLiteral("/trickle/100/100000");
    // Eight lookups fill the pool and the ninth has to queue, so the lookup started below can run
    // only if earlier ones give up their places.
    for (int K = 0; K < 9; ++K) {
      auto Receiver = std::make_unique<QObject>();
      StartLookup(
          Receiver.get(), NewLookupCancel(), "test.Trickle", [Trickle] { GetTextFrom(Trickle); }, [] {});
    }  // each receiver gone here, its lookup not cancelled by hand
    QObject Receiver;
    bool Ran = false;
    StartLookup(&Receiver, NewLookupCancel(), "test.After", [] {}, [&Ran] { Ran = true; });
    QTRY_VERIFY_WITH_TIMEOUT(Ran, 10000);
    // The trickling lookups must have ended too, and not just made room for one more. Both waits
    // together stay below the 33 s deadline.
    QVERIFY(WaitForLookups(10000));
  }

  void cutToken_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("rest");
    QTest::newRow("found") << "head<mark>tail" << "<mark>" << "head" << "tail";
    QTest::newRow("first of several") << "a,b,c" << "," << "a" << "b,c";
    QTest::newRow("at the start") << "?x" << "?" << "" << "x";
    QTest::newRow("absent takes everything") << "no marker" << "#" << "no marker" << "";
    QTest::newRow("case-sensitive") << "ABCabc" << "abc" << "ABC" << "";
    QTest::newRow("empty source") << "" << "," << "" << "";
    QTest::newRow("empty delimiter leaves the source") << "keep" << "" << "" << "keep";
  }
  void cutToken() {
    QFETCH(QString, source);
    QFETCH(QString, delimiter);
    QFETCH(QString, result);
    QFETCH(QString, rest);
    // CutToken changes its first argument: it returns the text before the delimiter and leaves
    // what follows it. "a,b,c" cut at "," returns "a" and leaves "b,c", so source may be compared
    // with rest only after this call.
    QCOMPARE(CutToken(source, delimiter), result);
    QCOMPARE(source, rest);
  }

  void jsonPaths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");  // "<none>" when absent
    QTest::newRow("member") << "title" << "T";
    QTest::newRow("true") << "isLive" << "true";
    QTest::newRow("nested with index") << "thumbnail.thumbnails[1].url" << "u1";
    QTest::newRow("number") << "thumbnail.thumbnails[0].width" << "480";
    QTest::newRow("index out of range") << "thumbnail.thumbnails[2].url" << "<none>";
    QTest::newRow("index on an object") << "thumbnail[0]" << "<none>";
    QTest::newRow("member of a string") << "title.x" << "<none>";
    QTest::newRow("missing") << "nothing" << "<none>";
  }
  void jsonPaths() {
    QFETCH(QString, path);
    QFETCH(QString, text);
    // The array has two elements, so index 1 is the last valid one and [2] must give no value. The
    // path thumbnail.thumbnails[1].url goes through the object and the array to "u1".
    const QJsonDocument Doc = QJsonDocument::fromJson(
        "{\"title\":\"T\",\"isLive\":true,\"thumbnail\":{\"thumbnails\":[{\"url\":\"u0\",\"width\":480},{\"url\":\"u1\"}]}}");
    const std::optional<QJsonValue> V = JsonPathValue(Doc.object(), path);
    QCOMPARE(V ? JsonText(*V) : QStringLiteral("<none>"), text);
  }

  void thumbnailCrop() {
    QImage Target(120, 67, QImage::Format_ARGB32);
    DrawThumbnailCrop(BandPicture(), Target);
    // The corners and edges are the sensitive points. Scaled without a crop, the red band would
    // cover about 45 / 360 * 67 = 8 rows at the top, and rows 0 and 1 would fail.
    for (int Y : {0, 1, 33, 65, 66})
      for (int X : {0, 60, 119}) QVERIFY2(IsGreen(Target.pixel(X, Y)), qPrintable(QString("%1,%2").arg(X).arg(Y)));

    // Wider than 16:9: the window reaches beyond the picture, which stays black.
    QImage Wide(400, 100, QImage::Format_ARGB32);
    Wide.fill(Qt::green);
    // For a width of 400 the 16:9 window is 225 high, so the 100 rows of the picture land on about
    // rows 19 to 48 of 67. Target is still green from the first call, so black in rows 0 and 66
    // also shows that the old content was painted over.
    DrawThumbnailCrop(Wide, Target);
    QCOMPARE(Target.pixel(60, 0), qRgba(0, 0, 0, 255));
    QCOMPARE(Target.pixel(60, 66), qRgba(0, 0, 0, 255));
    QVERIFY(IsGreen(Target.pixel(60, 33)));
  }

  void textIsDecodedAndLinesJoined_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    const QString Encoded = QStringLiteral("Encoded text, line one\r\nline two ✓\r\n");
    // The mark is dropped, and each line comes out ending in CR LF whatever ended it in the
    // source.
    QTest::newRow("byte-order mark and mixed line ends") << "/bom" << "a\r\nb\r\nc\r\nd\r\n";
    QTest::newRow("plain") << "/enc/plain" << Encoded;
    QTest::newRow("gzip") << "/enc/gzip" << Encoded;
    QTest::newRow("deflate") << "/enc/deflate" << Encoded;
    QTest::newRow("brotli") << "/enc/br" << Encoded;
    // The number in the path is one less than the redirects made: chain/9 makes ten, the most that
    // are followed, and chain/10 makes eleven and is refused in the failure table below.
    QTest::newRow("ten redirects") << "/redirect/chain/9" << Encoded;
  }
  void textIsDecodedAndLinesJoined() {
    QFETCH(QString, path);
    QFETCH(QString, text);
    QCOMPARE(GetTextFrom(FPeer->Url(path)), text);
    QVERIFY(ErrorLog().isEmpty());
  }

  void failedReadsGiveNothing_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("logged");  // a failed request, not just another status
    // An answer with an error status gives no text but is not logged. Only a request that could
    // not be completed leaves a line in the log.
    QTest::newRow("404") << "/status/404" << false;
    QTest::newRow("500") << "/status/500" << false;
    QTest::newRow("Content-Encoding that lies") << "/enc/lying" << true;
    QTest::newRow("endless redirects") << "/redirect/loop" << true;
    QTest::newRow("eleven redirects") << "/redirect/chain/10" << true;
    QTest::newRow("redirect to ftp") << "/redirect/ftp" << true;
    QTest::newRow("redirect to a file") << "/redirect/file" << true;
    QTest::newRow("server stops mid-body") << "/stall" << true;
    QTest::newRow("nobody listening") << "http://127.0.0.1:1/" << true;
    QTest::newRow("not http") << "file:///etc/hostname" << true;
  }
  void failedReadsGiveNothing() {
    QFETCH(QString, url);
    QFETCH(bool, logged);
    // Rows that start with a slash are paths on the peer. The others are full addresses and are
    // used as they stand.
    const QString Full = url.startsWith('/') ? FPeer->Url(url) : url;
    // The byte fetch has to come first: its silence is checked on a log that is still empty, and
    // the text fetch after it may write there.
    QVERIFY(!GetStreamFrom(Full).has_value());
    QVERIFY(ErrorLog().isEmpty());  // the byte fetch is silent
    QCOMPARE(GetTextFrom(Full), QString());
    QCOMPARE(ErrorLog().contains("CommonUnit.GetTextFrom:"), logged);
  }

  void aSilentServerTimesOut_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("no answer") << "/slow/headers/8000";
    QTest::newRow("stops after the first bytes") << "/slow/body/8000";
  }
  void aSilentServerTimesOut() {
    QFETCH(QString, path);
    QElapsedTimer Clock;
    Clock.start();
    QCOMPARE(GetTextFrom(FPeer->Url(path)), QString());
    // The peer would hold back for 8000 ms. Ending below 2500 ms shows that the read time-out of
    // 1500 ms was at work and not the 4500 ms deadline.
    QVERIFY2(Clock.elapsed() < ReadTimeoutMs + 1000, qPrintable(QString::number(Clock.elapsed())));
    QVERIFY(ErrorLog().contains("CommonUnit.GetTextFrom:read time-out"));
  }

  void aTricklingServerEndsAtTheDeadline() {
    // A byte a second never trips the read time-out; the whole read still
    // ends at connect time-out + read time-out.
    const int Deadline = ConnectTimeoutMs + ReadTimeoutMs;
    QCOMPARE(CreateHTTPClient()->Deadline(), Deadline);
    QElapsedTimer Clock;
    Clock.start();
    // Sixty bytes a second apart would take a minute. The read has to end between 4400 and 6000
    // ms: not much before the deadline, which rules out the 1500 ms time-out, and not long after
    // it.
    QCOMPARE(GetTextFrom(FPeer->Url("/trickle/1000/60")), QString());
    QVERIFY2(Clock.elapsed() >= Deadline - 100, qPrintable(QString::number(Clock.elapsed())));
    QVERIFY2(Clock.elapsed() < Deadline + 1500, qPrintable(QString::number(Clock.elapsed())));
    QVERIFY(ErrorLog().contains(QStringLiteral("CommonUnit.GetTextFrom:deadline: not done within %1 ms").arg(Deadline)));
  }

  void aTimeOutOfZeroStillHasADeadline_data() {
    QTest::addColumn<int>("connect");
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("deadline");
    QTest::newRow("both set") << 2000 << 5000 << 7000;
    // A time-out of 0 counts as LongestTimeout in the sum, so turning a time-out off lengthens the
    // deadline but never removes it.
    QTest::newRow("no read time-out") << 2000 << 0 << 2000 + THTTPClient::LongestTimeout;
    QTest::newRow("no connect time-out") << 0 << 5000 << THTTPClient::LongestTimeout + 5000;
    QTest::newRow("neither") << 0 << 0 << 2 * THTTPClient::LongestTimeout;
  }
  void aTimeOutOfZeroStillHasADeadline() {
    QFETCH(int, connect);
    QFETCH(int, read);
    QFETCH(int, deadline);
    Options->Connection()->SetConnectionTimeout(connect);
    Options->Connection()->SetReadTimeout(read);
    QCOMPARE(CreateHTTPClient()->Deadline(), deadline);
  }

  void closingEndsAReadInFlight() {
    // Long time-outs: only closing can end this read early.
    Options->Connection()->SetConnectionTimeout(30000);
    Options->Connection()->SetReadTimeout(30000);
    QElapsedTimer Clock;
    Clock.start();
    {
      // GetTextFrom blocks this thread, so the flag has to be set from another one. The block
      // around both makes sure that the thread is joined before the clock is checked.
      TLater Close(std::chrono::milliseconds(500), [] { AppClosing = true; });
      QCOMPARE(GetTextFrom(FPeer->Url("/trickle/1000/100")), QString());
    }
    QVERIFY2(Clock.elapsed() < 3000, qPrintable(QString::number(Clock.elapsed())));
    // Once closing, no read starts.
    QVERIFY(!GetStreamFrom(FPeer->Url("/enc/plain")).has_value());
    QVERIFY(!IsEmbeddable("embeddable1"));
    // Cleared before the checks that follow. The request list then holds only the trickle, which
    // shows that the two reads made while closing never reached the peer.
    AppClosing = false;
    QCOMPARE(FPeer->Requests(), QStringList("/trickle/1000/100"));
    QVERIFY(ErrorLog().isEmpty());  // nothing is logged while closing
  }

  void sigtermEndsALookupAndClosesTheWindow() {
    // The main thread sits in a camera-page lookup against a server that
    // trickles for 100 s (deadline 60 s) when SIGTERM comes.
    Options->Connection()->SetConnectionTimeout(30000);
    Options->Connection()->SetReadTimeout(30000);
    TClosingWindow Window;
    Window.show();
    // Has to come before the signal is sent, because the default action of SIGTERM ends the
    // process.
    InstallTerminationSignals(&Window);
    TVideoRec Rec;
    InitVideoRec(&Rec, FPeer->Url("/trickle/1000/100"), TVideoType::bsRtsp);
    QElapsedTimer Clock;
    Clock.start();
    {
      TLater Terminate(std::chrono::milliseconds(500), [] { ::kill(::getpid(), SIGTERM); });
      QVERIFY(!getRtspMeInfo(Rec.ID, &Rec));
    }
    QVERIFY2(Clock.elapsed() < 3000, qPrintable(QString::number(Clock.elapsed())));
    // Checked before the test lets the event loop turn: the flag alone has to end the blocked
    // lookup. The wait on the next line then runs the loop, so that a close still pending can
    // reach the window.
    QVERIFY(AppClosing);
    QTRY_VERIFY_WITH_TIMEOUT(Window.Closed, 2000);
  }

  void requestHeadersComeFromTheSettings() {
    // The peer answers with the request headers it received, so the answer shows what was sent.
    // Byte reads keep its bare LF line ends.
    const QString Plain = QString::fromUtf8(GetStreamFrom(FPeer->Url("/headers")).value_or(QByteArray()));
    QVERIFY2(Plain.contains("Accept-Encoding: gzip, deflate, br\n"), qPrintable(Plain));
    QVERIFY(Plain.contains("Accept-Language: en-US;q=0.9,en;q=0.8\n"));
    QVERIFY(Plain.contains("User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like"));
    QVERIFY(Plain.contains("Accept: text/html,application/xhtml+xml,"));
    // A text read offers gzip only, while the byte read above offers deflate and br as well. The
    // CR LF here comes from the joining of lines in GetTextFrom.
    QVERIFY(GetTextFrom(FPeer->Url("/headers")).contains("Accept-Encoding: gzip\r\n"));
  }

  void cookiesLastOneCall() {
    // The cookie comes back within the call that received it. The second call must start without
    // it, so cookies are not shared between reads.
    QCOMPARE(GetTextFrom(FPeer->Url("/cookie/set")), QStringLiteral("cookie=peer=1\r\n"));
    QCOMPARE(GetTextFrom(FPeer->Url("/cookie/check")), QStringLiteral("cookie=none\r\n"));
  }

  void textReadsHaveTheirOwnLimit_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("chars");  // 0: refused
    const qint64 Limit = THTTPClient::MaxTextBodySize;
    // Each MiB holds MiB / 101 lines and the start of one more: a CR for
    // every LF, and a CR LF after the last piece.
    QTest::newRow("15 MiB of text") << "/huge/15" << 15 * MiB + 15 * (MiB / 101) + 2;
    QTest::newRow("17 MiB of text") << "/huge/17" << qint64(0);
    // Each line break becomes two characters, so the text has 31457280 of them, more than the
    // limit. It still passes, because the limit counts the unpacked bytes before the lines are
    // joined.
    QTest::newRow("gzip of 15 MiB of line breaks") << "/bomb/15" << 2 * 15 * MiB;
    QTest::newRow("gzip bomb: 122 KB of 120 MiB of line breaks") << "/bomb/120" << qint64(0);
    // Guards the table itself: if the limit moves out of the range between 15 and 17 MiB, the rows
    // no longer test both sides of it.
    QVERIFY(Limit > 15 * MiB && Limit < 17 * MiB);
  }
  void textReadsHaveTheirOwnLimit() {
    QFETCH(QString, path);
    QFETCH(qint64, chars);
    const QString Text = GetTextFrom(FPeer->Url(path));
    QCOMPARE(Text.size(), chars);
    const QString Refusal = QStringLiteral("CommonUnit.GetTextFrom:the response is larger than %1 bytes")
                                .arg(THTTPClient::MaxTextBodySize);
    // An empty text alone could come from any failure. The log line shows that the size was the
    // reason, and that accepted texts do not produce it.
    QCOMPARE(ErrorLog().contains(Refusal), chars == 0);
  }

  void aBodyStopsAtItsLimit_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("most");  // the most the body may hold when refused
    QTest::newRow("declared length over the limit: nothing read") << "/huge/30" << 16 * MiB << qint64(0);
    QTest::newRow("compressed: stops at the limit") << "/bomb/120" << 16 * MiB << 16 * MiB;
    QTest::newRow("compressed, small limit") << "/bomb/2" << MiB << MiB;
  }
  void aBodyStopsAtItsLimit() {
    QFETCH(QString, path);
    QFETCH(qint64, limit);
    QFETCH(qint64, most);
    const std::unique_ptr<THTTPClient> Client = CreateHTTPClient();
    Client->BodyLimit = limit;
    QByteArray Body;
    // Get fills Body as it reads and throws when the limit is passed, so Body may keep a part. A
    // declared length can be refused before the first byte, but the unpacked size of a compressed
    // body shows only while unpacking.
    QVERIFY_THROWS_EXCEPTION(THttpError, Client->Get(FPeer->Url(path), Body));
    QVERIFY2(Body.size() <= most, qPrintable(QString::number(Body.size())));
  }

  void largeAndGarbageBodies() {
    // Bytes may be larger than text.
    QCOMPARE(GetStreamFrom(FPeer->Url("/huge/30")).value_or(QByteArray()).size(), 30 * MiB);
    // A read with a limit of its own (the recovery's playlist look).
    TFetchFailure Failure;
    // The limit is inclusive: a body of exactly 1 MiB passes a limit of 1 MiB, and half of that
    // refuses it with a failure kind the caller can read.
    QCOMPARE(GetStreamFrom(FPeer->Url("/huge/1"), &Failure, MiB).value_or(QByteArray()).size(), MiB);
    QVERIFY(!GetStreamFrom(FPeer->Url("/huge/1"), &Failure, MiB / 2).has_value());
    QCOMPARE(Failure.Kind, TFetchFailureKind::ffUnreadable);
    QVERIFY(!GetTextFrom(FPeer->Url("/garbage/100000")).isEmpty());
    const std::optional<QImage> NotAPicture = GetBitmapFrom(FPeer->Url("/garbage/5000"));
    // GetBitmapFrom has three outcomes: no value when the fetch failed or the address is empty, a
    // null image when bytes came but are no picture, and a real image. Callers have to check both
    // has_value and isNull.
    QVERIFY(NotAPicture.has_value());
    QVERIFY(NotAPicture->isNull());
    QVERIFY(!GetBitmapFrom(FPeer->Url("/status/404")).has_value());
    QVERIFY(!GetBitmapFrom(QString()).has_value());
    QCOMPARE(GetBitmapFrom(FPeer->Url("/files/poster.png"))->size(), QSize(640, 360));
  }

  void embeddability_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("embeddable");
    QTest::addColumn<bool>("asked");
    QTest::newRow("full answer") << "embeddable1" << true << true;
    QTest::newRow("answer of 128 bytes or less") << "tinyAnswer1" << false << true;
    QTest::newRow("401") << "notAllowed1" << false << true;
    QTest::newRow("500") << "serverFail1" << false << true;
    QTest::newRow("long, but no oEmbed") << "garbageAns1" << false << true;
    // An ID has to have 11 characters. With 10 or 12 the answer is no, without a request.
    QTest::newRow("10 characters") << "embeddable" << false << false;
    QTest::newRow("12 characters") << "embeddable12" << false << false;
  }
  void embeddability() {
    QFETCH(QString, id);
    QFETCH(bool, embeddable);
    QFETCH(bool, asked);
    QCOMPARE(IsEmbeddable(id), embeddable);
    const QStringList Seen = FPeer->Requests();
    QCOMPARE(Seen.size(), asked ? 1 : 0);
    // The watch address goes into the query as it stands, without percent-encoding, followed by
    // the format.
    if (asked) QCOMPARE(Seen[0], "/oembed?url=" + FPeer->Url("/watch?v=") + id + "&format=json");
  }

  void videoDetails_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("withThumbnail");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("thumbnail");
    // An ordinary video's details have "isLiveContent":false and no "isLive".
    QTest::newRow("spaced marker") << "spacedAAAAA" << true << true << "Spaced details" << false << true;
    QTest::newRow("compact marker") << "compactAAAA" << true << true << "Compact details" << true << true;
    // The title has one opening and two closing braces, and escaped quotes. A search for the end
    // of the object that counted braces inside strings would stop too early.
    QTest::newRow("braces and quotes in the title")
        << "braceTitle1" << true << true << "A {curly} \"quoted\" \\ title }" << false << true;
    QTest::newRow("page of 1.5 MB") << "bigPage0001" << true << true << "Big page" << false << true;
    QTest::newRow("neither isLive nor isLiveContent") << "noIsLive001" << true << true << "No live flag" << false << true;
    // Without a title the lookup ends before the thumbnail is fetched, so no picture is set and no
    // file saved.
    QTest::newRow("no title") << "noTitle0001" << true << false << "" << false << false;
    // The result is true only when the thumbnail was loaded too. Here it is false although title
    // and live flag are filled in, so false does not mean that the record is unchanged.
    QTest::newRow("without thumbnail") << "compactAAAA" << false << false << "Compact details" << true << false;
    QTest::newRow("no details") << "noDetails01" << true << false << "" << false << false;
    QTest::newRow("details cut short") << "truncated01" << true << false << "" << false << false;
    QTest::newRow("unknown video") << "unknownVid1" << true << false << "" << false << false;
  }
  void videoDetails() {
    QFETCH(QString, id);
    QFETCH(bool, withThumbnail);
    QFETCH(bool, result);
    QFETCH(QString, title);
    QFETCH(bool, live);
    QFETCH(bool, thumbnail);
    // An ID can occur in more than one row: compactAAAA is first read with a thumbnail and then
    // without. The file saved by the first would make the second fail its check that none exists.
    QFile::remove(ThumbnailFileName(id));
    TVideoRec Rec;
    InitVideoRec(&Rec, id, TVideoType::bsInIFrame);
    QCOMPARE(GetVideoDetails(&Rec, withThumbnail), result);
    QCOMPARE(Rec.Title, title);
    QCOMPARE(Rec.Live, live);
    QCOMPARE(!Rec.Thumbnail.isNull(), thumbnail);
    QCOMPARE(QFile::exists(ImagesDir + "/" + id + ".jpg"), thumbnail);
    if (thumbnail) {
      QCOMPARE(Rec.Thumbnail.size(), QSize(120, 67));
      // Row 1 lies in the red band unless the picture was cropped, so this pixel shows that the
      // saved lookup path uses the 16:9 crop.
      QVERIFY(IsGreen(Rec.Thumbnail.pixel(60, 1)));
      // The thumbnail address is fetched without its query.
      QVERIFY(FPeer->Requests().contains("/vi/" + id + "/thumb480x360.png"));
    }
    for (const QString& Path : FPeer->Requests()) QVERIFY2(!Path.contains("sqp="), qPrintable(Path));
  }

  void anUndecodableThumbnailFailsTheLookup() {
    TVideoRec Rec;
    InitVideoRec(&Rec, "badThumb001", TVideoType::bsInIFrame);
    QVERIFY(!GetVideoDetails(&Rec, true));
    // Unlike a missing title, a picture that cannot be decoded has to leave a line in the log.
    QVERIFY(ErrorLog().contains("CommonUnit.ParseVideoDetails:"));
  }

  void foreignJsonNeverBreaksTheParser_data() {
    QTest::addColumn<QString>("json");
    QTest::newRow("not JSON") << "{\"title\": \"x\", oops";
    QTest::newRow("deep nesting") << QString(100000, '[') + QString(100000, ']');
    // Each member is there but has another type than expected: an object as title, an array as
    // live flag and a string in place of the thumbnail object.
    QTest::newRow("wrong types") << "{\"title\":{\"a\":1},\"isLive\":[1],\"thumbnail\":\"x\"}";
    QTest::newRow("array at the top") << "[1,2,3]";
    QTest::newRow("empty") << "";
  }
  void foreignJsonNeverBreaksTheParser() {
    QFETCH(QString, json);
    TVideoRec Rec;
    QVERIFY(!ParseVideoDetails(&Rec, json, true));
    // None of these inputs holds a details object to cut out, so the extraction has to give an
    // empty text and not a fragment.
    QVERIFY(ExtractVideoDetailsJson(json).isEmpty());
  }

  void anUnsafeIdSavesNoFile() {
    TVideoRec Rec;
    InitVideoRec(&Rec, "../../evil", TVideoType::bsInIFrame);
    // The ID becomes a file name, and this one would lead two levels above the images directory.
    // Loading still succeeds and fills the record; only the saving is skipped.
    QVERIFY(LoadVideoThumbnail(FPeer->Url("/files/thumb480x360.png"), &Rec));
    QCOMPARE(Rec.Thumbnail.size(), QSize(120, 67));
    QVERIFY(QDir(ImagesDir).entryList({"*evil*"}).isEmpty());
    QVERIFY(!QFile::exists(ImagesDir + "/../../evil.jpg"));
    QVERIFY(!IsSafeVideoID("a b"));
    QVERIFY(!IsSafeVideoID("x.jpg"));
    // Letters, digits, '-' and '_' pass. This ID has 12 characters, so the check is about the
    // characters and does not demand the length of 11 that IsEmbeddable does.
    QVERIFY(IsSafeVideoID("dQw4w9WgXc-_"));
  }

  void cameraPages_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("playable");
    QTest::newRow("camera page") << "cam00001" << true;
    QTest::newRow("no var n_url") << "novar001" << false;
    QTest::newRow("no video element") << "novideo1" << false;
    QTest::newRow("no such camera") << "nothing1" << false;
  }
  void cameraPages() {
    QFETCH(QString, code);
    QFETCH(bool, playable);
    const QString Url = FPeer->Url("/embed/" + code);
    TVideoRec Rec;
    InitVideoRec(&Rec, Url, TVideoType::bsRtsp);
    QCOMPARE(getRtspMeInfo(Url, &Rec), playable);
    if (playable) {
      // A camera record uses its fields in its own way: Length takes the address of the poster and
      // Title that of the stream.
      QCOMPARE(Rec.Length, FPeer->Url("/files/poster.png"));
      QCOMPARE(Rec.Title, FPeer->Url("/hls/" + code + "/index.m3u8"));
      QCOMPARE(Rec.Thumbnail.size(), QSize(120, 67));
      // The ID of a camera is its page address, which is not fit for a file name, so the thumbnail
      // lives in the record only.
      QCOMPARE(QDir(ImagesDir).entryList(QDir::Files).filter("embed").size(), 0);
    } else {
      QVERIFY(Rec.Title.isEmpty());
      QVERIFY(Rec.Thumbnail.isNull());
    }
  }

  void recordsResources() {
    // The record is filled with old values first, since InitVideoRec has to clear a used record
    // and not just set up a fresh one.
    TVideoRec Rec;
    Rec.Title = "old";
    Rec.Live = true;
    Rec.Thumbnail = QImage(10, 10, QImage::Format_ARGB32);
    Rec.CamLocation.Bearing = 90;
    InitVideoRec(&Rec, "abc", TVideoType::bsRtsp);
    QCOMPARE(Rec.ID, QStringLiteral("abc"));
    QVERIFY(Rec.Title.isEmpty() && !Rec.Live && Rec.Thumbnail.isNull());
    QCOMPARE(Rec.VideoType, TVideoType::bsRtsp);
    QCOMPARE(Rec.CamLocation.Bearing, 0);
    QVERIFY(qAbs(MilliSecondsBetween(Rec.DateTime, Now())) < 5000);

    QImage Picture;
    LoadBitmapFromResource("NoImage", Picture);
    QCOMPARE(Picture.size(), QSize(120, 67));
    LoadBitmapFromResource("Missing", Picture);
    QCOMPARE(Picture.size(), QSize(120, 67));  // left as it was
    QCOMPARE(LoadTextFromResource(""), QString());
    QCOMPARE(LoadTextFromResource("Missing"), QString());

    // The value comes first, then the lower and upper bound, and both bounds count as inside.
    QVERIFY(IsBetween(5, 5, 10) && IsBetween(10, 5, 10) && !IsBetween(11, 5, 10));
    QVERIFY(IsBetween(0.1f, 0.1f, 0.2f) && !IsBetween(0.3f, 0.1f, 0.2f));
  }

  void clipboard() {
    QVERIFY(!CopyTextToClipboard(QString()));
    QVERIFY(CopyTextToClipboard("copied"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("copied"));
    // A null pointer and a null image are both refused with false, as is the null string above, so
    // callers need not test for them first.
    QVERIFY(!CopyBitmapToClipboard(nullptr));
    const QImage Empty;
    QVERIFY(!CopyBitmapToClipboard(&Empty));
    const QImage Picture = BandPicture();
    QVERIFY(CopyBitmapToClipboard(&Picture));
    QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(480, 360));
  }

 private:
  // Members are destroyed in reverse order, so the peer goes before the directory it serves from
  // even when cleanupTestCase has not reset them.
  std::unique_ptr<TTestAppDir> FDir;
  std::optional<TClosingReset> FCase;
  std::unique_ptr<TLocalPeer> FPeer;
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// has to be included below.
QTEST_MAIN(TestNetwork)
#include "tst_network.moc"
