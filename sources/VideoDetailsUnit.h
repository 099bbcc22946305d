#pragma once
// The lookups made before something plays: may a video of the video site be
// embedded, what are its title, live state and thumbnail, and what does a
// camera page of the camera service hold.

#include <QString>

#include "sources/CameraPageUnit.h"
#include "sources/HttpClientUnit.h"

#include "core/VideoTypesUnit.h"

// True when the site's oEmbed endpoint answers 200 with more than 128 bytes
// of a JSON object for this 11-character ID. Other IDs are never sent.
// Failure, when given, tells a read that failed (no answer, another status,
// an answer that is no JSON object: ffUnreadable) from a refusal.
bool IsEmbeddable(const QString& VideoID, TFetchFailure* Failure = nullptr);

// The details object cut out of a watch page (from its opening to its
// matching closing brace), or empty when the page has none.
QString ExtractVideoDetailsJson(const QString& Page);

// Reads "title", "isLive" (absent: not live, as the site leaves it out for
// ordinary videos) and (WithThumbnail) the first thumbnail out of JsonText
// into Rec. True only when the title and, with WithThumbnail, the thumbnail
// address were there; without a title nothing else is read.
bool ParseVideoDetails(PVideoRec Rec, const QString& JsonText, bool WithThumbnail);

// Fetches the page the video's short link leads to and parses its details.
// Failure, when given, takes why the page did not come (and then the read is
// not logged here).
bool GetVideoDetails(PVideoRec Rec, bool WithThumbnail, TFetchFailure* Failure = nullptr);

// Reads a camera page (ReadCameraPage, sources/CameraPageUnit): its poster's
// address into Rec->Length (and the poster as its thumbnail), its stream
// address into Rec->Title. True when the page is a playable camera page.
// Check and Failure, when given, say what was wrong otherwise: no page (and
// why), a page without a video (an offline camera), or a video without a
// stream address; an answer that is no web page at all is cpUnreadable.
bool getRtspMeInfo(const QString& Url, PVideoRec Rec, TCameraPageCheck* Check = nullptr,
                   TFetchFailure* Failure = nullptr);
