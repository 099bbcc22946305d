// The players' rules that need no page: classification, quality, the load
// script, state names and colours, the clock's time zone, the camera page
// template, and the watch history's file.

#include <QLabel>
#include <QListWidget>
#include <QtTest>
#include <optional>

#include "TestSupport.h"
#include "players/PlayerDeskUnit.h"
#include "players/PlayerInputUnit.h"
#include "players/RecoveryUnit.h"
#include "players/RtspMePageUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "resources/ResourceUnit.h"
#include "app/HistoryTabUnit.h"
#include "settings/OptionsUnit.h"
#include "stores/HistoryUnit.h"

namespace {

// Settings over the current AppDir, the program's own while the object lives.
struct TOptionsInUse {
  // Declared as a member so that it is built before the constructor body runs and torn down after
  // the destructor body. Options therefore never points at settings that are half made or already
  // gone.
  TOptions Settings;
  TOptionsInUse() { Options = &Settings; }
  // Clears the global pointer without deleting anything, since the object belongs to this struct.
  // A test that needs Options has to keep the struct alive for that long.
  ~TOptionsInUse() { Options = nullptr; }
};

}  // namespace

// Data-driven tests: Qt Test calls each _data slot to fill a table, then runs the slot of the same
// name once per row. QFETCH finds columns by name and type, so a renamed column has to change in
// both slots.
class TestPlayers : public QObject {
  Q_OBJECT

 private slots:
  // Runs before every test and every data row. Calling emplace on a filled optional destroys the
  // old object first, so one case's TClosingReset ends before the next one's begins.
  void init() { FCase.emplace(); }

