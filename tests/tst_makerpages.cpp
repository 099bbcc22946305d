// The maker's pages, served by the built-in server, in real offscreen web
// views: the player page drives the (stand-in) video site's player API and
// reports real state changes of a clip that plays; the map pages load
// Leaflet from the (stand-in) CDN and talk to the program.

#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include "BridgeProbe.h"
#include "LocalPeer.h"
#include "TestSupport.h"
#include "bridge/EdgeGateUnit.h"
#include "bridge/WebViewUnit.h"
#include "settings/OptionsUnit.h"
#include "sources/HttpClientUnit.h"
#include "sources/MakerServerUnit.h"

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

 private slots:
  void initTestCase() {
    FDir = std::make_unique<TTestAppDir>();
    const QString Files = FDir->File("files");
    QDir().mkpath(Files);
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
    Options = new TOptions(nullptr, nullptr, nullptr, nullptr, nullptr);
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
  void init() { AppClosing = false; }
  void cleanup() {
    FGate.reset();
    FBrowser.reset();
    FProbe.reset();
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

    FBrowser->ExecuteScript("document.querySelectorAll('.leaflet-marker-icon')[1].click();");
    QTRY_VERIFY_WITH_TIMEOUT(Saw("MarkerClick(2:Львів)"), 10000);
    FBrowser->ExecuteScript("document.querySelectorAll('.leaflet-marker-icon')[0].click();");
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

 private:
  std::unique_ptr<TTestAppDir> FDir;
  std::unique_ptr<TLocalPeer> FPeer;
  QWidget FHost;
  std::unique_ptr<TProbe> FProbe;
  std::unique_ptr<TEdgeBrowser> FBrowser;
  std::unique_ptr<TEdgeGate> FGate;
  TMessagePump FPump;
};

QTEST_MAIN(TestMakerPages)
#include "tst_makerpages.moc"
