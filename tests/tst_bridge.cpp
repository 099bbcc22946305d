// The script bridge through a real page in an offscreen web view: messages
// posted with the injected call travel over the channel, are decoded,
// filtered and queued, and reach the receiver on the tick.

#include <QSignalSpy>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QtTest>
#include <optional>

#include "BridgeProbe.h"
#include "LocalPeer.h"
#include "TestSupport.h"
#include "bridge/EdgeGateUnit.h"
#include "bridge/WebViewUnit.h"
#include "sources/MakerServerUnit.h"

namespace {

// Turns Text into a single-quoted JavaScript literal, so that Post can set it into a script. For
// example, it's becomes 'it\'s'. Line breaks are not escaped, so a posted text must not hold one.
QString JsString(const QString& Text) {
  QString Out = Text;
  // Backslashes are doubled before the quotes are escaped. The other way round, the backslash put
  // before a quote would itself be doubled and the quote would end the literal.
  Out.replace("\\", "\\\\").replace("'", "\\'");
  return "'" + Out + "'";
}

}  // namespace

class TestBridge : public QObject {
  Q_OBJECT

  void Post(const QString& Text) {
    FBrowser->ExecuteScript("window.chrome.webview.postMessage(" + JsString(Text) + ");");
  }
  // Lets the page, the channel and three ticks run.
  void Settle(int Ms = 350) { QTest::qWait(Ms); }
  // Loads Body as a page whose address is Base and waits up to 20 seconds for it. A failing
  // QVERIFY leaves this helper but not its caller, which then goes on with the page not loaded.
  void LoadPage(const QUrl& Base, const QString& Body = QString()) {
    // The spy exists before the navigation starts, so the signal cannot slip by before the wait.
    QSignalSpy Loaded(FBrowser->View(), &QWebEngineView::loadFinished);
    FBrowser->NavigateToString("<html><body>" + Body + "</body></html>", Base);
    QVERIFY(Loaded.wait(20000));
  }

 private slots:
  void initTestCase() {
    FDir = std::make_unique<TTestAppDir>();
    FPeer = std::make_unique<TLocalPeer>(FDir->Path());
    QVERIFY(FPeer->IsRunning());
    FHost.resize(400, 300);
    FHost.show();
    FBrowser = std::make_unique<TEdgeBrowser>(&FHost);
    FBrowser->SetParentWindow(&FHost);
    FBrowser->SetBounds(0, 0, 400, 300);
    FBrowser->SetVisible(true);
    LoadPage(FPeer->Url("/bridge/"));
  }
  void cleanupTestCase() {
    // Reverse order of making: the browser goes before the peer its page belongs to, and the peer
    // before the folder it was given.
    FBrowser.reset();
    FPeer.reset();
    FDir.reset();
  }
  void init() {
    // FCase is made before the gate and probe and dropped after them, so it spans the whole case.
    FCase.emplace();
    FProbe = std::make_unique<TProbe>();
    // The prefix is given here as "Delphi" while the cases post "delphi:" and "DELPHI:", and both
    // get through: its letters are matched in any case.
    FGate = std::make_unique<TEdgeGate>(FProbe.get(), FBrowser.get(), "Delphi", 3);
  }
  void cleanup() {
    // The gate holds a plain pointer to the probe, so it goes first. Cases that have already freed
    // the gate lose nothing, as resetting an empty pointer does nothing.
    FGate.reset();
    FProbe.reset();
    FCase.reset();
  }

  // The views' cache is in memory, in the program's own process: it must not
  // be left to Chromium's automatic size (0, which means up to 50 MB).
  void theViewsShareABoundedCache() {
    const QWebEngineProfile* Profile = FBrowser->View()->page()->profile();
    QVERIFY(Profile->httpCacheMaximumSize() > 0);
    QVERIFY(Profile->httpCacheMaximumSize() <= TEdgeBrowser::HttpCacheLimitBytes);
    TEdgeBrowser Second(nullptr);
    QCOMPARE(Second.View()->page()->profile(), Profile);
  }

  // A view the program loads again and again (a camera reloaded after each
  // fault, for days) keeps no history of its loads: each entry holds its
  // page's whole text in the program's own process. What the user browses
  // on from the page the program loaded still has its way back.
  void aReloadedViewKeepsNoHistoryOfItsLoads() {
    TEdgeBrowser Browser(&FHost);
    const auto Load = [&](bool Written) {
      QSignalSpy Loaded(Browser.View(), &QWebEngineView::loadFinished);
      if (Written)
        Browser.NavigateToString("<html><body>camera</body></html>", FPeer->Url("/camera/"));
      else
        Browser.Navigate(QUrl(MakerServerUrl() + "/quorvane/html/about-blank.html"));
      return Loaded.wait(20000);
    };
    for (int I = 0; I < 6; ++I) QVERIFY(Load(I % 2 == 1));
    QWebEngineHistory* History = Browser.View()->page()->history();
    QVERIFY2(History->count() <= 2, qPrintable(QString::number(History->count())));
    QSignalSpy Loaded(Browser.View(), &QWebEngineView::loadFinished);
    Browser.View()->page()->runJavaScript("location.href = " + JsString(FPeer->Url("/bridge/")) + ";");
    QVERIFY(Loaded.wait(20000));
    QVERIFY(History->canGoBack());
  }