  // Kinds travel as int, which lets the table hold them without registering TInputKind as a
  // metatype. The id column is empty wherever the input does not come down to a video ID.
  void classification_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("id");
    const int Camera = int(TInputKind::ikCamera), Video = int(TInputKind::ikVideoID),
              Direct = int(TInputKind::ikDirect), Empty = int(TInputKind::ikEmpty);
    QTest::newRow("camera page") << "https://rtsp.me/embed/AbCd1234/" << Camera << "";
    // Eleven characters, counting the blanks, quotes and backslash, are enough to make a video ID.
    // Nothing checks the alphabet at this point, so later users of the ID must escape it, as
    // loadScriptAndStates expects of the load script.
    QTest::newRow("11 characters of anything") << "a b\"c'd\\e<f" << Video << "a b\"c'd\\e<f";
    QTest::newRow("watch URL") << "https://www.youtube.com/watch?v=aBcDeFgHiJk" << Video << "aBcDeFgHiJk";
    // The ID has to end the address. With &t=5 after it the whole text is treated as a direct
    // address and no ID is cut out.
    QTest::newRow("watch URL with more after the ID")
        << "https://www.youtube.com/watch?v=aBcDeFgHiJk&t=5" << Direct << "";
    QTest::newRow("short link") << "https://youtu.be/aBcDeFgHiJk" << Video << "aBcDeFgHiJk";
    // Twelve characters follow the host's slash, one more than an ID has, so the address stays
    // direct instead of yielding its last eleven characters.
    QTest::newRow("short link without the slash") << "https://youtu.be/xaBcDeFgHiJk" << Direct << "";
    QTest::newRow("other page") << "https://example.org/page" << Direct << "";
    QTest::newRow("empty") << "" << Empty << "";
  }
  void classification() {
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(QString, id);
    // The three hosts are passed in rather than read from the settings, which is why this test
    // needs no TOptions.
    const TInputClass C = ClassifyInput(text, "rtsp.me", "www.youtube.com", "youtu.be");
    QCOMPARE(int(C.Kind), kind);
    QCOMPARE(C.VideoID, id);
  }

  // The rows bracket each step between qualities: large still holds at 476 while 360 is medium,
  // and medium holds at 360 while 355 is small. A height of 1080 gives hd720, not hd1080, which is
  // reached somewhere above it and by 1916.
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
    // An ID may hold quotes and backslashes, so both are escaped and the text stays one argument.
    // Without that, the quote after the a would close the string and x( would run as script of its
    // own.
    QCOMPARE(LoadVideoScript("a\");x(\"\\yz", 0, "small"),
             QStringLiteral("loadVideo_Player(\"a\\\");x(\\\"\\\\yz\",0,\"small\")"));
    // The comma belongs to the name itself and is compared with it.
    QCOMPARE(PlayerStateName(TPlayerState::psUnstarted), QStringLiteral("Unstarted,"));
    QCOMPARE(PlayerStateName(TPlayerState::psPlaying), QStringLiteral("Playing"));
    QCOMPARE(PlayerStateColor(TPlayerState::psPlaying), 0xFF00CC00u);
    QCOMPARE(PlayerStateColor(TPlayerState::psPaused), 0xFFFFA500u);
    QCOMPARE(PlayerStateColor(TPlayerState::psReady), 0xFF0000FFu);
    // The enum value is the page's code plus one, so page code 1 is cast from 2. Reordering the
    // enum would break this mapping for states that arrive from the page.
    QCOMPARE(PlayerStateName(TPlayerState(1 + 1)), QStringLiteral("Playing"));  // page code 1
  }

  // The sign covers the minutes too: -4:30 is -(4 * 60 + 30) = -270. An unsigned setting gets a
  // plus in the heading, and an empty one counts as 0 minutes but leaves only the plus behind.
  void timeZones_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("heading");
    QTest::newRow("0") << "0" << 0 << "LocalTime (UTC +0)";
    QTest::newRow("+8") << "+8" << 480 << "LocalTime (UTC +8)";
    QTest::newRow("-4:30") << "-4:30" << -270 << "LocalTime (UTC -4:30)";
    QTest::newRow("5:45") << "5:45" << 345 << "LocalTime (UTC +5:45)";
    QTest::newRow("empty") << "" << 0 << "LocalTime (UTC +)";
    // The offset skips what is not a number, 3 * 60 + 1 = 181, while the heading shows the setting
    // just as typed, blanks and x included.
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
    // These four checks pin the exact text in the resource that filling relies on. A template
    // edited in its spacing or quotes fails here, rather than showing a page with a placeholder
    // left in it.
    QVERIFY(Template.contains("const ServerUrl = '*ServerUrl*';"));
    QVERIFY(Template.contains("const Thumbnail = '*Thumbnail*';"));
    QVERIFY(Template.contains("var isMuted = false;"));
    QVERIFY(Template.contains("var volume = 0.5;"));
    // The stream address in the page carries a query, and the parser is expected to drop it:
    // index.m3u8?token=1 comes out as index.m3u8.
    const TRtspMePage Page = ParseRtspMePage(
        "<video poster=\"http://p/x.jpg\"></video><script>var n_url = \"http://s/index.m3u8?token=1\";</script>");
    QCOMPARE(Page.PosterUrl, QStringLiteral("http://p/x.jpg"));
    QCOMPARE(Page.StreamUrl, QStringLiteral("http://s/index.m3u8"));
    // hls.js comes pinned, checked against its hash; the CDN base is an
    // attribute value.
    const QString Html = FillRtspMeTemplate(Template, Page, false, 50, "http://cdn/a\"b&c");
    // The base goes into a double-quoted HTML attribute, so its quote becomes &quot; and its
    // ampersand &amp;. This differs from the script strings below, which need JavaScript escapes
    // instead.
    QVERIFY(Html.contains("<script src=\"http://cdn/a&quot;b&amp;c/npm/hls.js@1.5.20/dist/hls.min.js\" "
                          "integrity=\"sha384-"));
    QVERIFY(Html.contains("crossorigin=\"anonymous\""));
    QVERIFY(!Html.contains("%CDN%"));
  }

  // Values as the camera service might send them: each lands in its script
  // string as exactly the literal given, the script element keeps its bounds,
  // and no value is searched for placeholders again.
  void cameraTemplateValues_data() {
    // The literal columns hold what must stand between the single quotes in the page's script,
    // seen after C++ has read its own escapes: four backslashes in this source are two in the
    // page.
    QTest::addColumn<QString>("poster");
    QTest::addColumn<QString>("stream");
    QTest::addColumn<bool>("muted");
    QTest::addColumn<int>("volume");
    QTest::addColumn<QString>("posterLiteral");
    QTest::addColumn<QString>("streamLiteral");
    QTest::addColumn<QString>("mutedLine");
    QTest::addColumn<QString>("volumeLine");
    // Volume is given in percent and written as a fraction with two decimals, so 100 becomes 1.00
    // and 0 becomes 0.00.
    QTest::newRow("plain, muted, full volume") << "http://p/x.jpg" << "http://s/index.m3u8" << true << 100
                                               << "http://p/x.jpg" << "http://s/index.m3u8"
                                               << "var isMuted = true;" << "var volume = 1.00;";
    // The less-than sign is written as \x3C, which JavaScript reads back as the same character
    // while the HTML parser sees no tag. An unescaped comment opener followed by a script tag
    // would make the parser pass over the next closing script tag.
    QTest::newRow("comment opener before a script tag")
        << "http://p/<!--<script>" << "http://s/<!--" << false << 0 << "http://p/\\x3C!--\\x3Cscript>"
        << "http://s/\\x3C!--" << "var isMuted = false;" << "var volume = 0.00;";
    // A closing script tag ends the element even inside a JavaScript string, and HTML matches it
    // without regard to case, hence the upper-case variant with a blank before its bracket.
    QTest::newRow("script end") << "x'</script><script>window.Injected=1//" << "</SCRIPT >" << false << 50
                                << "x\\'\\x3C/script>\\x3Cscript>window.Injected=1//" << "\\x3C/SCRIPT >"
                                << "var isMuted = false;" << "var volume = 0.50;";
    // Backslashes have to be doubled as well as quotes escaped. If only the quote were escaped, a
    // backslash already in front of it would pair with the new one and leave the quote free to end
    // the string.
    QTest::newRow("quotes and backslashes") << "a\\'\"b\\" << "\\\\'" << false << 50 << "a\\\\\\'\\\"b\\\\"
                                            << "\\\\\\\\\\'" << "var isMuted = false;" << "var volume = 0.50;";
    // A raw line break ends a JavaScript string with an error. U+2028 and U+2029 count as line
    // terminators in older JavaScript engines too, so they are written as escapes.
    QTest::newRow("line terminators") << QString("a\nb\rc") + QChar(0x2028) + "d" + QChar(0x2029) << "e\r\n"
                                      << false << 50 << "a\\nb\\rc\\u2028d\\u2029" << "e\\r\\n"
                                      << "var isMuted = false;" << "var volume = 0.50;";
    // Replacing one placeholder after another over the whole page would fail here: the volume step
    // would turn the 0.5 inside the stream value into 0.30, and the stream step would fill the
    // name inside the poster value.
    QTest::newRow("placeholder names") << "*ServerUrl*%CDN%" << "*Thumbnail*var volume = 0.5;" << false << 30
                                       << "*ServerUrl*%CDN%" << "*Thumbnail*var volume = 0.5;"
                                       << "var isMuted = false;" << "var volume = 0.30;";
    // The poster value reads like the template's own mute line. Only the real line may turn to
    // true, while the copy inside the string keeps its false.
    QTest::newRow("the mute line in an address") << "var isMuted = false;" << "" << true << 50
                                                 << "var isMuted = false;" << "" << "var isMuted = true;"
                                                 << "var volume = 0.50;";
  }
  void cameraTemplateValues() {
    QFETCH(QString, poster);
    QFETCH(QString, stream);
    QFETCH(bool, muted);
    QFETCH(int, volume);
    QFETCH(QString, posterLiteral);
    QFETCH(QString, streamLiteral);
    QFETCH(QString, mutedLine);
    QFETCH(QString, volumeLine);
    const QString Template = LoadTextFromResource("RtspMe_Edge");
    // The braces fill the page's poster first and its stream second. The checks below would catch
    // a swap, because the poster must land in Thumbnail and the stream in ServerUrl.
    const QString Html = FillRtspMeTemplate(Template, {poster, stream}, muted, volume, "http://cdn");
    // Line ends are made uniform so that the checks can demand a line break on both sides. That
    // proves the text is a whole line, not a match inside some value.
    const QString Lines = QString(Html).replace("\r\n", "\n");
    const QString Strings = Lines.mid(Lines.indexOf("const ServerUrl"), 200);
    QVERIFY2(Lines.contains("\nconst Thumbnail = '" + posterLiteral + "';\n"), qPrintable(Strings));
    QVERIFY2(Lines.contains("\nconst ServerUrl = '" + streamLiteral + "';\n"), qPrintable(Strings));
    QVERIFY(Lines.contains("\n" + mutedLine + "\n"));
    QVERIFY(Lines.contains("\n" + volumeLine + "\n"));
    // The filled page must hold as many of these marks as the template does, in either case, so no
    // value has added a tag or comment opener that the HTML parser would act on.
    for (const char* Bound : {"<script", "</script", "<!--"})
      QCOMPARE(Html.count(Bound, Qt::CaseInsensitive), Template.count(Bound, Qt::CaseInsensitive));
  }

  // The recovery's rules as scripts of "second event [argument]" steps; a
  // reload that comes due is taken as a new load at once, whose stream plays
  // only where the script says so (else it fails 60 s later as never started).
  void recoveryRules_data() {
    QTest::addColumn<QString>("Script");
    QTest::addColumn<int>("Stall");
    QTest::addColumn<QString>("Reloads");  // the seconds at which reloads came due
    // The picture last moved at 2, so with a limit of 20 the reload comes at 22. That load never
    // plays: it fails at 82, and as the second attempt it waits 10 s more, which gives 92. The
    // later pairs in this table with 70 s between them arise the same way.
    QTest::newRow("a frozen picture is reloaded") << "0 load;1 play;1 progress 10;2 progress 20" << 20 << "22 92";
    QTest::newRow("0 never reloads") << "0 load;1 play;1 progress 10;2 progress 20" << 0 << "";
    QTest::newRow("paused is left alone") << "0 load;1 play;1 progress 1;2 pause;3 buffer" << 20 << "";
    // The play state alone does not count as started. Without progress the load fails at 60, and
    // the first wait of 5 s makes it 65; the next failure would fall at 125, after the loop ends.
    QTest::newRow("a stream that never starts fails") << "0 load;1 play" << 20 << "65";
    QTest::newRow("a stream that never starts, watch off") << "0 load;1 play" << 0 << "";
    QTest::newRow("buffering still counts") << "0 load;1 play;1 progress 1;3 buffer" << 20 << "21 91";
    QTest::newRow("not within the grace after a load") << "0 load;0 play;0 progress 1;15 load;15 play;16 progress 2"
                                                       << 20 << "36 106";
    // The position drops from 500 to 0 at second 10. Any change counts as movement, not just a
    // higher value, so the 20 s run from 10 and end at 30.
    QTest::newRow("a new media element moves it") << "0 load;1 play;1 progress 500;10 progress 0" << 20 << "30 100";
    // The pause stops the count, and play at 30 starts it afresh, hence 30 + 20 = 50 and not 21 or
    // 25.
    QTest::newRow("playing again restarts the count") << "0 load;1 play;1 progress 1;5 pause;30 play" << 20 << "50 120";
    // Each failure waits longer than the one before: 1 + 5 = 6, 7 + 10 = 17, 18 + 20 = 38. The
    // load at 38 fails at 98 and would be due 40 s later, past the end of the loop.
    QTest::newRow("failures back off") << "0 load;1 fail;7 fail;18 fail" << 20 << "6 17 38";
    // The failure at 2 would bring a reload at 7, but play at 5 cancels it, and the progress fed
    // in every second keeps the stall watch quiet.
    QTest::newRow("the page recovers by itself") << "0 load;1 play;1 progress 1;2 fail;5 play;5 run 120" << 20 << "";
    // Playing from 7 to 70 clears the attempts, so the failure at 70 waits the first 5 s again and
    // gives 75. Had the count been kept, the wait would have been 10 s.
    QTest::newRow("a minute of playing starts anew") << "0 load;1 fail;7 play;7 run 70;70 fail" << 20 << "6 75";
    // The first stall reloads at once, at 21. The second one, found at 42, comes too soon after it
    // and waits 10 s, hence 52.
    QTest::newRow("stalled again soon waits") << "0 load;1 play;1 progress 1;22 play;22 progress 2" << 20
                                              << "21 52";
  }
  // Plays a script against a simulated clock of one tick per second, so nothing here waits in real
  // time. Within a tick the script's events come first, then the steady progress of run, then the
  // question whether a reload is due.
  void recoveryRules() {
    QFETCH(QString, Script);
    QFETCH(int, Stall);
    QFETCH(QString, Reloads);
    TStreamRecovery R;
    QStringList Due;
    // Marks for run start above the positions used in the scripts, so each one differs from the
    // last position seen and counts as movement.
    qint64 Mark = 1000;
    int RunUntil = -1;
    const QStringList Steps = Script.split(';');
    for (int T = 0; T <= 120; ++T) {
      const qint64 Ms = qint64(T) * 1000;
      for (const QString& Step : Steps) {
        // The whole script is scanned in every second, so steps need not be sorted by time. Steps
        // of the same second run in the order they are written.
        const QStringList W = Step.split(' ');
        if (W[0].toInt() != T) continue;
        if (W[1] == "load") R.Loaded(Ms);
        if (W[1] == "play") R.State(Ms, TPlayerState::psPlaying);
        if (W[1] == "pause") R.State(Ms, TPlayerState::psPaused);
        if (W[1] == "buffer") R.State(Ms, TPlayerState::psBuffering);
        if (W[1] == "progress") R.Progress(Ms, W[2].toLongLong());
        if (W[1] == "fail") R.Failed(Ms, "Stream ended");
        if (W[1] == "run") RunUntil = W[2].toInt();
      }
      if (T <= RunUntil) R.Progress(Ms, ++Mark);
      if (R.ReloadDue(Ms, Stall)) {
        Due << QString::number(T);
        // Without this call the same reload would stay pending. It also starts the 60 s in which
        // the new load has to show a moving picture.
        R.Loaded(Ms);
        // The reloaded stream plays again only where the script says so.
      }
    }
    QCOMPARE(Due.join(' '), Reloads);
    // Only reloads that came due are counted; the load steps of the script itself are not.
    QCOMPARE(R.Reloads(), int(Due.size()));
  }

  void recoveryWaits() {
    // The wait doubles from 5 s, and the seventh would be 320 s but is held at 300. Attempts count
    // from 1, hence the K - 1 when indexing.
    const QList<int> Expected{5, 10, 20, 40, 80, 160, 300, 300};
    for (int K = 1; K <= 8; ++K) QCOMPARE(TStreamRecovery::DelaySeconds(K), Expected[K - 1]);
    TStreamRecovery R;
    R.Loaded(0);
    R.Failed(1000, "Camera offline");
    QCOMPARE(R.Text(1000), QStringLiteral("Reconnecting in 5 s (attempt 1)"));
    // The failure at 1000 ms is due for its reload at 6000 ms. At 4200 ms there are 1.8 s left,
    // shown rounded up to 2.
    QCOMPARE(R.Text(4200), QStringLiteral("Reconnecting in 2 s (attempt 1)"));
    QCOMPARE(R.Reason(), QStringLiteral("Camera offline"));
  }

  // Players 1..4 restore as they always did; the later ones follow 2 s apart
  // after the fourth, so none comes before player 4 nor together with another.
  void restoreDelays_data() {
    // Up to player 4 the delay is 4 + 4 * number, so 8 to 20. After that it is 20 + 2 * (number -
    // 4): player 9 gets 30 and player 16 gets 44.
    QTest::addColumn<int>("PlayerNo");
    QTest::addColumn<int>("Seconds");
    QTest::newRow("player 1") << 1 << 8;
    QTest::newRow("player 2") << 2 << 12;
    QTest::newRow("player 3") << 3 << 16;
    QTest::newRow("player 4") << 4 << 20;
    QTest::newRow("player 5 right after 4") << 5 << 22;
    QTest::newRow("player 9") << 9 << 30;
    QTest::newRow("player 16, the last") << 16 << 44;
    QTest::newRow("0 counts as 1") << 0 << 8;
  }
  void restoreDelays() {
    QFETCH(int, PlayerNo);
    QFETCH(int, Seconds);
    QCOMPARE(RestoreDelaySeconds(PlayerNo), Seconds);
  }

  // Every player 1..16 keeps its own video and volume; other numbers and
  // BackupDesktop off keep and give nothing.
  void playerDesks() {
    // Has to come before the settings, which are read from and written to this directory, and has
    // to outlive them.
    TTestAppDir Dir;
    {
      TOptionsInUse InUse;
      TOptions& Settings = InUse.Settings;
      // Volumes differ for each player, from 5 to 80, so a desk stored under the wrong number
      // would show up in the comparison below.
      for (int P = 1; P <= 16; ++P) SavePlayerDesk(P, QStringLiteral("video-%1").arg(P), P * 5);
      SavePlayerDesk(0, QStringLiteral("none"), 1);
      SavePlayerDesk(17, QStringLiteral("none"), 1);
      for (int P = 1; P <= 16; ++P) {
        const std::optional<TPlayerDesk> Desk = LoadPlayerDesk(P);
        QVERIFY(Desk);
        QCOMPARE(Desk->VideoID, QStringLiteral("video-%1").arg(P));
        QCOMPARE(Desk->Volume, P * 5);
      }
      QVERIFY(!LoadPlayerDesk(0));
      QVERIFY(!LoadPlayerDesk(17));
      Settings.General()->SetBackupDesktop(false);
      SavePlayerDesk(12, QStringLiteral("changed"), 99);
      QVERIFY(!LoadPlayerDesk(12));
      // Reads the stored value directly, past LoadPlayerDesk. This shows that the save itself was
      // skipped while the setting was off, not merely that loading hid the changed value.
      QCOMPARE(Settings.NonUI()->PlayerVideoID(12), QStringLiteral("video-12"));
    }
    // In the file the next start reads.
    TOptions Again;
    // Again is built after the first settings object is gone, so these values can only have come
    // through the file. 16 * 5 = 80 is the volume saved above.
    QCOMPARE(Again.NonUI()->PlayerVideoID(16), QStringLiteral("video-16"));
    QCOMPARE(Again.NonUI()->PlayerVolume(16), 80);
  }

  // Next: the sequence after the last segment; Reread: how long a look
  // waits before it reads the same list again to see it grow.
  void playlistLook_data() {
    // Next is the sequence plus the number of segments, 41 + 1 = 42 in the first row. A value of
    // -1 means not known, and a Reread of 0 means there is nothing to gain from reading again.
    QTest::addColumn<QByteArray>("Text");
    QTest::addColumn<bool>("Answered");
    QTest::addColumn<bool>("Ended");
    QTest::addColumn<qint64>("Sequence");
    QTest::addColumn<qint64>("Next");
    QTest::addColumn<int>("Reread");
    // With no target duration in the list, the wait falls back to 3000 ms.
    QTest::newRow("live") << QByteArray("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:41\n#EXTINF:2,\ns41.ts\n") << true << false
                          << qint64(41) << qint64(42) << 3000;
    // Both the carriage returns and the blank after the colon must be tolerated. An ended list
    // cannot grow, so it asks for no second read.
    QTest::newRow("ended, CRLF") << QByteArray("#EXTM3U\r\n#EXT-X-MEDIA-SEQUENCE: 7\r\n#EXTINF:2,\r\na.ts\r\n"
                                               "#EXT-X-ENDLIST\r\n")
                                 << true << true << qint64(7) << qint64(8) << 0;
    // A master list names other lists and has no segments, so it counts as an answer but gives
    // nothing to compare.
    QTest::newRow("master list") << QByteArray("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nlow.m3u8\n") << true << false
                                 << qint64(-1) << qint64(-1) << 0;
    QTest::newRow("bad sequence") << QByteArray("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:-3\n") << true << false << qint64(-1)
                                  << qint64(-1) << 0;
    // Without a sequence line the segments are counted from 0, so Next is 2 although Sequence
    // stays unknown. The wait is the target duration plus one second, 4 + 1 = 5 s.
    QTest::newRow("a growing list without a sequence")
        << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\na.ts\n#EXTINF:4,\nb.ts\n") << true << false
        << qint64(-1) << qint64(2) << 5000;
    QTest::newRow("long segments wait at most 6 s")
        << QByteArray("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:3\n#EXTINF:10,\na.ts\n") << true
        << false << qint64(3) << qint64(4) << 6000;
    // The tag has to open the text. Finding it further in does not make a web page a playlist.
    QTest::newRow("a web page") << QByteArray("<html>#EXTM3U</html>") << false << false << qint64(-1) << qint64(-1)
                                << 0;
    QTest::newRow("nothing") << QByteArray() << false << false << qint64(-1) << qint64(-1) << 0;
  }
  void playlistLook() {
    QFETCH(QByteArray, Text);
    QFETCH(bool, Answered);
    QFETCH(bool, Ended);
    QFETCH(qint64, Sequence);
    QFETCH(qint64, Next);
    QFETCH(int, Reread);
    const TPlaylistLook Look = LookAtPlaylist(Text);
    QCOMPARE(Look.Answered, Answered);
    QCOMPARE(Look.Ended, Ended);
    QCOMPARE(Look.Sequence, Sequence);
    QCOMPARE(Look.Next, Next);
    QCOMPARE(RereadDelayMs(Look), Reread);
  }

  // One address read twice a few seconds apart: did it grow, and what does
  // the look say of the source?
  void playlistLookedAgain_data() {
    // The first read, set in the test below, starts at 10 with two segments, so its Next is 12.
    // Growth means a second Next beyond that.
    QTest::addColumn<QByteArray>("Second");
    QTest::addColumn<bool>("Grew");
    QTest::addColumn<bool>("Ended");
    QTest::addColumn<qint64>("Sequence");
    // Segment a dropped out and c came in: 11 + 2 = 13 is past 12. In the next row the start stays
    // at 10 but three segments reach the same 13, so comparing the sequences alone would miss it.
    QTest::newRow("the window slid on")
        << QByteArray("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:11\n#EXTINF:2,\nb\n#EXTINF:2,\nc\n") << true << false
        << qint64(11);
    QTest::newRow("a segment was added")
        << QByteArray("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:10\n#EXTINF:2,\na\n#EXTINF:2,\nb\n#EXTINF:2,\nc\n") << true
        << false << qint64(10);
    QTest::newRow("the same list") << QByteArray("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:10\n#EXTINF:2,\na\n#EXTINF:2,\nb\n")
                                   << false << false << qint64(10);
    // Next falls from 12 to 2. A restarted list is not taken as growth, yet its new sequence
    // replaces the old one.
    QTest::newRow("begun anew") << QByteArray("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:2,\na\n#EXTINF:2,\nb\n")
                                << false << false << qint64(0);
    // The end outweighs the growth: 13 is past 12, but a list that has ended will bring no more
    // picture.
    QTest::newRow("ended meanwhile") << QByteArray("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:11\n#EXTINF:2,\nb\n#EXTINF:2,\nc\n"
                                                   "#EXT-X-ENDLIST\n")
                                     << false << true << qint64(11);
    // One failed read does not make the source gone: the first read stands.
    QTest::newRow("no answer the second time") << QByteArray() << false << false << qint64(10);
  }
  void playlistLookedAgain() {
    QFETCH(QByteArray, Second);
    QFETCH(bool, Grew);
    QFETCH(bool, Ended);
    QFETCH(qint64, Sequence);
    const TPlaylistLook First = LookAtPlaylist("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:10\n#EXTINF:2,\na\n#EXTINF:2,\nb\n");
    const TPlaylistLook Look = LookedAgain(First, LookAtPlaylist(Second));
    // Holds for every row, including the one whose second read is empty.
    QVERIFY(Look.Answered);
    QCOMPARE(Look.Grew, Grew);
    QCOMPARE(Look.Ended, Ended);
    QCOMPARE(Look.Sequence, Sequence);
  }

  // Looks at the source while a reload waits: Script holds "T fail", "T gone"
  // (a failure that showed the source gone) and from when on the playlist is
  // "dead", "ended", "still", "held" (it stands, but a page loaded plays
  // out for 6 s what it holds), "moving", "ahead" (it moves, but the page
  // that plays cannot follow it until it is loaded again) or "unplayable"
  // (it moves, but a page loaded now never starts). A reload fails again
  // while the source is dead or ended; otherwise the player plays, and its
  // picture moves while the playlist does. A look that reads twice sees a
  // moving playlist grow; after "T timelines" each look reads a new address
  // whose sequence says nothing (it starts anew at every read).
  void looksAtTheSource_data() {
    // Reloads and Looks list the seconds at which each came due. A second in both columns is a
    // look whose answer brought the reload at once.
    QTest::addColumn<QString>("Script");
    QTest::addColumn<QString>("Reloads");
    QTest::addColumn<QString>("Looks");
    // Failures at 1, 6, 16 and 36 wait 5, 10, 20 and 40 s, so the last reload would come at 76.
    // Looks follow a failure by 10 s; the one at 46 finds the source moving and pulls the reload
    // forward to 46.
    QTest::newRow("a source that comes back is taken at the next look")
        << "0 load;1 gone;1 dead;40 moving" << "6 16 36 46" << "26 46";
    QTest::newRow("an end that goes on") << "0 load;1 gone;1 ended;50 moving" << "6 16 36 56" << "26 46 56";
    QTest::newRow("a source still gone keeps the backoff")
        << "0 load;1 gone;1 dead" << "6 16 36 76 156" << "26 46 56 66 86 96 106 116 126 136 146";
    // These failures did not show the source gone, and its playlist answered the whole time. An
    // answer is therefore no news, and the reloads stay at 18 + 20 = 38 and 39 + 40 = 79.
    QTest::newRow("a playlist that answers all along keeps it")
        << "0 load;1 fail;7 fail;18 fail;39 fail;1 moving" << "6 17 38 79" << "28 49 59 69";
    // The reload at 90 stalls at 110 and would wait until 150. The playlist answers throughout,
    // but only the look at 130, the first after it moves at 125, brings the reload forward.
    QTest::newRow("after a stall only a playlist that moves")
        << "0 load;0 play;0 progress;0 still;125 moving" << "20 50 90 130" << "21 31 41 60 70 80 100 110 120 130";
    QTest::newRow("a source back while the page is stuck") << "0 load;0 play;0 progress;0 still;34 ahead"
                                                            << "20 41" << "21 31 41";
    // Picture held by the page moves through second 5, so the stall falls at 25. The reloaded page
    // moves through 30 in the same way, and without the look at 40 its next reload would wait
    // until 60, as the row below shows.
    QTest::newRow("a source back while the reloaded page plays out what it held")
        << "0 load;0 play;0 progress;0 held;33 ahead" << "25 40" << "26 40";
    QTest::newRow("a playlist that stays held is looked at, the backoff kept")
        << "0 load;0 play;0 progress;0 held" << "25 60 105" << "26 40 50 75 85 95 120 130 140 150 160";
    QTest::newRow("a source back while the reloaded page does not start")
        << "0 load;0 play;0 progress;0 still;19 unplayable;22 moving" << "20 31" << "21 31";
    // The look at 31 sees a moving list and reloads early. That page does not start either and
    // fails at 91; the look at 101 sees the list move as well but no longer shortens the 20 s
    // wait, so the reload comes at 111.
    QTest::newRow("a reloaded page that does not start is reloaded early once")
        << "0 load;0 play;0 progress;0 still;19 unplayable" << "20 31 111" << "21 31 101";
    // The three rows with timelines expect the same seconds as their counterparts above, although
    // the sequence numbers are of no use in them.
    QTest::newRow("new timelines: after a stall only a playlist that moves")
        << "0 load;0 timelines;0 play;0 progress;0 still;125 moving" << "20 50 90 130"
        << "21 31 41 60 70 80 100 110 120 130";
    QTest::newRow("new timelines: a source back while the page is stuck")
        << "0 load;0 timelines;0 play;0 progress;0 still;34 ahead" << "20 41" << "21 31 41";
    QTest::newRow("new timelines: a source back while the reloaded page plays out what it held")
        << "0 load;0 timelines;0 play;0 progress;0 held;33 ahead" << "25 40" << "26 40";
  }
  // Simulates the source, the page and the recovery together, one tick per second. Looks are
  // served before reloads within a tick, which lets an answer take effect in the same second.
  void looksAtTheSource() {
    QFETCH(QString, Script);
    QFETCH(QString, Reloads);
    QFETCH(QString, Looks);
    TStreamRecovery R;
    QStringList Due, Looked;
    QString Source;
    qint64 Sequence = 100, Mark = 0;
    int HeldUntil = -1, Timelines = 0;
    bool Playing = false, Stuck = false, NewTimelines = false;
    const QStringList Steps = Script.split(';');
    for (int T = 0; T <= 160; ++T) {
      const qint64 Ms = qint64(T) * 1000;
      for (const QString& Step : Steps) {
        const QStringList W = Step.split(' ');
        if (W[0].toInt() != T) continue;
        if (W[1] == "load") R.Loaded(Ms);
        // The comma joins both actions into the one statement under the if; a semicolon in its
        // place would set Playing in every pass.
        if (W[1] == "play") R.State(Ms, TPlayerState::psPlaying), Playing = true;
        if (W[1] == "progress") R.Progress(Ms, ++Mark);
        if (W[1] == "fail") R.Failed(Ms, "Stream could not be played"), Playing = false;
        if (W[1] == "gone") R.Failed(Ms, "Camera not found (404)", true), Playing = false;
        if (QStringList{"dead", "ended", "still", "held", "moving", "ahead", "unplayable"}.contains(W[1]))
          Source = W[1];
        // Only a page that is playing at this moment gets stuck. One loaded later can follow the
        // source, which is why a reload clears the flag.
        if (W[1] == "ahead" || W[1] == "unplayable") Stuck = Playing;
        if (W[1] == "held") HeldUntil = T + 6;
        if (W[1] == "timelines") NewTimelines = true;
      }
      // The bound is exclusive: held from 0, the picture moves in seconds 0 to 5, and the stall
      // watch counts from 5.
      if (Source == "held" && Playing && T < HeldUntil) R.Progress(Ms, ++Mark);
      const bool Moves = Source == "moving" || Source == "ahead" || Source == "unplayable";
      if (Moves) {
        ++Sequence;
        if (Playing && !Stuck) R.Progress(Ms, ++Mark);
      }
      if (R.ProbeDue(Ms)) {
        Looked << QString::number(T);
        // Asked before ProbeStarted, while the recovery still stands at the point where the look
        // came due.
        const bool Twice = R.ProbeWantsGrowth();
        R.ProbeStarted(Ms);
        TPlaylistLook Look;
        Look.Answered = Source != "dead";
        Look.Ended = Source == "ended";
        // Growth is reported only if the look was to read twice. A single read of a moving list
        // shows just its sequence.
        Look.Grew = Twice && Look.Answered && Moves;
        // A new timeline's sequence is whatever the service made up.
        Look.Sequence = NewTimelines ? (Timelines * 37) % 11 : Sequence;
        // The made-up sequences run 0, 4, 8, 1 and so on, up as well as down, and each look gets
        // an address of its own. Comparing sequences across looks would mistake these jumps for
        // movement.
        if (NewTimelines) Look.Address = QString::number(++Timelines);
        R.ProbeAnswered(Ms, Look);
      }
      if (R.ReloadDue(Ms, 20)) {
        Due << QString::number(T);
        R.Loaded(Ms);
        // Still, held, moving and ahead all let a fresh page play; whether its picture keeps
        // moving is decided by the ticks that follow.
        Playing = Source != "dead" && Source != "ended" && Source != "unplayable";
        Stuck = false;
        HeldUntil = T + 6;
        if (Source == "unplayable") {
          // loaded, never starts
        } else if (!Playing) {
          // A dead or ended source fails in the same second as its load, so the next wait counts
          // from the reload: 6 + 10 = 16, then 16 + 20 = 36.
          R.Failed(Ms, "Camera not found (404)", true);
        } else {
          R.State(Ms, TPlayerState::psPlaying);
          R.Progress(Ms, ++Mark);
        }
      }
    }
    QCOMPARE(Due.join(' '), Reloads);
    QCOMPARE(Looked.join(' '), Looks);
  }

  // Takes one file through loading, adding and saving. The paths and the placeholder picture are
  // globals and must be set before THistory is made, because it loads while it is constructed.
  void historyFile() {
    TTestAppDir Dir;
    ImagesDir = Dir.File("Images");
    QDir().mkpath(ImagesDir);
    NoImageBitmap = QImage(120, 67, QImage::Format_ARGB32);
    NoImageBitmap.fill(Qt::gray);
    QFile File(Dir.File("History.dat"));
    QVERIFY(File.open(QIODevice::WriteOnly));
    // Five lines, of which two are usable: one has three fields, one has a time that is not a
    // number and one is blank. The title is whatever follows the third comma, so it may hold
    // commas itself.
    File.write("\xEF\xBB\xBF"
               "old00000001,-2209161600,1714568645,Old, with, commas  \r\n"
               "threeFields,1,2\r\n"
               "badTime0001,x,1714568000,Broken\r\n"
               "\r\n"
               "new00000001,-2209161600,1714568700,\r\n");
    File.close();
    {
      // The order of these three matters: they are destroyed in reverse, so the view goes before
      // the history and the list it was given.
      QListWidget List;
      THistory History;
      THistoryView HistoryView(&List, &History);
      QCOMPARE(History.Count(), 2);
      QCOMPARE(List.count(), 2);
      // The record with the later time, 1714568700 against 1714568645, comes first although its
      // line is the last in the file.
      QCOMPARE(History.Rec(0)->ID, QStringLiteral("new00000001"));
      QCOMPARE(History.Rec(0)->Title, QString());
      QCOMPARE(History.Rec(1)->Title, QStringLiteral("Old, with, commas"));
      QCOMPARE(History.Rec(1)->Thumbnail.size(), QSize(120, 67));  // the placeholder's copy
      // Dropping unusable lines while loading does not count as a change.
      QVERIFY(!History.Dirty());

      auto Again = std::make_unique<TVideoRec>();
      Again->ID = "old00000001";
      Again->Title = "Two\r\nlines";
      Again->DateTime = DateTimeFromQt(QDateTime(QDate(2024, 6, 1), QTime(9, 0)));
      // Adding an ID that is already there does not make a second record: the count stays 2 and
      // the ID moves from second place to the front.
      History.Add(std::move(Again));
      QCOMPARE(History.Count(), 2);
      QCOMPARE(History.Rec(0)->ID, QStringLiteral("old00000001"));
      QVERIFY(History.Dirty());
      QVERIFY(History.GetThumbnail("missing") == nullptr);
    }  // saved when destroyed
    const QByteArray Bytes = ReadAll(Dir.File("History.dat"));
    QVERIFY(Bytes.startsWith("\xEF\xBB\xBF"));
    const QString Saved = QString::fromUtf8(Bytes.mid(3));
    // A record takes one line, so the break inside the title is saved as a single blank. The
    // second field is a zero TDateTime, and the unusable lines are not written back.
    QCOMPARE(Saved, QStringLiteral("old00000001,-2209161600,") +
                        QString::number(DateTimeToUnixSeconds(DateTimeFromQt(QDateTime(QDate(2024, 6, 1), QTime(9, 0))))) +
                        ",Two lines\r\nnew00000001,-2209161600,1714568700,\r\n");
    // The clock reading is converted as it stands, with no shift for the time zone: 13:04:05 is
    // 47045 s into the day, the same on a machine in any zone.
    QCOMPARE(DateTimeToUnixSeconds(DateTimeFromQt(QDateTime(QDate(2024, 5, 1), QTime(13, 4, 5)))), 1714568645);
    QCOMPARE(DateTimeToUnixSeconds(TDateTime()), -2209161600LL);
    QVERIFY(ReadAll(Dir.File("Error.log")).contains("THistory.Create:"));
  }

  // The ID is the first field of a comma-separated line. A comma in it would shift the fields
  // after it, and a line break would split the record in two.
  void historyKeepsOnlyIdsItsFileHolds_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("kept");
    QTest::newRow("video ID") << "aBcDeFgHi-_" << true;
    QTest::newRow("typed text") << "a b\"c'd\\e<f" << true;
    QTest::newRow("comma") << "aBcDe,FgHiJ" << false;
    QTest::newRow("line feed") << "aBcDe\nFgHiJ" << false;
    QTest::newRow("carriage return") << "aBcDe\rFgHiJ" << false;
    QTest::newRow("leading blank") << " aBcDeFgHiJ" << false;
  }
  void historyKeepsOnlyIdsItsFileHolds() {
    QFETCH(QString, id);
    QFETCH(bool, kept);
    TTestAppDir Dir;
    ImagesDir = Dir.File("Images");
    NoImageBitmap = QImage(120, 67, QImage::Format_ARGB32);
    {
      QListWidget List;
      THistory History;
      THistoryView HistoryView(&List, &History);
      auto Rec = std::make_unique<TVideoRec>();
      Rec->ID = id;
      Rec->Title = QStringLiteral("Title, with a comma");
      Rec->DateTime = DateTimeFromQt(QDateTime(QDate(2024, 5, 1), QTime(13, 4, 5)));
      History.Add(std::move(Rec));
      // An ID the file could not hold is turned away when added, not when saved, so the list in
      // memory and the file agree.
      QCOMPARE(History.Count(), kept ? 1 : 0);
      History.Save();
    }
    // What was saved loads back the same.
    QListWidget List;
    THistory Loaded;
    THistoryView LoadedView(&List, &Loaded);
    QCOMPARE(Loaded.Count(), kept ? 1 : 0);
    if (kept) {
      QCOMPARE(Loaded.Rec(0)->ID, id);
      QCOMPARE(Loaded.Rec(0)->Title, QStringLiteral("Title, with a comma"));
    }
  }

  // Checks that the date column is wide enough for its longest text and equally wide in every row,
  // whatever the date in that row.
  void historyDatesShowWhole() {
    TTestAppDir Dir;
    ImagesDir = Dir.File("Images");
    NoImageBitmap = QImage(120, 67, QImage::Format_ARGB32);
    QListWidget List;
    List.resize(640, 300);
    THistory History;
    THistoryView HistoryView(&List, &History);
    // Wide digits, late in the day and the year.
    const QList<QDateTime> Times{QDateTime(QDate(2028, 12, 28), QTime(23, 58, 58)),
                                 QDateTime(QDate(2024, 5, 1), QTime(0, 0)),
                                 QDateTime(QDate(2024, 5, 1), QTime(8, 1, 1))};
    for (int I = 0; I < Times.size(); ++I) {
      auto Rec = std::make_unique<TVideoRec>();
      // Padded to six digits, so video000000 and its followers stay distinct, each a record of its
      // own.
      Rec->ID = QStringLiteral("video%1").arg(I, 6, 10, QLatin1Char('0'));
      Rec->Title = QStringLiteral("A title");
      Rec->DateTime = DateTimeFromQt(Times[I]);
      History.Add(std::move(Rec));
    }
    List.show();
    // Label widths are settled only once the list is laid out on screen, so measuring before this
    // could read sizes that do not last.
    QVERIFY(QTest::qWaitForWindowExposed(&List));
    int Column = -1;
    for (int Row = 0; Row < List.count(); ++Row) {
      QWidget* Widget = List.itemWidget(List.item(Row));
      // Labels are found by object name. Renaming Text5 or Text1 in the row's widget makes these
      // pointers null and the next lines crash.
      const QLabel* Date = Widget->findChild<QLabel*>("Text5");
      const QLabel* ID = Widget->findChild<QLabel*>("Text1");
      QVERIFY2(Date->width() >= Date->sizeHint().width(),
               qPrintable(QStringLiteral("%1: %2 < %3").arg(Date->text()).arg(Date->width()).arg(
                   Date->sizeHint().width())));
      // Compares the text itself with the room inside the label's margins, which the width check
      // above does not single out.
      QVERIFY(Date->contentsRect().width() >= Date->fontMetrics().horizontalAdvance(Date->text()));
      // One column: the same width in every row, for the ID as well.
      if (Column < 0) Column = Date->width();
      QCOMPARE(Date->width(), Column);
      QCOMPARE(ID->width(), Column);
    }
  }

 private:
  // Optional so that init can renew it for each case. The last one lives until the test object
  // itself is destroyed.
  std::optional<TClosingReset> FCase;
};

// Supplies a main that makes a QApplication, which the list widgets need, and runs the slots. The
// moc file is included below because the Q_OBJECT class is declared in a source file, not a
// header.
QTEST_MAIN(TestPlayers)
#include "tst_players.moc"
