#pragma once
// The script bridge between one web view and one receiver object.
//
// Page to program: a page posts "delphi:" + a call such as
// "PlayerStateChanged(1)". The bridge decodes it (percent and %u escapes),
// drops repeats within two seconds, hands "return=" results to the one
// pending callback, and queues everything else as a deferred message; on the
// next tick the call is parsed and performed on the receiver (main thread).
// Program to page: CallScript runs a script, optionally leaving a callback
// for the page's "return=" answer.
//
// Only the top-level document of the page the owner loaded may talk: a
// message from any other origin is dropped.
//
// A page cannot flood the program: a message longer than MaxMessageLength
// characters is refused in the page's process (the web view reports only its
// length) and dropped unread should one arrive all the same; the strings a
// page posts faster than the program takes them are dropped in the page's
// process past the web view's bounds (it reports only their count); and
// while MaxWaitingMessages of this bridge's messages (or MaxWaitingChars
// characters of them) wait for the tick, further ones are dropped. Each run
// of drops of one kind (drops less than a second apart) writes one error
// entry "TEdgeGate.WebMessageReceived" when it begins.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "bridge/WebViewUnit.h"
#include "core/AppMessageUnit.h"

using TResultProc = std::function<void(const QString& Result)>;

// Rule-2 decoding: the text's bytes (UTF-8) with "%XX" bytes and "%uXXXX"
// UTF-16 units, read as UTF-8; a malformed escape is dropped with what it spans.
QString DecodeBridgeText(const QString& Text);
// The arguments of a call's text after its first "(": split at "," and ")",
// empty pieces dropped, each cleaned of blanks, a trailing ";" and quotes.
QStringList SplitCallArguments(const QString& ArgumentText);
QString CleanCallArgument(QString Argument);

class TEdgeGate : public QObject {
  Q_OBJECT
 public:
  static constexpr qsizetype MaxMessageLength = TEdgeBrowser::MaxMessageLength;
  static constexpr int MaxWaitingMessages = 4096;
  static constexpr qsizetype MaxWaitingChars = 1024 * 1024;

  // Receiver must also be a TBridgeReceiver. Replaces any earlier message
  // handler of WebBrowser. The page's messages reach the receiver through
  // Post (the program's queue unless given).
  TEdgeGate(QObject* Receiver, TEdgeBrowser* WebBrowser, const QString& Scheme, int Tag,
            TPostMessage Post = AppQueuePost());
  ~TEdgeGate() override;

  // Runs Script in the page; ResultProc (or nothing) replaces the pending
  // callback. Nothing once the program is closing.
  void CallScript(const QString& Script, TResultProc ResultProc = nullptr);

  bool Loaded() const { return FScriptLoaded; }
  int Tag() const { return FTag; }
  // This bridge's messages queued and not yet handed to the receiver.
  int WaitingMessages() const { return FWaiting->Count; }

  // The web view's message event.
  void WebMessageReceived(const QString& Message, const QUrl& Source);
  // The web view's word for a message it refused as too long.
  void WebMessageRefused(qint64 Length, const QUrl& Source);
  // The web view's word for Count messages its page dropped unsent.
  void WebMessagesDropped(qint64 Count, const QUrl& Source);
  // Decodes, filters repeats and strips the prefix: the body, or nothing.
  std::optional<QString> CheckURL(const QString& Message);
  // Deferred receiver of a queued message.
  void MessageArrived(PAppMessage AppMessage);
  // Parses Text as a call and performs it on the receiver.
  void CallEvent(const QString& Text);

 private:
  // What waits in the queue; shared with the queued messages, each of which
  // takes its part back when it is called or freed.
  struct TWaiting {
    int Count = 0;
    qsizetype Chars = 0;
  };
  // Drops less than a second apart form one run.
  struct TDropRun {
    QElapsedTimer Last;
    // True when this drop begins a run.
    bool Drop();
  };
  // Whether the top-level document at Source may talk to the program.
  bool FromProgramPage(const QUrl& Source) const;
  void DropLong(qint64 Length);
  void Queue(const QString& Text);

  QPointer<QObject> FReceiver;
  QPointer<TEdgeBrowser> FWebBrowser;
  QString FScheme;
  int FTag = 0;
  TPostMessage FPost;
  TResultProc FResultProc;
  QElapsedTimer FLastReturnTime;  // invalid until the first accepted message
  QString FLastReturnString;
  bool FScriptLoaded = false;
  std::shared_ptr<TWaiting> FWaiting = std::make_shared<TWaiting>();
  TDropRun FLongDrops;
  TDropRun FQueueDrops;
  TDropRun FPageDrops;
};
