// The video search and the play menu: the request URL and the cut of the
// results page as tables, the busy indicator's time-out, and the Search tab
// end to end in the real control window against the local peer's results
// pages (many results, odd entries, broken and huge pages, a slow server, a
// silent one, error statuses, a page without videos).

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>

#include "LocalPeer.h"
#include "ProgramFixture.h"
#include "TestSupport.h"
#include "app/AniIndicatorUnit.h"
#include "app/ApplicationUnit.h"
#include "app/MainFormUnit.h"
#include "app/SearchCtrlUnit.h"
#include "app/SearchTabUnit.h"
#include "players/YoutubeCtrlUnit.h"
#include "players/YoutubeVideoFormUnit.h"
#include "settings/OptionsUnit.h"
#include "sources/MakerServerUnit.h"
#include "sources/VideoSearchUnit.h"
#include "stores/HistoryUnit.h"

namespace {

const QString LiveSuffix = QStringLiteral("&sp=EgJAAQ%253D%253D");

// The text a tooltip shows: rich text when it looks like markup, as the
// tooltip decides, else the text itself.
QString ToolTipAsShown(const QString& Tip) {
  if (!Qt::mightBeRichText(Tip)) return Tip;
  QTextDocument Document;
  Document.setHtml(Tip);
  return Document.toPlainText();
}

// An address on 127.0.0.1 where nothing listens.
QString ClosedPortUrl() {
  QTcpServer Server;
  if (!Server.listen(QHostAddress::LocalHost, 0)) return QStringLiteral("http://127.0.0.1:1");
  const quint16 Port = Server.serverPort();
  Server.close();
  return QStringLiteral("http://127.0.0.1:%1").arg(Port);
}

}  // namespace

class TestSearch : public TProgramFixture {
  Q_OBJECT

  QListWidget* Results() { return Find<QListWidget>("ListView2"); }
  QLabel* RowLabel(int Row, const char* Name) {
    return Results()->itemWidget(Results()->item(Row))->findChild<QLabel*>(Name);
  }
  QString RowID(int Row) { return Results()->item(Row)->data(Qt::UserRole).toString(); }
  QStringList ResultsRequests() {
    QStringList Paths;
    for (const QString& P : FPeer->Requests())
      if (P.startsWith("/results")) Paths << P;
    return Paths;
  }
  // Types Keyword, clicks the search button and waits for the worker to end.
  void Search(const QString& Keyword, bool Live, int WaitMs = 30000) {
    Find<QToolButton>("BtnLive")->setChecked(Live);
    Find<QLineEdit>("Edit1")->setText(Keyword);
    Find<QToolButton>("SpeedButton4")->click();
    QVERIFY(Searching());
    QTRY_VERIFY_WITH_TIMEOUT(!Searching(), WaitMs);
  }
  // The search's message boxes on the screen.
  QList<QMessageBox*> SearchBoxes() {
    QList<QMessageBox*> Shown;
    for (QMessageBox* Box : FForm->findChildren<QMessageBox*>())
      if (Box->isVisible() && Box->objectName().startsWith("Search")) Shown << Box;
    return Shown;
  }
  // Closes them; the text of the one that showed ("" for none, "2 boxes"...).
  QString TakeSearchBox(const QString& Name) {
    const QList<QMessageBox*> Shown = SearchBoxes();
    const QString Text = Shown.size() > 1   ? QString::number(Shown.size()) + " boxes"
                         : Shown.isEmpty() ? QString()
                         : Shown[0]->objectName() == Name ? Shown[0]->text()
                                                          : Shown[0]->objectName() + ": " + Shown[0]->text();
    for (QMessageBox* Box : Shown) Box->accept();
    return Text;
  }
  int ErrorEntries(const QString& Context) {
    return QString::fromUtf8(ReadAll(FDir->File("Error.log"))).count(Context);
  }
  // Points the video site at Site until the guard goes.
  static auto UseVideoSite(const QString& Site) {
    const QString Before = Options->Endpoints()->VideoSite();
    Options->Endpoints()->SetVideoSite(Site);
    return qScopeGuard([Before] { Options->Endpoints()->SetVideoSite(Before); });
  }

