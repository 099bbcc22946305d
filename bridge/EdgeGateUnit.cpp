/*
 * Turns strings posted by a web page into calls on a receiver object, and sends scripts the other
 * way. An incoming string passes the origin and length tests, then CheckURL, which decodes it,
 * filters repeats and strips the scheme. A "return=" body goes straight to the stored callback;
 * other bodies pass through Queue and come back later in MessageArrived, where CallEvent looks up
 * the name, converts the arguments and invokes the call. The waiting counters are shared with the
 * queued messages, and three separate drop runs limit what is logged.
 */
#include "bridge/EdgeGateUnit.h"

#include "bridge/BridgeCallsUnit.h"
#include "bridge/WebViewUnit.h"
#include "core/TextUnit.h"
#include "stores/LogUnit.h"

namespace {

constexpr qint64 RepeatWindowMs = 2000;
constexpr qint64 DropRunGapMs = 1000;

// The value of Count hexadecimal digits at Pos, or -1.
int HexAt(const QByteArray& In, qsizetype Pos, int Count) {
  if (Pos + Count > In.size()) return -1;
  int Value = 0;
  for (int I = 0; I < Count; ++I) {
    // The cast to unsigned char keeps a byte above 127 from being sign-extended where char is
    // signed. "4F" gives 4 * 16 + 15 = 79.
    const int D = HexDigitValue(char16_t(static_cast<unsigned char>(In[Pos + I])));
    if (D < 0) return -1;
    Value = Value * 16 + D;
  }
  return Value;
}

void AppendCodePoint(QByteArray& Out, char32_t Code) { Out += QString::fromUcs4(&Code, 1).toUtf8(); }

bool TrimTrailingBlanks(QString& S) {
  qsizetype N = S.size();
  while (N > 0 && S[N - 1].unicode() <= 32) --N;
  const bool Changed = N != S.size();
  S.truncate(N);
  return Changed;
}

// Strips one pair of enclosing quotes and turns each doubled quote inside into one, so 'a''b'
// becomes a'b. Text without the quote at both ends comes back unchanged.
QString Unquote(const QString& S, QChar Quote) {
  if (S.size() < 2 || S.front() != Quote || S.back() != Quote) return S;
  const QString Inner = S.mid(1, S.size() - 2);
  QString Out;
  for (qsizetype I = 0; I < Inner.size(); ++I) {
    if (Inner[I] != Quote) {
      Out += Inner[I];
    } else if (I + 1 < Inner.size() && Inner[I + 1] == Quote) {
      Out += Quote;
      ++I;
    }
  }
  return Out;
}

// Rule 13: the argument as the parameter's type, or nothing when the call
// cannot be made.
std::optional<QVariant> Convert(const QString& Arg, TParamType Type) {
  switch (Type) {
    case TParamType::ptInteger:
      // Text that is no 32-bit number becomes 0 and the call still goes ahead, unlike the Boolean
      // and float cases, which refuse it.
      return QVariant(StrToInt32(Arg).value_or(0));
    case TParamType::ptBoolean: {
      if (Arg.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return QVariant(true);
      if (Arg.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return QVariant(false);
      const std::optional<qint32> N = StrToInt32(Arg);
      if (N) return QVariant(*N != 0);
      return std::nullopt;  // text for a Boolean: the call fails
    }
    case TParamType::ptFloat: {
      bool Ok = false;
      const double V = Arg.toDouble(&Ok);
      if (!Ok) return std::nullopt;
      return QVariant(V);
    }
    case TParamType::ptString:
      return QVariant(Arg);
  }
  return std::nullopt;
}

}  // namespace

QString DecodeBridgeText(const QString& Text) {
  // The locale's character set is UTF-8 here, so narrowing loses nothing.
  const QByteArray In = Text.toLocal8Bit();
  QByteArray Out;
  Out.reserve(In.size());
  const qsizetype N = In.size();
  for (qsizetype I = 0; I < N;) {
    const char C = In[I];
    if (C != '%') {
      Out += C;
      ++I;
      continue;
    }
    if (I + 1 < N && (In[I + 1] == 'u' || In[I + 1] == 'U')) {
      const int Unit = HexAt(In, I + 2, 4);
      if (Unit < 0) {
        I += qMin<qsizetype>(6, N - I);
        continue;
      }
      I += 6;
      char32_t Code = char32_t(Unit);
      if (QChar::isHighSurrogate(Code) && I + 6 <= N && In[I] == '%' && (In[I + 1] == 'u' || In[I + 1] == 'U')) {
        const int Low = HexAt(In, I + 2, 4);
        if (Low >= 0 && QChar::isLowSurrogate(char32_t(Low))) {
          Code = QChar::surrogateToUcs4(char16_t(Unit), char16_t(Low));
          I += 6;
        }
      }
      // Half a surrogate pair has no valid UTF-8 form, so it becomes U+FFFD.
      if (QChar::isSurrogate(Code)) Code = QChar::ReplacementCharacter;
      AppendCodePoint(Out, Code);
      continue;
    }
    const int Byte = HexAt(In, I + 1, 2);
    if (Byte < 0) {
      I += qMin<qsizetype>(3, N - I);
      continue;
    }
    Out += char(Byte);
    I += 3;
  }
  // Bytes are read as UTF-8 only once all are collected, because one character may span several
  // escapes: %C3%A9 is a single é.
  return QString::fromUtf8(Out);
}

QString CleanCallArgument(QString Argument) {
  TrimTrailingBlanks(Argument);
  if (Argument.endsWith(QLatin1Char(';'))) {
    Argument.chop(1);
    TrimTrailingBlanks(Argument);
  }
  if (Argument.endsWith(QLatin1Char(')'))) Argument.chop(1);
  Argument = TrimBlanks(Argument);
  Argument = Unquote(Argument, QLatin1Char('\''));
  return Unquote(Argument, QLatin1Char('"'));
}

QStringList SplitCallArguments(const QString& ArgumentText) {
  QStringList Args;
  QString Piece;
  for (const QChar C : ArgumentText) {
    if (C == QLatin1Char(',') || C == QLatin1Char(')')) {
      // Emptiness is tested before cleaning: "1,,2" gives two arguments, while a quoted empty
      // string still counts as one.
      if (!Piece.isEmpty()) Args << CleanCallArgument(Piece);
      Piece.clear();
    } else {
      Piece += C;
    }
  }
  if (!Piece.isEmpty()) Args << CleanCallArgument(Piece);
  return Args;
}

TEdgeGate::TEdgeGate(QObject* Receiver, TEdgeBrowser* WebBrowser, const QString& Scheme, int Tag, TPostMessage Post)
    : FReceiver(Receiver), FWebBrowser(WebBrowser), FScheme(Scheme.toLower()), FTag(Tag), FPost(std::move(Post)) {
  if (WebBrowser != nullptr) {
    // A null receiver removes every listener of the signal, not just an earlier gate. Otherwise
    // two gates on one view would both handle each message.
    disconnect(WebBrowser, &TEdgeBrowser::WebMessageReceived, nullptr, nullptr);
    disconnect(WebBrowser, &TEdgeBrowser::WebMessageRefused, nullptr, nullptr);
    disconnect(WebBrowser, &TEdgeBrowser::WebMessagesDropped, nullptr, nullptr);
    connect(WebBrowser, &TEdgeBrowser::WebMessageReceived, this, &TEdgeGate::WebMessageReceived);
    connect(WebBrowser, &TEdgeBrowser::WebMessageRefused, this, &TEdgeGate::WebMessageRefused);
    connect(WebBrowser, &TEdgeBrowser::WebMessagesDropped, this, &TEdgeGate::WebMessagesDropped);
  }
}

TEdgeGate::~TEdgeGate() {
  // Cuts only this gate's own connections, so a newer gate on the same view keeps working. The
  // pointer is null if the view was destroyed first.
  if (FWebBrowser) disconnect(FWebBrowser, nullptr, this, nullptr);
}

bool TEdgeGate::FromProgramPage(const QUrl& Source) const {
  if (AppClosing || !FWebBrowser) return false;
  // Only the page the owner loaded, in its top-level document, may talk.
  const QUrl Allowed = FWebBrowser->ProgramOrigin();
  // Before the first load the allowed origin is empty, and a source without scheme, host and port
  // would match it; hence the emptiness test.
  return !Allowed.isEmpty() && OriginOf(Source) == Allowed;
}

void TEdgeGate::DropLong(qint64 Length) {
  if (FLongDrops.Drop())
    LogError(QStringLiteral("TEdgeGate.WebMessageReceived"),
             QStringLiteral("dropped a page message of %1 characters (at most %2)").arg(Length).arg(MaxMessageLength));
}

void TEdgeGate::WebMessageRefused(qint64 Length, const QUrl& Source) {
  if (FromProgramPage(Source)) DropLong(Length);
}

void TEdgeGate::WebMessagesDropped(qint64 Count, const QUrl& Source) {
  if (FromProgramPage(Source) && FPageDrops.Drop())
    LogError(QStringLiteral("TEdgeGate.WebMessageReceived"),
             QStringLiteral("dropped %1 page messages in the page: they came faster than the program takes them (the "
                            "page keeps at most %2 messages, %3 characters)")
                 .arg(Count)
                 .arg(TEdgeBrowser::MaxHeldMessages)
                 .arg(TEdgeBrowser::MaxHeldChars));
}

void TEdgeGate::WebMessageReceived(const QString& Message, const QUrl& Source) {
  if (!FromProgramPage(Source) || Message.isEmpty()) return;
  // Tested before CheckURL, so an overlong message is neither decoded nor remembered as the last
  // one.
  if (Message.size() > MaxMessageLength) {
    DropLong(Message.size());
    return;
  }

  const std::optional<QString> Body = CheckURL(Message);
  if (!Body || Body->isEmpty()) return;

  if (Body->startsWith(QLatin1String("return="), Qt::CaseInsensitive)) {
    if (!FResultProc) return;
    // The callback is taken out of the field before it runs, so a handler that calls CallScript
    // can store a new one without it being wiped afterwards.
    const TResultProc Proc = std::move(FResultProc);
    FResultProc = nullptr;
    try {
      Proc(Body->mid(7));
    } catch (...) {
      // Like a failing call, a failing result handler is not reported.
    }
    return;
  }
  QString Text = *Body;
  if (!FScriptLoaded && Body->startsWith(QLatin1String("ScriptLoaded"), Qt::CaseInsensitive)) {
    FScriptLoaded = true;
    // Cut to the bare word, because MessageArrived compares the whole text.
    Text = QStringLiteral("ScriptLoaded");
  }
  Queue(Text);
}

bool TEdgeGate::TDropRun::Drop() {
  const bool Begins = !Last.isValid() || Last.elapsed() >= DropRunGapMs;
  // Restarted on every drop, so a steady stream stays one run: drops at 0, 800 and 1600 ms report
  // once, and one at 2700 ms begins a new run.
  Last.start();
  return Begins;
}

void TEdgeGate::Queue(const QString& Text) {
  // Filling a bound exactly is allowed: with 1,048,000 characters waiting, a text of 576 still
  // fits and one of 577 is dropped.
  if (FWaiting->Count >= MaxWaitingMessages || FWaiting->Chars + Text.size() > MaxWaitingChars) {
    if (FQueueDrops.Drop())
      LogError(QStringLiteral("TEdgeGate.WebMessageReceived"),
               QStringLiteral("dropped page messages: %1 of %2 characters wait for the receiver (at most %3 "
                              "messages, %4 characters)")
                   .arg(FWaiting->Count)
                   .arg(FWaiting->Chars)
                   .arg(MaxWaitingMessages)
                   .arg(MaxWaitingChars));
    return;
  }
  // The ticket lives as long as the queued message (its receiver holds it),
  // so the count falls when the message is called or freed uncalled.
  struct TTicket {
    // Shared ownership keeps the counters alive for a message that is freed after the gate itself
    // is gone.
    std::shared_ptr<TWaiting> Waiting;
    qsizetype Chars;
    TTicket(std::shared_ptr<TWaiting> W, qsizetype C) : Waiting(std::move(W)), Chars(C) {
      ++Waiting->Count;
      Waiting->Chars += Chars;
    }
    ~TTicket() {
      --Waiting->Count;
      Waiting->Chars -= Chars;
    }
  };
  auto Ticket = std::make_shared<TTicket>(FWaiting, Text.size());
  FPost(Text, TAppReciever(this, [this, Ticket](PAppMessage Message) { MessageArrived(std::move(Message)); }), 0, 0);
}

std::optional<QString> TEdgeGate::CheckURL(const QString& Message) {
  try {
    const QString Decoded = DecodeBridgeText(Message);
    const QString Prefix = FScheme + QLatin1Char(':');
    if (!Decoded.startsWith(Prefix, Qt::CaseInsensitive)) return std::nullopt;
    // The window runs from the last accepted message, and a dropped repeat does not extend it: the
    // same text at 0, 1500 and 2100 ms is accepted, dropped, accepted. Only the latest text is
    // kept, so A, B, A all pass.
    if (FLastReturnTime.isValid() && Decoded.compare(FLastReturnString, Qt::CaseInsensitive) == 0 &&
        FLastReturnTime.elapsed() < RepeatWindowMs)
      return std::nullopt;
    FLastReturnString = Decoded;
    FLastReturnTime.start();
    return Decoded.mid(Prefix.size());
  } catch (...) {
    LogException(QStringLiteral("TEdgeGate.CheckURL"));
    return std::nullopt;
  }
}

void TEdgeGate::MessageArrived(PAppMessage AppMessage) {
  // Checked again here because closing may have begun while the message waited.
  if (AppClosing) return;
  if (AppMessage->Text.compare(QLatin1String("ScriptLoaded"), Qt::CaseInsensitive) == 0) {
    FScriptLoaded = true;
    return;
  }
  CallEvent(AppMessage->Text);
}

void TEdgeGate::CallEvent(const QString& Text) {
  QObject* Receiver = FReceiver.data();
  // A receiver destroyed meanwhile reads as null, and the cast then yields null too, so the
  // message is ignored.
  auto* Calls = dynamic_cast<TBridgeReceiver*>(Receiver);
  if (Calls == nullptr) return;
  const qsizetype Open = Text.indexOf(QLatin1Char('('));
  const QString Name = Open < 0 ? Text : Text.left(Open);
  const TBridgeCall* Call = Calls->BridgeCalls().Find(Name);
  if (Call == nullptr) return;
  // For "PlayerStateChanged(1)" Open is 18, the name is the 18 characters before it, and "1)"
  // splits into the one argument "1".
  const QStringList Args = Open < 0 ? QStringList() : SplitCallArguments(Text.mid(Open + 1));
  if (Call->Params.size() != size_t(Args.size())) return;
  QVariantList Converted;
  for (qsizetype I = 0; I < Args.size(); ++I) {
    const std::optional<QVariant> V = Convert(Args[I], Call->Params[size_t(I)]);
    // Everything is converted before Invoke, so one unusable argument means the receiver is not
    // touched at all.
    if (!V) return;
    Converted << *V;
  }
  try {
    Call->Invoke(Receiver, Converted);
  } catch (...) {
    // A failure inside a page's call is not reported.
  }
}

void TEdgeGate::CallScript(const QString& Script, TResultProc ResultProc) {
  if (AppClosing || !FWebBrowser) return;
  // Stored before the script starts, so the callback is in place when the page answers.
  FResultProc = std::move(ResultProc);
  FWebBrowser->ExecuteScript(Script);
}
