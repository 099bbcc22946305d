// The live-camera list: reading camera-list documents (a table of cameras
// and of whole documents, the reader's syntax judged against Qt's parser,
// the camera limit), the marker JSON (numbers,
// titles, empty entries), the start-up fetch against the local peer's
// camera lists, and the thumbnail worker end to end against the peer:
// hand-overs by index, thumbnails that cannot be had, cancelling, closing,
// and the owner's shut-down while the worker draws.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QtTest>
#include <optional>
#include <cmath>
#include <limits>

#include "LocalPeer.h"
#include "TestSupport.h"
#include "settings/OptionsUnit.h"
#include "sources/LiveCamUnit.h"
#include "sources/MakerServerUnit.h"
#include "sources/RtspMeCamListUnit.h"

namespace {

const QString Service = QStringLiteral("http://cams.test/");

// One record as a line: stream URL | video type | title | longitude |
// latitude | bearing | thumbnail address.
QString Describe(const TLiveCamRec& Rec) {
  // Coordinates are printed to seven significant digits, about what a single can hold: 30.5234
  // stored as a single is really 30.5233993530273 but prints as 30.5234. The type is the enum's
  // own number, where bsRtsp is 4; the marker JSON writes 1 for that same type.
  return QStringList{Rec.StreamUrl,
                     QString::number(int(Rec.VideoType)),
                     Rec.Title,
                     QString::number(double(Rec.Location.Longitude), 'g', 7),
                     QString::number(double(Rec.Location.Latitude), 'g', 7),
                     QString::number(Rec.Location.Bearing),
                     Rec.ThumbnailUrl}
      .join(QLatin1Char('|'));
}

QStringList Describe(const TLiveCamList& List) {
  QStringList Lines;
  // A list may hold null records, and each keeps its line, so line numbers stay equal to list
  // indexes.
  for (const auto& Rec : List) Lines << (Rec ? Describe(*Rec) : QStringLiteral("(none)"));
  return Lines;
}

std::unique_ptr<TLiveCamRec> Camera(const QString& StreamUrl, TVideoType Type, float Longitude, float Latitude,
                                    int Bearing, const QString& Title, const QString& ThumbnailUrl = QString()) {
  // InitLiveCamRec comes first and the other fields are set after it, so the values passed in are
  // the ones that stand.
  auto Rec = std::make_unique<TLiveCamRec>();
  InitLiveCamRec(Rec.get(), StreamUrl, Type);
  Rec->Location = {Longitude, Latitude, Bearing};
  Rec->Title = Title;
  Rec->ThumbnailUrl = ThumbnailUrl;
  return Rec;
}

bool IsColour(QRgb Pixel, QRgb Wanted) {
  // Each channel may be off by up to 7, which leaves room for rounding when the picture is scaled:
  // wanted red 255 accepts 248 to 255. Alpha has to be exactly 255, so a pixel that was left
  // transparent fails whatever its colour.
  return std::abs(qRed(Pixel) - qRed(Wanted)) < 8 && std::abs(qGreen(Pixel) - qGreen(Wanted)) < 8 &&
         std::abs(qBlue(Pixel) - qBlue(Wanted)) < 8 && qAlpha(Pixel) == 255;
}

// The main-thread side of a run: what was handed over, in order.
struct TReceiver {
  // The worker is given this object together with the two callbacks. It dies with the TReceiver,
  // which is how tests make the receiving side vanish in mid-run. The callbacks capture the
  // TReceiver itself, so none may run after that.
  QObject Object;
  QStringList Jsons;
  QStringList PartsSeen;  // "part/parts" of each marker hand-over
  QList<int> Indexes;
  // Set with |=, so a single callback on the wrong thread stays recorded to the end of the run.
  bool OffMainThread = false;
  // Optional hook run inside the thumbnail callback, after the index has been noted. It lets a
  // test change the program's state at an exact point of the run, for instance while index 0 is
  // being handed over.
  std::function<void(int)> AfterThumbnail;

  // Prepare, when given, runs on the worker before it starts.
  QPointer<TRtspMeCamList> Start(const std::function<void(TRtspMeCamList*)>& Prepare = nullptr) {
    // The worker has no owner here, since it deletes itself when its run ends. The returned
    // QPointer turns null at that moment, and Ended waits for just that. A plain pointer would be
    // left dangling.
    auto* Worker = new TRtspMeCamList(
        &Object,
        [this](const QString& Json, int Part, int Parts) {
          OffMainThread |= QThread::currentThread() != qApp->thread();
          Jsons << Json;
          PartsSeen << QStringLiteral("%1/%2").arg(Part).arg(Parts);
        },
        [this](int Index) {
          OffMainThread |= QThread::currentThread() != qApp->thread();
          Indexes << Index;
          if (AfterThumbnail) AfterThumbnail(Index);
        });
    // Runs before start, so rows asked for in Prepare are already known when the worker chooses
    // its first thumbnail.
    if (Prepare) Prepare(Worker);
    Worker->start();
    return Worker;
  }
};

// JSON written with single quotes, which become double quotes: the tables
// stay readable, and free of raw strings, which moc cannot tokenize.
QString J(const char* Text) { return QString::fromUtf8(Text).replace(QLatin1Char('\''), QLatin1Char('"')); }

// Cameras is inserted as it is, so it must be real JSON already, with double quotes and with
// commas between the entries.
QString Document(const QString& Cameras) { return J("{'cameras':[") + Cameras + "]}"; }

// Both places take the same number: 7 gives the code c7 and the title 7, so a title tells which
// entry a record came from.
QString NumberedCamera(int I) { return J("{'source':'rtspme','camera':'c%1','id':'%1'}").arg(I); }

}  // namespace

// The directory, the peer and the options are made once for the whole run. What tests change, such
// as the global LiveCamList, the CameraList setting, the log file and the peer's request record,
// is put back by init and cleanup, which Qt Test calls around every test and every data row. A row
// can therefore count log entries and requests from zero.
class TestCamList : public QObject {
  Q_OBJECT

