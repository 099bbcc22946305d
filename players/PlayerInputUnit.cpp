/*
 * Sorts a typed text and prepares what its load needs, each function working from its arguments
 * alone. For a video, the ID from ClassifyInput goes with a quality from QualityForHeight into
 * LoadVideoScript. A plain page's text goes through WebPageAddress instead, where an empty URL
 * means refusal.
 */
#include "players/PlayerInputUnit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

TInputClass ClassifyInput(const QString& Text, const QString& CameraHost, const QString& SiteAuthority,
                          const QString& ShortAuthority) {
  TInputClass Out;
  // Every text contains the empty string, so without the first test an empty CameraHost would make
  // all input a camera.
  if (!CameraHost.isEmpty() && Text.contains(CameraHost)) {
    Out.Kind = TInputKind::ikCamera;
    return Out;
  }
  const qsizetype L = Text.size();
  if (L == VideoIDLength) {
    Out.Kind = TInputKind::ikVideoID;
    Out.VideoID = Text;
    return Out;
  }
  // The character just before the last 11 (1-based position L - 11).
  const QChar Before = L > VideoIDLength ? Text[L - VideoIDLength - 1] : QChar();
  // The ID must end the text: a link ending in "&t=5" has an ID character at Before and falls
  // through to ikDirect.
  const bool WatchUrl = Text.contains(QStringLiteral("//") + SiteAuthority + QLatin1Char('/')) && Before == QLatin1Char('=');
  const bool ShortUrl = Text.contains(QStringLiteral("//") + ShortAuthority + QLatin1Char('/')) && Before == QLatin1Char('/');
  if (WatchUrl || ShortUrl) {
    Out.Kind = TInputKind::ikVideoID;
    Out.VideoID = Text.right(VideoIDLength);
  } else if (!Text.isEmpty()) {
    Out.Kind = TInputKind::ikDirect;
  }
  return Out;
}

QString QualityForHeight(int Height) {
  // Tested from the tallest down, so 720 misses 1916 and gives hd720, and 0 gives small.
  if (Height >= 1916) return QStringLiteral("hd1080");
  if (Height >= 716) return QStringLiteral("hd720");
  if (Height >= 476) return QStringLiteral("large");
  if (Height >= 356) return QStringLiteral("medium");
  return QStringLiteral("small");
}

QString LoadVideoScript(const QString& VideoID, int Volume, const QString& Quality) {
  // The ID as a script string: quotes and backslashes can never end it.
  QString Id = QString::fromUtf8(QJsonDocument(QJsonArray{VideoID}).toJson(QJsonDocument::Compact));
  // Cuts the array's brackets: ["abc"] becomes "abc", still quoted.
  Id = Id.mid(1, Id.size() - 2);
  return QStringLiteral("loadVideo_Player(%1,%2,\"%3\")").arg(Id).arg(Volume).arg(Quality);
}

bool IsEmbeddingRefusal(int Code) { return Code == 101 || Code == 150 || Code == 152 || Code == 153; }

QUrl WebPageAddress(const QString& Text) {
  const QString T = Text.trimmed();
  const auto IsWeb = [](const QString& Scheme) {
    return Scheme == QLatin1String("http") || Scheme == QLatin1String("https");
  };
  // A scheme as a URL starts with it, and "host:port" with what may follow.
  static const QRegularExpression SchemeHead(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
  // The digits must run to the end or to /, ? or #: "81/x" passes, "81abc" does not.
  static const QRegularExpression PortTail(QStringLiteral("^[0-9]+(?:[/?#]|$)"));
  QUrl Url;
  const QRegularExpressionMatch Head = SchemeHead.match(T);
  const QString Name = Head.captured(1).toLower();
  if (!Head.hasMatch()) {
    Url = QUrl::fromUserInput(T);
  } else if (IsWeb(Name)) {
    // Named as a web address, it is one as written, never "http://http:...".
    Url = QUrl(T, QUrl::TolerantMode);
  } else if ((Name == QLatin1String("localhost") || Name.contains(QLatin1Char('.'))) &&
             PortTail.match(T.mid(Head.capturedLength())).hasMatch()) {
    Url = QUrl::fromUserInput(T);
  }
  // A text such as "data:,x" took no branch above, so Url is still default-built and invalid here.
  if (!Url.isValid() || !IsWeb(Url.scheme()) || Url.host().isEmpty()) return QUrl();
  return Url;
}
