#pragma once
// The embedded web view as the program uses it: one Chromium page (Qt
// WebEngine) placed in a host window, navigated by the program, scripted
// without waiting, and able to post strings to the program through the page
// call window.chrome.webview.postMessage(text).
//
// The page call is injected at document creation into the main frame only.
// It hands each string to a relay script in a script world of its own, which
// alone holds the QWebChannel to the program: the page's scripts can reach
// neither the relay nor the channel's transport. Each posted string arrives
// once, in order, on the main thread; a message posted before the channel is
// up waits for it; a value that is not a string arrives as the empty text.
// A string longer than MaxMessageLength never leaves the page's process: the
// relay sends only its length, which arrives as WebMessageRefused, so the
// main thread never reads or decodes it. While one refusal is on its way,
// the refusals made meanwhile are told in one word once it has arrived.
//
// What a page can make the program hold is bounded however fast it posts:
// the relay keeps at most MaxHeldMessages strings (MaxHeldChars characters)
// that the program has not yet taken, whether on their way (sent, and not yet
// answered by the program) or waiting for the channel to come up. A string
// past either bound is dropped in the page's process, and the drops arrive as
// WebMessagesDropped with their count, one word on its way at a time: the
// drops of one run of the page's script are told in one word, later ones in
// the next word after the program's answer. The strings that are not dropped
// arrive in order; a page that posts fewer than MaxHeldMessages strings before
// the program can take them loses none.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QUrl>
#include <QWebEngineView>

class TEdgeBrowser : public QObject {
  Q_OBJECT
 public:
  // The longest string (in UTF-16 units) a page may post.
  static constexpr qsizetype MaxMessageLength = 64 * 1024;
  // The most strings (and characters of them) the page's relay keeps that the
  // program has not yet taken.
  static constexpr int MaxHeldMessages = 4096;
  static constexpr qsizetype MaxHeldChars = 1024 * 1024;
  // The most the views' shared HTTP cache holds (bytes). The views share the
  // default profile, whose cache lives in memory, in the program's own
  // process; left to Chromium it grows to 50 MB, mostly with live-stream
  // segments that are never read again.
  static constexpr int HttpCacheLimitBytes = 8 * 1024 * 1024;

  // A new, empty web view, freed with Owner at the latest.
  explicit TEdgeBrowser(QObject* Owner);
  ~TEdgeBrowser() override;

  // Paints inside Host from now on.
  void SetParentWindow(QWidget* Host);
  // Shows the view in Host, filling it: moved into Host, added to Host's
  // layout (a margin-less one made when Host has none), so it follows Host's
  // size, sized to Host at once, and shown. Without a Host it is only shown.
  void ShowIn(QWidget* Host);
  // Covers Cell of its host (whole pixels); the top is shifted down by the
  // host's title-bar height (0 for a host without one).
  void PlaceOver(const QRectF& Cell, int TitleBarHeight);
  void SetBounds(int Left, int Top, int Width, int Height);

  // Opens Url. The program's own pages (IsProgramPageAddress) show no
  // browser context menu; any other address keeps the usual one.
  // Each load the program starts (this and NavigateToString) forgets the
  // view's back history, all but the page shown: a player reloaded for days
  // keeps two entries, not one for each load. What the user browses on from
  // the loaded page is kept until the next such load.
  void Navigate(const QUrl& Url);
  // Shows Html as a document whose address is BaseUrl; a page the program
  // made, so without a browser context menu.
  void NavigateToString(const QString& Html, const QUrl& BaseUrl);
  // Runs Script in the page; its value is ignored and never waited for.
  void ExecuteScript(const QString& Script);

  bool Visible() const;
  void SetVisible(bool Visible);
  // A picture of what the view shows.
  QImage Grab() const;
  // A page out of sight is frozen (no script runs, nothing is decoded) and
  // goes on when thawed; Qt freezes only a page that is not visible, so a
  // freeze asked for while it is waits for it to hide.
  void SetFrozen(bool Frozen);
  bool Frozen() const;

  // The origin (scheme, host, port) of the page the program last loaded.
  const QUrl& ProgramOrigin() const { return FProgramOrigin; }
  QWebEngineView* View() const { return FView; }

 signals:
  // A string posted by the page; Source is the address of the top-level
  // document at that moment.
  void WebMessageReceived(const QString& Message, const QUrl& Source);
  // The page posted a string of Length (> MaxMessageLength) characters,
  // which was refused in the page's process; Source as above.
  void WebMessageRefused(qint64 Length, const QUrl& Source);
  // The page's relay dropped Count strings the program had not taken while
  // it held as many as it keeps (see above); Source as above.
  void WebMessagesDropped(qint64 Count, const QUrl& Source);

 private:
  friend class TWebMessageHost;
  void Deliver(const QString& Message);
  void DeliverRefusal(qint64 Length);
  void DeliverDrops(qint64 Count);
  // The address a message comes from: the page's, a written page's base.
  QUrl SourceUrl() const;
  // All of the view's history but the page shown goes.
  void ForgetHistory();

  QPointer<QWebEngineView> FView;
  QUrl FProgramOrigin;
  QUrl FWrittenBase;
  bool FFrozen = false;  // a freeze is asked for  // the base address of the page NavigateToString wrote last, until Navigate
  QString FToken;  // known only to the page call of this view's top-level documents
};

// The address a view's message comes from, Shown being what the engine says
// its page is: a page the program wrote (WrittenBase, empty for none) is
// reported now with its base address, now as the data: address Qt loads it
// from; its document is at the base address either way, and that is what
// a message from it carries.
QUrl MessageSource(const QUrl& Shown, const QUrl& WrittenBase);

// Makes Content fill Host: Content is moved into Host, added to Host's
// layout (a margin-less vertical one is made when Host has none) and given
// Host's whole area at once. Nothing when either is missing.
void FillHost(QWidget* Host, QWidget* Content);

// The origin of a URL: scheme, host and port.
QUrl OriginOf(const QUrl& Url);

// Whether Url is on the maker's server (the configured external one, else
// the built-in one while it runs): the player, map and blank pages.
bool IsProgramPageAddress(const QUrl& Url);
