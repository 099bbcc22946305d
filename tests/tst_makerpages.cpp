// The maker's pages, served by the built-in server, in real offscreen web
// views: the player page drives the (stand-in) video site's player API and
// reports real state changes of a clip that plays; the map pages load
// Leaflet from the (stand-in) CDN and talk to the program. Raw connections
// try what the server must refuse. The code pages take from the CDN runs
// only when it matches its pinned hash, and the camera page's script runs
// whatever addresses it is filled with.

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <thread>
#include <vector>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "BridgeProbe.h"
#include "LocalPeer.h"
#include "TestSupport.h"
#include "bridge/EdgeGateUnit.h"
#include "bridge/WebViewUnit.h"
#include "players/RtspMePageUnit.h"
#include "resources/ResourceUnit.h"
#include "settings/OptionsUnit.h"
#include "sources/HttpClientUnit.h"
#include "sources/MakerServerUnit.h"

namespace {

// A plain TCP connection to 127.0.0.1:Port; every send and receive gives up
// after 5 seconds.
class TRawClient {
 public:
  explicit TRawClient(int Port) : FFd(::socket(AF_INET, SOCK_STREAM, 0)) {
    const timeval Limit{5, 0};
    ::setsockopt(FFd, SOL_SOCKET, SO_RCVTIMEO, &Limit, sizeof Limit);
    ::setsockopt(FFd, SOL_SOCKET, SO_SNDTIMEO, &Limit, sizeof Limit);
    sockaddr_in To{};
    To.sin_family = AF_INET;
    To.sin_port = htons(quint16(Port));
    To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FConnected = ::connect(FFd, reinterpret_cast<sockaddr*>(&To), sizeof To) == 0;
  }
  ~TRawClient() { ::close(FFd); }
  TRawClient(const TRawClient&) = delete;
  TRawClient& operator=(const TRawClient&) = delete;

  bool Connected() const { return FConnected; }
  // Sends Data, or as much as the server takes; the bytes sent.
  qint64 Send(const QByteArray& Data) {
    qint64 Sent = 0;
    while (Sent < Data.size()) {
      const ssize_t N = ::send(FFd, Data.constData() + Sent, size_t(Data.size() - Sent), MSG_NOSIGNAL);
      if (N <= 0) break;
      Sent += N;
    }
    return Sent;
  }
  // Everything until the server closes (or goes quiet).
  QByteArray ReadAll() {
    QByteArray All;
    char Buffer[8192];
    ssize_t N = 0;
    while ((N = ::recv(FFd, Buffer, sizeof Buffer, 0)) > 0) All.append(Buffer, N);
    return All;
  }

 private:
  int FFd;
  bool FConnected = false;
};

qint64 ResidentBytes() {
  for (const QByteArray& Line : ReadAll("/proc/self/status").split('\n'))
    if (Line.startsWith("VmRSS:")) return Line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
  return 0;
}

}  // namespace

class TestMakerPages : public QObject {
  Q_OBJECT

  // A web view on Page of the maker's server, with a bridge to FProbe.
  void Open(const QString& Page) {
    FProbe = std::make_unique<TProbe>();
    FBrowser = std::make_unique<TEdgeBrowser>(&FHost);
    FBrowser->SetParentWindow(&FHost);
    FBrowser->SetBounds(0, 0, 480, 320);
    FBrowser->SetVisible(true);
    FGate = std::make_unique<TEdgeGate>(FProbe.get(), FBrowser.get(), "delphi", 1);
    FBrowser->Navigate(QUrl(MakerServerUrl() + Page));
    QTRY_VERIFY_WITH_TIMEOUT(FGate->Loaded(), 20000);
  }
  bool Saw(const QString& Call) const { return FProbe->Calls.contains(Call); }
  // Whether the page reported a centre within 0.01 degrees of Lat, Lon (the
  // map snaps its centre to whole pixels).
  bool SawCentre(double Lat, double Lon) const {
    for (const QString& Call : FProbe->Calls.filter("MapCenterChanged(")) {
      const QStringList Parts = Call.mid(17).chopped(1).split(',');
      if (Parts.size() == 2 && qAbs(Parts[0].toDouble() - Lat) < 0.01 && qAbs(Parts[1].toDouble() - Lon) < 0.01)
        return true;
    }
    return false;
  }
  // A web view with a bridge to FProbe, once the document Load shows has
  // loaded, whether its scripts ran or not.
  void OpenLoaded(const std::function<void(TEdgeBrowser*)>& Load) {
    FProbe = std::make_unique<TProbe>();
    FBrowser = std::make_unique<TEdgeBrowser>(&FHost);
    FBrowser->SetParentWindow(&FHost);
    FBrowser->SetBounds(0, 0, 480, 320);
    FBrowser->SetVisible(true);
    FGate = std::make_unique<TEdgeGate>(FProbe.get(), FBrowser.get(), "delphi", 1);
    QSignalSpy Loaded(FBrowser->View(), &QWebEngineView::loadFinished);
    Load(FBrowser.get());
    QVERIFY(Loaded.wait(20000));
  }
  // The page's value of Expression as a string, or nothing after 10 s (a page
  // whose script never ran cannot post).
  std::optional<QString> Ask(const QString& Expression) {
    auto Answer = std::make_shared<std::optional<QString>>();
    FGate->CallScript("window.chrome.webview.postMessage('delphi:return=' + encodeURIComponent(String(" + Expression +
                          ")));",
                      [Answer](const QString& R) { *Answer = R; });
    (void)QTest::qWaitFor([&] { return Answer->has_value(); }, 10000);
    return *Answer;
  }