 private slots:
  void initTestCase() {
    FDir = std::make_unique<TTestAppDir>();
    const QString Files = FDir->File("files");
    QDir().mkpath(Files);
    QImage Picture(320, 180, QImage::Format_RGB32);
    Picture.fill(Qt::blue);
    QVERIFY(Picture.save(Files + "/search.png"));
    QFile Garbage(Files + "/garbage.jpg");
    QVERIFY(Garbage.open(QIODevice::WriteOnly));
    Garbage.write(QByteArray(4000, '\x5a'));
    Garbage.close();
    FPeer = std::make_unique<TLocalPeer>(Files);
    QVERIFY(FPeer->IsRunning());
    QFile Ini(FDir->File("Quorvane.ini"));
    QVERIFY(Ini.open(QIODevice::WriteOnly));
    Ini.write(QStringLiteral("[Endpoints]\r\nVideoSite=%1\r\nShortLinks=%1\r\n"
                             "Cdn=%1\r\n")
                  .arg(FPeer->Url())
                  .toUtf8());
    Ini.close();
    Start();
    Find<QTabWidget>("TabControl1")->setCurrentWidget(Find<QWidget>("TabItem3"));
  }
  void cleanupTestCase() {
    Stop();
    StopMakerServer();
    FPeer.reset();
    FDir.reset();
  }

  void requestUrl_data() {
    QTest::addColumn<QString>("Keyword");
    QTest::addColumn<bool>("Live");
    QTest::addColumn<QString>("Query");
    QTest::newRow("space") << "cats and dogs" << false << "cats%20and%20dogs";
    QTest::newRow("live suffix") << "news" << true << "news" + LiveSuffix;
    QTest::newRow("leading #") << "#tag" << false << "";
    QTest::newRow("leading # live") << "#tag" << true << LiveSuffix;
    QTest::newRow("# ends the query") << "a b#c d" << false << "a%20b";
    QTest::newRow("query characters pass") << "a&b=c+d/e?f:g@h!$'()~,;" << false << "a&b=c+d/e?f:g@h!$'()~,;";
    QTest::newRow("excepted characters") << "*<>\"{}|\\^[]`" << false << "%2A%3C%3E%22%7B%7D%7C%5C%5E%5B%5D%60";
    QTest::newRow("percent") << "100% %2f %zz %4" << false << "100%25%20%2f%20%25zz%20%254";
    QTest::newRow("utf-8") << QString::fromUtf8("日本 ä 😀") << false << "%E6%97%A5%E6%9C%AC%20%C3%A4%20%F0%9F%98%80";
    QTest::newRow("controls") << QString("a\tb") + QChar(0x7f) << false << "a%09b%7F";
  }
  void requestUrl() {
    QFETCH(QString, Keyword);
    QFETCH(bool, Live);
    QFETCH(QString, Query);
    const QString Template = SearchUrlTemplate("http://peer.test");
    QCOMPARE(SearchPageUrl(Template, Keyword, Live), "http://peer.test/results?q=" + Query);
    QCOMPARE(SearchPageUrl(Template, QString(), Live), QString());
  }

  void cutOfTheResultsPage_data() {
    QTest::addColumn<QString>("Page");
    QTest::addColumn<QString>("Cut");
    QTest::newRow("to the matching bracket")
        << "x = {\"a\":[{\"itemSectionRenderer\":{\"c\":[1,[2]]}},{\"n\":\"]\"}]} tail"
        << "[{\"itemSectionRenderer\":{\"c\":[1,[2]]}},{\"n\":\"]\"}]";
    QTest::newRow("escaped quote in a text")
        << "{\"itemSectionRenderer\":{\"t\":\"12\\\" [x] ]\"}}],\"z\":1"
        << "[{\"itemSectionRenderer\":{\"t\":\"12\\\" [x] ]\"}}]";
    // The last character is never looked at.
    QTest::newRow("no marker") << "<html>[1,2]</html>" << "[{\"itemSectionRenderer";
    QTest::newRow("unclosed") << "\"itemSectionRenderer\":[[" << "[{\"itemSectionRenderer\":[";
    QTest::newRow("empty page") << "" << "";
  }
  void cutOfTheResultsPage() {
    QFETCH(QString, Page);
    QFETCH(QString, Cut);
    QCOMPARE(CutSearchResults(Page), Cut);
  }

