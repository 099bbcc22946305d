/*
 * Answers three questions about a web video or camera: may it be embedded, what are its title,
 * live state and thumbnail, and which stream and poster a camera page names. For a video,
 * GetVideoDetails fetches the page, ExtractVideoDetailsJson cuts one JSON object out of its text,
 * and ParseVideoDetails fills the record from that object. The functions keep no state between
 * calls; results go into the caller's record and the optional Failure and Check.
 */
#include "sources/VideoDetailsUnit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "sources/CommonUnit.h"
#include "sources/HttpClientUnit.h"
#include "sources/JsonPathUnit.h"
#include "sources/NetSettingsUnit.h"
#include "sources/ThumbnailUnit.h"
#include "stores/LogUnit.h"

namespace {
constexpr int VideoIDLength = 11;
constexpr int MinEmbedAnswer = 128;
}  // namespace

// A wrong ID length or an answer of at most MinEmbedAnswer bytes gives false without this function
// setting Failure, so a false result need not come with a reason.
bool IsEmbeddable(const QString& VideoID, TFetchFailure* Failure) {
  if (VideoID.size() != VideoIDLength) return false;
  const QString Site = CurrentNetSettings().VideoSite;
  QString Url = Site + QStringLiteral("/oembed?url=") + Site + QStringLiteral("/watch?v=$VIDEOID$&format=json");
  Url.replace(QStringLiteral("$VIDEOID$"), VideoID);
  const std::optional<QByteArray> Answer = GetStreamFrom(Url, Failure);
  if (!Answer || Answer->size() <= MinEmbedAnswer) return false;
  // An answer that is no oEmbed document at all (a portal's page, a broken
  // proxy) is no yes: the load ends saying so.
  if (!QJsonDocument::fromJson(*Answer).isObject()) {
    if (Failure != nullptr) {
      Failure->Kind = TFetchFailureKind::ffUnreadable;
      Failure->Detail = QStringLiteral("the oEmbed answer for %1 is not JSON").arg(VideoID);
    }
    return false;
  }
  return true;
}

QString ExtractVideoDetailsJson(const QString& Page) {
  QString Rest = Page;
  if (Rest.contains(QLatin1String("\"videoDetails\": {"))) {
    CutToken(Rest, QStringLiteral("\"videoDetails\": {"));
  } else if (Rest.contains(QLatin1String("\"videoDetails\":{"))) {
    CutToken(Rest, QStringLiteral("\"videoDetails\":{"));
  } else {
    return QString();
  }
  // The search token included the opening brace, so it is put back to make Rest a whole object
  // again.
  const QString Text = QLatin1Char('{') + Rest;
  // Match the braces, skipping those inside strings. A backslash inside a
  // string escapes the next character, so a title with \" stays one string.
  const qsizetype N = Text.size();
  const QChar* D = Text.constData();
  qsizetype P = 1;  // zero-based: the character after the opening brace
  int Depth = 1;
  bool InString = false;
  // With {"a":{}},"b" Depth goes 1, 2, 1, 0 and P stops at 8, just past the matching brace, so the
  // text returned is {"a":{}}.
  while (P < N - 1 && Depth >= 1) {
    const QChar C = D[P];
    if (InString) {
      if (C == QLatin1Char('\\')) {
        ++P;
      } else if (C == QLatin1Char('"')) {
        InString = false;
      }
    } else if (C == QLatin1Char('"')) {
      InString = true;
    } else if (C == QLatin1Char('{')) {
      ++Depth;
    } else if (C == QLatin1Char('}')) {
      --Depth;
    }
    ++P;
  }
  return Text.left(P);
}

// Title and Live are stored before the thumbnail is looked at, so they may be set even when the
// result is false. True means that a thumbnail address was found and loading it did not throw.
bool ParseVideoDetails(PVideoRec Rec, const QString& JsonText, bool WithThumbnail) {
  try {
    if (Rec == nullptr || JsonText.isEmpty()) return false;
    QJsonParseError Error{};
    const QJsonDocument Doc = QJsonDocument::fromJson(JsonText.toUtf8(), &Error);
    if (Error.error != QJsonParseError::NoError || Doc.isNull()) return false;
    const QJsonValue Root = Doc.isObject() ? QJsonValue(Doc.object()) : QJsonValue(Doc.array());

    const std::optional<QJsonValue> Title = JsonPathValue(Root, QStringLiteral("title"));
    if (!Title) return false;
    // The "::" is needed because the parameter JsonText hides the function of that name.
    Rec->Title = ::JsonText(*Title);
    // The site marks only live broadcasts with "isLive"; an ordinary video
    // has no such member and is not live.
    const std::optional<QJsonValue> IsLive = JsonPathValue(Root, QStringLiteral("isLive"));
    Rec->Live = IsLive && ::JsonText(*IsLive) == QLatin1String("true");
    if (!WithThumbnail) return false;
    const std::optional<QJsonValue> Url = JsonPathValue(Root, QStringLiteral("thumbnail.thumbnails[0].url"));
    if (!Url) return false;
    QString Address = ::JsonText(*Url);
    // The query is cut off the address first. The load's own result is not looked at, but a
    // picture that does not decode throws and ends in the handler below.
    LoadVideoThumbnail(CutToken(Address, QStringLiteral("?")), Rec);
    return true;
  } catch (...) {
    LogException(QStringLiteral("CommonUnit.ParseVideoDetails"));
    return false;
  }
}

bool GetVideoDetails(PVideoRec Rec, bool WithThumbnail, TFetchFailure* Failure) {
  try {
    if (Rec == nullptr || Rec->ID.isEmpty()) return false;
    const QString Page = GetTextFrom(CurrentNetSettings().ShortLinks + QLatin1Char('/') + Rec->ID, Failure);
    const QString Json = ExtractVideoDetailsJson(Page);
    if (Json.isEmpty() || !Json.contains(QLatin1String("videoId"))) return false;
    return ParseVideoDetails(Rec, Json, WithThumbnail);
  } catch (...) {
    LogException(QStringLiteral("CommonUnit.GetVideoDetails"));
    return false;
  }
}

bool getRtspMeInfo(const QString& Url, PVideoRec Rec, TCameraPageCheck* Check, TFetchFailure* Failure) {
  try {
    const TCameraPageRead Read = ReadCameraPage(Url, false);
    // A failed read is reported once: to the caller if it passed Failure, else to the log, where a
    // mere HTTP status is left out.
    if (Failure != nullptr)
      *Failure = Read.Failure;
    else if (Read.Failure.Failed() && Read.Failure.Kind != TFetchFailureKind::ffStatus)
      LogError(QStringLiteral("CommonUnit.GetTextFrom"), Read.Failure.Detail);
    // Set before the playable test, so the caller learns the verdict on a refused page too.
    if (Check != nullptr) *Check = Read.Check;
    if (!Read.Playable() || Rec == nullptr) return false;
    // For a camera, Length carries the poster address and Title the stream address.
    Rec->Length = Read.Page.PosterUrl;
    Rec->Title = Read.Page.StreamUrl;
    LoadVideoThumbnail(Read.Page.PosterUrl, Rec);
    return true;
  } catch (...) {
    LogException(QStringLiteral("CommonUnit.getRtspMeInfo"));
    return false;
  }
}
