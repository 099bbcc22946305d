/*
 * Fetches a camera page, sorts it by the markers in its text, and cuts the poster and stream
 * addresses out of it once it counts as playable.
 */
#include "sources/CameraPageUnit.h"

#include "sources/CommonUnit.h"
#include "sources/ThumbnailUnit.h"

TCameraPageCheck CheckCameraPage(const QString& Page) {
  if (Page.isEmpty()) return TCameraPageCheck::cpNoPage;
  if (!Page.contains(QLatin1String("<video"))) {
    const bool WebPage = Page.contains(QLatin1String("<html"), Qt::CaseInsensitive) ||
                         Page.contains(QLatin1String("<body"), Qt::CaseInsensitive);
    return WebPage ? TCameraPageCheck::cpNoVideo : TCameraPageCheck::cpUnreadable;
  }
  if (!Page.contains(QLatin1String("var n_url"))) return TCameraPageCheck::cpNoStream;
  return TCameraPageCheck::cpPlayable;
}

TRtspMePage ParseRtspMePage(const QString& Page) {
  QString Rest = Page;
  TRtspMePage Out;
  // Each cut shortens Rest, so the markers are looked for in page order, the poster before n_url.
  // An absent marker empties Rest, and the values cut after it come out empty.
  CutToken(Rest, QStringLiteral("poster=\""));
  Out.PosterUrl = CutToken(Rest, QStringLiteral("\">"));
  CutToken(Rest, QStringLiteral("var n_url = \""));
  Out.StreamUrl = CutToken(Rest, QStringLiteral("?"));
  return Out;
}

TCameraPageRead ReadCameraPage(const QString& Url, bool WithPoster) {
  TCameraPageRead Read;
  const QString Page = GetTextFrom(Url, &Read.Failure);
  Read.Check = CheckCameraPage(Page);
  if (!Read.Playable()) return Read;
  Read.Page = ParseRtspMePage(Page);
  if (WithPoster && !Read.Page.PosterUrl.isEmpty()) Read.Poster = GetBitmapFrom(Read.Page.PosterUrl);
  return Read;
}