  void detailLine_data() {
    QTest::addColumn<QString>("Published");
    QTest::addColumn<QString>("Length");
    QTest::addColumn<QString>("Views");
    QTest::addColumn<QString>("Detail");
    QTest::newRow("video") << "3 days ago" << "12:34" << "1,234 views" << "3 days ago  [12:34]  1,234 views";
    QTest::newRow("blanks removed") << "now" << " 1 hour 2 min " << "5 views" << "now  [1hour2min]  5 views";
    QTest::newRow("live") << "" << "" << "12 watching" << "[LIVE]  12 watching";
    QTest::newRow("nothing else") << "" << "" << "" << "[LIVE]";
  }
  void detailLine() {
    QFETCH(QString, Published);
    QFETCH(QString, Length);
    QFETCH(QString, Views);
    QFETCH(QString, Detail);
    TVideoRec Rec;
    Rec.PublishedTime = Published;
    Rec.Length = Length;
    Rec.ViewCount = Views;
    QCOMPARE(SearchDetailText(Rec), Detail);
  }

  void busyIndicatorTimesOutOnce() {
    TAniIndicatorCtrl& Ctrl = *AniIndicatorCtrl();
    TAniIndicator* Indicator = FForm->AniIndicator();
    int Calls = 0;
    TAniIndicatorCtrl* Sender = nullptr;
    Ctrl.SetCallBack([&](TAniIndicatorCtrl* S) {
      ++Calls;
      Sender = S;
    });
    Ctrl.SetTIndPosition(TAniIndicatorCtrl::TIndPosition::ipListview);
    QCOMPARE(Indicator->pos(), QPoint(40, 176));
    Ctrl.SetTIndPosition(TAniIndicatorCtrl::TIndPosition::ipSearch);
    QCOMPARE(Indicator->pos(), QPoint(296, 176));

    // Stopping resets the time-out to 30 seconds.
    Ctrl.SetInterval(1);
    Ctrl.SetEnabled(true);
    QVERIFY(Indicator->isVisible() && Indicator->IsAnimating());
    Ctrl.SetEnabled(false);
    QVERIFY(!Indicator->isVisible() && !Indicator->IsAnimating());
    Ctrl.SetEnabled(true);
    QTest::qWait(1500);
    QCOMPARE(Calls, 0);
    Ctrl.SetEnabled(false);

    Ctrl.SetInterval(1);
    Ctrl.SetEnabled(true);
    QTRY_COMPARE_WITH_TIMEOUT(Calls, 1, 3000);
    QCOMPARE(Sender, &Ctrl);
    QVERIFY(!Ctrl.Enabled());
    QVERIFY(!Indicator->isVisible());
    QTest::qWait(1500);
    QCOMPARE(Calls, 1);
    Ctrl.SetCallBack(nullptr);
  }

  void aBlankKeywordStartsNothing() {
    FPeer->ResetRequests();
    Find<QLineEdit>("Edit1")->setText("cats");
    Find<QToolButton>("ClearEditButton1")->click();
    QCOMPARE(Find<QLineEdit>("Edit1")->text(), QString());
    Find<QLineEdit>("Edit1")->setText("   \t ");
    Find<QToolButton>("SpeedButton4")->click();
    QCOMPARE(Find<QLineEdit>("Edit1")->text(), QString());
    QVERIFY(!Searching());
    QVERIFY(!FForm->AniIndicator()->isVisible());
    QTest::qWait(200);
    QCOMPARE(ResultsRequests(), QStringList());
  }