  QString ErrorLog() const { return QString::fromUtf8(ReadAll(FDir->File("Error.log"))); }
  // Gives a value for the CameraList setting, not the address that is fetched: the program adds
  // /ukraine-livecams itself, so "odd" ends up as a request for /camlist/odd/ukraine-livecams.
  QString CamList(const QString& Name) const { return FPeer->Url(QStringLiteral("/camlist/") + Name); }
  bool Requested(const QString& Path) const {
    // Compares the beginning only, so a query does not matter and "/camthumb/slow/" stands for any
    // picture below it.
    for (const QString& P : FPeer->Requests())
      if (P.startsWith(Path)) return true;
    return false;
  }
  // Waits until the worker has ended and deleted itself.
  static bool Ended(const QPointer<TRtspMeCamList>& Worker, int Ms) {
    // qWaitFor keeps the main thread's event loop turning, which the hand-overs and the worker's
    // deletion need. Blocking the main thread here instead would hold up the very events being
    // waited for. On a timeout the answer is false.
    return QTest::qWaitFor([&] { return Worker.isNull(); }, Ms);
  }

 private slots:
  // The order matters: the ini file needs the directory and the peer's address, and it is written
  // and closed before TOptions is made, so the settings are on disk by then. Both endpoint entries
  // take the same address, as %1 stands twice in the text.
  void initTestCase() {
    FDir = std::make_unique<TTestAppDir>();
    FPeer = std::make_unique<TLocalPeer>();
    QVERIFY(FPeer->IsRunning());
    QFile Ini(FDir->File("Quorvane.ini"));
    QVERIFY(Ini.open(QIODevice::WriteOnly));
    Ini.write(QStringLiteral("[Endpoints]\r\nVideoSite=%1\r\nCameraService=%1\r\n").arg(FPeer->Url()).toUtf8());
    Ini.close();
    Options = new TOptions;
  }
  // Takes down in the opposite direction: the records and the options go first, the peer and the
  // directory last, since the settings point at the peer and the log lies in the directory.
  // Options is nulled because it is a global that would otherwise dangle.
  void cleanupTestCase() {
    LiveCamList.clear();
    delete Options;
    Options = nullptr;
    StopMakerServer();
    FPeer.reset();
    FDir.reset();
  }
  void init() {
    FCase.emplace();
    SetLogClock(nullptr);
    // Tests check for an exact number of log entries or for an empty log, so nothing from the row
    // before may remain.
    QFile::remove(FDir->File("Error.log"));
    FPeer->ResetRequests();
    LiveCamList.clear();
  }
  // Runs after a failed row too, so a camera list address set by one test does not reach the next.
  void cleanup() {
    LiveCamList.clear();
    Options->Endpoints()->SetCameraList(QString());
    FCase.reset();
  }

  // ------------------------------------------------------------ the document

