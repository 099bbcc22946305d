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

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

#include "app/AppMessageUnit.h"

class TEdgeBrowser;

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
  // Receiver must also be a TBridgeReceiver. Replaces any earlier message
  // handler of WebBrowser.
  TEdgeGate(QObject* Receiver, TEdgeBrowser* WebBrowser, const QString& Scheme, int Tag);
  ~TEdgeGate() override;

  // Runs Script in the page; ResultProc (or nothing) replaces the pending
  // callback. Nothing once the program is closing.
  void CallScript(const QString& Script, TResultProc ResultProc = nullptr);

  bool Loaded() const { return FScriptLoaded; }
  int Tag() const { return FTag; }

  // The web view's message event.
  void WebMessageReceived(const QString& Message, const QUrl& Source);
  // Decodes, filters repeats and strips the prefix: the body, or nothing.
  std::optional<QString> CheckURL(const QString& Message);
  // Deferred receiver of a queued message.
  void MessageArrived(PAppMessage AppMessage);
  // Parses Text as a call and performs it on the receiver.
  void CallEvent(const QString& Text);

 private:
  QPointer<QObject> FReceiver;
  QPointer<TEdgeBrowser> FWebBrowser;
  QString FScheme;
  int FTag = 0;
  TResultProc FResultProc;
  QElapsedTimer FLastReturnTime;  // invalid until the first accepted message
  QString FLastReturnString;
  bool FScriptLoaded = false;
};