 // The body of a GET of the camera list, which must come as JSON.
  QByteArray ServedCameraList() {
    TRawClient Client(BuiltInServerPort());
    Client.Send("GET /ukraine-livecams HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(BuiltInServerPort()) +
                "\r\n\r\n");
    const QByteArray Answer = Client.ReadAll();
    const qsizetype BodyAt = Answer.indexOf("\r\n\r\n");
    if (!Answer.startsWith("HTTP/1.1 200 ") || BodyAt < 0) return "(no page) " + Answer.left(200);
    if (!Answer.left(BodyAt + 2).contains("\r\nContent-Type: application/json; charset=utf-8\r\n"))
      return "(not JSON) " + Answer.left(BodyAt);
    return Answer.mid(BodyAt + 4);
  }

 private slots:
  void initTestCase() {
    FDir = std::make_unique<TTestAppDir>();
    const QString Files = FDir->File("files");
    QDir().mkpath(Files);
    QUORVANE_REQUIRE_SETUP(TSetUpPart::Ffmpeg);
    const int Rc = QProcess::execute("ffmpeg", {"-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                                "testsrc=size=320x180:rate=15:duration=3", "-f", "lavfi", "-i",
                                                "sine=frequency=440:duration=3", "-c:v", "libvpx", "-b:v", "300k",
                                                "-c:a", "libvorbis", "-shortest", Files + "/clip.webm"});
    QCOMPARE(Rc, 0);
    FPeer = std::make_unique<TLocalPeer>(Files);
    QVERIFY(FPeer->IsRunning());
    QFile Ini(FDir->File("Quorvane.ini"));
    QVERIFY(Ini.open(QIODevice::WriteOnly));
    Ini.write(QStringLiteral("[Endpoints]\r\nVideoSite=%1\r\nCdn=%1\r\nMapTiles=%1/tiles\r\nMapImagery=%1/imagery\r\n"
                             "Geocoder=%1\r\n")
                  .arg(FPeer->Url())
                  .toUtf8());
    Ini.close();
    Options = new TOptions;
    FHost.resize(480, 320);
    FHost.show();
  }
  void cleanupTestCase() {
    StopMakerServer();
    delete Options;
    Options = nullptr;
    FPeer.reset();
    FDir.reset();
  }
  void init() { FCase.emplace(); }
  void cleanup() {
    FGate.reset();
    FBrowser.reset();
    FProbe.reset();
    FCase.reset();
  }