  void parseCameras_data() {
    // Cameras is the text between the brackets of the "cameras" array. Records holds the expected
    // lines from Describe, in order. Logged is a piece of the expected log entry, and an empty one
    // means that nothing at all may be logged.
    QTest::addColumn<QString>("Cameras");
    QTest::addColumn<QStringList>("Records");
    QTest::addColumn<QString>("Logged");
    const QString Kyiv = J("{'source':'rtspme','camera':'cam00001','id':'Kyiv','center':[30.5234,50.4501],"
                           "'bearing':90,'thumbnail':'http://t.test/a.jpg?x=1'}");
    const QString KyivRec = "http://cams.test/embed/cam00001/|4|Kyiv|30.5234|50.4501|90|http://t.test/a.jpg?x=1";
    // Members goes in right after the title, so it has to start with a comma or be empty. RtspRec
    // below is the matching start of the expected line, to which a row adds longitude, latitude,
    // bearing and thumbnail.
    const auto Rtsp = [](const char* Members) {
      return J("{'source':'rtspme','camera':'cam00002','id':'T'") + J(Members) + "}";
    };
    const QString RtspRec = "http://cams.test/embed/cam00002/|4|T|";
    // Html stands inside a JSON string, so a quote in it is written as a backslash and a single
    // quote. J turns that into an escaped double quote, which the reader sees as a plain quote
    // within the HTML.
    const auto Site = [](const char* Html, const char* More = "") {
      return J("{'source':'youtube','id':'S','html':'") + J(Html) + "\"" + J(More) + "}";
    };

    QTest::newRow("camera service") << Kyiv << QStringList{KyivRec} << "";
    // The video ID is what stands between "embed/" and the question mark, here abc_DEF-123. The
    // thumbnail loses its query for this source, while the camera service's thumbnail in the row
    // above keeps ?x=1. Coordinates given as texts count as numbers.
    QTest::newRow("video site") << Site("<iframe src=\\'https://v.test/embed/abc_DEF-123?autoplay=1\\'>",
                                        ",'thumbnail':'http://t.test/b.jpg?sqp=2&rs=3','center':['24.0311','49.8419']")
                                << QStringList{"abc_DEF-123|1|S|24.0311|49.8419|0|http://t.test/b.jpg"} << "";
    QTest::newRow("video ID to the end") << Site("https://v.test/embed/abcdefghijk")
                                         << QStringList{"abcdefghijk|1|S|0|0|0|"} << "";
    // A video-site camera without a player is kept with an empty ID, whereas an empty camera code,
    // further down, costs the camera.
    QTest::newRow("no embed/: empty ID") << Site("<p>no player</p>") << QStringList{"|1|S|0|0|0|"} << "";
    // A number serves as a code too and is written out as text. The missing "id" leaves the title
    // empty rather than dropping the camera.
    QTest::newRow("numeric code") << J("{'source':'rtspme','camera':12345}")
                                  << QStringList{"http://cams.test/embed/12345/|4||0|0|0|"} << "";
    // A negative bearing is raised by a full turn: -90 + 360 = 270, and the text ' -45 ' gives
    // 315. One above 360 is left alone, so 450 stays 450. A fraction such as 12.5 counts as no
    // bearing and gives 0.
    QTest::newRow("bearing -90") << Rtsp(",'bearing':-90") << QStringList{RtspRec + "0|0|270|"} << "";
    QTest::newRow("bearing 450") << Rtsp(",'bearing':450") << QStringList{RtspRec + "0|0|450|"} << "";
    QTest::newRow("bearing as text") << Rtsp(",'bearing':' -45 '") << QStringList{RtspRec + "0|0|315|"} << "";
    QTest::newRow("bearing not whole") << Rtsp(",'bearing':12.5") << QStringList{RtspRec + "0|0|0|"} << "";
    QTest::newRow("center texts not numbers") << Rtsp(",'center':['abc','1,5']") << QStringList{RtspRec + "0|0|0|"}
                                              << "";
    // A single ends near 3.4e38, so 1e39 does not fit and becomes 0, be it written as a number or
    // as a text. The camera itself is kept.
    QTest::newRow("center beyond single") << Rtsp(",'center':[1e39,'-1e39']") << QStringList{RtspRec + "0|0|0|"}
                                          << "";
    QTest::newRow("center not finite") << Rtsp(",'center':['inf','nan']") << QStringList{RtspRec + "0|0|0|"} << "";
    QTest::newRow("center extra elements") << Rtsp(",'center':[1.5,-2.5,99]") << QStringList{RtspRec + "1.5|-2.5|0|"}
                                           << "";
    QTest::newRow("other members ignored") << Rtsp(",'extra':{'a':[1]},'html':7") << QStringList{RtspRec + "0|0|0|"}
                                           << "";

    // Not ours: skipped without a word, and no index taken.
    const QString Between = "," + Kyiv;
    // The good camera follows the one passed over and must come out as the sole record, which
    // shows that reading went on and that the list has no gap. The source is compared with its
    // case, so RTSPME is another source.
    QTest::newRow("no source") << J("{'camera':'cam00003'}") + Between << QStringList{KyivRec} << "";
    QTest::newRow("other source") << J("{'source':'RTSPME','camera':'cam00003'}") + Between << QStringList{KyivRec}
                                  << "";
    QTest::newRow("numeric source") << J("{'source':1,'camera':'cam00003'}") + Between << QStringList{KyivRec} << "";
    QTest::newRow("no camera") << J("{'source':'rtspme','id':'x'}") + Between << QStringList{KyivRec} << "";
    QTest::newRow("no html") << J("{'source':'youtube','id':'x'}") + Between << QStringList{KyivRec} << "";

    // Codes and IDs that could lead a player elsewhere.
    const QString BadCode = "the camera code is not made of letters";
    // The code becomes part of the stream URL's path, where "../x" would climb out of /embed/.
    // Unlike cameras of other sources, these are logged when skipped. Despite the message's
    // wording digits are accepted, as in cam00001 and 12345, and a video ID may also hold an
    // underscore or a hyphen.
    QTest::newRow("code ../x") << Rtsp("").replace("cam00002", "../x") + Between << QStringList{KyivRec} << BadCode;
    QTest::newRow("code javascript:") << Rtsp("").replace("cam00002", "javascript:alert(1)") + Between
                                      << QStringList{KyivRec} << BadCode;
    QTest::newRow("code with a query") << Rtsp("").replace("cam00002", "cam1?x=1#") << QStringList{} << BadCode;
    QTest::newRow("code with a space") << Rtsp("").replace("cam00002", "cam 1") << QStringList{} << BadCode;
    QTest::newRow("code not ASCII") << Rtsp("").replace("cam00002", "c\u00e4m1") << QStringList{} << BadCode;
    QTest::newRow("empty code") << Rtsp("").replace("cam00002", "") << QStringList{} << BadCode;
    QTest::newRow("video ID javascript:") << Site("https://v.test/embed/javascript:alert(1)?x") + Between
                                          << QStringList{KyivRec} << "the video ID is not made of letters";
    // Without a question mark the ID runs to the end of the HTML. A quote does not end it, so the
    // whole rest is checked and refused.
    QTest::newRow("video ID with a quote") << Site("https://v.test/embed/abc\\' onload=\\'x") << QStringList{}
                                           << "the video ID is not made of letters";

    // Wrong types: the camera is skipped, the rest is read.
    const auto WrongType = [](const char* Member) { return QStringLiteral("\"%1\" has the wrong type").arg(Member); };
    // The number in the log is the entry's place in the document, counted from 0. In the rows
    // below the kind of value decides: a text that is no number gives 0 and keeps the camera, but
    // an array, object, boolean or null where a text or number belongs skips it.
    QTest::newRow("not an object") << "42," + Kyiv << QStringList{KyivRec} << "camera 0: not an object";
    QTest::newRow("source object") << J("{'source':{'x':1},'camera':'c'}") + Between << QStringList{KyivRec}
                                   << WrongType("source");
    QTest::newRow("camera null") << J("{'source':'rtspme','camera':null}") + Between << QStringList{KyivRec}
                                 << WrongType("camera");
    QTest::newRow("camera array") << J("{'source':'rtspme','camera':['cam1']}") << QStringList{} << WrongType("camera");
    QTest::newRow("html object") << J("{'source':'youtube','html':{}}") << QStringList{} << WrongType("html");
    QTest::newRow("id object") << Rtsp("").replace(J("'id':'T'"), J("'id':{'t':1}")) + Between << QStringList{KyivRec}
                               << WrongType("id");
    QTest::newRow("id true") << Rtsp("").replace(J("'id':'T'"), J("'id':true")) << QStringList{} << WrongType("id");
    QTest::newRow("center text") << Rtsp(",'center':'30,50'") << QStringList{} << WrongType("center");
    QTest::newRow("center booleans") << Rtsp(",'center':[true,1]") << QStringList{} << WrongType("center");
    QTest::newRow("bearing array") << Rtsp(",'bearing':[90]") << QStringList{} << WrongType("bearing");
    QTest::newRow("thumbnail false") << Rtsp(",'thumbnail':false") << QStringList{} << WrongType("thumbnail");
    // Entries 0, 1 and 3 are skipped and entry 2 is kept. All skips of a document share one log
    // entry, which gives their number and the reason for the first.
    QTest::newRow("skips counted once") << "1,2," + Kyiv + ",3" << QStringList{KyivRec}
                                        << "3 camera(s) skipped, the first camera 0: not an object";

    // A center of fewer than two elements ends the parse; what came before stays.
    QTest::newRow("one-element center") << Kyiv + "," + Rtsp(",'center':[30.1]") + "," + Kyiv << QStringList{KyivRec}
                                        << "camera 1: \"center\" has fewer than two elements";
    QTest::newRow("empty center") << Rtsp(",'center':[]") + "," + Kyiv << QStringList{}
                                  << "camera 0: \"center\" has fewer than two elements";
  }
  void parseCameras() {
    QFETCH(QString, Cameras);
    QFETCH(QStringList, Records);
    QFETCH(QString, Logged);
    TLiveCamList List;
    QVERIFY(ParseLiveCamJson(Document(Cameras), List, Service));
    QCOMPARE(Describe(List), Records);
    const QString Log = ErrorLog();
    // One entry is expected however many cameras were skipped. That works because no row here has
    // both a skipped camera and a stop, which are logged separately.
    if (Logged.isEmpty()) {
      QCOMPARE(Log, QString());
    } else {
      QCOMPARE(Log.count("TRtspMeCamList.ParseJson:"), 1);
      QVERIFY2(Log.contains(Logged), qPrintable(Log));
    }
  }

