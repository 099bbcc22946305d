// Network reads against the local peer: the HTTP client, text and picture
// fetches, thumbnails, video details, embeddability and camera pages; plus
// the small shared routines that go with them.

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QtTest>

#include "LocalPeer.h"
#include "TestSupport.h"
#include "resources/ResourceUnit.h"
#include "settings/OptionsUnit.h"
#include "sources/CommonUnit.h"
#include "sources/HttpClientUnit.h"
#include "sources/JsonPathUnit.h"
#include "sources/ThumbnailUnit.h"
#include "sources/VideoDetailsUnit.h"

namespace {

constexpr int ReadTimeoutMs = 1500;

// 480 x 360: red above y = 45, green from 45 to 314, blue from 315.
QImage BandPicture() {
  QImage P(480, 360, QImage::Format_ARGB32);
  P.fill(Qt::green);
  QPainter G(&P);
  G.fillRect(0, 0, 480, 45, Qt::red);
  G.fillRect(0, 315, 480, 45, Qt::blue);
  return P;
}

bool IsGreen(QRgb C) { return qGreen(C) > 200 && qRed(C) < 60 && qBlue(C) < 60; }

}  // namespace

class TestNetwork : public QObject {
  Q_OBJECT

  QString ErrorLog() const { return QString::fromUtf8(ReadAll(FDir->File("Error.log"))); }

 private slots:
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
    Garbage.write(QByteArray(5000, '\x42'));
    Garbage.close();

    FPeer = std::make_unique<TLocalPeer>(Files);
    QVERIFY(FPeer->IsRunning());
    QFile Ini(FDir->File("Quorvane.ini"));
    QVERIFY(Ini.open(QIODevice::WriteOnly));
    Ini.write(QStringLiteral("[BasicConnection]\r\nReadTimeout=%1\r\nConnectTimeout=3000\r\n"
                             "[Endpoints]\r\nVideoSite=%2\r\nShortLinks=%2\r\nCameraService=%2\r\n")
                  .arg(ReadTimeoutMs)
                  .arg(FPeer->Url())
                  .toUtf8());
    Ini.close();
    Options = new TOptions(nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  void cleanupTestCase() {
    delete Options;
    Options = nullptr;
    FPeer.reset();
    FDir.reset();
  }
  void init() {
    AppClosing = false;
    QFile::remove(FDir->File("Error.log"));
    FPeer->ResetRequests();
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
    const QJsonDocument Doc = QJsonDocument::fromJson(
        "{\"title\":\"T\",\"isLive\":true,\"thumbnail\":{\"thumbnails\":[{\"url\":\"u0\",\"width\":480},{\"url\":\"u1\"}]}}");
    const std::optional<QJsonValue> V = JsonPathValue(Doc.object(), path);
    QCOMPARE(V ? JsonText(*V) : QStringLiteral("<none>"), text);
  }

  void thumbnailCrop() {
    QImage Target(120, 67, QImage::Format_ARGB32);
    DrawThumbnailCrop(BandPicture(), Target);
    for (int Y : {0, 1, 33, 65, 66})
      for (int X : {0, 60, 119}) QVERIFY2(IsGreen(Target.pixel(X, Y)), qPrintable(QString("%1,%2").arg(X).arg(Y)));

    // Wider than 16:9: the window reaches beyond the picture, which stays black.
    QImage Wide(400, 100, QImage::Format_ARGB32);
    Wide.fill(Qt::green);
    DrawThumbnailCrop(Wide, Target);
    QCOMPARE(Target.pixel(60, 0), qRgba(0, 0, 0, 255));
    QCOMPARE(Target.pixel(60, 66), qRgba(0, 0, 0, 255));
    QVERIFY(IsGreen(Target.pixel(60, 33)));
  }

  void textIsDecodedAndLinesJoined_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    const QString Encoded = QStringLiteral("Encoded text, line one\r\nline two ✓\r\n");
    QTest::newRow("byte-order mark and mixed line ends") << "/bom" << "a\r\nb\r\nc\r\nd\r\n";
    QTest::newRow("plain") << "/enc/plain" << Encoded;
    QTest::newRow("gzip") << "/enc/gzip" << Encoded;
    QTest::newRow("deflate") << "/enc/deflate" << Encoded;
    QTest::newRow("brotli") << "/enc/br" << Encoded;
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
    const QString Full = url.startsWith('/') ? FPeer->Url(url) : url;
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
    QVERIFY2(Clock.elapsed() < ReadTimeoutMs + 1000, qPrintable(QString::number(Clock.elapsed())));
    QVERIFY(ErrorLog().contains("CommonUnit.GetTextFrom:read time-out"));
  }

  void requestHeadersComeFromTheSettings() {
    const QString Plain = QString::fromUtf8(GetStreamFrom(FPeer->Url("/headers")).value_or(QByteArray()));
    QVERIFY2(Plain.contains("Accept-Encoding: gzip, deflate, br\n"), qPrintable(Plain));
    QVERIFY(Plain.contains("Accept-Language: en-US;q=0.9,en;q=0.8\n"));
    QVERIFY(Plain.contains("User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like"));
    QVERIFY(Plain.contains("Accept: text/html,application/xhtml+xml,"));
    QVERIFY(GetTextFrom(FPeer->Url("/headers")).contains("Accept-Encoding: gzip\r\n"));
  }