  void builtInServerServesTheSite() {
    const QString Base = MakerServerUrl();
    QVERIFY(Base.startsWith("http://127.0.0.1:"));
    QCOMPARE(Base, QStringLiteral("http://127.0.0.1:%1").arg(BuiltInServerPort()));
    QVERIFY(GetTextFrom(Base + "/ukraine-livecams").contains("\"cameras\""));
    QVERIFY(GetTextFrom(Base + "/quorvane/html/about-blank.html").contains("background: #000"));
    // The configured addresses are filled in.
    const QString Player = GetTextFrom(Base + "/quorvane/html/Youtube_v5_edge.html");
    QVERIFY(Player.contains(FPeer->Url("/iframe_api")));
    QVERIFY(!GetStreamFrom(Base + "/quorvane/html/missing.html").has_value());
    QVERIFY(!GetStreamFrom(Base + "/quorvane/html/..%2F..%2Fukraine-livecams").has_value());
    // An external server, when configured, is used as it stands.
    Options->Endpoints()->SetMakerServer("https://maker.invalid/");
    QCOMPARE(MakerServerUrl(), QStringLiteral("https://maker.invalid"));
    Options->Endpoints()->SetMakerServer(QString());
  }

  void builtInServerAnswersOnlyItsOwnGetsAndHeads_data() {
    QTest::addColumn<QByteArray>("request");  // PORT stands for the server's port
    QTest::addColumn<QByteArray>("status");
    const QByteArray Get = "GET /ukraine-livecams HTTP/1.1\r\n";
    const QByteArray Host = "Host: 127.0.0.1:PORT\r\n";
    QTest::newRow("GET") << Get + Host + "\r\n" << QByteArray("200");
    QTest::newRow("HTTP/1.0") << "GET /ukraine-livecams HTTP/1.0\r\n" + Host + "\r\n" << QByteArray("200");
    QTest::newRow("HEAD") << "HEAD /ukraine-livecams HTTP/1.1\r\n" + Host + "\r\n" << QByteArray("200");
    QTest::newRow("HEAD of a missing page") << "HEAD /nothing HTTP/1.1\r\n" + Host + "\r\n" << QByteArray("404");
    QTest::newRow("another host name (DNS rebinding)")
        << Get + "Host: evil.example:PORT\r\n\r\n" << QByteArray("421");
    QTest::newRow("localhost") << Get + "Host: localhost:PORT\r\n\r\n" << QByteArray("421");
    QTest::newRow("another port") << Get + "Host: 127.0.0.1:1\r\n\r\n" << QByteArray("421");
    QTest::newRow("no host") << Get + "\r\n" << QByteArray("421");
    QTest::newRow("two hosts") << Get + Host + "Host: evil.example\r\n\r\n" << QByteArray("421");
    QTest::newRow("POST of 1.5 GiB, a little sent")
        << "POST /ukraine-livecams HTTP/1.1\r\n" + Host + "Content-Length: 1610612736\r\n\r\n" +
               QByteArray(1000, 'x')
        << QByteArray("405");
    QTest::newRow("PUT") << "PUT /ukraine-livecams HTTP/1.1\r\n" + Host + "Content-Length: 0\r\n\r\n"
                         << QByteArray("405");
    QTest::newRow("GET with a body") << Get + Host + "Content-Length: 5\r\n\r\nhello" << QByteArray("413");
    QTest::newRow("GET with a chunked body")
        << Get + Host + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n" << QByteArray("413");
    QTest::newRow("head of 64 KB") << Get + Host + "X-Pad: " + QByteArray(64 * 1024, 'p') + "\r\n\r\n"
                                   << QByteArray("431");
    QTest::newRow("endless head") << Get + Host + QByteArray(64 * 1024, 'p') << QByteArray("431");
    QTest::newRow("not HTTP") << QByteArray("hello\r\n\r\n") << QByteArray("400");
    QTest::newRow("absolute target") << "GET http://127.0.0.1:PORT/ukraine-livecams HTTP/1.1\r\n" + Host + "\r\n"
                                     << QByteArray("400");
  }
  void builtInServerAnswersOnlyItsOwnGetsAndHeads() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    QVERIFY(!MakerServerUrl().isEmpty());
    TRawClient Client(BuiltInServerPort());
    QVERIFY(Client.Connected());
    request.replace("PORT", QByteArray::number(BuiltInServerPort()));
    QCOMPARE(Client.Send(request), request.size());
    const QByteArray Answer = Client.ReadAll();
    QVERIFY2(Answer.startsWith("HTTP/1.1 " + status + ' '), Answer.left(200).constData());
    const qsizetype BodyAt = Answer.indexOf("\r\n\r\n") + 4;
    QVERIFY(BodyAt >= 4);
    if (request.startsWith("HEAD")) {
      QCOMPARE(Answer.size(), BodyAt);  // the length is announced, nothing follows
      QVERIFY(!Answer.contains("Content-Length: 0\r\n"));
    } else if (status == "200") {
      QVERIFY(Answer.mid(BodyAt).contains("\"cameras\""));
    }
  }

  void aBodyIsNeverTakenIn() {
    QVERIFY(!MakerServerUrl().isEmpty());
    const QByteArray Port = QByteArray::number(BuiltInServerPort());
    const qint64 Before = ResidentBytes();
    {
      // The client goes on sending its 1.5 GiB: the server drops the
      // connection instead of reading it (the kernel's buffers take a few MB).
      TRawClient Client(BuiltInServerPort());
      QVERIFY(Client.Connected());
      Client.Send("POST /ukraine-livecams HTTP/1.1\r\nHost: 127.0.0.1:" + Port + "\r\nContent-Length: 1610612736\r\n\r\n");
      const QByteArray Chunk(1024 * 1024, 'x');
      qint64 Pushed = 0;
      for (int I = 0; I < 256; ++I) {
        const qint64 Sent = Client.Send(Chunk);
        Pushed += Sent;
        if (Sent < Chunk.size()) break;
      }
      QVERIFY2(Pushed < 64ll * 1024 * 1024, qPrintable(QString::number(Pushed)));
    }
    QVERIFY2(ResidentBytes() - Before < 64ll * 1024 * 1024, qPrintable(QString::number(ResidentBytes() - Before)));
    // And it goes on serving.
    QVERIFY(GetTextFrom(MakerServerUrl() + "/ukraine-livecams").contains("\"cameras\""));
  }

  // The user's own LiveCams.json is served as it is, read on every request;
  // one that cannot or must not be served gives way to the built-in list.
  void cameraListFromTheProgramFolder() {
    QVERIFY(!MakerServerUrl().isEmpty());
    const QString Own = FDir->File("LiveCams.json");
    const auto Remove = qScopeGuard([&] {
      QFile::remove(Own);
      QDir(Own).removeRecursively();
    });
    const QByteArray Default = ReadAll(":/site/ukraine-livecams");
    QVERIFY(!Default.isEmpty());
    const auto Served = [&] { return ServedCameraList(); };
    const auto Write = [&](const QByteArray& Bytes) {
      QFile File(Own);
      return File.open(QIODevice::WriteOnly | QIODevice::Truncate) && File.write(Bytes) == Bytes.size();
    };
    const auto Entries = [&] {
      return QString::fromUtf8(ReadAll(FDir->File("Error.log"))).count("MakerServerUnit.CameraList:");
    };

    QCOMPARE(Served(), Default);
    const QByteArray Mine = R"({"cameras": [{"source": "rtspme", "camera": "cam00001", "id": "Mine"}]})";
    QVERIFY(Write(Mine));
    QCOMPARE(Served(), Mine);
    QVERIFY(Write("{\"cameras\": []} edited, and not checked here"));
    QCOMPARE(Served(), QByteArray("{\"cameras\": []} edited, and not checked here"));
    const QByteArray AtLimit(MaxOwnCameraList, ' ');
    QVERIFY(Write(AtLimit));
    QVERIFY(Served() == AtLimit);
    QCOMPARE(Entries(), 0);

    QVERIFY(Write(AtLimit + ' '));
    QCOMPARE(Served(), Default);
    QCOMPARE(Entries(), 1);
    QVERIFY(QFile::remove(Own) && QDir().mkdir(Own));
    QCOMPARE(Served(), Default);
    QCOMPARE(Entries(), 2);
    // A pipe with no writer is not opened (that would wait for ever).
    QVERIFY(QDir(Own).removeRecursively() && ::mkfifo(QFile::encodeName(Own).constData(), 0600) == 0);
    QCOMPARE(Served(), Default);
    QCOMPARE(Entries(), 3);
  }

  // A LiveCams.json that links to a file outside the program folder is not
  // followed (one error entry however often it is asked for); a link to a
  // file inside the folder is.
  void cameraListLinks() {
    QVERIFY(!MakerServerUrl().isEmpty());
    const QString Own = FDir->File("LiveCams.json");
    QTemporaryDir Outside;
    const QString Secret = Outside.filePath("secret.json");
    const QString Inside = FDir->File("cams/mine.json");
    const auto Remove = qScopeGuard([&] {
      QFile::remove(Own);
      QDir(FDir->File("cams")).removeRecursively();
    });
    WriteFile(Secret, R"({"cameras": [], "secret": 1})");
    WriteFile(Inside, R"({"cameras": [], "mine": 1})");
    const QByteArray Default = ReadAll(":/site/ukraine-livecams");
    const auto Entries = [&] {
      return QString::fromUtf8(ReadAll(FDir->File("Error.log"))).count("outside the program folder");
    };
    QVERIFY(QFile::link(Secret, Own));
    QCOMPARE(ServedCameraList(), Default);
    QCOMPARE(ServedCameraList(), Default);
    QCOMPARE(Entries(), 1);
    QVERIFY(QFile::remove(Own) && QFile::link(Inside, Own));
    QCOMPARE(ServedCameraList(), QByteArray(R"({"cameras": [], "mine": 1})"));
    QCOMPARE(Entries(), 1);
  }

  // Clients that ask for a large list and then read nothing share one copy
  // of it: the server's memory does not grow by a list per connection.
  void idleClientsShareTheCameraList() {
    QVERIFY(!MakerServerUrl().isEmpty());
    const QString Own = FDir->File("LiveCams.json");
    const auto Remove = qScopeGuard([&] { QFile::remove(Own); });
    WriteFile(Own, QByteArray(MaxOwnCameraList - 1024, ' '));
    QCOMPARE(ServedCameraList().size(), MaxOwnCameraList - 1024);  // the first one reads it whole
    const qint64 Before = ResidentBytes();
    std::vector<std::unique_ptr<TRawClient>> Idle;
    const QByteArray Get = "GET /ukraine-livecams HTTP/1.1\r\nHost: 127.0.0.1:" +
                           QByteArray::number(BuiltInServerPort()) + "\r\n\r\n";
    for (int I = 0; I < 32; ++I) {
      Idle.push_back(std::make_unique<TRawClient>(BuiltInServerPort()));
      QVERIFY(Idle.back()->Connected());
      Idle.back()->Send(Get);
    }
    QTest::qWait(1500);  // every request answered as far as the clients take
    const qint64 Growth = ResidentBytes() - Before;
    // A copy per connection would be 32 x 16 MiB.
    QVERIFY2(Growth < 128ll * 1024 * 1024, qPrintable(QString::number(Growth)));
    Idle.clear();
  }

  // Idle clients that fill the server, even one that keeps re-opening, do
  // not shut out clients whose heads arrive: a request is answered at once
  // (it waited for the idle ones' head time), and a head that trickles in
  // steadily for longer than the re-opened ones last is still answered.
  void idleClientsDoNotShutOthersOut() {
    QVERIFY(!MakerServerUrl().isEmpty());
    const int Port = BuiltInServerPort();
    const QByteArray Get = "GET /ukraine-livecams HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(Port) + "\r\n\r\n";
    std::atomic<bool> Stop{false};
    std::atomic<int> Opened{0};
    // The server full at once, then a new idle connection every 25 ms, so
    // that each idle one lasts about 1.6 s; the client keeps its newest 200.
    std::thread Flooder([&] {
      std::deque<std::unique_ptr<TRawClient>> Idle;
      while (!Stop) {
        Idle.push_back(std::make_unique<TRawClient>(Port));
        if (Idle.size() > 200) Idle.pop_front();
        if (++Opened > MaxMakerConnections) std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
    });
    const auto Join = qScopeGuard([&] {
      Stop = true;
      Flooder.join();
    });
    QTRY_VERIFY_WITH_TIMEOUT(Opened > MaxMakerConnections + 10, 10000);

    QElapsedTimer Clock;
    Clock.start();
    QVERIFY(GetTextFrom(MakerServerUrl() + "/ukraine-livecams").contains("\"cameras\""));
    QVERIFY2(Clock.elapsed() < 5000, qPrintable(QString::number(Clock.elapsed())));

    // Two bytes every 100 ms: about 3 s for the head.
    TRawClient Slow(Port);
    QVERIFY(Slow.Connected());
    for (qsizetype At = 0; At < Get.size(); At += 2) {
      QCOMPARE(Slow.Send(Get.mid(At, 2)), qint64(Get.mid(At, 2).size()));
      QTest::qWait(100);
    }
    const QByteArray Answer = Slow.ReadAll();
    QVERIFY2(Answer.startsWith("HTTP/1.1 200 ") && Answer.contains("\"cameras\""), Answer.left(200).constData());
  }

  void playerPagePlaysPausesAndMutes() {
    Open("/quorvane/html/Youtube_v5_edge.html");
    FGate->CallScript("loadVideo_Player('spacedAAAAA', 50, 'medium');");
    QTRY_VERIFY_WITH_TIMEOUT(Saw("PlayerReady()"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(Saw("PlayerStateChanged(1)"), 20000);
    FGate->CallScript("pauseVideo();");
    QTRY_VERIFY_WITH_TIMEOUT(Saw("PlayerStateChanged(2)"), 10000);
    QString Muted;
    FGate->CallScript("Do_toggleMute_Player();", [&](const QString& R) { Muted = R; });
    QTRY_COMPARE_WITH_TIMEOUT(Muted, QStringLiteral("True"), 10000);
    FGate->CallScript("Do_toggleMute_Player();", [&](const QString& R) { Muted = R; });
    QTRY_COMPARE_WITH_TIMEOUT(Muted, QStringLiteral("False"), 10000);
    FGate->CallScript("Do_setVolume_Player(30); playVideo();");
    QTRY_VERIFY_WITH_TIMEOUT(FProbe->Calls.count("PlayerStateChanged(1)") == 2, 10000);
    // The clip runs out.
    QTRY_VERIFY_WITH_TIMEOUT(Saw("PlayerStateChanged(0)"), 20000);
  }

  void playerPageReportsErrors() {
    Open("/quorvane/html/Youtube_v5_edge.html");
    FGate->CallScript("loadVideo_Player('unknownVid1', 0, 'small');");
    QTRY_VERIFY_WITH_TIMEOUT(FProbe->Calls.filter("OnError(").size() == 1, 20000);
  }

  void mapPageTalks_data() {
    QTest::addColumn<QString>("page");
    QTest::newRow("English") << "/quorvane/html/GoogleMaps_v5_edge_en.html";
    QTest::newRow("Japanese") << "/quorvane/html/GoogleMaps_v4_edge_jp.html";
  }
  void mapPageTalks() {
    QFETCH(QString, page);
    Open(page);
    QTRY_VERIFY_WITH_TIMEOUT(Saw("MapLoaded()"), 20000);

    QString Count;
    const QString Markers =
        "[{\"index\":0,\"longitude\":30.5233993530273,\"latitude\":50.4500999450684,\"bearing\":90,"
        "\"title\":\"Maidan, Kyiv (north)\",\"videoType\":1},{},{\"index\":2,\"longitude\":24.031099319458,"
        "\"latitude\":49.8396987915039,\"bearing\":270,\"title\":\"Львів\",\"videoType\":0}]";
    FGate->CallScript("setMarkers('" + QString(Markers).replace("'", "\\'") + "');",
                      [&](const QString& R) { Count = R; });
    QTRY_COMPARE_WITH_TIMEOUT(Count, QStringLiteral("2"), 10000);

    // The markers are drawn on the map's canvas: a click where one is drawn.
    const auto ClickAt = [&](double Lat, double Lon) {
      FBrowser->ExecuteScript(QStringLiteral("(function () { quorvaneMap.setView([%1, %2], 8, {animate: false});"
                                             "  var p = quorvaneMap.latLngToContainerPoint([%1, %2]);"
                                             "  var r = quorvaneMap.getContainer().getBoundingClientRect();"
                                             "  var x = r.left + p.x, y = r.top + p.y;"
                                             "  document.elementFromPoint(x, y).dispatchEvent(new MouseEvent('click',"
                                             "    {bubbles: true, cancelable: true, clientX: x, clientY: y}));"
                                             "})();")
                                  .arg(Lat, 0, 'f', 6)
                                  .arg(Lon, 0, 'f', 6));
    };
    ClickAt(49.8396987915039, 24.031099319458);
    QTRY_VERIFY_WITH_TIMEOUT(Saw("MarkerClick(2:Львів)"), 10000);
    ClickAt(50.4500999450684, 30.5233993530273);
    QTRY_VERIFY_WITH_TIMEOUT(Saw("MarkerClick(0:Maidan  Kyiv  north)"), 10000);

    FGate->CallScript("setCenterLatLng(49.5,31.25)");
    QTRY_VERIFY_WITH_TIMEOUT(SawCentre(49.5, 31.25), 10000);
    FGate->CallScript("changeMapType('satellite'); changeMapType('hybrid'); changeMapType('roadmap');");
    FGate->CallScript("setCenterByAddress('Lviv')");
    QTRY_VERIFY_WITH_TIMEOUT(SawCentre(49.8397, 24.0297), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(FProbe->Calls.filter("ZoomChanged(").size() >= 1, 10000);
    FGate->CallScript("setCenterByAddress('Nowhere at all')");
    QTRY_VERIFY_WITH_TIMEOUT(FProbe->Calls.filter("geocodeError(").size() == 1, 10000);
  }

  // Every file a page loads from the CDN names one version and carries the
  // sha384 of exactly that file (as npm installs it) with crossorigin.
  void cdnCodeIsPinnedToItsHash() {
    const QRegularExpression Tag("<(?:script|link)\\b[^>]*%CDN%/npm/([^\"@]+)@([^\"/]+)/([^\"]+)\"[^>]*>");
    const QStringList Pages{LoadTextFromResource("RtspMe_Edge"),
                            ReadAll(":/site/quorvane/html/GoogleMaps_v5_edge_en.html"),
                            ReadAll(":/site/quorvane/html/GoogleMaps_v4_edge_jp.html")};
    for (const QString& Page : Pages) {
      QVERIFY(!Page.isEmpty());
      int Files = 0;
      for (const QRegularExpressionMatch& M : Tag.globalMatch(Page)) {
        const QString Dir = QStringLiteral(QUORVANE_NPM_DIR "/") + M.captured(1);
        const QJsonObject Meta = QJsonDocument::fromJson(ReadAll(Dir + "/package.json")).object();
        QCOMPARE(M.captured(2), Meta.value("version").toString());
        const QByteArray Code = ReadAll(Dir + "/" + M.captured(3));
        QVERIFY2(!Code.isEmpty(), qPrintable(M.captured(3)));
        const QString Hash = QCryptographicHash::hash(Code, QCryptographicHash::Sha384).toBase64();
        QVERIFY2(M.captured(0).contains(" integrity=\"sha384-" + Hash + "\""), qPrintable(M.captured(0)));
        QVERIFY2(M.captured(0).contains(" crossorigin=\"anonymous\""), qPrintable(M.captured(0)));
        ++Files;
      }
      QVERIFY(Files >= 1);
      QVERIFY(!Page.contains("@latest"));
    }
  }

  // The pages run the CDN's code only when its bytes match their hash: the
  // stand-in CDN under /tampered serves each file with one statement added.
  void alteredCdnCodeIsRefused_data() {
    QTest::addColumn<QString>("page");  // empty: the camera page
    QTest::addColumn<QString>("cdn");   // path on the peer
    QTest::addColumn<QString>("loaded");
    const QString Camera, English = "/quorvane/html/GoogleMaps_v5_edge_en.html",
                          Japanese = "/quorvane/html/GoogleMaps_v4_edge_jp.html";
    QTest::newRow("camera page") << Camera << "" << "function,undefined,0";
    QTest::newRow("camera page, altered") << Camera << "/tampered" << "undefined,undefined,0";
    QTest::newRow("English map") << English << "" << "object,undefined,1";
    QTest::newRow("English map, altered") << English << "/tampered" << "undefined,undefined,0";
    QTest::newRow("Japanese map, altered") << Japanese << "/tampered" << "undefined,undefined,0";
  }
  void alteredCdnCodeIsRefused() {
    QFETCH(QString, page);
    QFETCH(QString, cdn);
    QFETCH(QString, loaded);
    const QString Cdn = FPeer->Url(cdn);
    const auto Restore = qScopeGuard([this] { Options->Endpoints()->SetCdn(FPeer->Url()); });
    Options->Endpoints()->SetCdn(Cdn);
    FPeer->ResetRequests();
    if (page.isEmpty()) {
      const QString Html = FillRtspMeTemplate(LoadTextFromResource("RtspMe_Edge"), {"", ""}, false, 50, Cdn);
      OpenLoaded([&](TEdgeBrowser* B) { B->NavigateToString(Html, QUrl(FPeer->Url("/embed/cam00001"))); });
    } else {
      OpenLoaded([&](TEdgeBrowser* B) { B->Navigate(QUrl(MakerServerUrl() + page)); });
    }
    // The library's global, the added statement's mark, the style sheets in effect.
    QCOMPARE(Ask("[typeof (window.Hls || window.L), typeof window.QuorvaneTampered, "
                 "[...document.querySelectorAll('link[integrity]')].filter(l => l.sheet).length]"),
             std::optional<QString>(loaded));
    QVERIFY(!FPeer->Requests().filter(cdn + "/npm/").isEmpty());  // the code was fetched and refused
  }

  // A missing or other version of a pinned package is named, with the script
  // that installs it.
  void setUpCheckNamesWhatIsMissing() {
    QTemporaryDir Dir;
    const auto Write = [&](const QString& Name, const QByteArray& Text) {
      QDir().mkpath(QFileInfo(Dir.filePath(Name)).path());
      QFile F(Dir.filePath(Name));
      QVERIFY(F.open(QIODevice::WriteOnly));
      F.write(Text);
    };
    const QString Npm = Dir.filePath("node_modules"), Pins = Dir.filePath("package.json");
    Write("package.json", R"({"dependencies": {"hls.js": "1.5.20", "leaflet": "1.9.4"}})");
    QCOMPARE(MissingNpmPackages(Npm, Pins), QStringList({"hls.js@1.5.20", "leaflet@1.9.4"}));
    Write("node_modules/hls.js/package.json", R"({"version": "1.5.20"})");
    Write("node_modules/leaflet/package.json", R"({"version": "1.9.3"})");
    QCOMPARE(MissingNpmPackages(Npm, Pins), QStringList({"leaflet@1.9.4"}));
    Write("node_modules/leaflet/package.json", R"({"version": "1.9.4"})");
    QCOMPARE(MissingNpmPackages(Npm, Pins), QStringList());
    QCOMPARE(MissingNpmPackages(Npm, Dir.filePath("none.json")).size(), 1);
    QVERIFY(SetUpMessage("ffmpeg").contains("missing ffmpeg; run ./scripts/setup.sh"));
    // This machine has what the tests need.
    QCOMPARE(MissingSetUp({TSetUpPart::Ffmpeg, TSetUpPart::Python, TSetUpPart::NpmPackages}), QString());
  }

  // Whatever the camera service puts in its addresses, the camera page's
  // script runs and reads them back unchanged.
  void cameraPageKeepsItsValues_data() {
    QTest::addColumn<QString>("poster");
    QTest::addColumn<QString>("stream");
    QTest::newRow("comment opener before a script tag") << "http://p/<!--<script>" << "http://s/<!--<script>x";
    QTest::newRow("script end") << "x'</script><script>window.Injected=1//" << "</SCRIPT>";
    QTest::newRow("quotes and backslashes") << "a\\'\"b\\" << "'\\x3C";
    QTest::newRow("line terminators") << QString("a\nb\rc") + QChar(0x2028) + "d" + QChar(0x2029) << "e\r\n";
    QTest::newRow("placeholder names") << "*ServerUrl*%CDN%var isMuted = false;" << "*Thumbnail*var volume = 0.5;";
  }
  void cameraPageKeepsItsValues() {
    QFETCH(QString, poster);
    QFETCH(QString, stream);
    const QString Html =
        FillRtspMeTemplate(LoadTextFromResource("RtspMe_Edge"), {poster, stream}, true, 70, FPeer->Url());
    OpenLoaded([&](TEdgeBrowser* B) { B->NavigateToString(Html, QUrl(FPeer->Url("/embed/cam00001"))); });
    const std::optional<QString> Answer =
        Ask("JSON.stringify([Thumbnail, ServerUrl, isMuted, volume, typeof playVideo, typeof Hls])");
    QVERIFY2(Answer.has_value(), "the page's script did not run");
    QCOMPARE(QJsonDocument::fromJson(Answer->toUtf8()).array(),
             QJsonArray({poster, stream, true, 0.7, "function", "function"}));
  }

 private:
  std::unique_ptr<TTestAppDir> FDir;
  std::optional<TClosingReset> FCase;
  std::unique_ptr<TLocalPeer> FPeer;
  QWidget FHost;
  std::unique_ptr<TProbe> FProbe;
  std::unique_ptr<TEdgeBrowser> FBrowser;
  std::unique_ptr<TEdgeGate> FGate;
  TMessagePump FPump;
};

QTEST_MAIN(TestMakerPages)
#include "tst_makerpages.moc"