  void parseDocuments_data() {
    QTest::addColumn<QString>("Text");
    QTest::addColumn<bool>("IsList");
    QTest::addColumn<QString>("Logged");
    // An empty text is refused silently, while other text that is not a camera list is refused
    // with a log entry. An empty "cameras" array, in the last row, is a valid list and gives true.
    QTest::newRow("empty text") << "" << false << "";
    QTest::newRow("not JSON") << "<html>cameras</html>" << false << "the camera list is not JSON";
    QTest::newRow("cut off") << J("{'cameras':[{'source':'rtspme','camera':'c") << false << "is not JSON";
    QTest::newRow("no cameras") << J("{'camera':[]}") << false << "has no \"cameras\" array";
    QTest::newRow("cameras an object") << J("{'cameras':{'0':{}}}") << false << "has no \"cameras\" array";
    QTest::newRow("top-level array") << J("[{'cameras':[]}]") << false << "has no \"cameras\" array";
    QTest::newRow("no cameras in the array") << J("{'cameras':[],'more':1}") << true << "";
  }
  void parseDocuments() {
    QFETCH(QString, Text);
    QFETCH(bool, IsList);
    QFETCH(QString, Logged);
    TLiveCamList List;
    QCOMPARE(ParseLiveCamJson(Text, List, Service), IsList);
    QVERIFY(List.empty());
    const QString Log = ErrorLog();
    QCOMPARE(Log.count("TRtspMeCamList.ParseJson:"), Logged.isEmpty() ? 0 : 1);
    QVERIFY2(Log.contains(Logged), qPrintable(Log));
  }

  // The list has a reader of its own; what it takes for JSON is what Qt's
  // parser takes, wherever the value stands (among the top-level members,
  // the members of a camera, or inside "center"), except where Qt lets
  // through what the JSON grammar forbids.
  void readerJudgesSyntaxAsQtDoes_data() {
    QTest::addColumn<QString>("Value");
    QTest::addColumn<bool>("Forbidden");  // by the grammar, though Qt takes it
    // Nested(3) gives [[[1]]]. Inside "center" four levels are open already (document, "cameras",
    // camera, "center"), so 1020 more make 1024, the nesting limit of Qt's parser, and 1021 go one
    // beyond it. The rows around that number check that both readers give up at the same depth.
    const auto Nested = [](int Levels) { return QString(Levels, '[') + "1" + QString(Levels, ']'); };
    const QStringList Values = {
        "[1,]", "{\"a\":1,}", "[1 2]", "{\"a\" 1}", "{\"a\":}", "{a:1}", "{\"a\":1", "[1", "\"open", "'single'",
        "01", "-", "1e", "1e+", "+1", "-0.5e-3", "1E5", "0", "1e400", "-1e-400", "NaN", "Infinity",
        "true", "false", "null", "tru", "True", "nul", "\"\\u12\"", "\"\\u12G4\"", "\"\\/\\b\\f\"",
        "\"\\ud83d\\ude00\"", "\"\u00e9\u2028\"", "{\"\":{}}", "[]", "{}", "\u00a01",
        Nested(900), Nested(1019), Nested(1020), Nested(1021), Nested(5000)};
    for (const QString& V : Values) QTest::newRow(qPrintable(V.left(24))) << V << false;
    QTest::newRow("1.") << "1." << true;
    QTest::newRow(".5") << ".5" << true;
    QTest::newRow("unknown escape") << "\"\\x\"" << true;
    QTest::newRow("raw tab in a string") << "\"a\tb\"" << true;
    QTest::newRow("raw line break in a string") << "\"a\nb\"" << true;
  }
  void readerJudgesSyntaxAsQtDoes() {
    QFETCH(QString, Value);
    QFETCH(bool, Forbidden);
    // The value goes into all three places at once. "center" keeps a second element after it, so a
    // valid value cannot cause the stop for a short center. It may still cost the camera, which
    // does not change the result for the document.
    const QString Text = J("{'cameras':[{'source':'rtspme','camera':'c1','extra':") + Value +
                         J(",'center':[") + Value + J(",1]}],'x':") + Value + "}";
    // Qt is asked while the test runs, so the expectation follows the Qt version in use. A failed
    // parse gives a null document, and a good one cannot be null here, since the text is an
    // object.
    const bool QtTakesIt = !QJsonDocument::fromJson(Text.toUtf8()).isNull();
    // A row marked as forbidden has to be one that Qt accepts. If Qt starts to refuse it, this
    // fails and shows that the mark is no longer needed.
    QVERIFY(QtTakesIt || !Forbidden);
    const bool IsJson = QtTakesIt && !Forbidden;
    TLiveCamList List;
    QCOMPARE(ParseLiveCamJson(Text, List, Service), IsJson);
    QCOMPARE(ErrorLog().contains("the camera list is not JSON"), !IsJson);
    // Text after the end is no JSON either.
    QVERIFY(!ParseLiveCamJson(Text + " x", List, Service));
  }

