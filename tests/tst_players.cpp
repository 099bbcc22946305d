// The players' rules that need no page: classification, quality, the load
// script, state names and colours, the clock's time zone, the camera page
// template, and the watch history's file.

#include <QListWidget>
#include <QtTest>

#include "TestSupport.h"
#include "players/RtspMePageUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "resources/ResourceUnit.h"
#include "stores/HistoryUnit.h"

class TestPlayers : public QObject {
  Q_OBJECT

 private slots:
  void init() { AppClosing = false; }

  void classification_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("id");
    const int Camera = int(TInputKind::ikCamera), Video = int(TInputKind::ikVideoID),
              Direct = int(TInputKind::ikDirect), Empty = int(TInputKind::ikEmpty);
    QTest::newRow("camera page") << "https://rtsp.me/embed/AbCd1234/" << Camera << "";
    QTest::newRow("11 characters of anything") << "a b\"c'd\\e<f" << Video << "a b\"c'd\\e<f";
    QTest::newRow("watch URL") << "https://www.youtube.com/watch?v=aBcDeFgHiJk" << Video << "aBcDeFgHiJk";
    QTest::newRow("watch URL with more after the ID")
        << "https://www.youtube.com/watch?v=aBcDeFgHiJk&t=5" << Direct << "";
    QTest::newRow("short link") << "https://youtu.be/aBcDeFgHiJk" << Video << "aBcDeFgHiJk";
    QTest::newRow("short link without the slash") << "https://youtu.be/xaBcDeFgHiJk" << Direct << "";
    QTest::newRow("other page") << "https://example.org/page" << Direct << "";
    QTest::newRow("empty") << "" << Empty << "";
  }
  void classification() {
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(QString, id);
    const TInputClass C = ClassifyInput(text, "rtsp.me", "www.youtube.com", "youtu.be");
    QCOMPARE(int(C.Kind), kind);
    QCOMPARE(C.VideoID, id);
  }

  void qualityByHeight_data() {
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("quality");
    QTest::newRow("2160") << 2160 << "hd1080";
    QTest::newRow("1916") << 1916 << "hd1080";
    QTest::newRow("1080") << 1080 << "hd720";
    QTest::newRow("716") << 716 << "hd720";
    QTest::newRow("540") << 540 << "large";
    QTest::newRow("476") << 476 << "large";
    QTest::newRow("360") << 360 << "medium";
    QTest::newRow("355") << 355 << "small";
  }
  void qualityByHeight() {
    QFETCH(int, height);
    QFETCH(QString, quality);
    QCOMPARE(QualityForHeight(height), quality);
  }

  void loadScriptAndStates() {
    QCOMPARE(LoadVideoScript("aBcDeFgHiJk", 50, "hd720"), QStringLiteral("loadVideo_Player(\"aBcDeFgHiJk\",50,\"hd720\")"));
    QCOMPARE(LoadVideoScript("a\");x(\"\\yz", 0, "small"),
             QStringLiteral("loadVideo_Player(\"a\\\");x(\\\"\\\\yz\",0,\"small\")"));
    QCOMPARE(PlayerStateName(TPlayerState::psUnstarted), QStringLiteral("Unstarted,"));
    QCOMPARE(PlayerStateName(TPlayerState::psPlaying), QStringLiteral("Playing"));
    QCOMPARE(PlayerStateColor(TPlayerState::psPlaying), 0xFF00CC00u);
    QCOMPARE(PlayerStateColor(TPlayerState::psPaused), 0xFFFFA500u);
    QCOMPARE(PlayerStateColor(TPlayerState::psReady), 0xFF0000FFu);
    QCOMPARE(PlayerStateName(TPlayerState(1 + 1)), QStringLiteral("Playing"));  // page code 1
  }

  void timeZones_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("heading");
    QTest::newRow("0") << "0" << 0 << "LocalTime (UTC +0)";
    QTest::newRow("+8") << "+8" << 480 << "LocalTime (UTC +8)";
    QTest::newRow("-4:30") << "-4:30" << -270 << "LocalTime (UTC -4:30)";
    QTest::newRow("5:45") << "5:45" << 345 << "LocalTime (UTC +5:45)";
    QTest::newRow("empty") << "" << 0 << "LocalTime (UTC +)";
    QTest::newRow("blanks and junk") << " 3x:1 " << 181 << "LocalTime (UTC + 3x:1 )";
  }
  void timeZones() {
    QFETCH(QString, setting);
    QFETCH(int, minutes);
    QFETCH(QString, heading);
    QCOMPARE(TimeZoneOffsetMinutes(setting), minutes);
    QCOMPARE(TimeZoneHeading(setting), heading);
  }

  void cameraTemplate() {
    const QString Template = LoadTextFromResource("RtspMe_Edge");
    QVERIFY(Template.contains("const ServerUrl = '*ServerUrl*';"));
    QVERIFY(Template.contains("const Thumbnail = '*Thumbnail*';"));
    QVERIFY(Template.contains("var isMuted = false;"));
    QVERIFY(Template.contains("var volume = 0.5;"));
    const TRtspMePage Page = ParseRtspMePage(
        "<video poster=\"http://p/x.jpg\"></video><script>var n_url = \"http://s/index.m3u8?token=1\";</script>");
    QCOMPARE(Page.PosterUrl, QStringLiteral("http://p/x.jpg"));
    QCOMPARE(Page.StreamUrl, QStringLiteral("http://s/index.m3u8"));
    const QString Html = FillRtspMeTemplate(Template, Page, true, 100, "http://cdn");
    QVERIFY(Html.contains("const ServerUrl = 'http://s/index.m3u8';"));
    QVERIFY(Html.contains("var isMuted = true;"));
    QVERIFY(Html.contains("var volume = 1.00;"));
    QVERIFY(Html.contains("http://cdn/npm/hls.js@latest"));
    QVERIFY(FillRtspMeTemplate(Template, Page, false, 0, "c").contains("var volume = 0.00;"));
    // Foreign addresses cannot leave their strings or the script element.
    const QString Evil = FillRtspMeTemplate(Template, {"x'</script><script>alert(1)//", "a\\'\nb"}, false, 50, "c");
    QVERIFY(Evil.contains("const Thumbnail = 'x\\'<\\/script><script>alert(1)//';"));
    QVERIFY(Evil.contains("const ServerUrl = 'a\\\\\\'\\nb';"));
    QVERIFY(!Evil.contains("</script><script>alert"));
  }

  void historyFile() {
    TTestAppDir Dir;
    ImagesDir = Dir.File("Images");
    QDir().mkpath(ImagesDir);
    NoImageBitmap = QImage(120, 67, QImage::Format_ARGB32);
    NoImageBitmap.fill(Qt::gray);
    QFile File(Dir.File("History.dat"));
    QVERIFY(File.open(QIODevice::WriteOnly));
    File.write("\xEF\xBB\xBF"
               "old00000001,-2209161600,1714568645,Old, with, commas  \r\n"
               "threeFields,1,2\r\n"
               "badTime0001,x,1714568000,Broken\r\n"
               "\r\n"
               "new00000001,-2209161600,1714568700,\r\n");
    File.close();
    {
      QListWidget List;
      THistory History(&List);
      QCOMPARE(History.Count(), 2);
      QCOMPARE(List.count(), 2);
      QCOMPARE(History.Rec(0)->ID, QStringLiteral("new00000001"));
      QCOMPARE(History.Rec(0)->Title, QString());
      QCOMPARE(History.Rec(1)->Title, QStringLiteral("Old, with, commas"));
      QCOMPARE(History.Rec(1)->Thumbnail.size(), QSize(120, 67));  // the placeholder's copy
      QVERIFY(!History.Dirty());

      auto Again = std::make_unique<TVideoRec>();
      Again->ID = "old00000001";
      Again->Title = "Two\r\nlines";
      Again->DateTime = DateTimeFromQt(QDateTime(QDate(2024, 6, 1), QTime(9, 0)));
      History.Add(std::move(Again));
      QCOMPARE(History.Count(), 2);
      QCOMPARE(History.Rec(0)->ID, QStringLiteral("old00000001"));
      QVERIFY(History.Dirty());
      QVERIFY(History.GetThumbnail("missing") == nullptr);
    }  // saved when destroyed
    const QByteArray Bytes = ReadAll(Dir.File("History.dat"));
    QVERIFY(Bytes.startsWith("\xEF\xBB\xBF"));
    const QString Saved = QString::fromUtf8(Bytes.mid(3));
    QCOMPARE(Saved, QStringLiteral("old00000001,-2209161600,") +
                        QString::number(DateTimeToUnixSeconds(DateTimeFromQt(QDateTime(QDate(2024, 6, 1), QTime(9, 0))))) +
                        ",Two lines\r\nnew00000001,-2209161600,1714568700,\r\n");
    QCOMPARE(DateTimeToUnixSeconds(DateTimeFromQt(QDateTime(QDate(2024, 5, 1), QTime(13, 4, 5)))), 1714568645);
    QCOMPARE(DateTimeToUnixSeconds(TDateTime()), -2209161600LL);
    QVERIFY(ReadAll(Dir.File("Error.log")).contains("THistory.Create:"));
  }
};

QTEST_MAIN(TestPlayers)
#include "tst_players.moc"