  void cookiesLastOneCall() {
    QCOMPARE(GetTextFrom(FPeer->Url("/cookie/set")), QStringLiteral("cookie=peer=1\r\n"));
    QCOMPARE(GetTextFrom(FPeer->Url("/cookie/check")), QStringLiteral("cookie=none\r\n"));
  }

  void largeAndGarbageBodies() {
    const QString Huge = GetTextFrom(FPeer->Url("/huge/30"));
    QVERIFY(Huge.size() > 30 * 1024 * 1024);
    QVERIFY(Huge.startsWith("0123456789"));
    QVERIFY(!GetTextFrom(FPeer->Url("/garbage/100000")).isEmpty());
    const std::optional<QImage> NotAPicture = GetBitmapFrom(FPeer->Url("/garbage/5000"));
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
    if (asked) QCOMPARE(Seen[0], "/oembed?url=" + FPeer->Url("/watch?v=") + id + "&format=json");
  }

  void videoDetails_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("withThumbnail");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("thumbnail");
    QTest::newRow("spaced marker") << "spacedAAAAA" << true << true << "Spaced details" << false << true;
    QTest::newRow("compact marker") << "compactAAAA" << true << true << "Compact details" << true << true;
    QTest::newRow("braces and quotes in the title")
        << "braceTitle1" << true << true << "A {curly} \"quoted\" \\ title }" << false << true;
    QTest::newRow("page of 1.5 MB") << "bigPage0001" << true << true << "Big page" << false << true;
    QTest::newRow("no isLive") << "noIsLive001" << true << false << "No live flag" << false << false;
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
    QVERIFY(ErrorLog().contains("CommonUnit.ParseVideoDetails:"));
  }

  void foreignJsonNeverBreaksTheParser_data() {
    QTest::addColumn<QString>("json");
    QTest::newRow("not JSON") << "{\"title\": \"x\", oops";
    QTest::newRow("deep nesting") << QString(100000, '[') + QString(100000, ']');
    QTest::newRow("wrong types") << "{\"title\":{\"a\":1},\"isLive\":[1],\"thumbnail\":\"x\"}";
    QTest::newRow("array at the top") << "[1,2,3]";
    QTest::newRow("empty") << "";
  }
  void foreignJsonNeverBreaksTheParser() {
    QFETCH(QString, json);
    TVideoRec Rec;
    QVERIFY(!ParseVideoDetails(&Rec, json, true));
    QVERIFY(ExtractVideoDetailsJson(json).isEmpty());
  }

  void anUnsafeIdSavesNoFile() {
    TVideoRec Rec;
    InitVideoRec(&Rec, "../../evil", TVideoType::bsInIFrame);
    QVERIFY(LoadVideoThumbnail(FPeer->Url("/files/thumb480x360.png"), &Rec));
    QCOMPARE(Rec.Thumbnail.size(), QSize(120, 67));
    QVERIFY(QDir(ImagesDir).entryList({"*evil*"}).isEmpty());
    QVERIFY(!QFile::exists(ImagesDir + "/../../evil.jpg"));
    QVERIFY(!IsSafeVideoID("a b"));
    QVERIFY(!IsSafeVideoID("x.jpg"));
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
      QCOMPARE(Rec.Length, FPeer->Url("/files/poster.png"));
      QCOMPARE(Rec.Title, FPeer->Url("/hls/" + code + "/index.m3u8"));
      QCOMPARE(Rec.Thumbnail.size(), QSize(120, 67));
      QCOMPARE(QDir(ImagesDir).entryList(QDir::Files).filter("embed").size(), 0);
    } else {
      QVERIFY(Rec.Title.isEmpty());
      QVERIFY(Rec.Thumbnail.isNull());
    }
  }

  void recordsResources() {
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

    QVERIFY(IsBetween(5, 5, 10) && IsBetween(10, 5, 10) && !IsBetween(11, 5, 10));
    QVERIFY(IsBetween(0.1f, 0.1f, 0.2f) && !IsBetween(0.3f, 0.1f, 0.2f));
  }

  void clipboard() {
    QVERIFY(!CopyTextToClipboard(QString()));
    QVERIFY(CopyTextToClipboard("copied"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("copied"));
    QVERIFY(!CopyBitmapToClipboard(nullptr));
    const QImage Empty;
    QVERIFY(!CopyBitmapToClipboard(&Empty));
    const QImage Picture = BandPicture();
    QVERIFY(CopyBitmapToClipboard(&Picture));
    QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(480, 360));
  }

 private:
  std::unique_ptr<TTestAppDir> FDir;
  std::unique_ptr<TLocalPeer> FPeer;
};

QTEST_MAIN(TestNetwork)
#include "tst_network.moc"