  void parseStopsAtTheCameraLimit() {
    QStringList Cameras;
    // The <= makes one camera more than the limit. With a limit of 3 the titles would run from 0
    // to 3, and the last one kept would be 2, which the comparison with MaxLiveCams - 1 checks.
    for (int I = 0; I <= MaxLiveCams; ++I)
      Cameras << NumberedCamera(I);
    TLiveCamList List;
    QVERIFY(ParseLiveCamJson(Document(Cameras.join(',')), List, Service));
    QCOMPARE(int(List.size()), MaxLiveCams);
    QCOMPARE(List.back()->Title, QString::number(MaxLiveCams - 1));
    QVERIFY(ErrorLog().contains(QStringLiteral("more than %1 cameras; the rest are left out").arg(MaxLiveCams)));
  }

  // ---------------------------------------------------------- the marker JSON

  void markerNumbers_data() {
    QTest::addColumn<double>("Value");
    QTest::addColumn<QString>("Text");
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    // Numbers are written with up to 15 significant digits and without trailing zeros. The single
    // nearest 50.45 is 50.450000762939453, hence 50.4500007629395. The next row shows 14 digits
    // because its fifteenth is a zero. The exponent form starts below 0.0001 and from 1E15 on,
    // without a plus sign or padding.
    QTest::newRow("single 50.45") << double(50.45f) << "50.4500007629395";
    QTest::newRow("single 24.0311") << double(24.0311f) << "24.031099319458";
    QTest::newRow("single 30.5234") << double(30.5234f) << "30.5233993530273";
    QTest::newRow("whole") << -180.0 << "-180";
    QTest::newRow("1E-5") << 1e-5 << "1E-5";
    QTest::newRow("single 1E-5") << double(1e-5f) << "9.99999974737875E-6";
    QTest::newRow("negative small") << -0.00005 << "-5E-5";
    QTest::newRow("0.0001 stays fixed") << 0.0001 << "0.0001";
    QTest::newRow("tiny") << 1e-100 << "1E-100";
    QTest::newRow("15 digits") << 123456789012345.0 << "123456789012345";
    QTest::newRow("1E15") << 1e15 << "1E15";
    QTest::newRow("large") << 1.5e20 << "1.5E20";
    QTest::newRow("rounded to 15 digits") << 0.1234567890123456789 << "0.123456789012346";
    // JSON has no way to write these values, so they become 0 and the document stays readable.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "0";
    QTest::newRow("infinite") << -std::numeric_limits<double>::infinity() << "0";
  }
  void markerNumbers() {
    QFETCH(double, Value);
    QFETCH(QString, Text);
    // The user's locale never changes the decimal point.
    const QLocale Saved;
    // German writes a decimal comma, which would break a JSON number in two: 50,45 would read as
    // two values.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QString Written = MarkerNumberText(Value);
    // Put back before the comparison, because a failing QCOMPARE leaves the function at once and
    // would leave the German locale to the tests that follow.
    QLocale::setDefault(Saved);
    QCOMPARE(Written, Text);
  }

  void markerTitles_data() {
    QTest::addColumn<QString>("Title");
    QTest::addColumn<QString>("Literal");
    QTest::newRow("plain") << "Kyiv, Maidan" << "\"Kyiv, Maidan\"";
    QTest::newRow("empty") << "" << "\"\"";
    QTest::newRow("quote") << "Odesa \"Port\"" << "\"Odesa \\\"Port\\\"\"";
    QTest::newRow("backslash") << "a\\b\\\"" << "\"a\\\\b\\\\\\\"\"";
    QTest::newRow("line breaks and tab") << "a\r\nb\tc" << "\"a\\r\\nb\\tc\"";
    QTest::newRow("other controls") << QString("a") + QChar(1) + QChar(0x1f) + "\b\f" << "\"a\\u0001\\u001f\\b\\f\"";
    // JSON allows these two characters as they are, but older JavaScript takes them for line ends
    // inside a string literal, so they are escaped like control characters. Other characters
    // outside ASCII, and markup, pass unchanged.
    QTest::newRow("line separators") << QString("a") + QChar(0x2028) + "b" + QChar(0x2029) << "\"a\\u2028b\\u2029\"";
    QTest::newRow("not ASCII") << QString::fromUtf8("Київ ✓") << QString::fromUtf8("\"Київ ✓\"");
    QTest::newRow("markup and quotes") << "</script><b>'x'" << "\"</script><b>'x'\"";
  }
  void markerTitles() {
    QFETCH(QString, Title);
    QFETCH(QString, Literal);
    QCOMPARE(JsonStringLiteral(Title), Literal);
    // The literal reads back as the title.
    const QJsonDocument Back = QJsonDocument::fromJson(("[" + Literal + "]").toUtf8());
    // The literal is put into an array because a QJsonDocument holds an array or an object, not a
    // lone string.
    QCOMPARE(Back.array().at(0).toString(), Title);
  }

  void markerJson() {
    TLiveCamList List;
    QCOMPARE(GetMarkerJson(List), QString());  // not "[]"
    List.push_back(Camera("http://c/embed/a/", TVideoType::bsRtsp, 30.5234f, 50.4501f, 90, "Camera"));
    // A null record becomes {} and keeps its place, so the element's position and its "index" both
    // stay equal to the index in the list: the next camera is written with 2, not 1.
    List.push_back(nullptr);
    List.push_back(Camera("abcdefghijk", TVideoType::bsInIFrame, 0, 0, 270, "A \"q\""));
    List.push_back(Camera("x", TVideoType::bsDirect, -1e-5f, 1e20f, -5, "D"));
    // GetMarkerJson writes the bearing as it stands in the record, here -5; adding a full turn
    // belongs to the parser. The numbers are the widened singles, so 1e20f appears as
    // 1.00000002004088E20.
    QCOMPARE(GetMarkerJson(List),
             J("[{'index':0,'longitude':30.5233993530273,'latitude':50.4500999450684,'bearing':90,"
               "'title':'Camera','videoType':1},{},"
               "{'index':2,'longitude':0,'latitude':0,'bearing':270,'title':'A \\'q\\'','videoType':0},"
               "{'index':3,'longitude':-9.99999974737875E-6,'latitude':1.00000002004088E20,'bearing':-5,"
               "'title':'D','videoType':2}]"));
    TLiveCamList Single;
    Single.push_back(nullptr);
    QCOMPARE(GetMarkerJson(Single), "[{}]");
  }


  // ------------------------------------------------------ the start-up fetch