  void fortyResultsGiveTheFirst32() {
    FPeer->ResetRequests();
    Find<QToolButton>("BtnLive")->setChecked(false);
    Find<QLineEdit>("Edit1")->setText("  forty ");
    Find<QToolButton>("SpeedButton4")->click();
    QCOMPARE(Find<QLineEdit>("Edit1")->text(), QStringLiteral("forty"));
    QVERIFY(FForm->AniIndicator()->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!Searching(), 30000);
    QVERIFY(!FForm->AniIndicator()->isVisible());
    QCOMPARE(ResultsRequests().value(0), QStringLiteral("/results?q=forty"));

    QCOMPARE(Results()->count(), 32);
    for (int Row = 0; Row < 32; ++Row) {
      QCOMPARE(RowID(Row), QStringLiteral("result%1").arg(Row, 5, 10, QLatin1Char('0')));
      QCOMPARE(RowLabel(Row, "Text")->text(), QStringLiteral("Result %1").arg(Row));
    }
    // The short length when the result has one, else the spoken label; live
    // viewers counted in runs are joined.
    QCOMPARE(RowLabel(1, "Detail")->text(), QStringLiteral("1 days ago  [1:07]  1,000 views"));
    QCOMPARE(RowLabel(2, "Detail")->text(), QStringLiteral("2 days ago  [2minutes,7seconds]  2,000 views"));
    QCOMPARE(RowLabel(3, "Detail")->text(), QStringLiteral("3 days ago  [LIVE]  3 watching"));
    QCOMPARE(RowLabel(4, "Detail")->text(), QStringLiteral("4 days ago  [LIVE]  4,000 views"));

    // Live results carry a red bar along the bottom of their picture.
    const QImage Video = RowLabel(2, "Image1")->pixmap().toImage();
    const QImage Live = RowLabel(3, "Image1")->pixmap().toImage();
    QCOMPARE(Live.size(), QSize(80, 45));
    for (const int X : {0, 40, 79}) {
      QCOMPARE(Live.pixel(X, 44), 0xFFFF0000u);
      QCOMPARE(Live.pixel(X, 43), 0xFFFF0000u);
      QCOMPARE(QColor(Live.pixel(X, 42)).blue(), 255);
      QCOMPARE(QColor(Video.pixel(X, 44)).blue(), 255);
    }
  }

  void oddEntriesAreSkippedOrRead() {
    FPeer->ResetRequests();
    Search("odd", true);
    QCOMPARE(ResultsRequests().value(0), "/results?q=odd" + LiveSuffix);
    // Entries whose id is no video id (an address, a path, another length)
    // are left out.
    QCOMPARE(Results()->count(), 5);
    QCOMPARE(RowID(0), QStringLiteral("noTitle0001"));
    QCOMPARE(RowLabel(0, "Text")->text(), QString());
    QCOMPARE(RowLabel(0, "Detail")->text(), QStringLiteral("[1:00]"));
    QVERIFY(RowLabel(0, "Image1")->pixmap().isNull());
    QCOMPARE(RowID(1), QStringLiteral("wrongTypes1"));
    QCOMPARE(RowLabel(1, "Text")->text(), QString());
    QCOMPARE(RowLabel(1, "Detail")->text(), QStringLiteral("[LIVE]  42"));
    QCOMPARE(RowID(2), QStringLiteral("quoteTitle1"));
    QCOMPARE(RowLabel(2, "Text")->text(), QStringLiteral("Vinyl 12\" [remastered] ]"));
    QCOMPARE(RowID(3), QStringLiteral("badPicture1"));
    QVERIFY(RowLabel(3, "Image1")->pixmap().isNull());

    // Markup in a title is shown as text, in the row and in its tooltip.
    QCOMPARE(RowID(4), QStringLiteral("htmlTitle01"));
    const QString Title = QStringLiteral("<b>Bold</b> & <img src=\"x.png\"> <a href=\"http://x\">link</a>");
    QCOMPARE(RowLabel(4, "Text")->text(), Title);
    for (const char* Name : {"Text", "Detail"}) {
      const QLabel* Label = RowLabel(4, Name);
      QCOMPARE(ToolTipAsShown(Label->toolTip()), Label->text());
    }
  }

