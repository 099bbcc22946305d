// The "Map" tab end to end, in the real control window and player window
// offscreen, against the local peers: the camera list fetched at start, the
// map page with its markers drawn, a marker click selecting its row, the
// row's menu playing the camera, the centre kept across a restart, and a
// close while thumbnails are still coming. Plus the script strings and the
// marker titles the map controller reads.

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include "LocalPeer.h"
#include "ProgramFixture.h"
#include "TestSupport.h"
#include "app/ApplicationUnit.h"
#include "bridge/EdgeGateUnit.h"
#include "bridge/WebViewUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "settings/IniFileUnit.h"
#include "sources/LiveCamUnit.h"
#include "sources/MakerServerUnit.h"
#include "players/MapCtrlUnit.h"

class TestMap : public TProgramFixture {
  Q_OBJECT

  TMapCtrl* Map() { return FForm->MapCtrl(); }
  QListWidget* CameraList() { return Find<QListWidget>("ListView3"); }
  void OpenMapTab() { Find<QTabWidget>("TabControl1")->setCurrentWidget(Find<QWidget>("TabItem6")); }
  // The Map tab open with its page loaded and the markers drawn (the
  // pictures of the rows come after the markers): what the cases that use
  // the map need, so that each also runs alone.
  void ShowMap() {
    OpenMapTab();
    QVERIFY(Map() != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(Map()->MapIsLoaded(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(RowPicture(0).pixel(40, 22) == 0xFFFF0000, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!Map()->CamListRunning(), 20000);
    CloseMessages();
  }
  // Asks the map page for a value through the map's own bridge (numbered,
  // as the bridge drops an answer that repeats the last one).
  QString AskMap(const QString& Expression) {
    static int Asked = 0;
    const QString Tag = QString::number(++Asked) + QLatin1Char(':');
    QString Answer;
    Map()->Gate()->CallScript("quorvanePost('return=" + Tag + "' + (" + Expression + "));",
                              [&](const QString& R) { Answer = R; });
    (void)QTest::qWaitFor([&] { return !Answer.isEmpty(); }, 2000);
    return Answer.startsWith(Tag) ? Answer.mid(Tag.size()) : QString();
  }
  // Asks until the page answers Expected or Ms have passed; the last answer.
  QString MapAnswers(const QString& Expression, const QString& Expected, int Ms = 10000) {
    QElapsedTimer Clock;
    Clock.start();
    QString Answer;
    while ((Answer = AskMap(Expression)) != Expected && Clock.elapsed() < Ms) QTest::qWait(100);
    return Answer;
  }
  // Clicks where the map draws the marker at Lat, Lon.
  void ClickMarker(double Lat, double Lon) {
    Map()->WebBrowser()->ExecuteScript(QStringLiteral("(function () { quorvaneMap.setView([%1, %2], 9, {animate: false});"
                                                      "  var p = quorvaneMap.latLngToContainerPoint([%1, %2]);"
                                                      "  var r = quorvaneMap.getContainer().getBoundingClientRect();"
                                                      "  var x = r.left + p.x, y = r.top + p.y;"
                                                      "  document.elementFromPoint(x, y).dispatchEvent(new MouseEvent("
                                                      "    'click', {bubbles: true, cancelable: true, clientX: x, clientY: y}));"
                                                      "})();")
                                           .arg(Lat, 0, 'f', 6)
                                           .arg(Lon, 0, 'f', 6));
  }
  QString MessageShown() {
    for (QMessageBox* Box : FForm->findChildren<QMessageBox*>("MapMessage"))
      if (Box->isVisible()) return Box->text();
    return QString();
  }
  void CloseMessages() {
    for (QMessageBox* Box : FForm->findChildren<QMessageBox*>("MapMessage")) Box->close();
  }
  QImage RowPicture(int Row) {
    QWidget* W = CameraList()->itemWidget(CameraList()->item(Row));
    auto* Image2 = W != nullptr ? W->findChild<QLabel*>("Image2") : nullptr;
    return Image2 != nullptr ? Image2->pixmap().toImage() : QImage();
  }
  void WriteSettings(const QString& CameraList, bool SaveMapInfo) {
    TMemIniFile Ini(FDir->File("Quorvane.ini"));
    const QString Peer = FPeer->Url(), Cameras = FPeer->CameraServiceUrl();
    for (const auto& [Key, Value] : std::initializer_list<std::pair<const char*, QString>>{
             {"VideoSite", Peer}, {"ShortLinks", Peer}, {"Cdn", Peer}, {"CameraService", Cameras},
             {"CameraList", CameraList}, {"MapTiles", Peer + "/tiles"}, {"MapImagery", Peer + "/imagery"},
             {"Geocoder", Peer}})
      Ini.WriteString("Endpoints", Key, Value);
    Ini.WriteBool("General", "SaveMapInfo", SaveMapInfo);
    Ini.UpdateFile();
  }

 private slots:
  void scriptStrings_data() {
    QTest::addColumn<QString>("Text");
    QTest::addColumn<QString>("Quoted");
    QTest::newRow("plain") << "roadmap" << "'roadmap'";
    QTest::newRow("apostrophe") << "L'viv" << "'L\\'viv'";
    QTest::newRow("backslash") << "a\\b" << "'a\\\\b'";
    QTest::newRow("a quote escaped already") << "\\'" << "'\\\\\\''";
    QTest::newRow("line ends") << "a\nb\rc" << "'a\\nb\\rc'";
    QTest::newRow("separators") << QString("a") + QChar(0x2028) + "b" + QChar(0x2029) << "'a\\u2028b\\u2029'";
    QTest::newRow("empty") << "" << "''";
  }
  void scriptStrings() {
    QFETCH(QString, Text);
    QFETCH(QString, Quoted);
    QCOMPARE(QuoteScriptString(Text), Quoted);
  }

  void markerTitles_data() {
    QTest::addColumn<QString>("Title");
    QTest::addColumn<int>("Number");  // -1: none
    QTest::newRow("number and name") << "12:Kyiv, Maidan" << 12;
    QTest::newRow("number only") << "3" << 3;
    QTest::newRow("name only") << "Kyiv" << -1;
    QTest::newRow("colon first") << ":5" << -1;
    QTest::newRow("two colons") << "7:a:b" << 7;
    QTest::newRow("empty") << "" << -1;
  }
  void markerTitles() {
    QFETCH(QString, Title);
    QFETCH(int, Number);
    const std::optional<int> N = MarkerNumber(Title);
    QCOMPARE(N.value_or(-1), Number);
  }

  void initTestCase() {
    QUORVANE_REQUIRE_SETUP(TSetUpPart::Ffmpeg, TSetUpPart::Python, TSetUpPart::NpmPackages);
    FDir = std::make_unique<TTestAppDir>();
    const QString Files = FDir->File("files");
    QDir().mkpath(Files);
    QImage Poster(480, 270, QImage::Format_RGB32);
    Poster.fill(Qt::darkCyan);
    QVERIFY(Poster.save(Files + "/poster.png"));
    FPeer = std::make_unique<TLocalPeer>(Files);
    QVERIFY(FPeer->IsRunning());
    WriteSettings(FPeer->Url(), true);
    TMemIniFile Ini(FDir->File("Quorvane.ini"));
    Ini.WriteString("NonUI", "MapLatitude", QLocale::system().toString(49.5));
    Ini.WriteString("NonUI", "MapLongitude", QLocale::system().toString(31.25));
    Ini.UpdateFile();
    Start();
  }
  void cleanupTestCase() {
    Stop();
    StopMakerServer();
    FPeer.reset();
    FDir.reset();
  }

  void theCamerasAreListedAtStart() {
    QListWidget* List = CameraList();
    QCOMPARE(List->count(), 3);
    QCOMPARE(int(LiveCamList.size()), 3);
    const QStringList Titles{"Kyiv, Maidan", "Lviv, Rynok", "Odesa \"Port\""};
    const QList<int> Kinds{24, 26, 24};
    for (int Row = 0; Row < 3; ++Row) {
      QWidget* W = List->itemWidget(List->item(Row));
      QCOMPARE(W->findChild<QLabel*>("Text1")->text(), Titles[Row]);
      QCOMPARE(W->findChild<QLabel*>("Image3")->property("ImageIndex").toInt(), Kinds[Row]);
      QVERIFY(!RowPicture(Row).isNull());  // the placeholder until the map fetches the pictures
    }
    QVERIFY(Map() == nullptr);  // made with its tab
  }

  void theMapShowsTheCamerasAndTheirPictures() {
    OpenMapTab();
    QVERIFY(Map() != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(Map()->MapIsLoaded(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(MessageShown(), QStringLiteral("Marker count: 3"), 20000);
    CloseMessages();
    // The stored centre is shown and sent.
    QTRY_COMPARE_WITH_TIMEOUT(Find<QLineEdit>("Edit3")->text().left(4), QStringLiteral("49.5"), 5000);
    // The map snaps its centre to whole pixels.
    QCOMPARE(MapAnswers("quorvaneMap.getCenter().lat.toFixed(1)", "49.5"), QStringLiteral("49.5"));

    // Each row gets its camera's picture (the peer draws them in one colour).
    const QList<QRgb> Colours{0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    for (int Row = 0; Row < 3; ++Row)
      QTRY_VERIFY_WITH_TIMEOUT(RowPicture(Row).pixel(40, 22) == Colours[Row], 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!Map()->CamListRunning(), 10000);
    QVERIFY(Find<QToolButton>("BtnLiveCamDownload")->isEnabled());

    // The markers are drawn: both kinds' colours are on the map.
    Map()->WebBrowser()->ExecuteScript("quorvaneMap.setView([48.5, 27.5], 6, {animate: false});");
    const auto Shows = [&](QRgb Wanted) {
      const QImage Picture = Map()->WebBrowser()->Grab().convertToFormat(QImage::Format_RGB32);
      for (int Y = 0; Y < Picture.height(); ++Y)
        for (int X = 0; X < Picture.width(); ++X)
          if ((Picture.pixel(X, Y) & 0xFFFFFF) == (Wanted & 0xFFFFFF)) return true;
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(Shows(0xFF1E66D0), 10000);  // camera streams
    QTRY_VERIFY_WITH_TIMEOUT(Shows(0xFFD0341E), 10000);  // live broadcasts
  }

  void aMarkerClickSelectsItsRow() {
    ShowMap();
    ClickMarker(46.4825, 30.7233);
    QTRY_COMPARE_WITH_TIMEOUT(CameraList()->currentRow(), 2, 10000);
    QVERIFY(CameraList()->item(2)->isSelected());
    ClickMarker(49.8419, 24.0311);
    QTRY_COMPARE_WITH_TIMEOUT(CameraList()->currentRow(), 1, 10000);
    QVERIFY(FForm->GetYoutubeCtrl(2)->VideoUrl().isEmpty());  // nothing is played
  }

  void theRowMenuPlaysTheCamera() {
    QListWidget* List = CameraList();
    const QRect Row = List->visualItemRect(List->item(0));
    QTest::mouseClick(List->viewport(), Qt::RightButton, {}, Row.center());
    auto* Menu = FForm->findChild<QMenu*>("PopupMenu1");
    QTRY_VERIFY_WITH_TIMEOUT(Menu->isVisible(), 5000);
    QCOMPARE(List->currentRow(), 0);
    const QString Stream = FPeer->CameraServiceUrl() + "/embed/cam00001/";
    QCOMPARE(FForm->ListviewVideoID(), Stream);
    Menu->findChild<QAction*>("MenuItem2")->trigger();
    Menu->close();

    TYoutubeCtrl* Player = FForm->GetYoutubeCtrl(2);
    QCOMPARE(Player->VideoType(), TVideoType::bsRtsp);
    QCOMPARE(Player->VideoUrl(), Stream);
    QCOMPARE(Find<QLabel>("VideoLocation_2")->text(), QStringLiteral("Kyiv, Maidan"));
    // The peer makes its test stream on the first camera page it serves.
    QTRY_VERIFY_WITH_TIMEOUT(Player->PlayerState() == TPlayerState::psPlaying, 60000);
    Player->Reset();
  }

  void anAddressGoesToTheGeocoderAsTyped() {
    ShowMap();
    FPeer->ResetRequests();
    Find<QLineEdit>("Edit2")->setText("L'viv, \"Rynok\"");
    Find<QToolButton>("SpeedButton3")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!FPeer->Requests().filter("/search?").isEmpty(), 10000);
    const QString Query = FPeer->Requests().filter("/search?").first();
    QVERIFY2(QUrl::fromPercentEncoding(Query.toUtf8()).contains("q=L'viv, \"Rynok\""), qPrintable(Query));
    Find<QToolButton>("ClearEditButton2")->click();
    QVERIFY(Find<QLineEdit>("Edit2")->text().isEmpty());

    // A new map type is sent; the current one again changes nothing.
    auto* Types = Find<QComboBox>("ComboBox1");
    Types->setCurrentIndex(1);
    emit Types->activated(1);
    QCOMPARE(Map()->MapType(), TMapType::mtSatellite);
    QTRY_VERIFY_WITH_TIMEOUT(!FPeer->Requests().filter("/imagery/").isEmpty(), 10000);
    emit Types->activated(1);
    QCOMPARE(Map()->MapType(), TMapType::mtSatellite);
  }

  void theCentreComesBackAfterARestart() {
    ShowMap();
    // Close enough that the map's whole pixels keep two decimals (the zoom
    // the marker clicks leave).
    Map()->WebBrowser()->ExecuteScript("quorvaneMap.setZoom(9, {animate: false});");
    QCOMPARE(MapAnswers("quorvaneMap.getZoom()", "9"), QStringLiteral("9"));
    Map()->Gate()->CallScript("setCenterLatLng(48.25,25.5)");
    QTRY_COMPARE_WITH_TIMEOUT(Find<QLineEdit>("Edit3")->text().left(5), QStringLiteral("48.25"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(Find<QLineEdit>("Edit4")->text().left(4), QStringLiteral("25.5"), 10000);
    Stop();
    TMemIniFile Saved(FDir->File("Quorvane.ini"));
    QCOMPARE(Saved.ReadFloat("NonUI", "MapLatitude", 0), 48.25);
    QCOMPARE(Saved.ReadFloat("NonUI", "MapLongitude", 0), 25.5);

    Start();
    OpenMapTab();
    QTRY_VERIFY_WITH_TIMEOUT(Map()->MapIsLoaded(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(Find<QLineEdit>("Edit3")->text(), QStringLiteral("48.25"), 10000);
    QCOMPARE(MapAnswers("quorvaneMap.getCenter().lng.toFixed(1)", "25.5"), QStringLiteral("25.5"));
    QTRY_VERIFY_WITH_TIMEOUT(!Map()->CamListRunning(), 20000);
    CloseMessages();
  }

  // Without the centre setting the markers still come; a close while a
  // thumbnail is on its way ends at once.
  void closingWhileThePicturesComeEndsAtOnce() {
    Stop();
    WriteSettings(FPeer->Url("/camlist/closing"), false);
    Start();
    QCOMPARE(CameraList()->count(), 3);
    OpenMapTab();
    QSignalSpy Markers(Map(), &TMapCtrl::MarkersSet);
    QTRY_COMPARE_WITH_TIMEOUT(Markers.count(), 1, 20000);
    QCOMPARE(Markers.first().first().toString(), QStringLiteral("3"));
    QVERIFY(Find<QLineEdit>("Edit3")->text().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(RowPicture(0).pixel(40, 22) == 0xFFFF0000, 20000);
    QVERIFY(Map()->CamListRunning());  // the second picture takes 20 s
    QVERIFY(!Find<QToolButton>("BtnLiveCamDownload")->isEnabled());
    QElapsedTimer Clock;
    Clock.start();
    Stop();
    QVERIFY2(Clock.elapsed() < 5000, qPrintable(QString::number(Clock.elapsed())));
    QVERIFY(LiveCamList.empty());
    Start();
  }

 private:
  std::unique_ptr<TTestAppDir> FDir;
  std::unique_ptr<TLocalPeer> FPeer;
};

QUORVANE_TEST_MAIN(TestMap)
#include "tst_map.moc"