  void fetchTheList_data() {
    QTest::addColumn<QString>("Endpoint");  // the CameraList setting; PEER stands for the peer
    QTest::addColumn<bool>("Made");
    QTest::addColumn<int>("Count");
    QTest::addColumn<QString>("Path");  // what the peer was asked for
    QTest::newRow("the list") << "PEER" << true << 3 << "/ukraine-livecams";
    QTest::newRow("trailing slashes") << "PEER//" << true << 3 << "/ukraine-livecams";
    // Made does not require that every entry was usable. This list has broken entries and even
    // ends early, yet it replaces the old one.
    QTest::newRow("odd entries") << "PEER/camlist/odd" << true << 4 << "/camlist/odd/ukraine-livecams";
    QTest::newRow("no cameras") << "PEER/camlist/empty" << true << 0 << "/camlist/empty/ukraine-livecams";
    QTest::newRow("cut off") << "PEER/camlist/broken" << false << 0 << "/camlist/broken/ukraine-livecams";
    QTest::newRow("a web page") << "PEER/camlist/notjson" << false << 0 << "/camlist/notjson/ukraine-livecams";
    QTest::newRow("no cameras member") << "PEER/camlist/nocameras" << false << 0
                                       << "/camlist/nocameras/ukraine-livecams";
    QTest::newRow("404") << "PEER/camlist/gone" << false << 0 << "/camlist/gone/ukraine-livecams";
    QTest::newRow("maker's server") << "" << true << 0 << "";
  }
  void fetchTheList() {
    QFETCH(QString, Endpoint);
    QFETCH(bool, Made);
    QFETCH(int, Count);
    QFETCH(QString, Path);
    Options->Endpoints()->SetCameraList(QString(Endpoint).replace("PEER", FPeer->Url()));
    // A list from before stays when no new one is made.
    LiveCamList.push_back(Camera("old", TVideoType::bsRtsp, 0, 0, 0, "Old"));
    QCOMPARE(SetUkraineLiveCamList(), Made);
    if (Made) {
      // The old camera must be gone, even when the new list is empty: a fetched list without
      // cameras counts as made, and a failed fetch does not.
      QCOMPARE(int(LiveCamList.size()), Count);
    } else {
      QCOMPARE(Describe(LiveCamList), QStringList{"old|4|Old|0|0|0|"});
    }
    // Compares the whole record, so a second request or a retry would fail as well. For the
    // maker's server no path is given and the peer's requests are not looked at.
    if (!Path.isEmpty()) QCOMPARE(FPeer->Requests(), QStringList{Path});
  }

  void fetchedCamerasPlayAndAreNamed() {
    Options->Endpoints()->SetCameraList(FPeer->Url());
    QVERIFY(SetUkraineLiveCamList());
    const QString P = FPeer->Url();
    const QString T = P + "/camthumb/ok/";
    QCOMPARE(Describe(LiveCamList),
             (QStringList{P + "/embed/cam00001/|4|Kyiv, Maidan|30.5234|50.4501|90|" + T + "ff0000.png",
                          "embeddable1|1|Lviv, Rynok|24.0311|49.8419|270|" + T + "00ff00.png",
                          P + "/embed/cam00002/|4|Odesa \"Port\"|30.7233|46.4825|450|" + T + "0000ff.png"}));
    // The name is found by the stream URL, so it works for the address being played. An address
    // that is not in the list gives an empty text.
    QCOMPARE(GetVideoLocation(P + "/embed/cam00002/"), "Odesa \"Port\"");
    QCOMPARE(GetVideoLocation(P + "/embed/cam00003/"), QString());
    // The camera service's page of a listed camera is one a player can show.
    const QString Page = GetTextFrom(LiveCamList[0]->StreamUrl);
    QVERIFY(Page.contains("<video") && Page.contains("var n_url"));
  }

  void oddListKeepsWhatItCan() {
    Options->Endpoints()->SetCameraList(CamList("odd"));
    QVERIFY(SetUkraineLiveCamList());
    const QString P = FPeer->Url();
    QCOMPARE(Describe(LiveCamList),
             (QStringList{P + "/embed/cam00010/|4|Quote \" backslash \\ break\nline\u2028sep </script>|30.5|50.45|0|",
                          P + "/embed/cam00012/|4|Bad longitude|0|50.1|270|",
                          "|1|No embed code|0|0|450|" + P + "/camthumb/ok/ffff00.png",
                          "noTitle0001|1|Bearing 450|24.0311|49.8419|450|"}));
    const QString Log = ErrorLog();
    // One entry sums up the skipped cameras and the other reports the stop at camera 11. These
    // numbers count the document's entries, while the marker indexes below count the four records
    // that were kept.
    QCOMPARE(Log.count("TRtspMeCamList.ParseJson:"), 2);
    QVERIFY2(Log.contains("4 camera(s) skipped, the first camera 4: the camera code is not made of"), qPrintable(Log));
    QVERIFY2(Log.contains("camera 11: \"center\" has fewer than two elements"), qPrintable(Log));
    // Every title stays intact inside the marker JSON.
    const QJsonArray Markers = QJsonDocument::fromJson(GetMarkerJson(LiveCamList).toUtf8()).array();
    QCOMPARE(Markers.size(), 4);
    for (int I = 0; I < 4; ++I) {
      QCOMPARE(Markers.at(I).toObject().value("index").toInt(), I);
      QCOMPARE(Markers.at(I).toObject().value("title").toString(), LiveCamList[size_t(I)]->Title);
    }
  }

  // -------------------------------------------------------------- the worker

