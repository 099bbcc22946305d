#pragma once
// The lookups made before something plays: may a video of the video site be
// embedded, what are its title, live state and thumbnail, and what does a
// camera page of the camera service hold.

#include <QString>

#include "core/VideoTypesUnit.h"

// True when the site's oEmbed endpoint answers 200 with more than 128 bytes
// for this 11-character ID. Other IDs are never sent.
bool IsEmbeddable(const QString& VideoID);

// The details object cut out of a watch page (from its opening to its
// matching closing brace), or empty when the page has none.
QString ExtractVideoDetailsJson(const QString& Page);

// Reads "title", "isLive" (absent: not live, as the site leaves it out for
// ordinary videos) and (WithThumbnail) the first thumbnail out of JsonText
// into Rec. True only when the title and, with WithThumbnail, the thumbnail
// address were there; without a title nothing else is read.
bool ParseVideoDetails(PVideoRec Rec, const QString& JsonText, bool WithThumbnail);

// Fetches the page the video's short link leads to and parses its details.
bool GetVideoDetails(PVideoRec Rec, bool WithThumbnail);

// Reads a camera page: its poster into Rec->Length (and the thumbnail), its
// stream address into Rec->Title. True when the page is a playable camera page.
bool getRtspMeInfo(const QString& Url, PVideoRec Rec);