  void pagesWithoutResultsLeaveTheList() {
    // Follows the odd entries: their five rows stay (searched for here when
    // the list holds something else, so that the case also runs alone).
    if (Results()->count() != 5 || RowID(2) != QStringLiteral("quoteTitle1")) Search("odd", true);
    for (const char* Keyword : {"none", "truncated"}) {
      Search(Keyword, false);
      QCOMPARE(Results()->count(), 5);
      QCOMPARE(RowID(2), QStringLiteral("quoteTitle1"));
      // ... and the failure is said.
      QCOMPARE(TakeSearchBox("SearchFailedBox"), QStringLiteral("Search failed: the results page could not be read."));
    }
    // About 14 MB with 10,000 entries: the first 32 arrive.
    Search("huge", false);
    QCOMPARE(Results()->count(), 32);
    QCOMPARE(RowID(31), QStringLiteral("huge0000031"));
  }

  void playMenuFromTheLists() {
    Search("forty", false);
    QMenu* Menu = Find<QMenu>("PopupMenu1");
    QStringList Captions;
    for (QAction* A : Menu->actions()) Captions << A->text();
    QCOMPARE(Captions, QStringList({"Play with Player 1", "Play with Player 2", "Play with Player 3",
                                    "Play with Player 4"}));

    // A right-click on a row makes it current and opens the menu.
    QWidget* Viewport = Results()->viewport();
    const QRect Row2 = Results()->visualItemRect(Results()->item(2));
    QTest::mousePress(Viewport, Qt::RightButton, {}, Row2.center());
    QCOMPARE(ListviewVideoID(), QStringLiteral("result00002"));
    QCOMPARE(Results()->currentRow(), 2);
    QVERIFY(Menu->isVisible());
    Menu->hide();

    // Below the last row nothing opens.
    Search("plain", false);
    QCOMPARE(Results()->count(), 3);
    const QRect Last = Results()->visualItemRect(Results()->item(2));
    QVERIFY(Last.bottom() + 10 < Viewport->height());
    QTest::mousePress(Viewport, Qt::RightButton, {}, QPoint(20, Last.bottom() + 10));
    QVERIFY(!Menu->isVisible());
    QCOMPARE(ListviewVideoID(), QStringLiteral("result00002"));

    // The accessory button of a search row and of a history row.
    Results()->itemWidget(Results()->item(1))->findChild<QToolButton*>("Accessory")->click();
    QCOMPARE(ListviewVideoID(), QStringLiteral("plain000001"));
    QVERIFY(Menu->isVisible());
    Menu->hide();
    auto Rec = std::make_unique<TVideoRec>();
    Rec->ID = QStringLiteral("historyID01");
    Rec->VideoType = TVideoType::bsInIFrame;
    Rec->DateTime = Now();
    History->Add(std::move(Rec));
    QListWidget* HistoryList = Find<QListWidget>("ListView1");
    HistoryList->itemWidget(HistoryList->item(0))->findChild<QToolButton*>("Accessory3")->click();
    QCOMPARE(ListviewVideoID(), QStringLiteral("historyID01"));
    QVERIFY(Menu->isVisible());

    // The chosen item loads the entry into that player.
    Menu->actions().at(2)->trigger();
    QCOMPARE(Find<QLineEdit>("VideoID_3")->text(), QStringLiteral("historyID01"));
    Menu->hide();
  }

  // The 30 s pass in program time while the page trickles in over 6 s.
  void slowSearchTimesOutAndStillArrives() {
    Search("plain", false);
    FPeer->ResetRequests();
    Find<QLineEdit>("Edit1")->setText("slow6");
    Find<QToolButton>("SpeedButton4")->click();
    QVERIFY(Searching());
    // A second click while it runs does nothing.
    Find<QToolButton>("SpeedButton4")->click();
    QTRY_COMPARE_WITH_TIMEOUT(ResultsRequests().size(), 1, 5000);
    Clock().Advance(TSearchCtrl::TimeOutSeconds * 1000 - 1000);
    QTest::qWait(300);
    QCOMPARE(Find<QMessageBox>("SearchTimeOutBox"), nullptr);
    Clock().Advance(1000);
    QTRY_VERIFY_WITH_TIMEOUT(Find<QMessageBox>("SearchTimeOutBox") != nullptr, 5000);
    QCOMPARE(Find<QMessageBox>("SearchTimeOutBox")->text(), QStringLiteral("Search connection time out."));
    QVERIFY(!FForm->AniIndicator()->isVisible());
    QVERIFY(Searching());
    QCOMPARE(RowID(0), QStringLiteral("plain000000"));
    Find<QMessageBox>("SearchTimeOutBox")->accept();

    // The late page still replaces the list.
    QTRY_VERIFY_WITH_TIMEOUT(!Searching(), 15000);
    QCOMPARE(Results()->count(), 3);
    QCOMPARE(ResultsRequests(), QStringList("/results?q=slow6"));
  }

