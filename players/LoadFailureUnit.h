#pragma once
// The short plain texts a player shows when what it was to play does not
// come: in its cell over the black area and in its panel, until the next
// load. One function per source of failure.

#include <QString>

#include "sources/HttpClientUnit.h"
#include "sources/VideoDetailsUnit.h"

// Whose read failed: the video site's (a video) or the camera service's.
enum class TFailureSite { fsVideoSite, fsCamera };

// A read that gave no answer: "Video site did not answer (20 s)",
// "Video not found (404)", "Camera site answered 500" ...
QString FetchFailureText(TFailureSite Site, const TFetchFailure& Failure);

// A camera page that came but cannot be played: "Camera offline" (no video
// on it), "Stream not found" (a video without a stream address).
QString CameraPageText(TCameraPageCheck Check);

// The stream of a camera page failed for good (the page's fatal stream
// error): Code is the HTTP status of the failed request when there was one,
// 0 for a stream that did not answer, 1 for one that could not be played.
QString StreamErrorText(int Code);

// An error reported by the embedded player: "Player error 5".
QString PlayerErrorText(int Code);

// The embedded player reported nothing within PlayerStartSeconds of its
// start (the site's player script did not come or did not run).
constexpr int PlayerStartSeconds = 20;
QString PlayerDidNotStartText();

// A plain page's text that is no web address (http or https): "Not a web address".
QString NotWebAddressText();
