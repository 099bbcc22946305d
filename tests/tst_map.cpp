// The "Map" tab end to end, in the real control window and player window
// offscreen, against the local peers: the camera list fetched at start, the
// map page with its markers drawn, a marker click selecting its row, the
// row's menu playing the camera, the centre kept across a restart, a close
// while thumbnails are still coming, and the note the page shows when its
// code or its tiles do not load. Plus the script strings and the marker
// titles the map controller reads.

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>
#include <QTcpServer>
#include <QTextDocument>
#include <QThread>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QScopeGuard>
#include <QtTest>
#include <memory>
#include <optional>

#include "LocalPeer.h"
#include "ProgramFixture.h"
#include "TestSupport.h"
#include "app/ApplicationUnit.h"
#include "app/MapTabCtrlUnit.h"
#include "app/TourUnit.h"
#include "app/ProgramUnit.h"
#include "app/MapTabUnit.h"
#include "bridge/EdgeGateUnit.h"
#include "bridge/WebViewUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "settings/IniFileUnit.h"
#include "sources/LiveCamUnit.h"
#include "sources/MakerServerUnit.h"
#include "app/MapCtrlUnit.h"
#include "resources/ResourceUnit.h"

class TestMap : public TProgramFixture {
  Q_OBJECT

  TMapCtrl* Map() { return MapCtrl(); }
  QListView* CameraList() { return Find<QListView>("ListView3"); }
  int CameraRows() { return CameraList()->model()->rowCount(); }
  QModelIndex CameraRowAt(int Row) { return CameraList()->model()->index(Row, 0); }
  bool CameraRowSelected(int Row) { return CameraList()->selectionModel()->isSelected(CameraRowAt(Row)); }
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
  // Centres the map on Lat, Lon at Zoom; where the map then draws that
  // point, in the web view's coordinates.
  QPoint ShowAt(double Lat, double Lon, int Zoom) {
    const QString Point = PageValue(QStringLiteral("(function () { quorvaneMap.setView([%1, %2], %3, {animate: false});"
                                                   "  var p = quorvaneMap.latLngToContainerPoint([%1, %2]);"
                                                   "  var r = quorvaneMap.getContainer().getBoundingClientRect();"
                                                   "  return Math.round(r.left + p.x) + ',' + Math.round(r.top + p.y); })()")
                                        .arg(Lat, 0, 'f', 6)
                                        .arg(Lon, 0, 'f', 6)
                                        .arg(Zoom));
    return QPoint(Point.section(',', 0, 0).toInt(), Point.section(',', 1, 1).toInt());
  }
  // The map's picture as the user sees it.
  QImage MapPicture() { return Map()->WebBrowser()->Grab().convertToFormat(QImage::Format_RGB32); }
  // The pixels of Colour within Reach of Centre on the map's picture.
  int PixelsAround(QPoint Centre, int Reach, QRgb Colour) {
    const QImage Picture = MapPicture();
    int Count = 0;
    for (int Y = Centre.y() - Reach; Y <= Centre.y() + Reach; ++Y)
      for (int X = Centre.x() - Reach; X <= Centre.x() + Reach; ++X)
        if (Picture.valid(X, Y) && (Picture.pixel(X, Y) & 0xFFFFFF) == (Colour & 0xFFFFFF)) ++Count;
    return Count;
  }
  // The widget of the web view that takes the mouse, as the user's pointer
  // reaches it.
  QWidget* MapInput() { return Map()->WebBrowser()->View()->focusProxy(); }
  // The hover text shown over the map ("" when none shows) and the number
  // of elements inside it.
  QString HoverText() {
    return PageValue(
        "(function () { var t = document.querySelector('.leaflet-tooltip-pane .leaflet-tooltip'); if (!t) return '';"
        "  var r = t.getBoundingClientRect(), s = getComputedStyle(t);"
        "  if (!(r.width > 0 && r.height > 0 && s.visibility === 'visible' && s.display !== 'none' &&"
        "        Number(s.opacity) > 0)) return '';"
        "  return t.textContent + '|' + t.querySelectorAll('*').length; })()");
  }
  QString MessageShown() {
    for (QMessageBox* Box : FForm->findChildren<QMessageBox*>("MapMessage"))
      if (Box->isVisible()) return Box->text();
    return QString();
  }
  void CloseMessages() {
    for (QMessageBox* Box : FForm->findChildren<QMessageBox*>("MapMessage")) Box->close();
  }
  // The picture camera Row's row shows, as the list paints it.
  QImage RowPicture(int Row) {
    QListView* List = CameraList();
    QImage Painted(CameraList()->viewport()->width(), CameraRow::Height, QImage::Format_ARGB32);
    Painted.fill(Qt::white);
    QPainter Painter(&Painted);
    QStyleOptionViewItem Option;
    Option.initFrom(List->viewport());
    Option.widget = List;
    Option.rect = QRect(0, 0, Painted.width(), Painted.height());
    List->itemDelegate()->paint(&Painter, Option, CameraRowAt(Row));
    Painter.end();
    return Painted.copy(CameraRow::Picture);
  }
  // The placeholder as a row shows it.
  static QImage Placeholder() {
    return NoImageBitmap.scaled(CameraRow::Picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
  }
  // Changed: "Key=Value" entries of "Endpoints" that replace the peer's.
  void WriteSettings(const QString& CameraList, bool SaveMapInfo, const QStringList& Changed = {},
                     bool Japanese = false) {
    TMemIniFile Ini(FDir->File("Quorvane.ini"));
    const QString Peer = FPeer->Url(), Cameras = FPeer->CameraServiceUrl();
    for (const auto& [Key, Value] : std::initializer_list<std::pair<const char*, QString>>{
             {"VideoSite", Peer}, {"ShortLinks", Peer}, {"Cdn", Peer}, {"CameraService", Cameras},
             {"CameraList", CameraList}, {"MapTiles", Peer + "/tiles"}, {"MapImagery", Peer + "/imagery"},
             {"Geocoder", Peer}})
      Ini.WriteString("Endpoints", Key, Value);
    for (const QString& Entry : Changed) Ini.WriteString("Endpoints", Entry.section('=', 0, 0), Entry.section('=', 1));
    Ini.WriteBool("General", "SaveMapInfo", SaveMapInfo);
    Ini.WriteBool("General", "IsJapaneseMode", Japanese);
    Ini.UpdateFile();
  }
  // The page's value of Expression as a string, read from the page itself
  // (the bridge may be busy with the markers); "" when it does not answer.
  QString PageValue(const QString& Expression) {
    auto Answer = std::make_shared<std::optional<QString>>();
    Map()->WebBrowser()->View()->page()->runJavaScript(
        Expression, [Answer](const QVariant& Value) { *Answer = Value.toString(); });
    (void)QTest::qWaitFor([&] { return Answer->has_value(); }, 5000);
    return Answer->value_or(QString());
  }
  // The text of the page's note while it shows over the map, else "".
  QString MapNote() {
    return PageValue(
        "(function () { var n = document.getElementById('quorvane-note'); if (!n) return '';"
        "  var r = n.getBoundingClientRect(), s = getComputedStyle(n);"
        "  var over = r.width > 0 && r.height > 0 && r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 &&"
        "             r.right <= innerWidth && s.display !== 'none' && s.visibility === 'visible';"
        "  return over ? n.textContent : ''; })()");
  }
  // Whether the map's picture shows the note's background.
  bool NoteDrawn() {
    const QImage Picture = Map()->WebBrowser()->Grab().convertToFormat(QImage::Format_RGB32);
    for (int Y = 0; Y < Picture.height(); ++Y)
      for (int X = 0; X < Picture.width(); ++X)
        if ((Picture.pixel(X, Y) & 0xFFFFFF) == 0xFFF8E1) return true;
    return false;
  }
  int ErrorEntries(const QString& Text) { return QString::fromUtf8(ReadAll(FDir->File("Error.log"))).count(Text); }
  static QString ClosedPortUrl() {
    QTcpServer Server;
    if (!Server.listen(QHostAddress::LocalHost, 0)) return QStringLiteral("http://127.0.0.1:1");
    const quint16 Port = Server.serverPort();
    Server.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(Port);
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

  // A camera's title in its row: cut with "…" where the row ends, the whole
  // of it as plain text in the tooltip.
  void cameraTitlesInTheirRows_data() {
    QTest::addColumn<QString>("Title");
    QTest::addColumn<bool>("Cut");
    QTest::newRow("short") << "Kyiv" << false;
    QTest::newRow("long") << "Kharkiv, Freedom Square, north side" << true;
    QTest::newRow("markup is text") << "<b>Lviv</b> &amp; the Rynok square" << true;
    QTest::newRow("none") << "" << false;
  }
  void cameraTitlesInTheirRows() {
    QFETCH(QString, Title);
    QFETCH(bool, Cut);
    QListView View;
    TLiveCamList List;
    List.push_back(std::make_unique<TLiveCamRec>());
    List[0]->Title = Title;
    TCameraRowModel Rows;
    Rows.Show(&List);
    const QFont Font = CameraRowFont(View.font());
    const QString Shown = CameraRowTitle(Title, Font);
    QCOMPARE(Shown.endsWith(QChar(0x2026)), Cut);
    QVERIFY(QFontMetrics(Font).horizontalAdvance(Shown) <= CameraRow::Title.width());
    if (Cut) QVERIFY(Title.startsWith(Shown.chopped(1)));
    else QCOMPARE(Shown, Title);
    const QString ToolTip = Rows.index(0, 0).data(Qt::ToolTipRole).toString();
    QTextDocument Tip;
    Tip.setHtml(ToolTip);
    QCOMPARE(Tip.toPlainText(), Title);
    QCOMPARE(ToolTip.isEmpty(), Title.isEmpty());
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
    QCOMPARE(CameraRows(), 3);
    QCOMPARE(int(LiveCamList.size()), 3);
    const QStringList Titles{"Kyiv, Maidan", "Lviv, Rynok", "Odesa \"Port\""};
    const QList<int> Kinds{24, 26, 24};
    for (int Row = 0; Row < 3; ++Row) {
      QTextDocument Tip;  // the whole title, however the row cuts it
      Tip.setHtml(CameraRowAt(Row).data(Qt::ToolTipRole).toString());
      QCOMPARE(Tip.toPlainText(), Titles[Row]);
      QCOMPARE(CameraRowAt(Row).data(TCameraRowModel::KindImageRole).toInt(), Kinds[Row]);
      QCOMPARE(RowPicture(Row), Placeholder());  // until the map fetches the pictures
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
    // Code and tiles came: no note.
    QTRY_VERIFY_WITH_TIMEOUT(Shows(0xFFD9E6CF), 10000);  // the peer's street tiles
    QCOMPARE(MapNote(), QString());
    QVERIFY(!NoteDrawn());
  }

  void aMarkerClickSelectsItsRow() {
    ShowMap();
    ClickMarker(46.4825, 30.7233);
    QTRY_COMPARE_WITH_TIMEOUT(CameraList()->currentIndex().row(), 2, 10000);
    QVERIFY(CameraRowSelected(2));
    ClickMarker(49.8419, 24.0311);
    QTRY_COMPARE_WITH_TIMEOUT(CameraList()->currentIndex().row(), 1, 10000);
    QVERIFY(FForm->GetYoutubeCtrl(2)->VideoUrl().isEmpty());  // nothing is played
  }

  void theRowMenuPlaysTheCamera() {
    QListView* List = CameraList();
    const QRect Row = List->visualRect(CameraRowAt(0));
    QTest::mouseClick(List->viewport(), Qt::RightButton, {}, Row.center());
    auto* Menu = FForm->findChild<QMenu*>("PopupMenu1");
    QTRY_VERIFY_WITH_TIMEOUT(Menu->isVisible(), 5000);
    QCOMPARE(List->currentIndex().row(), 0);
    const QString Stream = FPeer->CameraServiceUrl() + "/embed/cam00001/";
    QCOMPARE(ListviewVideoID(), Stream);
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

  // Cameras chosen in the list (several, with Ctrl) are what a tour goes
  // through; with none chosen, the whole list.
  void aTourGoesThroughTheChosenCameras() {
    QListView* List = CameraList();
    List->clearSelection();
    QVERIFY(FProgram->TourCameraList());
    QCOMPARE(FProgram->Tour()->Addresses().size(), List->model()->rowCount());
    FProgram->Tour()->Stop();
    QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, List->visualRect(CameraRowAt(0)).center());
    QTest::mouseClick(List->viewport(), Qt::LeftButton, Qt::ControlModifier, List->visualRect(CameraRowAt(2)).center());
    QVERIFY(FProgram->TourCameraList());
    const QStringList Chosen = FProgram->Tour()->Addresses();
    QCOMPARE(Chosen.size(), 2);
    QVERIFY(Chosen[0].endsWith("/embed/cam00001/"));
    // One cell alone: the others keep what they show.
    for (int N = 1; N <= 4; ++N) FForm->GetYoutubeCtrl(N)->Reset();
    QVERIFY(FProgram->TourCameraList(3));
    QCOMPARE(FForm->GetYoutubeCtrl(3)->VideoUrl(), Chosen[0]);
    QVERIFY(FForm->GetYoutubeCtrl(4)->VideoUrl().isEmpty());
    FProgram->Tour()->Stop();
    for (int N = 1; N <= 4; ++N) FForm->GetYoutubeCtrl(N)->Reset();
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

  // A list made anew while the map shows (as one that arrives after the
  // map has loaded) gets its rows and its markers.
  void aListMadeAnewGetsItsMarkers() {
    ShowMap();
    QSignalSpy Markers(Map(), &TMapCtrl::MarkersSet);
    TLiveCamList Other;
    for (const char* Colour : {"00ffff", "ff00ff"}) {
      auto Rec = std::make_unique<TLiveCamRec>();
      InitLiveCamRec(Rec.get(), FPeer->CameraServiceUrl() + "/embed/cam00001/", TVideoType::bsRtsp);
      Rec->Title = Colour;
      Rec->Location = {30.5f, 50.5f, 0};
      Rec->ThumbnailUrl = FPeer->Url("/camthumb/ok/") + Colour + ".png";
      Other.push_back(std::move(Rec));
    }
    LiveCamList = std::move(Other);
    FProgram->MapTab()->SetRtspMeResult(LiveCamList);
    QCOMPARE(CameraRows(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(Markers.count(), 1, 20000);
    QCOMPARE(Markers.first().first().toString(), QStringLiteral("2"));
    QCOMPARE(PageValue("quorvaneMarkers.count"), QStringLiteral("2"));
    QTRY_VERIFY_WITH_TIMEOUT(RowPicture(1).pixel(40, 22) == 0xFFFF00FF, 20000);
    CloseMessages();
    Stop();
    Start();
  }

  // Of a list of 10,000 cameras, only the rows in view and a few around
  // them get their pictures, wherever the list is scrolled to; a marker far
  // down the list selects its row and brings it into view.
  void aLongListFetchesThePicturesOfTheRowsInView() {
    const auto Colour = [](int I) { return QStringLiteral("%1").arg(0x100000 + I * 7, 6, 16, QLatin1Char('0')); };
    QByteArray Document = "{\"cameras\":[";
    for (int I = 0; I < 10000; ++I)
      Document += QStringLiteral("%1{\"source\":\"rtspme\",\"camera\":\"cam%2\",\"id\":\"Camera %2\","
                                 "\"center\":[%3,%4],\"thumbnail\":\"%5\"}")
                      .arg(I > 0 ? "," : "")
                      .arg(I)
                      .arg(24 + (I % 100) * 0.1)
                      .arg(46 + (I / 100) * 0.05)
                      .arg(FPeer->Url("/camthumb/ok/") + Colour(I) + ".png")
                      .toUtf8();
    WriteFile(FDir->File("LiveCams.json"), Document + "]}");
    Stop();
    WriteSettings(QString(), true);  // the list of the built-in server
    Start();
    QCOMPARE(CameraRows(), 10000);
    FPeer->ResetRequests();
    OpenMapTab();
    QSignalSpy Markers(Map(), &TMapCtrl::MarkersSet);
    QTRY_COMPARE_WITH_TIMEOUT(Markers.count(), 1, 30000);
    QCOMPARE(Markers.first().first().toString(), QStringLiteral("10000"));
    QTRY_COMPARE_WITH_TIMEOUT(MessageShown(), QStringLiteral("Marker count: 10000"), 10000);

    QListView* List = CameraList();
    // Rows in view, and at most as many again on either side.
    const int InView = List->viewport()->height() / CameraRow::Height + 1;
    const int Bound = InView + 2 * TRtspMeCamList::ThumbnailsAhead;
    const auto PicturesInView = [&] {
      const int First = List->indexAt(QPoint(1, 1)).row();
      const int Last = List->indexAt(QPoint(1, List->viewport()->height() - 1)).row();
      if (First < 0 || Last < First) return false;
      for (int Row = First; Row <= Last; ++Row)
        if (RowPicture(Row).pixel(40, 22) != (0xFF000000 | Colour(Row).toUInt(nullptr, 16))) return false;
      return true;
    };
    const auto Asked = [&] { return int(FPeer->Requests().filter("/camthumb/").size()); };
    QTRY_VERIFY_WITH_TIMEOUT(PicturesInView(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!Map()->CamListRunning(), 20000);
    QTest::qWait(500);
    QVERIFY2(Asked() <= Bound, qPrintable(QString::number(Asked())));

    List->scrollTo(CameraRowAt(5000), QAbstractItemView::PositionAtTop);
    QTRY_VERIFY_WITH_TIMEOUT(PicturesInView(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!Map()->CamListRunning(), 20000);
    QTest::qWait(500);
    QVERIFY2(Asked() <= 2 * Bound, qPrintable(QString::number(Asked())));
    QVERIFY(LiveCamList[9999]->Thumbnail.isNull());

    Map()->MarkerClick("9999:Camera 9999");
    QCOMPARE(List->currentIndex().row(), 9999);
    QVERIFY(CameraRowSelected(9999));
    QVERIFY(List->viewport()->rect().intersects(List->visualRect(CameraRowAt(9999))));
    QTRY_VERIFY_WITH_TIMEOUT(PicturesInView(), 20000);

    CloseMessages();
    QFile::remove(FDir->File("LiveCams.json"));
    Stop();
    WriteSettings(FPeer->Url(), true);
    Start();
  }

  // Without the centre setting the markers still come; a close while a
  // thumbnail is on its way ends at once.
  void closingWhileThePicturesComeEndsAtOnce() {
    Stop();
    WriteSettings(FPeer->Url("/camlist/closing"), false);
    Start();
    QCOMPARE(CameraRows(), 3);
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

  // The markers are one canvas drawn from the marker index: each camera's
  // marker under the pointer shows its title as text and a click selects its
  // row; where markers would overlap, one circle with their number stands
  // for them until the map is zoomed in.
  void markersOnOneCanvas() {
    ShowMap();
    const QString Markup = "<b>Lviv</b> & <img src=x onerror=\"quorvanePost('MarkerClick(0)')\">";
    QString Json = "[{\"index\":0,\"longitude\":30.52,\"latitude\":50.45,\"bearing\":90,\"title\":\"Kyiv, Maidan\","
                   "\"videoType\":1},{\"index\":1,\"longitude\":24.03,\"latitude\":49.84,\"bearing\":180,\"title\":\"" +
                   QString(Markup).replace("\"", "\\\"") + "\",\"videoType\":0}";
    for (int I = 0; I < 4; ++I)  // four cameras about 75 m apart
      Json += QStringLiteral(",{\"index\":2,\"longitude\":%1,\"latitude\":%2,\"bearing\":0,\"title\":\"Group %3\","
                             "\"videoType\":%4}")
                  .arg(33.0 + (I % 2) * 0.001, 0, 'f', 4)
                  .arg(47.0 + (I / 2) * 0.001, 0, 'f', 4)
                  .arg(I)
                  .arg(I % 2);
    Json += "]";
    const auto Restore = qScopeGuard([this] {
      Map()->SetMarkerJson(GetMarkerJson(LiveCamList));
      (void)QTest::qWaitFor([this] { return PageValue("quorvaneMarkers.count") == QStringLiteral("3"); }, 20000);
      QTest::qWait(500);
      CloseMessages();
    });
    // (The page's answer may still be on its way for the program's own
    // markers, so the page's count tells when these are in.)
    Map()->SetMarkerJson(Json);
    QTRY_COMPARE_WITH_TIMEOUT(PageValue("quorvaneMarkers.count"), QStringLiteral("6"), 20000);

    // A marker: its kind's colour around its white centre.
    const QPoint Lviv = ShowAt(49.84, 24.03, 9);
    QTRY_VERIFY_WITH_TIMEOUT(PixelsAround(Lviv + QPoint(0, 5), 0, 0xFFD0341E) == 1, 10000);
    QCOMPARE(PixelsAround(Lviv, 0, 0xFFFFFFFF), 1);
    // The pointer over it shows the title, markup and all, as text.
    QTest::mouseMove(MapInput(), Lviv + QPoint(40, 40));
    QTest::mouseMove(MapInput(), Lviv);
    QTRY_COMPARE_WITH_TIMEOUT(HoverText(), Markup + "|1", 10000);
    QTest::mouseMove(MapInput(), Lviv + QPoint(60, 60));
    QTRY_COMPARE_WITH_TIMEOUT(HoverText(), QString(), 10000);
    // A click selects its row (the title's markup never ran: row 0 would be
    // selected by it).
    QTest::mouseClick(MapInput(), Qt::LeftButton, {}, Lviv);
    QTRY_COMPARE_WITH_TIMEOUT(CameraList()->currentIndex().row(), 1, 10000);
    QTest::qWait(300);
    QCOMPARE(CameraList()->currentIndex().row(), 1);
    const QPoint Kyiv = ShowAt(50.45, 30.52, 9);
    QTRY_VERIFY_WITH_TIMEOUT(PixelsAround(Kyiv + QPoint(0, 5), 0, 0xFF1E66D0) == 1, 10000);
    QTest::mouseClick(MapInput(), Qt::LeftButton, {}, Kyiv);
    QTRY_COMPARE_WITH_TIMEOUT(CameraList()->currentIndex().row(), 0, 10000);

    // Far out the four overlap: one circle of the clusters' colour, no
    // marker colour around it, and its number as the hover text.
    const QPoint Group = ShowAt(47.0005, 33.0005, 6);
    QTRY_VERIFY_WITH_TIMEOUT(PixelsAround(Group, 12, 0xFF6B4FBB) > 150, 10000);
    QCOMPARE(PixelsAround(Group, 25, 0xFF1E66D0) + PixelsAround(Group, 25, 0xFFD0341E), 0);
    QTest::mouseMove(MapInput(), Group + QPoint(40, 40));
    QTest::mouseMove(MapInput(), Group);
    QTRY_COMPARE_WITH_TIMEOUT(HoverText(), QStringLiteral("4|1"), 10000);
    // Zoomed in, each has its own marker and the circle is gone.
    ShowAt(47.0005, 33.0005, 16);
    QTRY_COMPARE_WITH_TIMEOUT(PixelsAround(Group, 200, 0xFF6B4FBB), 0, 10000);
    for (int I = 0; I < 4; ++I) {
      const QString Point = PageValue(QStringLiteral("(function () { var p = quorvaneMap.latLngToContainerPoint([%1, %2]);"
                                                     "  return Math.round(p.x) + ',' + Math.round(p.y); })()")
                                          .arg(47.0 + (I / 2) * 0.001, 0, 'f', 4)
                                          .arg(33.0 + (I % 2) * 0.001, 0, 'f', 4));
      const QPoint At(Point.section(',', 0, 0).toInt(), Point.section(',', 1, 1).toInt());
      QVERIFY2(PixelsAround(At + QPoint(0, 5), 0, I % 2 ? 0xFF1E66D0 : 0xFFD0341E) == 1, qPrintable(Point));
    }
    // A click on the circle zooms in until its cameras part.
    ShowAt(47.0005, 33.0005, 6);
    QTRY_VERIFY_WITH_TIMEOUT(PixelsAround(Group, 12, 0xFF6B4FBB) > 150, 10000);
    QTest::mouseClick(MapInput(), Qt::LeftButton, {}, Group);
    QTRY_VERIFY_WITH_TIMEOUT(PageValue("quorvaneMap.getZoom()").toInt() > 6, 10000);
  }

  // When the map's code or its tiles do not load, a note over the map says
  // which (as text), and the log has one entry for it; tiles that load later
  // take the note away.
  void theMapSaysWhatDidNotLoad_data() {
    QTest::addColumn<QStringList>("Changed");  // endpoints
    QTest::addColumn<bool>("Japanese");
    QTest::addColumn<QStringList>("Said");     // what the note says, in part
    QTest::addColumn<QString>("Logged");
    const QString Closed = ClosedPortUrl(), Peer = FPeer->Url();
    QTest::newRow("CDN unreachable") << QStringList{"Cdn=" + Closed} << false
                                     << QStringList{"map library", "CDN", Closed} << "the map library";
    QTest::newRow("CDN code altered") << QStringList{"Cdn=" + Peer + "/tampered"} << false
                                      << QStringList{"map library", "CDN", Peer} << "the map library";
    QTest::newRow("marker index altered") << QStringList{"Cdn=" + Peer + "/altered/supercluster"} << false
                                          << QStringList{"marker index", "CDN", Peer} << "the map library";
    QTest::newRow("tiles unreachable") << QStringList{"MapTiles=" + Closed + "/tiles"} << false
                                       << QStringList{"Map tiles", Closed} << "map tiles";
    QTest::newRow("tiles refused, Japanese") << QStringList{"MapTiles=" + Peer + "/missing-tiles"} << true
                                             << QStringList{"地図タイル", Peer} << "map tiles";
  }
  void theMapSaysWhatDidNotLoad() {
    QFETCH(QStringList, Changed);
    QFETCH(bool, Japanese);
    QFETCH(QStringList, Said);
    QFETCH(QString, Logged);
    Stop();
    WriteSettings(FPeer->Url(), true, Changed, Japanese);
    Start();
    const int Entries = ErrorEntries("TMapCtrl.MapFailed");
    OpenMapTab();
    QSignalSpy PageLoaded(Map()->WebBrowser()->View(), &QWebEngineView::loadFinished);
    QTRY_VERIFY_WITH_TIMEOUT(!PageLoaded.isEmpty(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!MapNote().isEmpty(), 20000);
    const QString Note = MapNote();
    for (const QString& Part : Said) QVERIFY2(Note.contains(Part), qPrintable(Note));
    QTRY_VERIFY_WITH_TIMEOUT(NoteDrawn(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(ErrorEntries("TMapCtrl.MapFailed"), Entries + 1, 5000);
    QVERIFY(QString::fromUtf8(ReadAll(FDir->File("Error.log"))).contains("TMapCtrl.MapFailed:" + Logged));
    QTest::qWait(1000);  // every failing tile has failed by now: still one entry
    QCOMPARE(ErrorEntries("TMapCtrl.MapFailed"), Entries + 1);

    if (Note.contains("marker index")) {
      // The map itself shows, only the markers cannot come.
      QTRY_VERIFY_WITH_TIMEOUT(Map()->MapIsLoaded(), 20000);
      QCOMPARE(PageValue("typeof window.Supercluster + ',' + typeof window.L"), QStringLiteral("undefined,object"));
    }
    if (Logged == "map tiles") {
      // The markers still come; imagery that loads takes the note away.
      QTRY_VERIFY_WITH_TIMEOUT(Map()->MapIsLoaded(), 20000);
      auto* Types = Find<QComboBox>("ComboBox1");
      Types->setCurrentIndex(1);
      emit Types->activated(1);
      QTRY_COMPARE_WITH_TIMEOUT(MapNote(), QString(), 10000);
      QTRY_VERIFY_WITH_TIMEOUT(!NoteDrawn(), 5000);
    }
    CloseMessages();
    Stop();
    WriteSettings(FPeer->Url(), true);
    Start();
  }

  // The tiles' wait counts only time in which the page's requests could
  // move: a tile server that never answers is named once the wait is over,
  // while the program held up for longer than the wait, with the page's tile
  // requests held up with it, is no failure of the tiles.
  void theTilesWaitCountsOnlyWhileRequestsMove_data() {
    QTest::addColumn<bool>("Silent");  // the imagery server; else the program is held
    QTest::newRow("a server that never answers") << true;
    QTest::newRow("the program held up") << false;
  }
  void theTilesWaitCountsOnlyWhileRequestsMove() {
    QFETCH(bool, Silent);
    QTcpServer Quiet;  // takes connections, answers nothing
    QVERIFY(Quiet.listen(QHostAddress::LocalHost, 0));
    const QString QuietUrl = QStringLiteral("http://127.0.0.1:%1").arg(Quiet.serverPort());
    Stop();
    WriteSettings(FPeer->Url(), true, Silent ? QStringList{"MapImagery=" + QuietUrl} : QStringList());
    Start();
    ShowMap();
    const int Entries = ErrorEntries("TMapCtrl.MapFailed");
    QCOMPARE(PageValue("quorvaneTileWait.ms = 4000"), QStringLiteral("4000"));
    if (Silent) {
      auto* Types = Find<QComboBox>("ComboBox1");
      Types->setCurrentIndex(1);
      emit Types->activated(1);
      QTRY_VERIFY_WITH_TIMEOUT(MapNote().contains(QuietUrl), 15000);
      QVERIFY2(MapNote().contains("Map tiles"), qPrintable(MapNote()));
      QTRY_COMPARE_WITH_TIMEOUT(ErrorEntries("TMapCtrl.MapFailed"), Entries + 1, 5000);
      QVERIFY(QString::fromUtf8(ReadAll(FDir->File("Error.log"))).contains("map tiles did not load from " + QuietUrl));
    } else {
      // The page turns to imagery while the program's main thread sleeps
      // for longer than the wait.
      QCOMPARE(PageValue("setTimeout(function () { changeMapType('satellite'); }, 300), 'set'"),
               QStringLiteral("set"));
      QThread::msleep(7000);
      const auto Shows = [&](QRgb Wanted) {
        const QImage Picture = MapPicture();
        for (int Y = 0; Y < Picture.height(); ++Y)
          for (int X = 0; X < Picture.width(); ++X)
            if ((Picture.pixel(X, Y) & 0xFFFFFF) == (Wanted & 0xFFFFFF)) return true;
        return false;
      };
      QTRY_VERIFY_WITH_TIMEOUT(Shows(0xFF9CA88A), 10000);  // the peer's imagery
      QTest::qWait(3000);
      QCOMPARE(MapNote(), QString());
      QCOMPARE(ErrorEntries("TMapCtrl.MapFailed"), Entries);
    }
    CloseMessages();
    Stop();
    WriteSettings(FPeer->Url(), true);
    Start();
  }

 private:
  std::unique_ptr<TTestAppDir> FDir;
  std::unique_ptr<TLocalPeer> FPeer;
};

QUORVANE_TEST_MAIN(TestMap)
#include "tst_map.moc"