  void workerHandsOverMarkersAndThumbnails() {
    Options->Endpoints()->SetCameraList(CamList("thumbs"));
    QVERIFY(SetUkraineLiveCamList());
    QCOMPARE(int(LiveCamList.size()), 7);
    FPeer->ResetRequests();
    TReceiver Receiver;
    const QPointer<TRtspMeCamList> Worker = Receiver.Start();
    QVERIFY(Ended(Worker, 30000));

    QCOMPARE(Receiver.Jsons, QStringList{GetMarkerJson(LiveCamList)});
    // Cameras whose picture could not be had are not reported, and those after them keep their own
    // indexes.
    QCOMPARE(Receiver.Indexes, (QList<int>{0, 2, 6}));
    QVERIFY(!Receiver.OffMainThread);
    // 0 marks a camera that must have no thumbnail. It cannot be confused with a colour, since
    // qRgb sets alpha to 255 and even black is therefore not 0.
    const QRgb Colours[] = {qRgb(255, 0, 0), 0, qRgb(0, 255, 0), 0, 0, 0, qRgb(0, 0, 255)};
    for (int I = 0; I < 7; ++I) {
      const QImage& Thumbnail = LiveCamList[size_t(I)]->Thumbnail;
      if (Colours[I] == 0) {
        QVERIFY2(Thumbnail.isNull(), qPrintable(QString::number(I)));
        continue;
      }
      QCOMPARE(Thumbnail.size(), QSize(80, 45));
      // Only the picture's 16:9 middle band is drawn: no white rows.
      for (const QPoint At : {QPoint(40, 1), QPoint(1, 22), QPoint(78, 43)})
        QVERIFY2(IsColour(Thumbnail.pixel(At), Colours[I]), qPrintable(QString::number(I)));
    }
    // The video-site camera's thumbnail is asked for without its query.
    QVERIFY(FPeer->Requests().contains("/camthumb/ok/00ff00.png"));
    // Not a picture and too big are failures; a 404 is only no picture.
    const QString Log = ErrorLog();
    QCOMPARE(Log.count("TRtspMeCamList.GetImage:"), 2);
    QVERIFY2(Log.contains("TRtspMeCamList.GetImage:the thumbnail is not a picture"), qPrintable(Log));
  }

  void workerEndsAtOnceWithoutCameras() {
    TReceiver Receiver;
    const QPointer<TRtspMeCamList> Worker = Receiver.Start();
    QVERIFY(Ended(Worker, 5000));
    QVERIFY(Receiver.Jsons.isEmpty());
    QVERIFY(FPeer->Requests().isEmpty());
  }

  void cancelEndsASlowDownload() {
    Options->Endpoints()->SetCameraList(CamList("slow"));
    QVERIFY(SetUkraineLiveCamList());
    TReceiver Receiver;
    const QPointer<TRtspMeCamList> Worker = Receiver.Start();
    // Waits until the peer has the request, so that the cancel falls in the middle of the download
    // and not before it.
    QTRY_VERIFY_WITH_TIMEOUT(Requested("/camthumb/slow/"), 10000);
    Worker->Cancel();
    // The peer answers after 20 s; the run ends long before.
    QVERIFY(Ended(Worker, 5000));
    QCOMPARE(Receiver.Jsons.size(), 1);
    QVERIFY(Receiver.Indexes.isEmpty());
    QVERIFY(!Requested("/camthumb/ok/"));
    QVERIFY(LiveCamList[0]->Thumbnail.isNull());
    QCOMPARE(ErrorLog(), QString());  // a cancelled download is no failure
  }

  void closingStopsTheRun_data() {
    QTest::addColumn<bool>("DuringHandOver");
    QTest::newRow("during a hand-over") << true;
    QTest::newRow("during a download") << false;
  }
  // The hand-over of index 0 holds the worker until the callback returns. With AppClosing set in
  // there the slow download is not even begun; set later, the request has gone out, but its
  // picture is dropped.
  void closingStopsTheRun() {
    QFETCH(bool, DuringHandOver);
    // Red, then a slow green, then blue.
    Options->Endpoints()->SetCameraList(CamList("closing"));
    QVERIFY(SetUkraineLiveCamList());
    FPeer->ResetRequests();
    TReceiver Receiver;
    if (DuringHandOver) Receiver.AfterThumbnail = [](int) { AppClosing = true; };
    const QPointer<TRtspMeCamList> Worker = Receiver.Start();
    if (!DuringHandOver) {
      QTRY_VERIFY_WITH_TIMEOUT(Requested("/camthumb/slow/"), 10000);
      AppClosing = true;
    }
    QVERIFY(Ended(Worker, 5000));
    AppClosing = false;
    QCOMPARE(Receiver.Indexes, QList<int>{0});
    QCOMPARE(Requested("/camthumb/slow/"), !DuringHandOver);
    QVERIFY(!Requested("/camthumb/ok/0000ff"));
    QVERIFY(LiveCamList[1]->Thumbnail.isNull());
  }

  void listMadeAnewDuringARun() {
    Options->Endpoints()->SetCameraList(CamList("thumbs"));
    QVERIFY(SetUkraineLiveCamList());
    TReceiver Receiver;
    // After the first picture the list is made anew (its records freed):
    // the later pictures find other cameras at their indexes and are dropped.
    Receiver.AfterThumbnail = [](int Index) {
      // The new list is as long as the old one, so the remaining indexes are still in range. A
      // check of the bounds alone would put pictures of the old cameras on the new ones.
      if (Index != 0) return;
      TLiveCamList Other;
      for (int I = 0; I < 7; ++I)
        Other.push_back(Camera(QString::number(I), TVideoType::bsRtsp, 0, 0, 0, "New", "http://other.test/t.png"));
      LiveCamList = std::move(Other);
    };
    const QPointer<TRtspMeCamList> Worker = Receiver.Start();
    QVERIFY(Ended(Worker, 30000));
    QCOMPARE(Receiver.Indexes, QList<int>{0});
    for (const auto& Rec : LiveCamList) QVERIFY(Rec->Thumbnail.isNull());
  }

  void receiverGoneDuringADownload() {
    const QString T = FPeer->Url("/camthumb/");
    LiveCamList.push_back(Camera("a", TVideoType::bsRtsp, 0, 0, 0, "A", T + "ok/ff0000.png"));
    LiveCamList.push_back(Camera("b", TVideoType::bsRtsp, 0, 0, 0, "B", T + "slow/00ff00.png?ms=1500"));
    LiveCamList.push_back(Camera("c", TVideoType::bsRtsp, 0, 0, 0, "C", T + "ok/0000ff.png"));
    auto Receiver = std::make_unique<TReceiver>();
    const QPointer<TRtspMeCamList> Worker = Receiver->Start();
    // The slow request goes out after the first hand-over has finished, so once it is seen, index
    // 0 must already be in Indexes and needs no waiting.
    QTRY_VERIFY_WITH_TIMEOUT(Requested("/camthumb/slow/"), 10000);
    QCOMPARE(Receiver->Indexes, QList<int>{0});
    // The receiver goes while the worker downloads; the picture that comes
    // then is not handed over, and the run ends there.
    Receiver.reset();
    QVERIFY(Ended(Worker, 10000));
    QVERIFY(LiveCamList[1]->Thumbnail.isNull());
    QVERIFY(!Requested("/camthumb/ok/0000ff"));
  }