  void closingDuringASearch() {
    FPeer->ResetRequests();
    Find<QLineEdit>("Edit1")->setText("slow20");
    Find<QToolButton>("SpeedButton4")->click();
    QVERIFY(Searching());
    QTRY_VERIFY(!ResultsRequests().isEmpty());  // the worker waits for the answer now
    QElapsedTimer Clock;
    Clock.start();
    Stop();
    QVERIFY2(Clock.elapsed() < 5000, qPrintable(QString::number(Clock.elapsed())));
    Start();
    QCOMPARE(Results()->count(), 0);
    QCOMPARE(SearchBoxes().size(), 0);
  }

  // A search that ends by a time-out says "Search connection time out."
  // once, whether the worker's own time-out or the search's 30 s comes
  // first.
  void aTimeOutIsSaidOnce_data() {
    QTest::addColumn<int>("ConnectMs");
    QTest::addColumn<int>("ReadMs");
    QTest::addColumn<bool>("ThirtySecondsPass");
    // The worker gives up after 2 s of silence, long before the 30 s.
    QTest::newRow("the worker's read time-out first") << 20000 << 2000 << false;
    // The 30 s pass in program time as soon as the worker waits; it gives
    // up after 3 s of silence.
    QTest::newRow("the search's 30 s first") << 1000 << 3000 << true;
  }
  void aTimeOutIsSaidOnce() {
    QFETCH(int, ConnectMs);
    QFETCH(int, ReadMs);
    QFETCH(bool, ThirtySecondsPass);
    Search("plain", false);
    const int Entries = ErrorEntries("TVideoSearch.SearchVideos");
    TOptionsConnection& Net = *Options->Connection();
    const int ConnectBefore = Net.ConnectionTimeout(), ReadBefore = Net.ReadTimeout();
    const auto Restore = qScopeGuard([&] {
      Net.SetConnectionTimeout(ConnectBefore);
      Net.SetReadTimeout(ReadBefore);
    });
    Net.SetConnectionTimeout(ConnectMs);
    Net.SetReadTimeout(ReadMs);
    const auto Site = UseVideoSite(FPeer->Url("/failing"));
    FPeer->ResetRequests();
    Find<QLineEdit>("Edit1")->setText("silent");
    Find<QToolButton>("SpeedButton4")->click();
    QTRY_VERIFY(!FPeer->Requests().filter("/failing/results").isEmpty());
    if (ThirtySecondsPass) {
      Clock().Advance(TSearchCtrl::TimeOutSeconds * 1000);
      QTRY_VERIFY(!SearchBoxes().isEmpty());
      QVERIFY(Searching());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!Searching(), 40000);
    // The indicator is stopped: the 30 s cannot come any more.
    QVERIFY(!AniIndicatorCtrl()->Enabled());
    QVERIFY(!FForm->AniIndicator()->isVisible());
    QTest::qWait(200);
    QCOMPARE(TakeSearchBox("SearchTimeOutBox"), QStringLiteral("Search connection time out."));
    QCOMPARE(RowID(0), QStringLiteral("plain000000"));  // the list stays
    QCOMPARE(ErrorEntries("TVideoSearch.SearchVideos"), Entries + 1);
  }

