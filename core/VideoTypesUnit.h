#pragma once
// The records every subsystem passes around: what a player shows, one video
// or camera, one live camera of the camera list.

#include <QImage>
#include <QRectF>
#include <QString>

#include "core/DateTimeUnit.h"

// The kind of content in a player.
enum class TVideoType {
  bsNone,          // blank
  bsInIFrame,      // a video of the video site in the maker's player page
  bsInNoneIFrame,  // a video that may not be embedded, on the site's own page
  bsDirect,        // any other web page, no commands
  bsRtsp,          // a live camera of the camera service
};

// A page's state code -1..5 is stored as the state whose ordinal is the code + 1.
enum class TPlayerState { psUnstarted, psEnded, psPlaying, psPaused, psBuffering, ps_4, psCued, psReady, psNone };

struct TCamLocation {
  float Longitude = 0;  // degrees
  float Latitude = 0;   // degrees
  qint32 Bearing = 0;   // degrees
};

// One video or camera.
struct TVideoRec {
  TDateTime DateTime;       // when the record was made; the history's sort key
  QString ID;               // 11-character video ID, or a camera page's full URL
  QString Title;
  QImage Thumbnail;         // owned; null when there is none
  bool Live = false;
  TVideoType VideoType = TVideoType::bsNone;
  QString Length;           // display texts from the search; a camera lookup puts the poster address here
  QString ViewCount;
  QString PublishedTime;
  bool Registered = false;  // always false
  TDateTime HistoryDateTime;
  QString ThumbnailUrl;
  TCamLocation CamLocation;
};
using PVideoRec = TVideoRec*;

// One live camera of the camera list.
struct TLiveCamRec {
  QString StreamUrl;  // the camera service's embed URL, or a video ID
  TVideoType VideoType = TVideoType::bsRtsp;
  QString Title;      // the camera's "id" in the list
  TCamLocation Location;
  QString ThumbnailUrl;
  QImage Thumbnail;   // 80 x 45, owned
};
using PLiveCamRec = TLiveCamRec*;

// The stored direct-view settings of one camera of the camera service.
struct TRtSpMeData {
  QString RtspMeID;                    // the camera's 8-character code, from its URL after "/embed/"
  float Angle = 0;                     // degrees of rotation, positive clockwise
  QRectF SelectionRect;                // crop rectangle in the rotated work picture: QRectF(QPointF(l, t), QPointF(r, b))
  bool ContrastEffectEnabled = false;
  float ContrastEffectBrightness = 0;  // -1..1
  bool AutoLevelsEnabled = false;
  bool TransFormEnabled = false;       // crop and rotation on
};
using PRtSpMeData = TRtSpMeData*;