  // A long list: the markers come in parts, each marker with its place in
  // the whole list; then only the thumbnails of the rows in view and of a
  // few on either side are fetched, those in view first, each once, and the
  // worker waits for the next rows instead of ending.
  void onlyTheRowsInViewGetThumbnails() {
    // Each row gets an address of its own, made from its index as six hexadecimal digits: row 5000
    // asks for 001388.png. Requests can thus be counted per row.
    const QString T = FPeer->Url("/camthumb/ok/");
    for (int I = 0; I < 10000; ++I)
      LiveCamList.push_back(Camera(QString::number(I), TVideoType::bsRtsp, 30, 50, 0, "C",
                                   T + QStringLiteral("%1.png").arg(I, 6, 16, QLatin1Char('0'))));
    FPeer->ResetRequests();
    TReceiver Receiver;
    const QPointer<TRtspMeCamList> Worker = Receiver.Start([](TRtspMeCamList* W) { W->WantRows(5000, 5003); });
    // Counts in either direction, both ends included: Range(4999, 4992) gives eight rows from the
    // nearest upwards in the list.
    const auto Range = [](int From, int To) {
      QList<int> Rows;
      for (int I = From; From <= To ? I <= To : I >= To; I += From <= To ? 1 : -1) Rows << I;
      return Rows;
    };
    // First the 4 rows in view, then 8 after them, then 8 before them starting with the nearest:
    // 20 thumbnails in all.
    const QList<int> First = Range(5000, 5003) + Range(5004, 5011) + Range(4999, 4992);
    QTRY_COMPARE_WITH_TIMEOUT(Receiver.Indexes, First, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!Worker->Busy(), 5000);
    // Gives the worker time to fetch something it should not, before the indexes and requests are
    // compared again. A comparison made at once could miss a late extra download.
    QTest::qWait(300);
    QVERIFY(!Worker.isNull());
    QCOMPARE(Receiver.Indexes, First);
    QCOMPARE(FPeer->Requests().filter("/camthumb/").size(), First.size());

    // 10000 markers make two parts of 5000, with the part number counted from 0.
    QCOMPARE(Receiver.PartsSeen, (QStringList{"0/2", "1/2"}));
    const QJsonArray Second = QJsonDocument::fromJson(Receiver.Jsons.value(1).toUtf8()).array();
    QCOMPARE(Second.size(), 5000);
    QCOMPARE(Second.first().toObject().value("index").toInt(), 5000);

    // Scrolled on: the rows not yet fetched, none twice.
    Worker->WantRows(5010, 5013);
    // Must be true as soon as WantRows returns. Otherwise a caller waiting for the worker to
    // become idle could see the idle state from before the new rows.
    QVERIFY(Worker->Busy());
    // The view with 8 rows on either side covers 5002 to 5021. Rows up to 5011 have been fetched
    // before, so 5012 and 5013 come first and then 5014 to 5021, ten new requests.
    QTRY_COMPARE_WITH_TIMEOUT(Receiver.Indexes.mid(First.size()), Range(5012, 5021), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!Worker->Busy(), 5000);
    // With a list this long the worker would go on waiting for rows, so the run has to be
    // cancelled.
    Worker->Cancel();
    QVERIFY(Ended(Worker, 5000));
    QCOMPARE(FPeer->Requests().filter("/camthumb/").size(), First.size() + 10);
    QVERIFY(!Receiver.OffMainThread);
  }

  void shutDownWhileDrawing_data() {
    QTest::addColumn<bool>("ReceiverFirst");
    QTest::newRow("the owner cancels and waits") << false;
    QTest::newRow("the receiver goes first") << true;  // while a hand-over waits
  }
  void shutDownWhileDrawing() {
    QFETCH(bool, ReceiverFirst);
    const QString T = FPeer->Url("/camthumb/ok/");
    for (int I = 0; I < 100; ++I)
      LiveCamList.push_back(Camera(QString::number(I), TVideoType::bsRtsp, 0, 0, 0, "C",
                                   T + QStringLiteral("%1.png").arg(I * 2, 6, 16, QLatin1Char('0'))));
    auto Receiver = std::make_unique<TReceiver>();
    const QPointer<TRtspMeCamList> Worker = Receiver->Start();
    QTRY_VERIFY_WITH_TIMEOUT(Receiver->Indexes.size() >= 3, 20000);
    if (ReceiverFirst) {
      // The hand-over in progress gives up, the run ends by itself.
      Receiver.reset();
      QVERIFY(Ended(Worker, 5000));
    } else {
      // As the control window's destruction does it: cancel, wait, free.
      Worker->Cancel();
      // The main thread blocks here and handles no events, so a hand-over that waits for it has to
      // give up on the cancel. If it did not, each thread would wait for the other until the time
      // runs out.
      QVERIFY(Worker->wait(5000));
      const int Count = Receiver->Indexes.size();
      delete Worker.data();
      // Lets a hand-over still in the queue arrive, if there is one. The number of indexes must
      // not change, as the receiver would otherwise be called for a worker already freed.
      QCoreApplication::processEvents();
      QCOMPARE(Receiver->Indexes.size(), Count);
      Receiver.reset();
    }
    LiveCamList.clear();
    // processEvents does not by itself carry out every deferred delete, so they are sent
    // explicitly. A second deletion of the worker would then show up in this test and not in a
    // later one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

 private:
  // Declared first and so destroyed last, after the peer. FCase is an optional because it is made
  // anew for each data row and dropped again in cleanup.
  std::unique_ptr<TTestAppDir> FDir;
  std::optional<TClosingReset> FCase;
  std::unique_ptr<TLocalPeer> FPeer;
};

// The test class with its Q_OBJECT stands in a source file, not a header, so the code that moc
// makes for it is included below.
QTEST_MAIN(TestCamList)
#include "tst_camlist.moc"