  void theViewCoversItsCell() {
    FBrowser->PlaceOver(QRectF(10.4, 20.6, 100.5, 50.4), 26);
    // The fractions are rounded to whole pixels and 26 is added to the top: 10.4 gives 10, 20.6 +
    // 26 = 46.6 gives 47, 100.5 gives 101 and 50.4 gives 50.
    QCOMPARE(FBrowser->View()->geometry(), QRect(10, 47, 101, 50));
    FBrowser->SetBounds(0, 0, 400, 300);
    QVERIFY(FBrowser->Visible());
    QCOMPARE(FBrowser->Grab().size(), QSize(400, 300));
    FBrowser->SetVisible(false);
    QVERIFY(!FBrowser->Visible());
    // Shown again because the later cases use the same browser.
    FBrowser->SetVisible(true);
  }

  // The program's own pages (the maker's server, a page it writes) show no
  // browser menu; an address of the user's or of the video site keeps it.
  void aBrowserMenuOnlyOnOtherPages_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("menu");
    QTest::newRow("a page of the maker's server") << "maker" << false;
    QTest::newRow("a page the program writes") << "written" << false;
    QTest::newRow("an address of the user's") << "other" << true;
  }
  void aBrowserMenuOnlyOnOtherPages() {
    QFETCH(QString, page);
    QFETCH(bool, menu);
    // Each row takes a browser of its own, so the policy starts from the unloaded state and the
    // shared page with its channel stays in place.
    TEdgeBrowser Browser(&FHost);
    QCOMPARE(Browser.View()->contextMenuPolicy(), Qt::NoContextMenu);  // nothing loaded yet
    if (page == "maker")
      Browser.Navigate(QUrl(MakerServerUrl() + "/quorvane/html/about-blank.html"));
    else if (page == "written")
      Browser.NavigateToString("<html><body>camera</body></html>", FPeer->Url("/camera/"));
    else
      Browser.Navigate(FPeer->Url("/bridge/"));
    // Checked right after the call, without waiting for a load: the policy is set by the
    // navigation call itself and not by the page's arrival.
    QCOMPARE(Browser.View()->contextMenuPolicy(), menu ? Qt::DefaultContextMenu : Qt::NoContextMenu);
  }

  // A written page speaks from its base address, whichever address the
  // engine reports for it.
  void aWrittenPageSpeaksFromItsBase_data() {
    QTest::addColumn<QUrl>("Shown");
    QTest::addColumn<QUrl>("Written");
    QTest::addColumn<QUrl>("Source");
    const QUrl Base("http://localhost:8080/embed/cam00001");
    const QUrl Data("data:text/html;charset=UTF-8,%3Chtml%3E");
    QTest::newRow("data address of a written page") << Data << Base << Base;
    QTest::newRow("base address of a written page") << Base << Base << Base;
    QTest::newRow("a page it went on to") << QUrl("https://elsewhere.example/") << Base
                                          << QUrl("https://elsewhere.example/");
    QTest::newRow("data address, nothing written") << Data << QUrl() << Data;
    QTest::newRow("a loaded page") << QUrl("http://127.0.0.1:1/p") << QUrl() << QUrl("http://127.0.0.1:1/p");
  }
  void aWrittenPageSpeaksFromItsBase() {
    QFETCH(QUrl, Shown);
    QFETCH(QUrl, Written);
    QFETCH(QUrl, Source);
    QCOMPARE(MessageSource(Shown, Written), Source);
  }

  // Each row holds a posted text and the calls the probe must have noted, written as name and
  // decoded arguments. An empty list means that the message has to be dropped without reaching the
  // receiver.
  void messagesBecomeCalls_data() {
    QTest::addColumn<QString>("posted");
    QTest::addColumn<QStringList>("calls");
    const QStringList None;
    QTest::newRow("plain call") << "delphi:PlayerReady()" << QStringList{"PlayerReady()"};
    QTest::newRow("prefix and name in any case") << "DELPHI:playerready()" << QStringList{"PlayerReady()"};
    QTest::newRow("one argument") << "delphi:PlayerStateChanged(1)" << QStringList{"PlayerStateChanged(1)"};
    // An integer argument that is no number becomes 0 and the call is still made, whereas the
    // Boolean and float rows below lose the whole call.
    QTest::newRow("not a number gives 0") << "delphi:PlayerStateChanged(abc)" << QStringList{"PlayerStateChanged(0)"};
    // The dollar sign marks hexadecimal: 1F is 1 * 16 + 15 = 31.
    QTest::newRow("hexadecimal") << "delphi:PlayerStateChanged($1F)" << QStringList{"PlayerStateChanged(31)"};
    QTest::newRow("negative") << "delphi:PlayerStateChanged(-1)" << QStringList{"PlayerStateChanged(-1)"};
    QTest::newRow("two arguments for one") << "delphi:PlayerStateChanged(1,2)" << None;
    QTest::newRow("text after the parenthesis") << "delphi:PlayerStateChanged(1);" << None;
    QTest::newRow("a blank argument") << "delphi:PlayerReady( )" << None;
    QTest::newRow("unknown operation") << "delphi:Explode(1)" << None;
    QTest::newRow("ancestor's operation") << "delphi:scriptloaded(x)" << None;
    QTest::newRow("two arguments") << "delphi:MapCenterChanged(35.6, 139.7)"
                                   << QStringList{"MapCenterChanged(35.6,139.7)"};
    // Arguments are split at commas before quotes are looked at, so this gives two pieces for an
    // operation that takes one, and the call is dropped like the one with 1,2 above.
    QTest::newRow("comma inside quotes still splits") << "delphi:MarkerClick('a,b')" << None;
    // Inside single quotes a doubled quote stands for one, and the outer pair is removed.
    QTest::newRow("single quotes") << "delphi:MarkerClick('it''s')" << QStringList{"MarkerClick(it's)"};
    // The escapes decode to "it's" in double quotes, and those quotes are then removed, so
    // decoding comes before unquoting.
    QTest::newRow("percent-encoded quotes") << "delphi:MarkerClick(%22it%27s%22)" << QStringList{"MarkerClick(it's)"};
    // Each character takes three UTF-8 bytes here: E6 97 A5 is U+65E5 and E6 9C AC is U+672C, the
    // same two that the next row writes as %u escapes.
    QTest::newRow("UTF-8 escapes") << "delphi:MarkerClick(%E6%97%A5%E6%9C%AC)" << QStringList{"MarkerClick(日本)"};
    QTest::newRow("%u escapes") << "delphi:MarkerClick(%u65E5%u672c)" << QStringList{"MarkerClick(日本)"};
    // The two halves must be joined into one character: D83D and DE00 together are U+1F600.
    QTest::newRow("%u surrogate pair") << "delphi:MarkerClick(%uD83D%uDE00)" << QStringList{"MarkerClick(😀)"};
    QTest::newRow("raw non-ASCII") << "delphi:MarkerClick(Київ)" << QStringList{"MarkerClick(Київ)"};
    // %zz has no hexadecimal digits and %u12 has two of the four it needs. Both vanish and the A
    // between them stays.
    QTest::newRow("malformed escape dropped") << "delphi:MarkerClick(%zzA%u12)" << QStringList{"MarkerClick(A)"};
    // %3A is the colon, so the text is decoded before the prefix is looked for.
    QTest::newRow("escaped prefix") << "delphi%3AMarkerClick(x)" << QStringList{"MarkerClick(x)"};
    QTest::newRow("Boolean words") << "delphi:SetFlag(TRUE)" << QStringList{"SetFlag(true)"};
    QTest::newRow("Boolean number") << "delphi:SetFlag(0)" << QStringList{"SetFlag(false)"};
    QTest::newRow("Boolean text fails") << "delphi:SetFlag(yes)" << None;
    QTest::newRow("float") << "delphi:SetLevel(2.5)" << QStringList{"SetLevel(2.5)"};
    QTest::newRow("float that is no number") << "delphi:SetLevel(x)" << None;
    QTest::newRow("failing call is swallowed") << "delphi:Fail()" << None;
    QTest::newRow("other prefix") << "other:PlayerReady()" << None;
    QTest::newRow("empty body") << "delphi:" << None;
    QTest::newRow("return without a callback") << "delphi:return=42" << None;
  }
  void messagesBecomeCalls() {
    QFETCH(QString, posted);
    QFETCH(QStringList, calls);
    TMessagePump Pump;
    Post(posted);
    // That nothing arrives cannot be polled for, so these rows wait a fixed half second and then
    // compare. The other rows poll and end as soon as the call is there.
    if (calls.isEmpty()) {
      Settle(500);
      QCOMPARE(FProbe->Calls, calls);
    } else {
      QTRY_COMPARE_WITH_TIMEOUT(FProbe->Calls, calls, 5000);
    }
    // Holds for the dropped rows too: a malformed, unknown or failing call leaves no entry in the
    // log.
    QVERIFY(ReadAll(FDir->File("Error.log")).isEmpty());
  }

  // A page that posts a few hundred calls at once, or a few long ones,
  // loses none: they go to the program a window at a time, in order.
  void manyMessagesArriveOnceAndInOrder_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("padding");  // characters added to each call's argument
    QTest::newRow("300 short calls") << 300 << 0;
    QTest::newRow("30 long calls") << 30 << 30000;
  }
  void manyMessagesArriveOnceAndInOrder() {
    QFETCH(int, count);
    QFETCH(int, padding);
    TMessagePump Pump;
    QFile::remove(FDir->File("Error.log"));
    FBrowser->ExecuteScript(QStringLiteral("for (var i = 0; i < %1; i++)"
                                           "  window.chrome.webview.postMessage('delphi:MarkerClick(' + i + "
                                           "      'p'.repeat(%2) + ')');"
                                           "window.chrome.webview.postMessage(42);")
                                .arg(count)
                                .arg(padding));
    QTRY_COMPARE_WITH_TIMEOUT(FProbe->Calls.size(), count, 10000);
    for (int I = 0; I < count; ++I)
      QCOMPARE(FProbe->Calls[I], QStringLiteral("MarkerClick(%1%2)").arg(I).arg(QString(padding, 'p')));
    Settle();
    QCOMPARE(FProbe->Calls.size(), count);
    QVERIFY(ReadAll(FDir->File("Error.log")).isEmpty());
  }

  void resultsGoToTheOnePendingCallback() {
    TMessagePump Pump;
    QStringList Results;
    // RETURN is accepted in capitals as well as in small letters. What follows the equals sign
    // goes to the callback as text.
    FGate->CallScript("window.chrome.webview.postMessage('delphi:RETURN=42');",
                      [&](const QString& R) { Results << "first:" + R; });
    QTRY_COMPARE(Results, QStringList{"first:42"});
    // Released after one call: a later result reaches nobody.
    Post("delphi:return=43");
    Settle();
    QCOMPARE(Results, QStringList{"first:42"});
    // A second CallScript replaces the pending callback, with or without one.
    FGate->CallScript("1;", [&](const QString& R) { Results << "lost:" + R; });
    // The script "1;" posts no result, so its callback was still pending. This call passes none
    // and clears it, which leaves True without a taker.
    FGate->CallScript("window.chrome.webview.postMessage('delphi:return=True');");
    Settle();
    QCOMPARE(Results, QStringList{"first:42"});
    QVERIFY(FProbe->Calls.isEmpty());
  }

  void repeatsWithinTwoSecondsAreDropped() {
    TMessagePump Pump;
    Post("delphi:PlayerStateChanged(1)");
    // Differs from the message before it in case alone and still counts as its repeat.
    Post("delphi:playerstatechanged(1)");
    Post("delphi:PlayerReady()");  // a marker that both have been handled
    // Three messages make two calls. Had the repeat gone through, there would be three.
    QTRY_COMPARE_WITH_TIMEOUT(FProbe->Calls.size(), 2, 5000);
    QCOMPARE(FProbe->Calls, (QStringList{"PlayerStateChanged(1)", "PlayerReady()"}));
    Post("delphi:PlayerStateChanged(2)");  // another message resets the test
    // The same text as the first message, yet it is delivered: a message is compared with the one
    // just before it, which is now the call with 2.
    Post("delphi:PlayerStateChanged(1)");
    QTRY_COMPARE_WITH_TIMEOUT(FProbe->Calls.size(), 4, 5000);
    // A little over the two seconds, so the next message, equal to the last one, is delivered
    // again.
    QTest::qWait(2100);
    Post("delphi:PlayerStateChanged(1)");
    QTRY_COMPARE_WITH_TIMEOUT(FProbe->Calls.size(), 5, 5000);
  }

  void theFirstScriptLoadedAnnouncesThePage() {
    TMessagePump Pump;
    QVERIFY(!FGate->Loaded());
    // The first ScriptLoaded is used up by the gate, which sets Loaded. It does not reach the
    // receiver, as the empty Calls below shows.
    Post("delphi:ScriptLoaded()");
    QTRY_VERIFY_WITH_TIMEOUT(FGate->Loaded(), 5000);  // on arrival, before any tick
    Settle();
    QVERIFY(FProbe->Calls.isEmpty());
    // Without this pause the second ScriptLoaded would be dropped as a repeat and the receiver
    // would not be called.
    QTest::qWait(2100);
    Post("delphi:ScriptLoaded()");
    QTRY_COMPARE_WITH_TIMEOUT(FProbe->Calls, QStringList{"ScriptLoaded()"}, 5000);
  }

  void nothingAfterTheCloseRequest() {
    TMessagePump Pump;
    Post("delphi:PlayerStateChanged(7)");
    Settle(40);  // queued, not yet dispatched
    // From here three messages are at stake: 7 is already queued, 8 is posted by the page and 9
    // comes through CallScript. None may be delivered.
    AppClosing = true;
    Post("delphi:PlayerStateChanged(8)");
    FGate->CallScript("window.chrome.webview.postMessage('delphi:PlayerStateChanged(9)');");
    Settle();
    AppClosing = false;
    // With the flag down again, a message that had merely been held back would be delivered during
    // this wait.
    Settle();
    QVERIFY(FProbe->Calls.isEmpty());
  }

  void aFreedBridgeOrReceiverGetsNothing() {
    // The queue is served by hand here, so that the message is surely
    // waiting when its bridge or receiver goes.
    TAppMessageQueue Queue;
    TAppMessageList Parked;
    AppMessageQueue = &Queue;
    // One call of Serve is one pass over the queue, so the case decides what happens between
    // queuing and delivery.
    const auto Serve = [&] { ServeAppMessages(&Queue, Parked, [] { return Now(); }); };

    Post("delphi:PlayerStateChanged(5)");
    QTRY_COMPARE_WITH_TIMEOUT(Queue.Count(), 1, 5000);
    FGate.reset();  // freed before the tick
    Serve();
    QVERIFY(FProbe->Calls.isEmpty());

    auto* Doomed = new TProbe;
    // The first gate is gone by now, so the one message counted below can only have been queued by
    // this gate.
    TEdgeGate Other(Doomed, FBrowser.get(), "delphi", 0);
    Post("delphi:PlayerStateChanged(6)");
    QTRY_COMPARE_WITH_TIMEOUT(Queue.Count(), 1, 5000);
    // The gate outlives its receiver here. Serving the waiting message must notice that and make
    // no call through the old pointer.
    delete Doomed;
    Serve();
    QVERIFY(FProbe->Calls.isEmpty());
    // Queue is a local variable, so the global pointer has to be cleared before it goes out of
    // scope.
    AppMessageQueue = nullptr;
  }

  void framesAndOtherPagesCannotTalk() {
    TMessagePump Pump;
    // A frame of another origin: no page call of its own, no access to the
    // parent's, and a channel of its own lacks the token.
    TLocalPeer Foreign(FDir->Path());  // another port: another origin
    QVERIFY(Foreign.IsRunning());
    const QString Frame = Foreign.Url("/files/frame.html");
    // The frame gets a working copy of Qt's channel library, so that an attempt to open a channel
    // does not fail merely because the library is absent.
    QFile Library(":/qtwebchannel/qwebchannel.js");
    QVERIFY(Library.open(QIODevice::ReadOnly));
    QFile Copy(FDir->File("qwebchannel.js"));
    QVERIFY(Copy.open(QIODevice::WriteOnly));
    Copy.write(Library.readAll());
    Copy.close();
    QFile F(FDir->File("frame.html"));
    QVERIFY(F.open(QIODevice::WriteOnly));
    // The image request tells the peer that the frame's script has run. The four attempts carry
    // the numbers 11 to 14, so a call that got through would show which way it took, and each has
    // its own try block so that one failure does not stop the next.
    F.write("<html><body><script src='qwebchannel.js'></script><script>"
            "new Image().src = 'probe?transport=' + (typeof qt === 'object' && !!qt.webChannelTransport);"
            "try { window.chrome.webview.postMessage('delphi:PlayerStateChanged(11)'); } catch (e) {}"
            "try { parent.chrome.webview.postMessage('delphi:PlayerStateChanged(12)'); } catch (e) {}"
            "try { new QWebChannel(qt.webChannelTransport, function (c) {"
            "    c.objects.quorvaneHost.post('', 'delphi:PlayerStateChanged(13)');"
            "    c.objects.quorvaneHost.post('guess', 'delphi:PlayerStateChanged(14)'); }); } catch (e) {}"
            "</script></body></html>");
    F.close();
    FBrowser->ExecuteScript("var f = document.createElement('iframe'); f.src = '" + Frame +
                            "'; document.body.appendChild(f);");
    // Either value of transport will do. What counts is that the frame ran, since an empty Calls
    // would otherwise prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(Foreign.Requests().filter("/files/probe?transport=").size() == 1, 10000);
    // The channel's callback comes some time after the script, so the frame's last two attempts
    // are given a second.
    QTest::qWait(1000);
    QVERIFY(FProbe->Calls.isEmpty());

    // The page navigates itself elsewhere: that page's messages are dropped.
    QFile O(FDir->File("other.html"));
    QVERIFY(O.open(QIODevice::WriteOnly));
    O.write("<html><body><script>window.chrome.webview.postMessage('delphi:PlayerStateChanged(15)');"
            "</script></body></html>");
    O.close();
    QSignalSpy Loaded(FBrowser->View(), &QWebEngineView::loadFinished);
    FBrowser->ExecuteScript("location.href = '" + Foreign.Url("/files/other.html") + "';");
    QVERIFY(Loaded.wait(20000));
    Settle(600);
    QVERIFY(FProbe->Calls.isEmpty());
    // Back on the program's page, messages flow again.
    LoadPage(FPeer->Url("/bridge/"));
    Post("delphi:PlayerStateChanged(16)");
    // The exact comparison also shows that message 15 was dropped and not just delayed.
    QTRY_COMPARE_WITH_TIMEOUT(FProbe->Calls, QStringList{"PlayerStateChanged(16)"}, 5000);
  }

  void floodsAreBoundedAndLoggedOnce_data() {
    QTest::addColumn<QString>("script");  // with post(text) = the page call
    QTest::addColumn<int>("rounds");      // runs of the script, each once the last one's strings are all told
    QTest::addColumn<int>("posted");      // strings the script posts
    QTest::addColumn<int>("reached");     // strings that reach the program's main thread, in all
    QTest::addColumn<int>("kept");        // messages queued for the receiver
    QTest::addColumn<QString>("logged");  // in the one drop entry; empty: none
    const QString Call = "'delphi:MarkerClick(' + (i % 2 ? 'x' : 'y').repeat(%1) + ')'";
    const QString Turns = "for (var i = 0; i < %1; i++) post('delphi:PlayerStateChanged(' + (i % 2) + ')');";
    const int Limit = int(TEdgeGate::MaxMessageLength);
    const int Held = TEdgeBrowser::MaxHeldMessages;
    QTest::newRow("a message at the size limit")
        << "var i = 0; post(" + Call.arg(Limit - 20) + ");" << 1 << 1 << 1 << 1 << "";
    QTest::newRow("10 MB of arguments, then a call")
        << "post('delphi:MarkerClick(' + '1,'.repeat(5 * 1024 * 1024) + ')'); post('delphi:PlayerStateChanged(1)');"
        << 1 << 2 << 1 << 1 << "dropped a page message of 10485780 characters (at most 65536)";
    // Posted at once, the strings past what the page keeps never leave it.
    QTest::newRow("calls taking turns") << Turns.arg(6000) << 1 << 6000 << Held << Held
                                        << QString("dropped %1 page messages in the page").arg(6000 - Held);
    // Each posted string is 60020 characters long.
    const int HeldLarge = int(TEdgeBrowser::MaxHeldChars / 60020);
    QTest::newRow("large calls") << "for (var i = 0; i < 40; i++) post(" + Call.arg(60000) + ");" << 1 << 40
                                 << HeldLarge << HeldLarge
                                 << QString("dropped %1 page messages in the page").arg(40 - HeldLarge);
    // Posted a part at a time, all reach the program, whose queue is bounded.
    QTest::newRow("a steady stream of calls taking turns")
        << Turns.arg(1000) << 5 << 1000 << 5000 << TEdgeGate::MaxWaitingMessages << "dropped page messages: 4096 of";
    // Each queued body "MarkerClick(...)" is 60013 characters long.
    QTest::newRow("a steady stream of large calls")
        << "for (var i = 0; i < 10; i++) post(" + Call.arg(60000) + ");" << 3 << 10 << 30
        << int(TEdgeGate::MaxWaitingChars / 60013) << "wait for the receiver";
  }
  void floodsAreBoundedAndLoggedOnce() {
    QFETCH(QString, script);
    QFETCH(int, rounds);
    QFETCH(int, posted);
    QFETCH(int, reached);
    QFETCH(int, kept);
    QFETCH(QString, logged);
    TAppMessageQueue Queue;
    TAppMessageList Parked;
    AppMessageQueue = &Queue;
    const auto Serve = [&] { ServeAppMessages(&Queue, Parked, [] { return Now(); }); };
    QFile::remove(FDir->File("Error.log"));
    QSignalSpy Received(FBrowser.get(), &TEdgeBrowser::WebMessageReceived);
    QSignalSpy Refused(FBrowser.get(), &TEdgeBrowser::WebMessageRefused);
    QSignalSpy Dropped(FBrowser.get(), &TEdgeBrowser::WebMessagesDropped);
    // Every string the page posted has arrived, been refused or been told as dropped.
    const auto Told = [&] {
      qint64 All = Received.size() + Refused.size();
      for (const QList<QVariant>& Word : Dropped) All += Word[0].toLongLong();
      return All;
    };

    // The queue is not served while the page floods.
    for (int Round = 1; Round <= rounds; ++Round) {
      FBrowser->ExecuteScript("(function () { var post = function (t) { window.chrome.webview.postMessage(t); };" +
                              script + "})();");
      QTRY_COMPARE_WITH_TIMEOUT(Told(), qint64(Round) * posted, 60000);
    }
    Settle();
    QCOMPARE(Told(), qint64(rounds) * posted);
    QCOMPARE(Received.size(), reached);
    QCOMPARE(Queue.Count(), kept);
    QCOMPARE(FGate->WaitingMessages(), kept);
    const QStringList Entries =
        QString::fromUtf8(ReadAll(FDir->File("Error.log"))).split("\r\n", Qt::SkipEmptyParts);
    if (logged.isEmpty()) {
      QCOMPARE(Entries, QStringList());
    } else {
      QCOMPARE(Entries.size(), 1);
      QVERIFY2(Entries[0].contains("TEdgeGate.WebMessageReceived:dropped") && Entries[0].contains(logged),
               qPrintable(Entries[0].left(300)));
    }

    Serve();
    QCOMPARE(FProbe->Calls.size(), kept);
    QCOMPARE(FGate->WaitingMessages(), 0);
    // Served, the queue takes messages again.
    Post("delphi:PlayerReady()");
    QTRY_COMPARE_WITH_TIMEOUT(Queue.Count(), 1, 5000);
    Serve();
    QCOMPARE(FProbe->Calls.last(), QStringLiteral("PlayerReady()"));
    AppMessageQueue = nullptr;
    QFile::remove(FDir->File("Error.log"));
  }

  // What a page posts before its channel to the program is up waits for it,
  // within the same bounds: the oldest strings are kept, in order.
  void earlyMessagesAreBounded_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("padding");  // characters after each call
    QTest::addColumn<int>("reached");
    QTest::newRow("calls") << 6000 << 0 << TEdgeBrowser::MaxHeldMessages;
    // Each posted string is a little under 60000 characters long.
    QTest::newRow("large calls") << 40 << 59970 << int(TEdgeBrowser::MaxHeldChars / 60000);
  }
  void earlyMessagesAreBounded() {
    QFETCH(int, count);
    QFETCH(int, padding);
    QFETCH(int, reached);
    TMessagePump Pump;
    QFile::remove(FDir->File("Error.log"));
    QSignalSpy Received(FBrowser.get(), &TEdgeBrowser::WebMessageReceived);
    QSignalSpy Dropped(FBrowser.get(), &TEdgeBrowser::WebMessagesDropped);
    LoadPage(FPeer->Url("/bridge/"),
             QStringLiteral("<script>for (var i = 0; i < %1; i++)"
                            "  window.chrome.webview.postMessage('delphi:PlayerStateChanged(' + i + ')' + "
                            "      ' '.repeat(%2));</script>")
                 .arg(count)
                 .arg(padding));
    QTRY_VERIFY_WITH_TIMEOUT(Received.size() + (Dropped.isEmpty() ? 0 : Dropped[0][0].toLongLong()) >= count, 20000);
    Settle();
    QCOMPARE(Received.size(), reached);
    QCOMPARE(Dropped.size(), 1);
    QCOMPARE(Dropped[0][0].toLongLong(), qint64(count - reached));
    for (int I = 0; I < reached; ++I)
      QVERIFY(Received[I][0].toString().startsWith(QStringLiteral("delphi:PlayerStateChanged(%1)").arg(I)));
    const QString Log = QString::fromUtf8(ReadAll(FDir->File("Error.log")));
    QCOMPARE(Log.count("TEdgeGate.WebMessageReceived:dropped"), 1);
    QVERIFY2(Log.contains(QStringLiteral("dropped %1 page messages in the page").arg(count - reached)),
             qPrintable(Log));
    LoadPage(FPeer->Url("/bridge/"));
    QFile::remove(FDir->File("Error.log"));
  }

  // An oversize message never reaches the program's main thread, whichever
  // way the page raises it: the web view reports only its length, the drop
  // is logged once, and the page's next call still arrives.
  void oversizeMessagesAreRefusedInThePage_data() {
    QTest::addColumn<QString>("send");    // a page script posting the string `text`
    QTest::addColumn<int>("length");      // of `text`
    QTest::addColumn<QString>("text");  // a script making `text`
    const QString Huge = "'delphi:MarkerClick(' + '1,'.repeat(5 * 1024 * 1024) + ')'";
    const QString PageCall = "window.chrome.webview.postMessage(text);";
    // Raises the event that carries a text to the channel directly, passing by the page call and
    // whatever that checks.
    const QString Relay = "window.dispatchEvent(new CustomEvent('quorvane-post', {detail: text}));";
    QTest::newRow("10 MB through the page call") << PageCall << 10485780 << Huge;
    QTest::newRow("10 MB straight to the relay") << Relay << 10485780 << Huge;
    // "delphi:" has 7 characters and 7 + 65530 = 65537, one more than the limit of 65536.
    QTest::newRow("one character over, page call")
        << PageCall << int(TEdgeGate::MaxMessageLength) + 1 << QString("'delphi:' + 'x'.repeat(65530)");
    QTest::newRow("one character over, relay")
        << Relay << int(TEdgeGate::MaxMessageLength) + 1 << QString("'delphi:' + 'x'.repeat(65530)");
  }
  void oversizeMessagesAreRefusedInThePage() {
    QFETCH(QString, send);
    QFETCH(int, length);
    QFETCH(QString, text);
    TMessagePump Pump;
    QFile::remove(FDir->File("Error.log"));
    QSignalSpy Received(FBrowser.get(), &TEdgeBrowser::WebMessageReceived);
    QSignalSpy Refused(FBrowser.get(), &TEdgeBrowser::WebMessageRefused);
    // The long text is sent twice and then a short call follows. The function around the script
    // keeps text out of the page's global names.
    FBrowser->ExecuteScript("(function () { var text = " + text + ";" + send + send +
                            "window.chrome.webview.postMessage('delphi:PlayerReady()'); })();");
    QTRY_COMPARE_WITH_TIMEOUT(FProbe->Calls, QStringList{"PlayerReady()"}, 20000);
    // Both sendings are reported, each with its length, although they share one log entry.
    QCOMPARE(Refused.size(), 2);
    QCOMPARE(Refused[0][0].toLongLong(), qint64(length));
    for (const QList<QVariant>& Message : Received)
      QVERIFY(Message[0].toString().size() <= TEdgeGate::MaxMessageLength);
    const QStringList Logged =
        QString::fromUtf8(ReadAll(FDir->File("Error.log"))).split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(Logged.size(), 1);
    QVERIFY2(Logged[0].contains(QString("TEdgeGate.WebMessageReceived:dropped a page message of %1 characters "
                                        "(at most 65536)")
                                    .arg(length)),
             qPrintable(Logged[0]));
    QFile::remove(FDir->File("Error.log"));
  }

  // The channel to the program lives in a script world of its own: the
  // page's scripts have no transport to send anything around the page call.
  void thePageCannotReachTheChannel() {
    QString Seen;
    // Runs in the world of the page's own scripts. typeof gives "undefined" for an unknown name
    // instead of throwing, so one expression can ask for all three.
    FBrowser->View()->page()->runJavaScript(
        "typeof qt + ',' + typeof QWebChannel + ',' + typeof window.chrome.webview.postMessage",
        QWebEngineScript::MainWorld, [&](const QVariant& V) { Seen = V.toString(); });
    QTRY_COMPARE_WITH_TIMEOUT(Seen, QString("undefined,undefined,function"), 5000);
  }

  void eachRunOfDropsIsLoggedOnce() {
    TMessagePump Pump;
    QFile::remove(FDir->File("Error.log"));
    const QString Long = "window.chrome.webview.postMessage('delphi:' + 'x'.repeat(70000));";
    const auto Entries = [this] {
      return QString::fromUtf8(ReadAll(FDir->File("Error.log"))).count("TEdgeGate.WebMessageReceived:dropped");
    };
    FBrowser->ExecuteScript(Long + Long + Long);
    QTRY_COMPARE_WITH_TIMEOUT(Entries(), 1, 5000);
    // A pause of this length ends the run of drops, so the next oversize message starts a new one
    // and gets its own entry.
    Settle(1200);
    QCOMPARE(Entries(), 1);
    FBrowser->ExecuteScript(Long);
    QTRY_COMPARE_WITH_TIMEOUT(Entries(), 2, 5000);
    QFile::remove(FDir->File("Error.log"));
  }

 private:
  std::unique_ptr<TTestAppDir> FDir;
  std::optional<TClosingReset> FCase;
  std::unique_ptr<TLocalPeer> FPeer;
  // A plain member, so it exists before initTestCase and is destroyed after the browser declared
  // below it, which has it as parent.
  QWidget FHost;
  std::unique_ptr<TEdgeBrowser> FBrowser;
  std::unique_ptr<TProbe> FProbe;
  std::unique_ptr<TEdgeGate> FGate;
};

QTEST_MAIN(TestBridge)
#include "tst_bridge.moc"
