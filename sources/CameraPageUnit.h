#pragma once
// One read of a camera page of the camera service: the page once and, when
// asked, its poster once, with what was wrong when it cannot be played. A
// camera load and the look at a waiting camera's source both read it here.
// Any thread; the reads run under the caller's cancel scope.

#include <QImage>
#include <QString>
#include <optional>

#include "sources/HttpClientUnit.h"

// What a camera page read found, for the one who says it.
enum class TCameraPageCheck { cpPlayable, cpNoPage, cpUnreadable, cpNoVideo, cpNoStream };

// What a camera page holds: playable (a video element and a stream address),
// or which part is missing; an answer that is no web page at all is
// cpUnreadable, none at all cpNoPage.
TCameraPageCheck CheckCameraPage(const QString& Page);

// The poster and stream addresses of a camera page (the markers poster=" ...
// "> and var n_url = " ... ?); empty values where a marker is missing.
struct TRtspMePage {
  QString PosterUrl;
  QString StreamUrl;  // without its query
};
TRtspMePage ParseRtspMePage(const QString& Page);

struct TCameraPageRead {
  TCameraPageCheck Check = TCameraPageCheck::cpNoPage;
  TFetchFailure Failure;  // why no page came (Check cpNoPage)
  TRtspMePage Page;       // a playable page's addresses
  // The poster, when asked for and the page is playable; none when it could
  // not be had (the page still plays).
  std::optional<QImage> Poster;
  bool Playable() const { return Check == TCameraPageCheck::cpPlayable; }
};

// Reads the camera page at Url once and, with WithPoster, its poster once.
// Nothing is logged: the failure is the caller's to say.
TCameraPageRead ReadCameraPage(const QString& Url, bool WithPoster);