  // A search cancelled while it waits says nothing afterwards: neither its
  // worker's ending nor its 30 s time-out.
  void aCancelledSearchSaysNothing() {
    TOptionsConnection& Net = *Options->Connection();
    const int ReadBefore = Net.ReadTimeout();
    const auto Restore = qScopeGuard([&] { Net.SetReadTimeout(ReadBefore); });
    Net.SetReadTimeout(2000);
    const auto Site = UseVideoSite(FPeer->Url("/failing"));
    FPeer->ResetRequests();
    Find<QLineEdit>("Edit1")->setText("silent");
    Find<QToolButton>("SpeedButton4")->click();
    QTRY_VERIFY(!FPeer->Requests().filter("/failing/results").isEmpty());
    FProgram->Search()->Stop();
    QVERIFY(!Searching());
    QVERIFY(!AniIndicatorCtrl()->Enabled());
    QVERIFY(!FForm->AniIndicator()->isVisible());
    Clock().Advance(TSearchCtrl::TimeOutSeconds * 1000);  // past the 30 s
    QTest::qWait(3000);  // past the worker's read time-out
    QCOMPARE(TakeSearchBox(QString()), QString());
  }

  // A failing search says what failed, once; the list stays as it was.
  void failuresAreSaid_data() {
    QTest::addColumn<QString>("Site");  // empty: the peer's failing video site
    QTest::addColumn<QString>("Keyword");
    QTest::addColumn<QString>("Message");
    QTest::newRow("HTTP 503") << "" << "status503" << "Search failed: the video site answered 503.";
    QTest::newRow("HTTP 404") << "" << "status404" << "Search failed: the video site answered 404.";
    QTest::newRow("garbage for a page") << "" << "garbage" << "Search failed: the results page could not be read.";
    QTest::newRow("nothing listens") << ClosedPortUrl() << "cats"
                                     << "Search failed: the video site could not be reached.";
  }
  void failuresAreSaid() {
    QFETCH(QString, Site);
    QFETCH(QString, Keyword);
    QFETCH(QString, Message);
    Search("plain", false);
    const int Entries = ErrorEntries("TVideoSearch.SearchVideos");
    const auto Guard = UseVideoSite(Site.isEmpty() ? FPeer->Url("/failing") : Site);
    Search(Keyword, false);
    QVERIFY(!FForm->AniIndicator()->isVisible());
    QCOMPARE(TakeSearchBox("SearchFailedBox"), Message);
    QCOMPARE(Results()->count(), 3);
    QCOMPARE(RowID(0), QStringLiteral("plain000000"));
    QCOMPARE(ErrorEntries("TVideoSearch.SearchVideos"), Entries + 1);
    QCOMPARE(ErrorEntries("CommonUnit.GetTextFrom"), 0);
  }

  // A page without videos says so in the list, in a row that is no result.
  void noVideosFoundIsSaidInTheList() {
    Search("plain", false);
    const QString Entry = ListviewVideoID();
    const int Entries = ErrorEntries("TVideoSearch.SearchVideos");
    {
      const auto Guard = UseVideoSite(FPeer->Url("/failing"));
      Search("zero", false);
    }
    QCOMPARE(Results()->count(), 1);
    QCOMPARE(Results()->item(0)->text(), QStringLiteral("No videos found."));
    QVERIFY(Results()->itemWidget(Results()->item(0)) == nullptr);  // no picture, no play button
    QCOMPARE(TakeSearchBox(QString()), QString());
    QCOMPARE(ErrorEntries("TVideoSearch.SearchVideos"), Entries);

    // Clicks on it open nothing, select nothing and load nothing.
    QMenu* Menu = Find<QMenu>("PopupMenu1");
    QWidget* Viewport = Results()->viewport();
    const QPoint Centre = Results()->visualItemRect(Results()->item(0)).center();
    QTest::mouseClick(Viewport, Qt::LeftButton, {}, Centre);
    QTest::mouseDClick(Viewport, Qt::LeftButton, {}, Centre);
    QTest::mousePress(Viewport, Qt::RightButton, {}, Centre);
    QTest::qWait(100);
    QVERIFY(!Menu->isVisible());
    QVERIFY(Results()->selectedItems().isEmpty());
    QCOMPARE(ListviewVideoID(), Entry);

    // The next search with videos replaces it.
    Search("plain", false);
    QCOMPARE(Results()->count(), 3);
    QCOMPARE(RowID(0), QStringLiteral("plain000000"));
  }

 private:
  std::unique_ptr<TTestAppDir> FDir;
  std::unique_ptr<TLocalPeer> FPeer;
};

QUORVANE_TEST_MAIN(TestSearch)

#include "tst_search.moc"
